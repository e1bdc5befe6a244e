// The main window: its controls, the waveform document it owns, and one
// handler per user action.
#pragma once

#include "dsp/SplineU.h"
#include "dsp/fftU.h"
#include "platform/ExportFolder.h"
#include "platform/RecoveryCopyU.h"
#include "instrument/InstrumentU.h"
#include "preview/LoopAuditionU.h"
#include "wave/WaveEffectsU.h"
#include "wave/WaveShapesU.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/ScrollBar.h"
#include "platform/StatusBar.h"
#include "platform/UserInterface.h"
#include "wave/WaveHistoryU.h"
#include "wave/writewaveU.h"

#include <QIcon>
#include <QMenu>
#include <QToolButton>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TForm1 : public TForm {
public:
    // Builds the window as designed, then runs FormCreate.
    TForm1();
    // Runs FormClose while the controls still exist.
    ~TForm1() override;

    // Controls, in their designed order.
    TImage* Image1;
    TStatusBar* StatusBar1;
    QWidget* ToolBar1;
    QToolButton* ButtonNew;
    QToolButton* Button;
    QWidget* ToolButton4;
    QToolButton* ButtonPlay;
    QWidget* ToolButton6;
    QToolButton* ToolButton7;
    std::vector<QIcon> ImageList1;
    TScrollBar* ScrollBar1;
    QToolButton* ToolButton1;
    QWidget* ToolButton2;
    TScrollBar* ScrollBar2;
    TOpenDialog OpenDialog1;
    QToolButton* ToolButton5;
    QToolButton* ToolButton8;
    QWidget* ToolButton9;
    TSaveDialog SaveDialog1;
    TOpenDialog OpenDialog2;
    TImage* Image2;
    QToolButton* ToolButton3;

    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender);
    void ShowHint(QObject* Sender);

    void ToolButton5Click(QObject* Sender);  // shift left
    void ToolButton8Click(QObject* Sender);  // shift right

    void ClearWaveView();
    void DrawWave();
    void Image1MouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image1MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void Image1MouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ScrollBar1Change(QObject* Sender);

    void ButtonNewClick(QObject* Sender);
    void ButtonClick(QObject* Sender);
    void ToolButton7Click(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void CheckFileSave();

    void ButtonPlayClick(QObject* Sender);
    void ScrollBar2Change(QObject* Sender);
    void PlayPreview();
    void ToolButton3Click(QObject* Sender);
    void DrawSpectrum();

    void ToolButton1Click(QObject* Sender);  // WAVE import

    // Beyond the designed window: undo and redo (keys only), and files
    // handed over from outside, by the command line or by a drop.
    void EditUndo(QObject* Sender);
    void EditRedo(QObject* Sender);
    // The loop audition (key L): the preview's tone without end, following
    // every change of the waveform and the volume from the next period on.
    void ToggleLoop(QObject* Sender);
    bool Looping() const { return FLoop.Playing(); }
    // A .vrf file opens as Open does after its dialog (without its question),
    // a .wav file is imported as the import does after its dialog; any other
    // name is refused with a message box.
    void OpenFromOutside(const QString& FileName);
    // OpenFromOutside as a command of its own: guarded, and one undo step.
    void TakeFile(const QString& FileName);
    // The same as a drop: a waveform file asks about unsaved changes first
    // (the command line's file, after a copy was restored at start).
    void TakeFileAsDropped(const QString& FileName);
    // Where the preview writes "InportThis.wav", as found at start; the
    // program's folder until then. Ends in "/".
    void SetExportFolder(const TExportFolder& Folder);
    std::string ExportDir() const;

    // The wave tools; the menu bar on demand runs each as one undo step
    // (none when nothing changes) and lists them with every other command.
    void RunEffect(effects::TEffect Effect);
    void RunShape(shapes::TShape Shape);
    void ExtractFromRecording(QObject* Sender);  // File > Extract a cycle…
    void EditSampleValues(QObject* Sender);      // Edit > Sample values…
    void ChooseExportFolder(QObject* Sender);    // File > Export folder…
    void ShowKeys(QObject* Sender);              // Help > Keys and mouse…
    void ShowAbout(QObject* Sender);
    void ExportForSynth(QObject* Sender);  // File > Export for another synthesizer…
    // Drawing on the spectrum strip: the left button sets the harmonic under
    // the pointer to the height of its row, the right removes it; a drag
    // sets every bar it passes.
    void Image2MouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image2MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void EditCopy(QObject* Sender);   // Edit > Copy: the three forms at once
    void EditPaste(QObject* Sender);  // Edit > Paste: the first usable form
    class TMenuBarOnDemand* MenuBar() const { return FMenuBar; }

    // The waveform as an instrument: a note on or off (MIDI numbers), at
    // velocity 127, from the computer keyboard. The instrument starts with
    // the first note; until then nothing of it runs.
    void PlayNote(int Note, bool On);
    class TPianoKeys* PianoKeys() const { return FPianoKeys; }
    TInstrument* Instrument() const { return FInstrument.get(); }
    // Opens the MIDI input port "MORLIX" (the program does at start); notes
    // from it play as the keyboard's do, on every channel.
    void StartMidi();
    class TMidiInput* MidiInput() const { return FMidi.get(); }

    // The recovery copy. At start, each copy no running window holds is
    // offered, newest first: Yes restores it here (or, once one is restored,
    // in a window of its own through OnRecoverElsewhere), No removes it.
    // True when one was restored here.
    bool RecoverCopies();
    // Restores the copy at `path` without asking (the user said Yes in the
    // window that started this one). True when it was restored.
    bool RecoverFrom(const std::string& path);
    std::function<void(const std::string& path)> OnRecoverElsewhere;
    // Asked to end from outside (SIGTERM, SIGHUP): the stroke in progress
    // goes into the copy, which is kept, on disk, for the next start.
    void KeepForNextStart();
    TRecoveryCopy* Recovery() const { return FRecovery.get(); }

private:
    friend class TForm1Probe;  // tests read and set the document directly

    void StoreSample(int index, int value);
    bool SaveChangesFirst();
    void OpenVrf(const QString& fileName);
    void ImportWave(const QString& fileName);
    void DropFile(const QString& fileName);
    // Closes whatever changed the waveform since the last step as a step.
    void RecordStep();
    // Runs a command guarded, as one undo step.
    void RunCommand(const std::function<void()>& command);
    // Every command's key and menu item, from one table.
    void InstallCommands();
    // The pen's straight line (Shift + press) from the last point it set to
    // `value` at `index`; without a value, zeros (the right button).
    void DrawLine(int index, std::optional<int> value);
    void StopLoop();
    // Hands the sound a new period when the waveform or the volume changed.
    void FollowLoop();
    // The same for the instrument's tables.
    void FollowInstrument();
    void ShowOctave();
    // Panel 2 names the last note while any sounds, then shows what it had.
    void NoteShown();
    // The instrument, made and given the sound at the first note.
    void EnsureInstrument();
    void ShowNote(int Note);
    void FillMidiMenu();
    // The history is clean: it and the copy hear so.
    void MarkClean();
    void Restore(const recovery::TState& state);
    void TellSetAside(TOrphanCopy& copy, const std::string& why);
    void TellRecoveryOff();

    std::unique_ptr<std::vector<std::uint8_t>> FSoundBuf;
    std::unique_ptr<TSpline> FSpline;
    std::unique_ptr<TFFT> FFFT;
    std::unique_ptr<TWriteWave> FWriteWave;
    bool FModified = false;
    std::int32_t FVolume = 0;
    bool FDrawing = false;
    std::int16_t FWave[256] = {};
    std::int32_t FSound[1024] = {};
    std::unique_ptr<TWaveHistory> FHistory;
    TExportFolder FExportFolder;  // an empty Dir: the program's folder
    bool FToldExportFolder = false;  // panel 2 said where the user's data folder is
    TLoopAudition FLoop;
    std::optional<std::pair<int, int>> FPenPoint;  // the last sample the pen set, and its value
    TMenuBarOnDemand* FMenuBar = nullptr;
    TOpenDialog FRecordingDialog;
    TSaveDialog FSynthDialog;
    bool FStripDrawing = false;
    bool FStripRemoving = false;
    int FStripBar = 0;  // the bar the pointer was last over
    bool FStripToldNoRoom = false;  // panel 2 has said this stroke that there was no room
    void StripSet(int FromBar, int ToBar, int Y);
    TUserInterface::TExportFormat FSynthFormat;  // kept for the session
    std::unique_ptr<TInstrument> FInstrument;
    std::int16_t FInstrumentWave[256] = {};  // what the tables were made of
    std::int32_t FInstrumentVolume = -1;
    class TPianoKeys* FPianoKeys = nullptr;
    QAction* FOctaveItem = nullptr;
    class QTimer* FNoteTimer = nullptr;
    std::unique_ptr<class TMidiInput> FMidi;
    std::atomic<TInstrument*> FMidiTarget {nullptr};  // what the MIDI thread posts to
    QMenu* FMidiMenu = nullptr;
    bool FShowingNote = false;
    QString FPanel2Before;
    int FSilentTicks = 0;
    std::string FRecoveryFolder;
    std::unique_ptr<TRecoveryCopy> FRecovery;
    bool FToldRecoveryOff = false;
};

extern TForm1* Form1;

// The folder of the program's own file, ending in "/".
std::string GetAppDir();
