// The window's recovery copy: kept while the history is not clean, gone
// after Save, New, open and a normal end; offered back at the next start.
#include "FormProbe.h"
#include "RecoveryFixtures.h"
#include "ScriptedUI.h"
#include "TestFiles.h"
#include "wave/VrfFileU.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Fixture for the recovery tests. Each test gets its own temporary directory, and XDG_STATE_HOME
// points at its "state" subfolder, so the window's copies land in folder (state/morlix). oldState
// keeps the earlier value for TearDown, and an unset variable is put back as an empty string.
struct Recovery : ::testing::Test {
    TTempDir dir {"recovery-window"};
    std::string folder = dir("state/morlix");
    std::string oldState = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    // script.ui feeds the dialogs their scripted answers and file names in order (answers, files).
    // It records each message shown (shown) and each name offered to a save dialog (offered).
    TScriptScope script;
    std::unique_ptr<TForm1> form;
    // elsewhere gets every path the session passes to OnRecoverElsewhere, which is a copy meant
    // for a window other than this one.
    std::vector<std::string> elsewhere;

    // SetUp runs before any test calls Start, so every form built here already sees the test's own
    // state folder.
    void SetUp() override { ::setenv("XDG_STATE_HOME", dir("state").c_str(), 1); }
    // Tests call Start themselves rather than from SetUp, so a test can plant copies, or break the
    // folder, before the window exists.
    void Start()
    {
        form = std::make_unique<TForm1>();
        // The handler records the path and expects TOrphanCopy::Open to succeed on it during the
        // call.
        form->Session().OnRecoverElsewhere = [this](const std::string& path) {
            elsewhere.push_back(path);
            EXPECT_TRUE(TOrphanCopy::Open(path)) << "handed on without its lock";
        };
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        // The waveform is marked unmodified before the form is destroyed, so the window's end
        // never meets unsaved work.
        if (form) TForm1Probe::Modified(*form) = false;
        form.reset();
        ::setenv("XDG_STATE_HOME", oldState.c_str(), 1);
    }
    // The form's sample buffer, read through the probe; the tests index it from 0 to 255.
    std::int16_t* wave() { return TForm1Probe::Wave(*form); }
    // One drawing stroke: a left-button press, move and release on Image1.
    void Stroke(QPoint from, QPoint to)
    {
        QTest::mousePress(form->Image1, Qt::LeftButton, {}, from);
        QTest::mouseMove(form->Image1, to);
        QTest::mouseRelease(form->Image1, Qt::LeftButton, {}, to);
    }
    // Two strokes whose copy cannot be written: drawing goes on, and panel 2
    // says once that recovery is off.
    void ExpectRecoveryOffToldOnce()
    {
        // The stroke must still draw when no copy can be written: sample 2 ends at 100.
        Stroke({9, 27}, {17, 47});
        EXPECT_EQ(wave()[2], 100);
        auto told = [&] { return form->StatusBar1->PanelText(2) == "復元用のコピーを保存できません（復元は無効）"; };
        // Polls up to 100 times at 20 ms each, about two seconds, because the message can appear
        // after the failed write.
        for (int i = 0; i < 100 && !told(); ++i) QTest::qWait(20);
        EXPECT_TRUE(told());
        // Clearing the panel lets the second stroke show whether the message would be written
        // again.
        form->StatusBar1->SetPanelText(2, "");
        Stroke({21, 27}, {25, 47});
        // Flush returns false, so the second write fails too. The 100 ms wait gives a late status
        // update time to land before the panel is checked.
        EXPECT_FALSE(form->Session().Recovery()->Flush(5s));
        QTest::qWait(100);
        EXPECT_EQ(form->StatusBar1->PanelText(2), "") << "told once";
    }
    // Waits up to 5 s for pending writes, then decodes this window's copy. It returns nullopt when
    // no file exists, and the tests read that as "no copy kept". A file that fails to decode fails
    // the test with d.why.
    std::optional<recovery::TState> Copy()
    {
        EXPECT_TRUE(form->Session().Recovery()->Flush(5s));
        if (!std::filesystem::exists(form->Session().Recovery()->Path())) return std::nullopt;
        const auto bytes = ReadAll(form->Session().Recovery()->Path());
        auto d = recovery::Decode(bytes.data(), bytes.size());
        EXPECT_TRUE(d.state) << d.why;
        return std::move(d.state);
    }
    // Counts every entry in folder, or returns 0 when the folder does not exist.
    int Files() { return std::filesystem::exists(folder) ? static_cast<int>(std::distance(std::filesystem::directory_iterator(folder), {})) : 0; }
};

