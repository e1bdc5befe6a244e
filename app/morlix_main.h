// The main window: its controls, the waveform document it owns, and one
// handler per user action. What it does beyond its design lives in units of
// their own, wired in here.
#pragma once

#include "BankWindowU.h"
#include "CommandTableU.h"
#include "EditingSessionU.h"
#include "FormulaToolU.h"
#include "ExportPlaceU.h"
#include "HarmonicStripU.h"
#include "PlayingU.h"
#include "PreciseDrawingU.h"
#include "WaveAccessU.h"
#include "WaveToolsU.h"
#include "dsp/SplineU.h"
#include "dsp/fftU.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/ScrollBar.h"
#include "platform/StatusBar.h"
#include "platform/UserInterface.h"
#include "wave/writewaveU.h"

#include <QIcon>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
    // A .vrf file opens as Open does after its dialog (without its question),
    // a .wav file is imported as the import does after its dialog; any other
    // name is refused with a message box.
    void OpenFromOutside(const QString& FileName);
    // OpenFromOutside as a command of its own: guarded, and one undo step.
    void TakeFile(const QString& FileName);
    // The same as a drop: a waveform file asks about unsaved changes first
    // (the command line's file, after a copy was restored at start).
    void TakeFileAsDropped(const QString& FileName);
    // Runs a command guarded, as one undo step (none when nothing changes).
    void RunCommand(const std::function<void()>& command);

    // What the window does beyond its design, each in a unit of its own.
    TEditingSession& Session() const { return *FSession; }
    TPlaying& Playing() const { return *FPlaying; }
    TWaveTools& Tools() const { return *FTools; }
    TExportPlace& ExportPlace() const { return *FExportPlace; }
    TCommandTable& Commands() const { return *FCommands; }
    TPreciseDrawing& Precise() const { return *FPrecise; }
    TFormulaTool& Formula() const { return *FFormula; }
    // The grid or the snap changed: the view shows it.
    void PreciseDrawingChanged() { DrawWave(); }
    // The bank window, made when first asked for.
    TBankWindow& Bank();
    bool HasBank() const { return FBank != nullptr; }

private:
    friend class TForm1Probe;  // tests read and set the document directly

    // The one way the units reach the waveform.
    TWaveAccess Access();
    void StoreSample(int index, int value);
    bool SaveChangesFirst();
    void OpenVrf(const QString& fileName);
    void ImportWave(const QString& fileName);
    void DropFile(const QString& fileName);
    // The pen's straight line (Shift + press) from the last point it set to
    // `value` at `index`; without a value, zeros (the right button).
    void DrawLine(int index, std::optional<int> value);
    void RecordStep() { if (FSession) FSession->RecordStep(); }
    // The pen's value: the nearest level while snapping.
    int Snapped(int value) const { return FPrecise ? FPrecise->Snap(value) : value; }
    // The wave view's picture of `wave` (the grid under it when on).
    void PaintWave(const std::int16_t* wave);
    void MarkClean() { FSession->MarkClean(); }

    std::unique_ptr<std::vector<std::uint8_t>> FSoundBuf;
    std::unique_ptr<TSpline> FSpline;
    std::unique_ptr<TFFT> FFFT;
    std::unique_ptr<TWriteWave> FWriteWave;
    bool FModified = false;
    std::int32_t FVolume = 0;
    bool FDrawing = false;
    std::int16_t FWave[256] = {};
    std::int32_t FSound[1024] = {};
    std::optional<std::pair<int, int>> FPenPoint;  // the last sample the pen set, and its value

    std::unique_ptr<TEditingSession> FSession;
    std::unique_ptr<TPlaying> FPlaying;
    std::unique_ptr<THarmonicStrip> FStrip;
    std::unique_ptr<TWaveTools> FTools;
    std::unique_ptr<TExportPlace> FExportPlace;
    std::unique_ptr<TPreciseDrawing> FPrecise;
    std::unique_ptr<TFormulaTool> FFormula;
    std::optional<std::optional<QImage>> FStripBeforeFormula;  // the strip's picture while a formula is shown
    std::unique_ptr<TCommandTable> FCommands;
    std::unique_ptr<TBankWindow> FBank;
};

extern TForm1* Form1;

// The folder of the program's own file, ending in "/".
std::string GetAppDir();
