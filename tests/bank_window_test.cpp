// The bank window beside the main window, through real key and mouse events:
// frames into and out of the editor, a range effect, a morph, its own undo,
// its question about unsaved changes, and its files.
#include "FormProbe.h"
#include "ScriptedUI.h"
#include "TestFiles.h"
#include "wave/BankFileU.h"
#include "wave/BankFolderU.h"
#include "wave/BankMorphU.h"
#include "wave/VrfFileU.h"
#include "wave/WavetableU.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using TFrame = TBankDocument::TFrame;

// Each sample is (i - 128) * slope / 4 + offset with integer division, clamped to -128..127. For
// slope 2, sample 0 is -64 and sample 255 is 254 / 4 = 63. For slope -3, sample 0 is 384 / 4 = 96
// and sample 255 is -381 / 4 = -95. Different slopes give frames that the tests can tell apart by
// value.
TFrame Ramp(int slope, int offset = 0)
{
    TFrame f;
    for (int i = 0; i < 256; ++i) f[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::clamp((i - 128) * slope / 4 + offset, -128, 127));
    return f;
}

// Each test gets a new main window, a scripted UI whose files, lengths and answers stand in for
// the dialogs, and its own temporary directory for bank and wave files.
struct BankWindow : ::testing::Test {
    std::unique_ptr<TForm1> form;
    TScriptScope script;
    TTempDir dir {"bank-window"};

    void SetUp() override
    {
        form = std::make_unique<TForm1>();
        // Key events only reach the active window, so SetUp waits until the form is active before
        // any test presses keys.
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        // The bank window is hidden and the editor's modified flag is cleared before the form is
        // destroyed, so teardown has no unsaved waveform left to deal with.
        if (form->HasBank()) form->Bank().hide();
        TForm1Probe::Modified(*form) = false;
        form.reset();
    }
    // This is a live pointer into the editor's samples. Writing through it changes the editor
    // directly, outside RunCommand.
    std::int16_t* wave() { return TForm1Probe::Wave(*form); }
    TFrame Editor() const
    {
        TFrame f;
        // The editor's 256 samples are copied into a TFrame, so they can be compared by value with
        // doc().Frame(k) and Ramp().
        std::copy(TForm1Probe::Wave(*form), TForm1Probe::Wave(*form) + 256, f.begin());
        return f;
    }
    void SetEditor(const TFrame& f)
    {
        // The change goes through RunCommand as an editor command, instead of being written
        // through wave().
        form->RunCommand([&] { TForm1Probe::Set(*form, f.data()); });
    }
    TBankWindow& bank() { return form->Bank(); }
    const TBankDocument& doc() { return form->Bank().Document(); }
    // A key into the bank window, as the user presses it there.
    void BankKey(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        Activate(&bank());
        QTest::keyClick(&bank(), key, mods);
    }
    // A window's keys work while it is the active one.
    static void Activate(QWidget* window)
    {
        window->activateWindow();
        // ASSERT_TRUE in a helper only returns from the helper, so a window that never becomes
        // active fails the test while the caller still sends its key.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // The default modifier is Control, so MainKey(Qt::Key_B) presses Ctrl+B and MainKey(Qt::Key_Z)
    // presses Ctrl+Z in the main window.
    void MainKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        Activate(form.get());
        QTest::keyClick(form.get(), key, mods);
    }
    void ClickFrame(int k, Qt::KeyboardModifiers mods = {})
    {
        // The click lands on the centre of frame k's cell. With Qt::ShiftModifier it extends the
        // selection, which is how the range tests select frames 1 to 3.
        QTest::mouseClick(bank().Frames(), Qt::LeftButton, mods, bank().Frames()->CellOf(k).center());
    }
    QAction* BankItem(const QString& text)
    {
        // This returns the first action under the bank's menu bar whose text begins with the given
        // words, or nullptr if none does, so callers check it before triggering.
        for (QAction* a : bank().MenuBar()->findChildren<QAction*>())
            if (a->text().startsWith(text)) return a;
        return nullptr;
    }
    std::string Bank(const std::string& name, const bank::TFrames& frames)
    {
        // The frames are written as a bank file in the temporary directory, and its path is
        // returned for TakeFile.
        bank::Save(dir(name), frames);
        return dir(name);
    }
};