TEST_F(Recovery, TheCopyFollowsTheHistoryUntilTheWaveformIsClean)
{
    Start();
    EXPECT_FALSE(Copy()) << "nothing unsaved, nothing kept";
    Stroke({9, 27}, {17, 47});
    auto copy = Copy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(std::equal(copy->wave.begin(), copy->wave.end(), wave()));
    const TWaveHistory& history = TForm1Probe::History(*form);
    // The copy carries the whole undo history and its current position, not just the samples.
    EXPECT_EQ(copy->history.States(), history.States());
    EXPECT_EQ(copy->history.Current(), history.Current());
    EXPECT_EQ(copy->saveName, "");

    script.ui->files = {QString::fromStdString(dir("saved"))};
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Copy()) << "saved";
    // Ctrl+Left adds a history step after the save, so a copy returns with two undo steps and the
    // save name.
    QTest::keyClick(form.get(), Qt::Key_Left, Qt::ControlModifier);
    copy = Copy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->saveName, dir("saved.vrf"));
    EXPECT_EQ(copy->history.UndoSteps(), 2u);
    // One undo lands exactly on the saved state, so no copy; a second goes past it, so the copy is
    // back.
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(Copy()) << "undone to what was saved";
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Copy()) << "undone past it";

    Stroke({41, 27}, {45, 47});
    // New asks about the unsaved stroke; answering No discards it, and the copy is removed.
    script.ui->answers = {mrNo};
    QTest::keyClick(form.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_FALSE(Copy()) << "New";
    // New is itself a history step: undoing it makes the waveform unsaved again.
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Copy());
    script.ui->answers = {mrNo};
    script.ui->files = {QString::fromStdString(dir("saved.vrf"))};
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);  // unsaved: asked, No
    EXPECT_FALSE(Copy()) << "opened";

    // A change after opening, so a copy exists just before the window closes.
    QTest::keyClick(form.get(), Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(Copy());
    script.ui->answers = {mrNo};
    form->close();
    form.reset();  // the program's end, after its window closed
    // The close is answered No and the form destroyed; the folder is then empty.
    EXPECT_EQ(Files(), 0) << "a normal end leaves nothing";
}

// Yes: the waveform, the history and the name come back, still unsaved; the
// copy left behind gives way to this window's own.
TEST_F(Recovery, YesRestoresWaveformHistoryAndName)
{
    // A copy as an earlier run would leave it: three states and a save name. The last state has 30
    // at sample 0 and -5 at sample 255.
    const TLeftCopy left = LeaveCopy(folder, {WaveOf(10), WaveOf(20), WaveOf(30, -5)}, "/x/saved.vrf");
    Start();
    script.ui->answers = {mrYes};
    // Yes restores that state, removes the leftover file and starts this window's own copy with
    // the same samples.
    ASSERT_TRUE(form->Session().RecoverCopies());
    ASSERT_EQ(script.ui->shown.size(), 1);
    EXPECT_TRUE(script.ui->shown[0].startsWith("yesno:保存されていない波形データが残っています。\n最後の変更: "));
    EXPECT_TRUE(script.ui->shown[0].endsWith("\n保存先の名前: /x/saved.vrf\n\n復元しますか?（「いいえ」でこのデータを削除します）"));
    EXPECT_EQ(wave()[0], 30);
    EXPECT_EQ(wave()[255], -5);
    EXPECT_TRUE(TForm1Probe::Modified(*form));
    EXPECT_FALSE(std::filesystem::exists(left.path));
    auto own = Copy();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->wave[0], 30);

    // Undo walks back through the restored states: sample 0 goes 30, 20, 10, then 0 on the third
    // undo, the clean state.
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(wave()[0], 20) << "undo goes on where it was";
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(wave()[0], 0);
    EXPECT_FALSE(TForm1Probe::Modified(*form)) << "back at the clean state";
    EXPECT_FALSE(Copy());
    // Redo returns sample 0 to 10. The save dialog is then cancelled, and only the name it was
    // offered is checked.
    QTest::keyClick(form.get(), Qt::Key_Y, Qt::ControlModifier);
    script.ui->files = {std::nullopt};
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(script.ui->offered.value(0), "/x/saved.vrf") << "Save starts from the kept name";

    // A waveform file named on the command line does not replace it unasked.
    script.ui->answers = {mrCancel};
    // Cancel at the save question leaves the waveform alone: sample 0 is still 10.
    form->TakeFileAsDropped(QString::fromStdString(dir("x.vrf")));
    EXPECT_EQ(script.ui->shown.last(), "ask:現在の波形データを保存しますか?");
    EXPECT_EQ(wave()[0], 10);
}

