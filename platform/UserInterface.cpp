/*
 * Implements the modal dialogs of TUserInterface on Qt's widgets. Each method builds its dialog on
 * the stack, parented to DialogParent, runs it with exec, and writes into its out-parameters only
 * when the user accepts. Questions use their own button texts and titles rather than Qt's standard
 * buttons. An empty caption is forced onto the X11 window through TEmptyTitle.
 * TFileDialog::Execute reaches the dialogs through the application's current interface, so a
 * replacement interface answers it too.
 */
#include "UserInterface.h"

#include "Application.h"

#include <QApplication>
#include <QDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QSpinBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Goes through the application's interface instead of calling Qt directly.
bool TFileDialog::Execute() { return Application->UI().ExecuteFileDialog(*this); }

namespace {
// Over the active window; before the window manager has made any window
// active (a file named on the command line), over the first one shown.
QWidget* DialogParent()
{
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window) return w;
    // With no visible top-level window the dialog has no parent.
    return nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    // Interns the name without only-if-exists and blocks for the reply.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    // A missing reply yields XCB_ATOM_NONE. xcb allocates the reply with malloc, hence free, which
    // also accepts null.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Qt never lets a window title be empty: it puts the application's name in
// its place. A box designed without a caption gets its empty one from us, on
// the X window itself, just before the window is mapped.
class TEmptyTitle : public QObject {
public:
    // Parented to the box, so the filter object is deleted with it. The bare `new` below needs no
    // delete.
    explicit TEmptyTitle(QWidget* box) : QObject(box) { box->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) Clear(static_cast<QWidget*>(watched));
        // Returns false so the Show event still reaches the box.
        return false;
    }

private:
    static void Clear(QWidget* box)
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        // Works only on X11 and when a native window exists. Otherwise Qt's substitute title
        // stays.
        if (!x11 || !box->windowHandle()) return;
        xcb_connection_t* c = x11->connection();
        const auto window = static_cast<xcb_window_t>(box->winId());
        // Both the UTF-8 name and the older WM_NAME get a zero-length value, so a window manager
        // reading either sees an empty title. The flush sends them before the window is mapped.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), 8,
                            0, "");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(c);
    }
};

// "label|*.ext" → "label (*.ext)"
QString QtFilter(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    // Pairs are read two at a time, and an unpaired trailing label is dropped. For example,
    // "Wave|*.wav|All|*.*" becomes "Wave (*.wav);;All (*.*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + " (" + parts[i + 1] + ")";
    return out.join(";;");
}
}  // namespace

void TQtUserInterface::MessageBox(const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, DialogParent());
    if (caption.isEmpty()) new TEmptyTitle(&box);
    box.exec();
}

namespace {
TModalResult Ask(QWidget* parent, const QString& text, TMsgDlgType type, bool withCancel)
{
    // The title and icon come from the type. Each title is a fixed text, so no translation is
    // needed.
    QMessageBox box(parent);
    box.setText(text);
    switch (type) {
    case TMsgDlgType::mtConfirmation: box.setWindowTitle("確認"); box.setIcon(QMessageBox::Question); break;
    case TMsgDlgType::mtWarning: box.setWindowTitle("警告"); box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtError: box.setWindowTitle("エラー"); box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtInformation: box.setWindowTitle("情報"); box.setIcon(QMessageBox::Information); break;
    }
    // One role for all three keeps them in this order whatever the desktop's
    // button layout; our own texts need no installed translation.
    QPushButton* yes = box.addButton("はい(&Y)", QMessageBox::ActionRole);
    QPushButton* no = box.addButton("いいえ(&N)", QMessageBox::ActionRole);
    QPushButton* cancel = withCancel ? box.addButton("キャンセル", QMessageBox::ActionRole) : nullptr;
    // Enter answers Yes.
    box.setDefaultButton(yes);
    if (cancel) box.setEscapeButton(cancel);  // Escape and the close box
    box.exec();
    if (box.clickedButton() == yes) return mrYes;
    if (box.clickedButton() == no) return mrNo;
    // Anything but Yes or No, including closing without a click, gives mrCancel.
    return mrCancel;
}
}  // namespace

TModalResult TQtUserInterface::AskYesNoCancel(const QString& text, TMsgDlgType type)
{
    return Ask(DialogParent(), text, type, true);
}

TModalResult TQtUserInterface::AskYesNo(const QString& text, TMsgDlgType type)
{
    return Ask(DialogParent(), text, type, false);
}

