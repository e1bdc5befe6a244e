// Everything modal the commands show: message boxes, the question, the file
// dialogs and the default error report. The window reaches them only through
// this interface, so tests can answer them without a screen.
#pragma once

#include <QString>

#include <vector>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// A file dialog's settings and the name it remembers between uses.
struct TFileDialog {
    enum class TKind { Open, Save };
    TKind Kind = TKind::Open;
    QString Filter;      // "label|*.ext"
    QString DefaultExt;  // without the dot
    QString Title;       // empty: the system's own title
    QString FileName;

    bool Execute();  // true when the user confirmed a name (then in FileName)
};

struct TOpenDialog : TFileDialog {
    TOpenDialog() { Kind = TKind::Open; }
};

struct TSaveDialog : TFileDialog {
    TSaveDialog() { Kind = TKind::Save; }
};

class TUserInterface {
public:
    virtual ~TUserInterface() = default;
    // The application's message box: one OK button, no icon.
    virtual void MessageBox(const QString& text, const QString& caption) = 0;
    // Yes / No / Cancel question; returns mrYes, mrNo or mrCancel.
    virtual TModalResult AskYesNoCancel(const QString& text, TMsgDlgType type) = 0;
    // Yes / No question, Yes the default; mrCancel when it is closed without
    // an answer (Escape, the close box), so that nothing is decided then.
    virtual TModalResult AskYesNo(const QString& text, TMsgDlgType type) = 0;
    virtual bool ExecuteFileDialog(TFileDialog& dialog) = 0;
    // The default error report for an exception no command caught.
    virtual void ShowException(const QString& message) = 0;
    // A text to edit in a box of fixed-width lines, with OK and Cancel; true
    // on OK, with the edited text in `text`.
    virtual bool EditText(const QString& title, QString& text) = 0;
    // A folder to choose, starting from `folder`; true with the choice in it.
    virtual bool ChooseFolder(const QString& title, QString& folder) = 0;
    // A file for another synthesizer: its length in samples (2 .. 65536), its
    // samples' form (0: 8 bits, 1: 16, 2: 24, 3: 32-bit float), the header's
    // rate (1 .. 384000) and the frame marker; starting from the values
    // given, true with the choice in them.
    struct TExportFormat {
        int length = 2048;
        int bits = 3;
        int rate = 44100;
        bool marker = true;
    };
    virtual bool ChooseExportFormat(TExportFormat& format) = 0;
    // A wavetable's frame length, one of `lengths` (each divides the file
    // `fileName`), starting from `length`; true with the choice in it.
    virtual bool ChooseFrameLength(const QString& fileName, const std::vector<int>& lengths, int& length) = 0;
};

// The real thing, on Qt's message boxes and file dialogs.
class TQtUserInterface : public TUserInterface {
public:
    void MessageBox(const QString& text, const QString& caption) override;
    TModalResult AskYesNoCancel(const QString& text, TMsgDlgType type) override;
    TModalResult AskYesNo(const QString& text, TMsgDlgType type) override;
    bool ExecuteFileDialog(TFileDialog& dialog) override;
    void ShowException(const QString& message) override;
    bool EditText(const QString& title, QString& text) override;
    bool ChooseFolder(const QString& title, QString& folder) override;
    bool ChooseExportFormat(TExportFormat& format) override;
    bool ChooseFrameLength(const QString& fileName, const std::vector<int>& lengths, int& length) override;
};