// An open bank's unsaved commands keep a copy with the waveform clean; at
// the next start the bank window comes back with them, still unsaved.
TEST_F(Recovery, AnOpenBankIsKeptAndRestored)
{
    Start();
    // Insert and ToggleKey give the bank two unsaved steps while the waveform stays clean.
    form->Bank().Open();
    form->Bank().Insert();
    form->Bank().ToggleKey();
    auto own = Copy();
    ASSERT_TRUE(own) << "the bank alone keeps a copy";
    ASSERT_TRUE(own->bank);
    EXPECT_EQ(own->bank->now, form->Bank().Document().Now());
    form->Bank().Undo();
    form->Bank().Undo();
    EXPECT_FALSE(Copy()) << "back at the bank's clean state";
    form->Bank().Redo();
    ASSERT_TRUE(Copy());
    // Snapshot of the bank part with Insert done and ToggleKey undone, planted as a leftover
    // below.
    const recovery::TBankPart kept = *Copy()->bank;

    // As a crash leaves it: the copy stays, and the next start offers it.
    form->Bank().hide();
    form.reset();
    {
        const std::int16_t zeros[256] = {};
        // The leftover is built by hand with a zero waveform, because a normal end removes the
        // window's own copy.
        TRecoveryCopy left(folder, zeros);
        left.SetBank(std::make_shared<const recovery::TBankPart>(kept));
        ASSERT_TRUE(left.Flush(5s));
    }
    Start();
    script.ui->answers = {mrYes};
    ASSERT_TRUE(form->Session().RecoverCopies());
    ASSERT_TRUE(form->HasBank());
    EXPECT_TRUE(form->Bank().isVisible());
    EXPECT_EQ(form->Bank().Document().Now(), kept.now);
    EXPECT_TRUE(form->Bank().Document().Dirty());
    EXPECT_FALSE(TForm1Probe::Modified(*form)) << "the waveform was clean";
    // The kept part still had ToggleKey undone, so one Redo reapplies it and entry 1 becomes a
    // key.
    form->Bank().Redo();
    EXPECT_TRUE(form->Bank().Document().IsKey(1)) << "its redo goes on where it was";
    script.ui->answers = {mrNo};
    // Closing the bank and answering No gives up its commands, so nothing is left to copy.
    form->Bank().close();
    EXPECT_FALSE(Copy()) << "given up: no copy";
}