TEST_F(BankWindow, FramesGoToAndFromTheEditor)
{
    // The main window's geometry is kept so the test can check that opening the bank beside it
    // does not move or resize it.
    const QRect mainWindow = form->geometry();
    MainKey(Qt::Key_B);
    ASSERT_TRUE(form->HasBank());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bank()));
    EXPECT_EQ(form->geometry(), mainWindow) << "the main window keeps its size and place";
    // A new bank is untitled and starts with one all-zero frame, since TFrame {} value-initialises
    // its samples.
    EXPECT_EQ(bank().windowTitle(), "無題 - MORLIXバンク");
    EXPECT_EQ(doc().Count(), 1);
    EXPECT_EQ(doc().Frame(0), TFrame {});
    ClickFrame(0);
    // The editor starts all zero too, so clicking the zero frame changes nothing and sets no
    // modified flag.
    EXPECT_FALSE(TForm1Probe::Modified(*form)) << "a frame equal to the waveform takes nothing";

    SetEditor(Ramp(2));
    BankKey(Qt::Key_Return);  // Store
    EXPECT_EQ(doc().Frame(0), Ramp(2));
    // Insert adds a frame after the selected one and selects it, which is why the next Return
    // stores into frame 1.
    BankKey(Qt::Key_Insert);
    SetEditor(Ramp(-3));
    BankKey(Qt::Key_Return);
    ASSERT_EQ(doc().Count(), 2);
    EXPECT_EQ(doc().Frame(1), Ramp(-3));
    // The title gains " *" once the bank differs from what was loaded or saved.
    EXPECT_EQ(bank().windowTitle(), "無題 * - MORLIXバンク");

    // A click makes the frame the editor's waveform, as one step of its undo.
    ClickFrame(0);
    EXPECT_EQ(Editor(), Ramp(2));
    EXPECT_TRUE(TForm1Probe::Modified(*form));
    // The editor's undo reverts only the load caused by the click and brings back Ramp(-3), which
    // SetEditor wrote last.
    MainKey(Qt::Key_Z);
    EXPECT_EQ(Editor(), Ramp(-3)) << "the editor's undo takes the click back";
    BankKey(Qt::Key_Right);  // the next frame, as a click
    EXPECT_EQ(doc().Selected(), 1);
    EXPECT_EQ(Editor(), Ramp(-3));
    BankKey(Qt::Key_Left);
    EXPECT_EQ(Editor(), Ramp(2));

    // A drag moves a frame; the bank's own undo takes it back.
    QTest::mousePress(bank().Frames(), Qt::LeftButton, {}, bank().Frames()->CellOf(0).center());
    QTest::mouseRelease(bank().Frames(), Qt::LeftButton, {}, bank().Frames()->CellOf(1).center());
    EXPECT_EQ(doc().Frame(0), Ramp(-3));
    EXPECT_EQ(doc().Frame(1), Ramp(2));
    BankKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc().Frame(0), Ramp(2));
    // The editor still holds Ramp(2), loaded by the Left key before the drag.
    EXPECT_EQ(Editor(), Ramp(2)) << "the bank's undo leaves the editor alone";
}

TEST_F(BankWindow, ARangeEffectAndAMorphAreOneStepEach)
{
    const bank::TFrames frames = {Ramp(4), Ramp(1), Ramp(2), Ramp(3), Ramp(-4)};
    // TakeFile on a .vrb path opens it as the bank; the title shows the file's name.
    form->TakeFile(QString::fromStdString(Bank("five.vrb", frames)));
    ASSERT_TRUE(form->HasBank());
    EXPECT_EQ(bank().windowTitle(), "five.vrb - MORLIXバンク");
    ASSERT_EQ(doc().Frames(), frames);

    ClickFrame(1);
    // A click on frame 1 and a Shift-click on frame 3 select frames 1 to 3 for the range effect.
    ClickFrame(3, Qt::ShiftModifier);
    ASSERT_NE(BankItem("上下反転"), nullptr);
    BankItem("上下反転")->trigger();
    for (int k = 0; k < 5; ++k) {
        TFrame want = frames[static_cast<std::size_t>(k)];
        // The expected frames apply the same Invert effect to frames 1 to 3 only; frames 0 and 4
        // must stay as loaded.
        if (k >= 1 && k <= 3) effects::Apply(effects::TEffect::Invert, want.data());
        EXPECT_EQ(doc().Frame(k), want) << k;
    }
    // One bank undo brings back all three frames, which shows the range effect was recorded as one
    // step.
    BankKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc().Frames(), frames);

    ClickFrame(0);
    // K marks the selected frame as a keyframe; frames 0 and 4 become the two ends of the morph.
    BankKey(Qt::Key_K);
    ClickFrame(4);
    BankKey(Qt::Key_K);
    BankKey(Qt::Key_F, Qt::ControlModifier);  // crossfade
    // The frames between the keys, 1 to 3, must equal bank::Crossfade of the key frames at
    // positions 0 and 4, evaluated at k.
    for (int k = 1; k < 4; ++k) EXPECT_EQ(doc().Frame(k), bank::Crossfade(frames[0], frames[4], 0, 4, k)) << k;
    BankKey(Qt::Key_Z, Qt::ControlModifier);
    BankKey(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);  // spectral
    for (int k = 1; k < 4; ++k) EXPECT_EQ(doc().Frame(k), bank::Spectral(frames[0], frames[4], 0, 4, k)) << k;
    // The keys are still set after the undos. Pressing K again on frame 4 below removes that key,
    // leaving one.
    BankKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc().Frames(), frames);

    // Fewer than two keys: said, and nothing changes.
    ClickFrame(4);
    BankKey(Qt::Key_K);
    // The shown log is cleared so the check sees only the message from this Ctrl+F.
    script.ui->shown.clear();
    BankKey(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(script.ui->shown, QStringList({"box:キーフレームを2つ以上指定してください"}));
}

