/*
 * Keeps a bank of waveform frames in a TBankDocument, draws it with the child TBankFrames inside a
 * scroll area, and gives the window its own menu bar and keys, each command run through
 * Application->Guard. Every command that changes the document ends in Changed(), which resizes and
 * repaints the frames, rebuilds the caption from FPath and the dirty flag, and hands the recovery
 * callback a snapshot, or null while FOpen is false. Selecting a frame pushes it into the main
 * editor through FRun, and Store copies the editor's samples back. Commands that replace the whole
 * bank first pass MayDiscard and then go through TakeFrames, while TBankFrames reads the document
 * through FBank.Document() and turns presses and releases into ClickFrame and MoveFrame.
 */
#include "BankWindowU.h"

#include "FormulaToolU.h"
#include "WaveToolsU.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "wave/BankFileU.h"
#include "wave/BankFolderU.h"
#include "wave/BankMorphU.h"
#include "wave/WavetableU.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFileInfo>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
const char* const kBankFilter = "MORLIXバンクファイル|*.vrb";
}

// The members are built before this body runs, so FDoc already exists when TBankFrames(*this)
// calls Resize and reads Document().
TBankWindow::TBankWindow(TWaveAccess editor, std::function<void(const std::function<void()>&)> run,
                         std::function<void(std::shared_ptr<const recovery::TBankPart>)> tellCopy)
    : QWidget(nullptr, Qt::Window), FEditor(std::move(editor)), FRun(std::move(run)), FTellCopy(std::move(tellCopy))
{
    setObjectName("BankWindow");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FMenuBar = new QMenuBar(this);
    layout->setMenuBar(FMenuBar);
    FScroll = new QScrollArea(this);
    FFrames = new TBankFrames(*this);
    FScroll->setWidget(FFrames);
    // Not resizable: the frames keep the fixed size Resize gives them, and the scroll area scrolls
    // instead of stretching them.
    FScroll->setWidgetResizable(false);
    FScroll->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(FScroll);
    // Eight cells across plus a margin and four rows plus a margin: 8 × 68 + 24 = 568 wide, 4 × 60
    // + 40 = 280 high.
    resize(TBankFrames::kColumns * TBankFrames::kCellWidth + 24, 4 * TBankFrames::kCellHeight + 40);
    setFocusPolicy(Qt::StrongFocus);
    // Without this, dragEnterEvent and dropEvent below are never called.
    setAcceptDrops(true);

    FOpenDialog.Filter = kBankFilter;
    FOpenDialog.DefaultExt = "vrb";
    FSaveDialog.Filter = kBankFilter;
    FSaveDialog.DefaultExt = "vrb";
    FTableDialog.Filter = "音声ファイル|*.wav *.aif *.aiff *.flac *.ogg";
    FTableDialog.Title = "ウェーブテーブルの取り込み -MORLIX-";
    FTableSaveDialog.Filter = "WAVEファイル|*.wav";
    FTableSaveDialog.DefaultExt = "wav";
    FTableSaveDialog.Title = "ウェーブテーブルの書き出し -MORLIX-";
    FVrfDialog.Filter = "MORLIX波形ファイル|*.vrf";
    FVrfDialog.DefaultExt = "vrf";
    FVrfDialog.Title = "VRFファイルとして書き出す -MORLIX-";
    BuildMenus();
    // FOpen is still false here, so the recovery callback is told null and the caption shows the
    // untitled name.
    Changed();
}

TBankWindow::~TBankWindow() = default;