// Newest first, one question each: no answer keeps a copy for the next
// start, No removes it, a second Yes restores it in a window of its own.
TEST_F(Recovery, EachCopyIsAskedAboutNewestFirst)
{
    std::vector<TLeftCopy> left;
    // Four copies named a to d, 20 ms apart so their times order them. Sample 0 of each holds the
    // letter's character code.
    for (const char* name : {"a", "b", "c", "d"}) {
        left.push_back(LeaveCopy(folder, {WaveOf(name[0])}, name));
        std::this_thread::sleep_for(20ms);
    }
    Start();
    // Answers go newest first. d: Yes, restored here. c: Cancel, kept. b: a second Yes, handed
    // elsewhere. a: No, removed.
    script.ui->answers = {mrYes, mrCancel, mrYes, mrNo};
    EXPECT_TRUE(form->Session().RecoverCopies());
    ASSERT_EQ(script.ui->shown.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(script.ui->shown[i].contains(QString("保存先の名前: ") + QChar("dcba"[i]))) << script.ui->shown[i].toStdString();
    EXPECT_EQ(wave()[0], 'd');
    EXPECT_FALSE(std::filesystem::exists(left[3].path));
    EXPECT_TRUE(std::filesystem::exists(left[2].path)) << "no answer: kept";
    EXPECT_EQ(elsewhere, std::vector<std::string> {left[1].path});
    EXPECT_TRUE(std::filesystem::exists(left[1].path)) << "the other window takes it";
    EXPECT_FALSE(std::filesystem::exists(left[0].path));

    // That other window: restored without a question.
    auto other = std::make_unique<TForm1>();
    // RecoverFrom restores without asking, removes the handed-over file and starts a copy at a
    // path of its own.
    other->Session().RecoverFrom(left[1].path);
    EXPECT_EQ(TForm1Probe::Wave(*other)[0], 'b');
    EXPECT_FALSE(std::filesystem::exists(left[1].path));
    EXPECT_TRUE(other->Session().Recovery()->Flush(5s));
    EXPECT_TRUE(std::filesystem::exists(other->Session().Recovery()->Path()));
    EXPECT_NE(other->Session().Recovery()->Path(), form->Session().Recovery()->Path());
    TForm1Probe::Modified(*other) = false;
    other.reset();
    // Left behind: c's copy, which no one answered, and the first window's own copy.
    EXPECT_EQ(Files(), 2) << "the copy no one answered, and this window's";
}

TEST_F(Recovery, ADamagedCopyIsNeverLoadedNorRemoved)
{
    // A good copy is cut short by 100 bytes under another name, then removed, so only the torn
    // file is found.
    const TLeftCopy good = LeaveCopy(folder, {WaveOf(7)});
    const std::string torn = folder + "/morlix-torn.recovery";
    auto bytes = ReadAll(good.path);
    bytes.resize(bytes.size() - 100);
    std::ofstream(torn, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::filesystem::remove(good.path);
    Start();
    // The torn file is not loaded: one message names it, it is renamed to .damaged with its bytes
    // unchanged, and the waveform stays clean.
    EXPECT_FALSE(form->Session().RecoverCopies());
    ASSERT_EQ(script.ui->shown.size(), 1) << "a message, no question";
    EXPECT_EQ(script.ui->shown[0].toStdString(), "box:復元用のファイル " + torn + " は読み込めません（ファイルが途中で切れています）。\n" + torn +
                                                     ".damaged に名前を変えて残しました。");
    EXPECT_EQ(ReadAll(torn + ".damaged"), bytes);
    EXPECT_EQ(wave()[0], 0);
    EXPECT_FALSE(TForm1Probe::Modified(*form));
}

TEST_F(Recovery, AnUnwritableFolderIsToldOnceAndDrawingGoesOn)
{
    { std::ofstream(dir("state")) << "a file where the folder would be"; }
    Start();
    ExpectRecoveryOffToldOnce();
}

// A state folder that is a symbolic link: the copies it leads to are not
// offered, nothing is written there, and panel 2 says once that recovery is off.
TEST_F(Recovery, ASymbolicLinkForTheFolderIsToldAndNeverUsed)
{
    const std::string real = dir("real");
    LeaveCopy(real, {WaveOf(33)});
    std::filesystem::create_directories(dir("state"));
    // folder is a link into real, which holds one copy from before.
    std::filesystem::create_symlink(real, folder);
    Start();
    EXPECT_FALSE(form->Session().RecoverCopies());
    EXPECT_TRUE(script.ui->shown.empty()) << "no question about a copy behind the link";
    ExpectRecoveryOffToldOnce();
    // real still holds only that copy: nothing was written through the link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(real), {}), 1) << "only the copy left before";
}

// Asked to end from outside, mid-stroke: what was drawn so far is kept.
TEST_F(Recovery, EndingFromOutsideKeepsTheStrokeInProgress)
{
    Start();
    // The stroke is pressed and moved but never released.
    QTest::mousePress(form->Image1, Qt::LeftButton, {}, QPoint(9, 27));
    QTest::mouseMove(form->Image1, QPoint(17, 47));
    // The file is read right after this call, without Flush, so the partial stroke is already on
    // disk: sample 2 at 100 and sample 4 at 80.
    form->Session().KeepForNextStart();
    const std::string path = form->Session().Recovery()->Path();
    const auto bytes = ReadAll(path);
    const auto d = recovery::Decode(bytes.data(), bytes.size());
    ASSERT_TRUE(d.state) << d.why;
    EXPECT_EQ(d.state->wave[2], 100);
    EXPECT_EQ(d.state->wave[4], 80);
}

}  // namespace