// The formula on a range: t from 0 to 1 across it, w each frame's own; one
// step; Cancel changes nothing.
TEST_F(BankWindow, AFormulaFillsTheRange)
{
    form->TakeFile(QString::fromStdString(Bank("four.vrb", {Ramp(1), Ramp(2), Ramp(3), Ramp(4)})));
    ClickFrame(1);
    ClickFrame(3, Qt::ShiftModifier);
    const bank::TFrames frames = doc().Frames();
    // The dialog is modal, so trigger() blocks. A zero-time timer is armed first and then runs
    // inside the dialog's event loop to type and answer it. If no formula dialog is up, the
    // failure is recorded and any modal widget is closed so the test cannot hang.
    auto type = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto* d = dynamic_cast<TFormulaDialog*>(QApplication::activeModalWidget());
            if (!d) {
                ADD_FAILURE() << "no formula dialog";
                if (QApplication::activeModalWidget()) QApplication::activeModalWidget()->close();
                return;
            }
            QTest::keyClicks(d->Line()->lineEdit(), "w/2 + t/2");
            if (ok)
                d->Buttons()->button(QDialogButtonBox::Ok)->click();
            else
                d->reject();
        });
    };
    ASSERT_NE(BankItem("数式"), nullptr);
    // A picture of the frame strip taken before the cancelled run shows whether a preview stays
    // drawn after Cancel.
    const QImage drawn = bank().Frames()->grab().toImage();
    type(false);
    BankItem("数式")->trigger();
    EXPECT_EQ(doc().Frames(), frames) << "cancelled: nothing";
    EXPECT_EQ(bank().Frames()->grab().toImage(), drawn) << "and no preview left drawn";
    type(true);
    BankItem("数式")->trigger();
    EXPECT_EQ(doc().Frame(0), Ramp(1)) << "outside the range";
    // Frame k of the range from its own samples and t = 0, 1/2, 1.
    for (int k = 1; k <= 3; ++k)
        for (int i : {0, 100, 255}) {
            // Frame k's sample is w = s / 128 and t = (k - 1) / 2, so t runs 0, 1/2, 1 over frames
            // 1 to 3. Frame 3 is Ramp(4), whose sample 255 is 127. That gives y = 127 / 256 + 1 /
            // 2 and 128y = 127.5, which rounds to 128 and is clamped to 127.
            const double y = frames[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] / 128.0 / 2 + (k - 1) / 2.0 / 2;
            const long r = std::lround(128 * y);  // exact; lround takes halves away from zero, as the formula does
            EXPECT_EQ(doc().Frame(k)[static_cast<std::size_t>(i)], std::clamp(r, -128L, 127L)) << k << "," << i;
        }
    BankKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc().Frames(), frames);
}