void TBankWindow::BuildMenus()
{
    using TRun = std::function<void()>;
    // Each entry's label carries its first key after a tab. Every key becomes a QShortcut on this
    // window, so the bank's keys act only while the bank window is active.
    auto add = [this](QMenu* menu, const QString& text, TRun run, QList<QKeySequence> keys = {}) {
        QString label = text;
        if (!keys.isEmpty()) label += "\t" + keys.first().toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(label);
        // The menu action and all of its shortcuts share this one wrapper, so each trigger goes
        // through Application->Guard.
        const TRun guarded = [run] { Application->Guard(run); };
        QObject::connect(action, &QAction::triggered, this, guarded);
        // Keys of this window alone: the main window keeps its own.
        for (const QKeySequence& k : keys) {
            auto* shortcut = new QShortcut(k, this);
            QObject::connect(shortcut, &QShortcut::activated, this, guarded);
        }
    };
    QMenu* file = FMenuBar->addMenu("ファイル(&F)");
    add(file, "新規バンク(&N)", [this] { NewBank(); }, {QKeySequence(Qt::CTRL | Qt::Key_N)});
    add(file, "開く(&O)...", [this] { OpenBank(); }, {QKeySequence(Qt::CTRL | Qt::Key_O)});
    add(file, "保存(&S)", [this] { SaveBank(); }, {QKeySequence(Qt::CTRL | Qt::Key_S)});
    add(file, "名前を付けて保存(&A)...", [this] { SaveBankAs(); }, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
    file->addSeparator();
    add(file, "ウェーブテーブルの取り込み(&W)...", [this] { ImportWavetable(); });
    add(file, "フォルダの取り込み(&D)...", [this] { ImportFolder(); });
    add(file, "ウェーブテーブルの書き出し(&E)...", [this] { ExportWavetable(); });
    add(file, "VRFファイルとして書き出し(&V)...", [this] { ExportVrfFiles(); });
    file->addSeparator();
    add(file, "閉じる(&C)", [this] { close(); }, {QKeySequence(Qt::CTRL | Qt::Key_W)});

    QMenu* edit = FMenuBar->addMenu("編集(&E)");
    add(edit, "元に戻す(&U)", [this] { Undo(); }, {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    add(edit, "やり直し(&R)", [this] { Redo(); },
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    edit->addSeparator();
    // Return and Enter are both bound, so the main keyboard and the keypad both store.
    add(edit, "格納(&S)", [this] { Store(); }, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    add(edit, "挿入(&I)", [this] { Insert(); }, {QKeySequence(Qt::Key_Insert)});
    add(edit, "削除(&D)", [this] { Delete(); }, {QKeySequence(Qt::Key_Delete)});
    add(edit, "左へ移動(&L)", [this] { Move(-1); }, {QKeySequence(Qt::ALT | Qt::Key_Left)});
    add(edit, "右へ移動(&M)", [this] { Move(1); }, {QKeySequence(Qt::ALT | Qt::Key_Right)});
    edit->addSeparator();
    // ClickFrame drops an index outside the bank, so Left on frame 0 asks for -1 and nothing
    // happens; the same holds at the last frame.
    add(edit, "前のフレーム(&P)", [this] { ClickFrame(FDoc.Selected() - 1, false); }, {QKeySequence(Qt::Key_Left)});
    add(edit, "次のフレーム(&N)", [this] { ClickFrame(FDoc.Selected() + 1, false); }, {QKeySequence(Qt::Key_Right)});
    add(edit, "範囲を左へ広げる", [this] { ClickFrame(FDoc.Selected() - 1, true); }, {QKeySequence(Qt::SHIFT | Qt::Key_Left)});
    add(edit, "範囲を右へ広げる", [this] { ClickFrame(FDoc.Selected() + 1, true); }, {QKeySequence(Qt::SHIFT | Qt::Key_Right)});

    QMenu* wave = FMenuBar->addMenu("波形(&W)");
    add(wave, "数式(&F)...", [this] { RunFormula(); });
    QMenu* effectsMenu = wave->addMenu("エフェクト(&E)");
    // One entry per kEffectItems item; the effect is copied into each lambda so every action keeps
    // its own.
    for (const TEffectItem& item : kEffectItems) {
        const effects::TEffect effect = item.effect;
        add(effectsMenu, QString::fromUtf8(item.text), [this, effect] { RunEffect(effect); });
    }

    QMenu* morph = FMenuBar->addMenu("モーフィング(&M)");
    add(morph, "キーフレームの切り替え(&K)", [this] { ToggleKey(); }, {QKeySequence(Qt::Key_K)});
    add(morph, "キーの間を埋める・クロスフェード(&C)", [this] { Fill(false); }, {QKeySequence(Qt::CTRL | Qt::Key_F)});
    add(morph, "キーの間を埋める・スペクトル(&S)", [this] { Fill(true); },
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)});
}

// ---- the window and its bank ----

void TBankWindow::Open()
{
    // FOpen is set before Changed so the recovery callback gets a snapshot rather than null.
    FOpen = true;
    Changed();
    show();
    raise();
    activateWindow();
}

void TBankWindow::Changed()
{
    // Resize comes first because the frame count may have changed, and with it the number of rows.
    FFrames->Resize();
    FFrames->update();
    const QString name = FPath.isEmpty() ? QString("無題") : QFileInfo(FPath).fileName();
    setWindowTitle(QString("%1%2 - MORLIXバンク").arg(name, FDoc.Dirty() ? " *" : ""));
    // With no recovery callback only the drawing and caption are refreshed.
    if (!FTellCopy) return;
    if (!FOpen) {
        FTellCopy(nullptr);
        return;
    }
    // Only the steps the copy keeps: a full history is 500 banks each way.
    auto newest = [](const std::deque<TBankDocument::TState>& steps) {
        // Takes the last n entries of a history deque, n being the smaller of its size and
        // recovery::kMaxBankSteps; a deque shorter than the limit is copied whole.
        const std::size_t n = std::min(steps.size(), recovery::kMaxBankSteps);
        return std::deque<TBankDocument::TState>(steps.end() - static_cast<std::ptrdiff_t>(n), steps.end());
    };
    // The snapshot is a fresh const object each time: path, current state, clean state, both
    // trimmed histories and the selected index.
    FTellCopy(std::make_shared<const recovery::TBankPart>(recovery::TBankPart {
        FPath.toStdString(), FDoc.Now(), FDoc.Clean(), newest(FDoc.UndoStates()), newest(FDoc.RedoStates()), FDoc.Selected()}));
}

bool TBankWindow::MayDiscard()
{
    // A closed window or an unchanged bank has nothing to lose, so no question is asked.
    if (!FOpen || !FDoc.Dirty()) return true;
    switch (Application->UI().AskYesNoCancel("現在のバンクを保存しますか?", TMsgDlgType::mtConfirmation)) {
    case mrYes: {
        bool saved = false;
        // The save runs inside Guard, so a throw leaves saved false; a cancelled Save As dialog
        // also returns false, and either way the caller stops.
        Application->Guard([&] { saved = SaveBank(); });
        return saved;
    }
    case mrNo: return true;
    // Cancel and any other answer keep the bank and tell the caller to stop.
    default: return false;
    }
}

// A bank file dropped here opens as the main window opens it.
static QString DroppedBank(const QMimeData* data)
{
    // Exactly one URL, and a local file; anything else yields an empty string, which callers read
    // as a refusal.
    if (!data || data->urls().size() != 1 || !data->urls().first().isLocalFile()) return {};
    const QString path = data->urls().first().toLocalFile();
    // The extension test ignores case, so "X.VRB" is taken too.
    return path.endsWith(".vrb", Qt::CaseInsensitive) ? path : QString();
}

void TBankWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Without acceptProposedAction the drag is refused and the pointer shows that no drop is
    // possible.
    if (!DroppedBank(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TBankWindow::dropEvent(QDropEvent* event)
{
    const QString path = DroppedBank(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // Runs through Guard like the menu commands, so a failing load is reported instead of escaping
    // the event handler.
    Application->Guard([&] { OpenFile(path); });
}

void TBankWindow::closeEvent(QCloseEvent* event)
{
    if (!MayDiscard()) {
        event->ignore();
        return;
    }
    // The bank is given up: a later File > Bank starts a new one.
    FOpen = false;
    FPath.clear();
    // The document is left with one default frame and clean, never with zero frames.
    FDoc.Reset({TBankDocument::TFrame {}}, true);
    Changed();
    event->accept();
}

void TBankWindow::TakeFrames(std::vector<TBankDocument::TFrame> frames, const QString& path, bool clean)
{
    // The clean flag comes from the caller: loads pass true, imports pass false so the new bank
    // counts as unsaved.
    FDoc.Reset(std::move(frames), clean);
    FPath = path;
    FOpen = true;
    Changed();
}

void TBankWindow::Restore(const recovery::TBankPart& part)
{
    // When the document refuses the kept state, path and window stay as they were.
    if (!FDoc.Restore(part.now, part.clean, part.undo, part.redo, part.selected)) return;
    FPath = QString::fromStdString(part.path);
    Open();
}

// ---- files ----

void TBankWindow::NewBank()
{
    if (!MayDiscard()) return;
    // A new bank is one default frame, no path, clean.
    TakeFrames({TBankDocument::TFrame {}}, {}, true);
}

void TBankWindow::OpenBank()
{
    if (!MayDiscard()) return;
    if (!Application->UI().ExecuteFileDialog(FOpenDialog)) return;
    // If bank::Load throws, TakeFrames never runs and the old bank stays in place.
    TakeFrames(bank::Load(FOpenDialog.FileName.toStdString()), FOpenDialog.FileName, true);
}

// A refused file leaves everything as it was, the window unopened too.
void TBankWindow::OpenFile(const QString& path)
{
    // Loading comes first: a file that fails to load throws before any question is asked or
    // anything is replaced.
    std::vector<TBankDocument::TFrame> frames = bank::Load(path.toStdString());
    // The window is brought forward first so the question about unsaved changes appears over the
    // bank it concerns.
    if (FOpen) {
        show();
        raise();
        if (!MayDiscard()) return;
    }
    TakeFrames(std::move(frames), path, true);
    // Open shows and raises the window; Changed therefore runs twice, once in TakeFrames and once
    // here.
    Open();
}

bool TBankWindow::SaveBank()
{
    // A bank never saved goes through Save As; its result is what MayDiscard sees.
    if (FPath.isEmpty()) return SaveBankAs();
    // MarkClean only follows a save that returned, so a throwing save leaves the bank dirty.
    bank::Save(FPath.toStdString(), FDoc.Frames());
    FDoc.MarkClean();
    Changed();
    return true;
}

bool TBankWindow::SaveBankAs()
{
    // The dialog starts at the current path, empty for an unsaved bank.
    FSaveDialog.FileName = FPath;
    if (!Application->UI().ExecuteFileDialog(FSaveDialog)) return false;
    // The stored path is the one after ForceExtension, so the caption and later saves use that
    // name.
    const QString path = QString::fromStdString(bank::ForceExtension(FSaveDialog.FileName.toStdString()));
    bank::Save(path.toStdString(), FDoc.Frames());
    FPath = path;
    FDoc.MarkClean();
    Changed();
    return true;
}

// A table's frames become a new bank, unsaved.
void TBankWindow::ImportWavetable()
{
    if (!MayDiscard()) return;
    if (!Application->UI().ExecuteFileDialog(FTableDialog)) return;
    const std::string file = FTableDialog.FileName.toStdString();
    const wavetable::TTableInfo info = wavetable::Probe(file);
    std::optional<int> length;
    // A file that marks its own frame length skips the question and Import gets an empty length.
    if (!info.markedLength) {
        const std::vector<int> lengths = wavetable::FrameLengths(info.samples);
        // No length divides the file suitably: the message is shown and the bank is left as it is,
        // though MayDiscard may already have saved it.
        if (lengths.empty()) {
            Application->MessageBox("ファイル " + FTableDialog.FileName +
                                        " はウェーブテーブルとして読めません（どのフレーム長でも256フレーム以内に割り切れません）",
                                    "");
            return;
        }
        // The offered default is kProposedLength when it is among the candidates, otherwise the
        // last candidate.
        int chosen = std::find(lengths.begin(), lengths.end(), wavetable::kProposedLength) != lengths.end()
                         ? wavetable::kProposedLength
                         : lengths.back();
        if (!Application->UI().ChooseFrameLength(FTableDialog.FileName, lengths, chosen)) return;
        length = chosen;
    }
    // Long frames take a while (65536 points a frame: seconds): the pointer says so.
    struct TBusy {
        TBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~TBusy() { QApplication::restoreOverrideCursor(); }
    } busy;
    // No path and not clean: the import becomes an untitled bank that asks to be saved.
    TakeFrames(wavetable::Import(file, length), {}, false);
}

void TBankWindow::ImportFolder()
{
    if (!MayDiscard()) return;
    // FFolder is read right after the call, so ChooseFolder is what fills it in.
    if (!Application->UI().ChooseFolder("フォルダの取り込み -MORLIX-", FFolder)) return;
    TakeFrames(bank::ImportFolder(FFolder.toStdString()), {}, false);
}

void TBankWindow::ExportWavetable()
{
    // The chosen format stays in FTableFormat for the next export; exports do not change the bank,
    // so Changed is not called.
    if (!Application->UI().ChooseExportFormat(FTableFormat)) return;
    if (!Application->UI().ExecuteFileDialog(FTableSaveDialog)) return;
    wavetable::Save(FTableSaveDialog.FileName.toStdString(), FDoc.Frames(), SynthOptionsOf(FTableFormat));
}

// NAME-001.vrf … beside the name chosen, written as one batch.
void TBankWindow::ExportVrfFiles()
{
    if (!Application->UI().ExecuteFileDialog(FVrfDialog)) return;
    const QFileInfo chosen(FVrfDialog.FileName);
    // completeBaseName drops only the last suffix: choosing "/x/pad.vrf" gives folder "/x" and
    // base "pad".
    const auto failures =
        bank::SaveAsVrfFiles(FDoc.Frames(), chosen.absolutePath().toStdString(), chosen.completeBaseName().toStdString());
    // Failures are gathered by SaveAsVrfFiles and shown together, one message per line.
    if (failures.empty()) return;
    QString text;
    for (const auto& f : failures) text += QString::fromStdString(f.message) + "\n";
    Application->MessageBox(text.trimmed(), "");
}

// ---- frames ----

void TBankWindow::ShowInEditor()
{
    const TBankDocument::TFrame frame = FDoc.Frame(FDoc.Selected());
    // When the editor already holds exactly this frame, no editor step is made.
    if (std::equal(frame.begin(), frame.end(), FEditor.Samples())) return;  // nothing to take: still saved
    FRun([&] { FEditor.Replace(frame.data()); });
}

void TBankWindow::ClickFrame(int k, bool extend)
{
    // Indices outside 0 .. Count()-1 are ignored, which makes the arrow keys stop at both ends.
    if (k < 0 || k >= FDoc.Count()) return;
    if (extend) {
        // Extending only widens the range; the editor keeps its waveform.
        FDoc.SelectTo(k);
    } else {
        FDoc.Select(k);
        ShowInEditor();
    }
    // A change of selection only repaints: caption and recovery copy are not refreshed for it.
    FFrames->update();
    // Scrolls just enough to show the cell's centre with half a cell of margin on each side.
    FScroll->ensureVisible(FFrames->CellOf(k).center().x(), FFrames->CellOf(k).center().y(),
                           TBankFrames::kCellWidth / 2, TBankFrames::kCellHeight / 2);
}

void TBankWindow::Store()
{
    TBankDocument::TFrame frame;
    // Exactly 256 samples are taken from the editor into the frame.
    std::copy(FEditor.Samples(), FEditor.Samples() + 256, frame.begin());
    // As in the commands below, Changed runs only when the document reports a change.
    if (FDoc.Store(frame)) Changed();
}

void TBankWindow::Insert()
{
    if (FDoc.Insert()) Changed();
}

void TBankWindow::Delete()
{
    if (FDoc.Delete()) Changed();
}

void TBankWindow::Move(int by)
{
    if (FDoc.Move(by)) Changed();
}

void TBankWindow::MoveFrame(int from, int to)
{
    if (FDoc.MoveTo(from, to)) Changed();
}

void TBankWindow::ToggleKey()
{
    if (FDoc.ToggleKey()) Changed();
}

void TBankWindow::Fill(bool spectral)
{
    int keys = 0;
    // Counts key frames; IsKey's bool adds as 0 or 1.
    for (int k = 0; k < FDoc.Count(); ++k) keys += FDoc.IsKey(k);
    if (keys < 2) {
        Application->MessageBox("キーフレームを2つ以上指定してください", "");
        return;
    }
    // The morph kind picks the maker; the document fills the frames between keys with it.
    if (FDoc.FillBetweenKeys(bank::Maker(spectral ? bank::TMorph::Spectral : bank::TMorph::Crossfade))) Changed();
}

void TBankWindow::RunEffect(effects::TEffect effect)
{
    // The effect runs on every frame of the range; its result tells ApplyToRange whether that
    // frame changed.
    if (FDoc.ApplyToRange([effect](TBankDocument::TFrame& f) { return effects::Apply(effect, f.data()); })) Changed();
}

void TBankWindow::RunFormula()
{
    // A working copy of the range First .. Last inclusive: First 2 and Last 4 give three frames.
    std::vector<TBankDocument::TFrame> frames(FDoc.Frames().begin() + FDoc.First(), FDoc.Frames().begin() + FDoc.Last() + 1);
    const int first = FDoc.First();
    // While the formula tool runs, each shown result is drawn in place of the bank's frames from
    // first on; a false result means nothing is applied.
    if (!TFormulaTool::RunOnFrames(this, frames, [this, first](const std::vector<TBankDocument::TFrame>& shown) {
            FFrames->SetPreview(first, shown);
        }))
        return;
    // k walks the edited copies in the order ApplyToRange visits the range.
    std::size_t k = 0;
    if (FDoc.ApplyToRange([&](TBankDocument::TFrame& f) {
            // Only frames the formula actually altered count, so an unchanged run makes no bank
            // step.
            const bool changed = f != frames[k];
            f = frames[k++];
            return changed;
        }))
        Changed();
}

void TBankWindow::Undo()
{
    if (FDoc.Undo()) Changed();
}

void TBankWindow::Redo()
{
    if (FDoc.Redo()) Changed();
}

// ---- the drawing of the frames ----

TBankFrames::TBankFrames(TBankWindow& bank) : QWidget(&bank), FBank(bank) { Resize(); }

void TBankFrames::SetPreview(int first, std::vector<TBankDocument::TFrame> frames)
{
    // The preview is drawn over frames first .. first + size - 1; an empty vector shows the bank
    // again.
    FPreviewFirst = first;
    FPreview = std::move(frames);
    update();
}

void TBankFrames::Resize()
{
    // Rows rounded up: 9 frames give (9 + 7) / 8 = 2 rows.
    const int rows = (FBank.Document().Count() + kColumns - 1) / kColumns;
    // At least one row even when the bank is empty.
    setFixedSize(kColumns * kCellWidth, std::max(1, rows) * kCellHeight);
}

QRect TBankFrames::CellOf(int k) const
{
    // Row-major cells: k = 10 is column 2, row 1, at (136, 60).
    return {k % kColumns * kCellWidth, k / kColumns * kCellHeight, kCellWidth, kCellHeight};
}

int TBankFrames::FrameAt(const QPoint& p) const
{
    // Points left of, above or right of the grid hit no frame.
    if (p.x() < 0 || p.y() < 0 || p.x() >= kColumns * kCellWidth) return -1;
    // The point (150, 70) lies in row 1, column 2, which is frame 1 × 8 + 2 = 10.
    const int k = p.y() / kCellHeight * kColumns + p.x() / kCellWidth;
    // Empty cells of a partly filled last row give -1.
    return k < FBank.Document().Count() ? k : -1;
}

void TBankFrames::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const TBankDocument& doc = FBank.Document();
    for (int k = 0; k < doc.Count(); ++k) {
        const QRect cell = CellOf(k);
        // The picture is 64 × 42, inset two pixels from the cell's corner; the rest of the cell
        // holds the number.
        const QRect picture(cell.left() + 2, cell.top() + 2, 64, 42);
        // Every frame of the selected range gets the lighter blue background.
        const bool selected = k >= doc.First() && k <= doc.Last();
        p.fillRect(picture, selected ? QColor(220, 232, 255) : QColor(244, 244, 244));
        p.setPen(QColor(200, 200, 200));
        p.drawLine(picture.left(), picture.center().y(), picture.right(), picture.center().y());
        // Every fourth sample: 64 points across 64 pixels, -128 .. 127 into 42.
        p.setPen(Qt::black);
        // Drawn from the preview when k falls inside it, from the document otherwise.
        const bool previewed = k >= FPreviewFirst && k - FPreviewFirst < static_cast<int>(FPreview.size());
        const TBankDocument::TFrame& f = previewed ? FPreview[static_cast<std::size_t>(k - FPreviewFirst)] : doc.Frame(k);
        QPoint last;
        for (int x = 0; x < 64; ++x) {
            // Sample 127 lands on the top row, 0 at 127 × 41 / 255 = 20, and -128 at 255 × 41 /
            // 255 = 41, the bottom row.
            const QPoint at(picture.left() + x, picture.top() + (127 - f[static_cast<std::size_t>(x * 4)]) * 41 / 255);
            // The first point only sets the start; lines join each later point to the one before.
            if (x) p.drawLine(last, at);
            last = at;
        }
        // The selected frame itself is outlined, apart from the range colour.
        if (k == doc.Selected()) {
            p.setPen(QPen(QColor(0, 60, 200), 2));
            p.drawRect(picture.adjusted(-1, -1, 0, 0));
        }
        if (doc.IsKey(k)) {  // a key frame: a filled corner
            const QPoint corner = picture.topRight();
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(220, 60, 0));
            p.drawPolygon(QPolygon({corner, corner + QPoint(-10, 0), corner + QPoint(0, 10)}));
            p.setBrush(Qt::NoBrush);
        }
        p.setPen(Qt::black);
        // The frame's index is centred in the strip below the picture.
        p.drawText(QRect(cell.left(), picture.bottom() + 1, kCellWidth, cell.bottom() - picture.bottom()),
                   Qt::AlignCenter, QString::number(k));
    }
}

void TBankFrames::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // The press point is kept so the release can measure how far the pointer travelled.
    FPressAt = event->position().toPoint();
    FPressed = FrameAt(FPressAt);
    if (FPressed < 0) return;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // The frame is selected on press, so a frame being dragged is already the selected one.
    Application->Guard([&] { FBank.ClickFrame(FPressed, extend); });
    if (extend) FPressed = -1;  // a range is not dragged
}

void TBankFrames::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || FPressed < 0) return;
    // FPressed is reset at once, so a later release without a press moves nothing.
    const int from = std::exchange(FPressed, -1);
    const QPoint at = event->position().toPoint();
    const int to = FrameAt(at);
    // A click that strays over a border is no drag.
    if (to >= 0 && to != from && (at - FPressAt).manhattanLength() >= QApplication::startDragDistance())
        Application->Guard([&] { FBank.MoveFrame(from, to); });
}
