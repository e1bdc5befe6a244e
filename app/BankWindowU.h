// The bank window: a bank of waveforms side by side, beside the main window.
// A click makes a frame the editor's waveform (one undo step of the editor,
// heard at once through the loop and the instrument); Store writes the
// editor's waveform back. Frames are inserted, deleted and moved by keys and
// by dragging, effects run on a range, and frames are made between key
// frames. The bank has its own undo, its own question about unsaved changes
// and its own place in the recovery copy. Its file is the .vrb bank; it also
// takes wavetables and folders of waveforms in, and gives wavetables and VRF
// files out.
#pragma once

#include "WaveAccessU.h"
#include "platform/UserInterface.h"
#include "wave/BankDocumentU.h"
#include "wave/RecoveryFileU.h"
#include "wave/WaveEffectsU.h"

#include <QWidget>

#include <functional>
#include <memory>

class QMenuBar;
class QScrollArea;
class TBankFrames;

class TBankWindow : public QWidget {
public:
    // `editor` reaches the main window's waveform, `run` runs a command on it
    // as one undo step, `tellCopy` hands the recovery copy the bank after each
    // change (null once no bank is open).
    TBankWindow(TWaveAccess editor, std::function<void(const std::function<void()>&)> run,
                std::function<void(std::shared_ptr<const recovery::TBankPart>)> tellCopy);
    ~TBankWindow() override;

    // Shows the window, raised; a bank is open from then on.
    void Open();
    // Opens the bank file at `path` (after the question about unsaved
    // changes); a refusal says why and changes nothing.
    void OpenFile(const QString& path);
    // The bank a recovery copy kept, still unsaved.
    void Restore(const recovery::TBankPart& part);
    // The question about unsaved changes, when there are any: true when the
    // caller may go on (saved, or not wanted), false on Cancel or a failed save.
    bool MayDiscard();

    const TBankDocument& Document() const { return FDoc; }
    const QString& Path() const { return FPath; }
    TBankFrames* Frames() const { return FFrames; }
    QMenuBar* MenuBar() const { return FMenuBar; }

    // The commands, as the menus and keys run them.
    void NewBank();
    void OpenBank();
    bool SaveBank();
    bool SaveBankAs();
    void ImportWavetable();
    void ImportFolder();
    void ExportWavetable();
    void ExportVrfFiles();
    void ClickFrame(int k, bool extend);  // as a click (Shift: the range)
    void Store();
    void Insert();
    void Delete();
    void Move(int by);
    void MoveFrame(int from, int to);     // a drag
    void ToggleKey();
    void Fill(bool spectral);
    void RunEffect(effects::TEffect effect);
    void RunFormula();  // Wave > Formula… on the range, t from 0 to 1 across it
    void Undo();
    void Redo();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenus();
    // After every change of the bank: the drawing, the caption, the copy.
    void Changed();
    void TakeFrames(std::vector<TBankDocument::TFrame> frames, const QString& path, bool clean);
    // The selected frame into the editor, as one undo step of the editor.
    void ShowInEditor();

    TWaveAccess FEditor;
    std::function<void(const std::function<void()>&)> FRun;
    std::function<void(std::shared_ptr<const recovery::TBankPart>)> FTellCopy;
    TBankDocument FDoc;
    QString FPath;  // empty: never saved
    bool FOpen = false;
    QMenuBar* FMenuBar;
    QScrollArea* FScroll;
    TBankFrames* FFrames;
    TOpenDialog FOpenDialog, FTableDialog;
    TSaveDialog FSaveDialog, FTableSaveDialog, FVrfDialog;
    QString FFolder;
    TUserInterface::TExportFormat FTableFormat;
};

// The frames drawn in rows: each a small picture of its waveform with its
// number, the selected range framed, key frames marked.
class TBankFrames : public QWidget {
public:
    static constexpr int kColumns = 8, kCellWidth = 68, kCellHeight = 60;

    explicit TBankFrames(TBankWindow& bank);
    // The frame under a point, or -1.
    int FrameAt(const QPoint& p) const;
    QRect CellOf(int k) const;
    void Resize();
    // Frames drawn in place of the bank's from `first` on, while a formula
    // is typed; none to draw the bank again.
    void SetPreview(int first, std::vector<TBankDocument::TFrame> frames);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TBankWindow& FBank;
    int FPressed = -1;  // the frame a press began on
    QPoint FPressAt;
    int FPreviewFirst = 0;
    std::vector<TBankDocument::TFrame> FPreview;
};
