// The real editor, killed, crashed and ended from outside: its recovery copy
// outlives it, and the next start holds a copy while it asks about it.
// The editor runs offscreen, with a state folder of each test's own.
#include "RecoveryFixtures.h"
#include "TestFiles.h"
#include "wave/RecoveryCopyU.h"
#include "wave/VrfFileU.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Editor {
    pid_t pid = -1;
    int status = 0;

    Editor(const std::string& state, const std::vector<std::string>& args)
    {
        pid = ::fork();
        if (pid == 0) {
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::vector<char*> argv {const_cast<char*>(MORLIX_EDITOR)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(MORLIX_EDITOR, argv.data());
            _exit(127);
        }
    }
    ~Editor()
    {
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    // True when it ended within `limit`.
    bool Ended(std::chrono::milliseconds limit)
    {
        for (auto waited = 0ms; waited < limit; waited += 10ms) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

bool Eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
}

struct RecoveryProcess : ::testing::Test {
    TTempDir dir {"recovery-process"};
    std::string state = dir("state"), folder = dir("state/morlix");
    std::string wav = dir("saw.wav");
    std::int16_t imported[256] = {};

    void SetUp() override
    {
        // A saw as a WAVE file; what the window makes of it is what the CLI's import makes.
        const std::string cli = MORLIX_CLI;
        ASSERT_EQ(std::system((cli + " generate saw -o " + dir("saw.vrf") + " >/dev/null").c_str()), 0);
        ASSERT_EQ(std::system((cli + " export " + dir("saw.vrf") + " -o " + wav + " >/dev/null").c_str()), 0);
        ASSERT_EQ(std::system((cli + " import " + wav + " -o " + dir("back.vrf") + " >/dev/null").c_str()), 0);
        ASSERT_TRUE(vrf::Load(dir("back.vrf"), imported));
    }
    std::vector<std::string> Copies()
    {
        std::vector<std::string> found;
        if (std::filesystem::exists(folder))
            for (const auto& e : std::filesystem::directory_iterator(folder))
                if (e.path().extension() == ".recovery") found.push_back(e.path().string());
        return found;
    }
    // Started with the WAVE file to import: unsaved at once, so a copy is kept.
    std::unique_ptr<Editor> StartWithImport(std::size_t copiesAfter)
    {
        auto e = std::make_unique<Editor>(state, std::vector<std::string> {"--export-dir", dir(""), wav});
        EXPECT_TRUE(Eventually([&] { return Copies().size() == copiesAfter; })) << "no copy appeared";
        return e;
    }
    void ExpectTheImport(const std::string& path)
    {
        auto copy = TOrphanCopy::Open(path);
        ASSERT_TRUE(copy) << path << " is still held";
        const auto content = copy->Read();
        ASSERT_TRUE(content.state) << content.why;
        EXPECT_TRUE(std::equal(imported, imported + 256, content.state->wave.begin()));
        EXPECT_EQ(content.state->history.UndoSteps(), 1u);
    }
};

TEST_F(RecoveryProcess, KilledOrCrashedTheCopyHoldsTheLastChange)
{
    for (int sig : {SIGKILL, SIGSEGV, SIGABRT}) {
        std::filesystem::remove_all(folder);
        auto editor = StartWithImport(1);
        ASSERT_EQ(::kill(editor->pid, sig), 0);
        ASSERT_TRUE(editor->Ended(10s)) << strsignal(sig);
        EXPECT_FALSE(WIFEXITED(editor->status) && WEXITSTATUS(editor->status) == 0) << strsignal(sig);
        ASSERT_EQ(Copies().size(), 1u) << strsignal(sig);
        ExpectTheImport(Copies()[0]);
    }
}

// A logout or a shutdown: the editor ends at once, without the question it
// would ask on closing, and the copy stays for the next start.
TEST_F(RecoveryProcess, TermAndHupEndAtOnceAndKeepTheCopy)
{
    for (int sig : {SIGTERM, SIGHUP}) {
        std::filesystem::remove_all(folder);
        auto editor = StartWithImport(1);
        ASSERT_EQ(::kill(editor->pid, sig), 0);
        ASSERT_TRUE(editor->Ended(5s)) << strsignal(sig) << ": still running (a question?)";
        EXPECT_TRUE(WIFEXITED(editor->status) && WEXITSTATUS(editor->status) == 0) << strsignal(sig);
        ASSERT_EQ(Copies().size(), 1u);
        ExpectTheImport(Copies()[0]);
    }
}

// Two windows keep two copies and neither takes the other's; a third start
// holds both copies left behind while it asks, and a SIGTERM then (no
// answer yet) removes neither.
TEST_F(RecoveryProcess, TwoWindowsTwoCopiesAndTheNextStartHoldsThem)
{
    auto first = StartWithImport(1);
    auto second = StartWithImport(2);
    const auto copies = Copies();
    for (const std::string& c : copies) EXPECT_FALSE(TOrphanCopy::Open(c)) << c << " is held by its window";
    for (Editor* e : {first.get(), second.get()}) {
        ::kill(e->pid, SIGKILL);
        ASSERT_TRUE(e->Ended(10s));
    }
    for (const std::string& c : copies) ExpectTheImport(c);

    Editor third(state, {"--export-dir", dir("")});
    EXPECT_TRUE(Eventually([&] { return !TOrphanCopy::Open(copies[0]) || !TOrphanCopy::Open(copies[1]); }))
        << "the start asks about neither";
    ::kill(third.pid, SIGTERM);
    ASSERT_TRUE(third.Ended(5s));
    EXPECT_EQ(Copies().size(), 2u);
    for (const std::string& c : copies) ExpectTheImport(c);
}

}  // namespace