bool TQtUserInterface::ExecuteFileDialog(TFileDialog& dialog)
{
    QFileDialog fd(DialogParent(), dialog.Title);
    fd.setNameFilter(QtFilter(dialog.Filter));
    fd.setDefaultSuffix(dialog.DefaultExt);
    if (dialog.Kind == TFileDialog::TKind::Save) {
        fd.setAcceptMode(QFileDialog::AcceptSave);
        fd.setFileMode(QFileDialog::AnyFile);
        // Qt asks nothing before overwriting. The name is simply returned.
        fd.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        fd.setAcceptMode(QFileDialog::AcceptOpen);
        fd.setFileMode(QFileDialog::AnyFile);  // a typed name need not exist
    }
    // The last name chosen reopens its folder with that name selected.
    if (!dialog.FileName.isEmpty()) {
        const QFileInfo last(dialog.FileName);
        fd.setDirectory(last.absolutePath());
        fd.selectFile(last.fileName());
    }
    // Only the first selected file is used, and FileName is left unchanged on cancel.
    if (fd.exec() != QDialog::Accepted || fd.selectedFiles().isEmpty()) return false;
    dialog.FileName = fd.selectedFiles().first();
    return true;
}

// The program sets no title of its own, so the report is captioned with the
// program's name, as the platform does for a program without one.
void TQtUserInterface::ShowException(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                    QMessageBox::Ok, DialogParent());
    box.exec();
}

namespace {
// OK and キャンセル, wired to accept and reject the dialog.
QDialogButtonBox* OkAndCancel(QDialog& dialog)
{
    // The buttons belong to the dialog, which deletes them.
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("キャンセル", QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}
}  // namespace

bool TQtUserInterface::EditText(const QString& title, QString& text)
{
    QDialog dialog(DialogParent());
    dialog.setWindowTitle(title);
    auto* edit = new QPlainTextEdit(text, &dialog);
    edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The box is at least as wide as 82 zeros (16 * 5 + 2) in the fixed font and 18 lines tall.
    edit->setMinimumSize(edit->fontMetrics().horizontalAdvance(QString(16 * 5 + 2, '0')), 18 * edit->fontMetrics().height());
    QDialogButtonBox* buttons = OkAndCancel(dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    // `text` stays as given on cancel.
    if (dialog.exec() != QDialog::Accepted) return false;
    text = edit->toPlainText();
    return true;
}

bool TQtUserInterface::ChooseFolder(const QString& title, QString& folder)
{
    QFileDialog fd(DialogParent(), title, folder);
    fd.setFileMode(QFileDialog::Directory);
    fd.setOption(QFileDialog::ShowDirsOnly);
    // `folder` is written only when a folder was chosen.
    if (fd.exec() != QDialog::Accepted || fd.selectedFiles().isEmpty()) return false;
    folder = fd.selectedFiles().first();
    return true;
}

bool TQtUserInterface::ChooseExportFormat(TExportFormat& format)
{
    QDialog dialog(DialogParent());
    dialog.setWindowTitle("他のシンセサイザー用に書き出す -MORLIX-");
    auto* length = new QSpinBox(&dialog);
    // The ranges match the limits in TExportFormat's description.
    length->setRange(2, 65536);
    length->setValue(format.length);
    auto* bits = new QComboBox(&dialog);
    bits->addItems({"8 ビット", "16 ビット", "24 ビット", "32 ビット浮動小数点"});
    // The item order matches the bits codes 0 to 3.
    bits->setCurrentIndex(format.bits);
    auto* rate = new QSpinBox(&dialog);
    rate->setRange(1, 384000);
    rate->setValue(format.rate);
    auto* marker = new QCheckBox("ウェーブテーブルのフレーム長 (clm) を付ける", &dialog);
    marker->setChecked(format.marker);
    QDialogButtonBox* buttons = OkAndCancel(dialog);
    auto* form = new QFormLayout(&dialog);
    form->addRow("サンプル数", length);
    form->addRow("形式", bits);
    form->addRow("サンプリング周波数 (Hz)", rate);
    form->addRow(marker);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The aggregate order is length, bits, rate, marker.
    format = {length->value(), bits->currentIndex(), rate->value(), marker->isChecked()};
    return true;
}

bool TQtUserInterface::ChooseFrameLength(const QString& fileName, const std::vector<int>& lengths, int& length)
{
    // An empty list shows no dialog and reports no choice.
    if (lengths.empty()) return false;
    QStringList items;
    int current = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        items << QString::number(lengths[i]);
        // If `length` is not in the list, the first entry is preselected. With duplicates, the
        // last match wins.
        if (lengths[i] == length) current = static_cast<int>(i);
    }
    bool ok = false;
    const QString chosen = QInputDialog::getItem(DialogParent(), "ウェーブテーブルの取り込み -MORLIX-",
                                                 QFileInfo(fileName).fileName() + " の1フレームのサンプル数", items,
                                                 current, false, &ok);
    if (!ok) return false;
    // The list cannot be edited, so the chosen text is always one of the numbers shown.
    length = chosen.toInt();
    return true;
}