// A wavetable without a marker: the length chosen from those that divide it,
// 2048 proposed; the frames out again as VRF files, one batch.
TEST_F(BankWindow, AWavetableInAndVrfFilesOut)
{
    const bank::TFrames frames = {Ramp(1), Ramp(-2), Ramp(3)};
    synth_export::TOptions o;
    // The frames are written 256 samples each with no marker, so the import has to ask for the
    // frame length.
    o.length = 256;
    wavetable::Save(dir("table.wav"), frames, o);
    MainKey(Qt::Key_B);
    script.ui->files = {QString::fromStdString(dir("table.wav"))};
    // The scripted length answer is 256; the test then checks what was offered and proposed before
    // that answer was taken.
    script.ui->lengths = {256};
    BankItem("ウェーブテーブルの取り込み")->trigger();
    EXPECT_EQ(script.ui->offeredLengths, wavetable::FrameLengths(3 * 256));
    EXPECT_EQ(script.ui->offeredLength, 768) << "2048 does not divide it: the longest, one frame";
    ASSERT_EQ(doc().Frames(), frames);
    EXPECT_TRUE(doc().Dirty()) << "a new bank, unsaved";

    script.ui->files = {QString::fromStdString(dir("out/pad.vrf"))};
    // The output directory is created first; the export writes one file per frame into it, named
    // by bank::VrfFileName.
    std::filesystem::create_directories(dir("out"));
    BankItem("VRFファイルとして書き出し")->trigger();
    for (int k = 0; k < 3; ++k) {
        std::int16_t w[256];
        // Each exported file must hold exactly the samples of its frame.
        vrf::Load(dir("out/" + bank::VrfFileName("pad", k)), w);
        EXPECT_TRUE(std::equal(w, w + 256, frames[static_cast<std::size_t>(k)].begin())) << k;
    }
}

TEST_F(BankWindow, UnsavedChangesAreAskedAbout)
{
    const std::string path = Bank("two.vrb", {Ramp(1), Ramp(2)});
    form->TakeFile(QString::fromStdString(path));
    // Delete drops one frame, so the bank has unsaved changes for the questions below.
    BankKey(Qt::Key_Delete);
    ASSERT_EQ(doc().Count(), 1);

    // Closing the bank window: Cancel keeps it, No lets it go unsaved.
    script.ui->answers = {mrCancel};
    bank().close();
    EXPECT_TRUE(bank().isVisible());
    EXPECT_EQ(script.ui->shown.last(), "ask:現在のバンクを保存しますか?");
    script.ui->answers = {mrNo};
    bank().close();
    EXPECT_FALSE(bank().isVisible());
    // Answering No closed the window without writing, so the file still holds both frames.
    EXPECT_EQ(bank::Load(path).size(), 2u) << "the file as it was";

    // Quitting: the bank is asked about before the waveform; Yes saves it.
    form->TakeFile(QString::fromStdString(path));
    BankKey(Qt::Key_Delete);
    script.ui->shown.clear();
    script.ui->answers = {mrCancel};
    form->close();
    EXPECT_TRUE(form->isVisible());
    // Only the bank's question appears, because the waveform has no unsaved change here.
    EXPECT_EQ(script.ui->shown, QStringList({"ask:現在のバンクを保存しますか?"}));
    script.ui->answers = {mrYes};
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(bank().isVisible()) << "the bank window goes with the main window";
    // Yes saved the bank with its deleted frame before the window closed.
    EXPECT_EQ(bank::Load(path).size(), 1u);

    // Opening another bank asks too.
    form->show();
    form->TakeFile(QString::fromStdString(path));
    BankKey(Qt::Key_Insert);
    script.ui->shown.clear();
    script.ui->answers = {mrCancel};
    // Opening a second bank while the first has an inserted frame asks first; Cancel keeps the
    // current bank.
    form->TakeFile(QString::fromStdString(Bank("other.vrb", {Ramp(3)})));
    EXPECT_EQ(script.ui->shown, QStringList({"ask:現在のバンクを保存しますか?"}));
    EXPECT_EQ(doc().Count(), 2) << "cancelled: the bank stays";
}

TEST_F(BankWindow, AFileNoBankCanBeIsRefusedByName)
{
    const std::string bad = dir("bad.vrb");
    // The 300 bytes of 'x' under a .vrb name are not a bank the loader accepts.
    std::ofstream(bad, std::ios::binary) << std::string(300, 'x');
    form->TakeFile(QString::fromStdString(bad));
    ASSERT_EQ(script.ui->shown.size(), 1);
    // The single message must name the refused file by its full path.
    EXPECT_TRUE(script.ui->shown[0].contains(QString::fromStdString(bad))) << script.ui->shown[0].toStdString();
    EXPECT_EQ(doc().Count(), 1) << "nothing changes";
    EXPECT_FALSE(doc().Dirty());
    EXPECT_FALSE(form->Bank().isVisible()) << "not even a window opened";
}

}  // namespace
