#include "RecoveryFixtures.h"
#include "TestFiles.h"
#include "wave/RecoveryCopyU.h"
#include "wave/RecoveryFileU.h"

#include <gtest/gtest.h>

#include <tuple>
#include <zlib.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A history with redo steps and a clean state in the middle.
TWaveHistory SampleHistory(std::int16_t* wave)
{
    std::fill(wave, wave + 256, 0);
    TWaveHistory h(wave);
    for (int v : {10, -20, 127, -128}) {
        wave[v & 255] = static_cast<std::int16_t>(v);
        h.Record(wave);
        if (v == -20) h.MarkClean(wave);
    }
    h.Undo(wave);
    return h;
}

recovery::TDecoded Decoded(const std::string& path)
{
    const auto bytes = ReadAll(path);
    return recovery::Decode(bytes.data(), bytes.size());
}

TEST(RecoveryFile, KeepsSamplesNameAndTheWholeHistory)
{
    std::int16_t wave[256];
    const TWaveHistory h = SampleHistory(wave);
    const auto bytes = recovery::Encode(wave, "/home/u/波形.vrf", h);
    const auto d = recovery::Decode(bytes.data(), bytes.size());
    ASSERT_TRUE(d.state) << d.why;
    EXPECT_TRUE(std::equal(wave, wave + 256, d.state->wave.begin()));
    EXPECT_EQ(d.state->saveName, "/home/u/波形.vrf");
    EXPECT_EQ(d.state->history.States(), h.States());
    EXPECT_EQ(d.state->history.Current(), h.Current());
    EXPECT_EQ(d.state->history.Clean(), h.Clean());
    EXPECT_EQ(d.state->history.MaxSteps(), h.MaxSteps());
    EXPECT_EQ(d.state->history.RedoSteps(), 1u);
}

// Every kind of damage is told apart and refused; the CRC is mended where the
// damage must get past it, to show the checks behind it.
TEST(RecoveryFile, RefusesWhatIsNotAWholeCopy)
{
    std::int16_t wave[256];
    const auto good = recovery::Encode(wave, "a.vrf", SampleHistory(wave));
    auto withCrc = [](std::vector<std::uint8_t> b) {
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), b.data() + 20, b.size() - 20));
        for (int i = 0; i < 4; ++i) b[16 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        return b;
    };
    auto at = [&](std::size_t offset, std::uint8_t value, bool mendCrc) {
        auto b = good;
        b[offset] = value;
        return mendCrc ? withCrc(b) : b;
    };
    auto at32 = [&](std::size_t offset, std::uint32_t value) {
        auto b = good;
        for (int i = 0; i < 4; ++i) b[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        return withCrc(b);
    };
    const std::size_t payload = 20, name = payload + 4, samples = name + 5, counts = samples + 256;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* why;
    } cases[] = {
        {"empty", {}, "MORLIXの復元用ファイルではありません"},
        {"another program's", std::vector<std::uint8_t>(good.size(), 'x'), "MORLIXの復元用ファイルではありません"},
        {"a later format", at(8, 3, false), "このバージョンのMORLIXが知らない形式です"},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), "ファイルが途中で切れています"},
        {"half written", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2), "ファイルが途中で切れています"},
        {"grown", [&] { auto b = good; b.push_back(0); return b; }(), "ファイルの後ろに余分なデータがあります"},
        {"one bit off", at(samples + 3, good[samples + 3] ^ 1, false), "内容が壊れています（チェックサムが合いません）"},
        {"a name longer than the file", at32(name - 4, 4000), "内容に矛盾があります"},
        {"a name longer than any", at32(name - 4, 5000), "内容に矛盾があります"},
        {"a NUL in the name", at(name, 0, true), "内容に矛盾があります"},
        {"samples not the current state", at(samples + 10, 99, true), "内容に矛盾があります"},
        {"no steps kept", at32(counts + 4, 0), "内容に矛盾があります"},
        {"a position past the steps", at32(counts + 8, 5), "内容に矛盾があります"},
        {"more steps than its limit", at32(counts, 3), "内容に矛盾があります"},
        {"a limit past any", at32(counts, 100001), "内容に矛盾があります"},
    };
    for (const Case& c : cases) {
        const auto d = recovery::Decode(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(d.state) << c.what;
        EXPECT_EQ(d.why, c.why) << c.what;
    }
}

// The bank window's bank rides along: its states, clean state, newest steps
// and selection; a copy of the first format, without banks, is still read.
TEST(RecoveryFile, KeepsTheBankAndReadsTheFirstFormat)
{
    std::int16_t wave[256];
    const TWaveHistory h = SampleHistory(wave);
    TBankDocument doc;
    for (int k = 0; k < 40; ++k) {
        doc.Insert();
        TBankDocument::TFrame f {};
        f[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k - 20);
        doc.Store(f);
    }
    doc.Select(3);
    doc.ToggleKey();
    doc.Undo();
    const recovery::TBankPart bank {"/home/u/バンク.vrb", doc.Now(), doc.Clean(), doc.UndoStates(), doc.RedoStates(), 7};
    const auto bytes = recovery::Encode(wave, "a.vrf", h, &bank);
    const auto d = recovery::Decode(bytes.data(), bytes.size());
    ASSERT_TRUE(d.state) << d.why;
    ASSERT_TRUE(d.state->bank);
    EXPECT_EQ(d.state->bank->path, bank.path);
    EXPECT_EQ(d.state->bank->now, bank.now);
    EXPECT_EQ(d.state->bank->clean, bank.clean);
    EXPECT_EQ(d.state->bank->selected, 7);
    ASSERT_EQ(d.state->bank->undo.size(), recovery::kMaxBankSteps) << "the newest steps";
    EXPECT_EQ(d.state->bank->undo.back(), bank.undo.back());
    EXPECT_EQ(d.state->bank->redo, bank.redo);
    EXPECT_LE(bytes.size(), recovery::kMaxFileBytes);

    // Damage inside the bank, the CRC mended: refused as a contradiction.
    auto withCrc = [](std::vector<std::uint8_t> b) {
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), b.data() + 20, b.size() - 20));
        for (int i = 0; i < 4; ++i) b[16 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        return b;
    };
    const std::size_t part = recovery::Encode(wave, "a.vrf", h).size() - 4;
    ASSERT_EQ(bytes[part], 1) << "the bank's flag";
    const std::size_t selected = part + 8 + bank.path.size(), firstKeys = selected + 16;
    for (const auto& [what, offset, value] : {std::tuple {"a flag past 1", part, 2}, {"a selection past the frames", selected, 41},
                                              {"more steps than are kept", selected + 4, 17}, {"a key byte past 1", firstKeys, 2},
                                              {"no frames", firstKeys - 4, 0}}) {
        auto b = bytes;
        b[offset] = static_cast<std::uint8_t>(value);
        const auto bad = recovery::Decode(withCrc(b).data(), b.size());
        EXPECT_FALSE(bad.state) << what;
        EXPECT_EQ(bad.why, "内容に矛盾があります") << what;
    }

    // The first format: the same without the bank's part.
    auto first = recovery::Encode(wave, "a.vrf", h);
    first.resize(first.size() - 4);
    first[8] = 1;
    const std::uint32_t payload = static_cast<std::uint32_t>(first.size() - 20);
    for (int i = 0; i < 4; ++i) first[12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(payload >> (8 * i));
    const auto old = recovery::Decode(withCrc(first).data(), first.size());
    ASSERT_TRUE(old.state) << old.why;
    EXPECT_FALSE(old.state->bank);
    EXPECT_EQ(old.state->history.States(), h.States());
}

// ---- the window's copy ----

struct RecoveryCopy : ::testing::Test {
    TTempDir dir {"recovery"};
    std::string folder = dir("state/morlix");
    std::int16_t wave[256] = {};
    std::vector<std::string> failures;
    std::mutex failuresLock;
    TRecoveryCopy::TFailed failed = [this](const std::string& why) {
        std::lock_guard lock(failuresLock);
        failures.push_back(why);
    };
    bool Exists(const std::string& path) { return std::filesystem::exists(path); }
};

// An open bank with unsaved commands keeps a copy of its own accord, the
// waveform clean; saved or closed, the copy goes.
TEST_F(RecoveryCopy, ExistsWhileAnOpenBankIsNotClean)
{
    TRecoveryCopy copy(folder, wave, failed);
    TBankDocument doc;
    auto tell = [&] {
        copy.SetBank(std::make_shared<const recovery::TBankPart>(
            recovery::TBankPart {"b.vrb", doc.Now(), doc.Clean(), doc.UndoStates(), doc.RedoStates(), doc.Selected()}));
        return copy.Flush(5s);
    };
    ASSERT_TRUE(tell());
    EXPECT_FALSE(Exists(copy.Path())) << "a clean bank: no file";
    doc.Insert();
    ASSERT_TRUE(tell());
    const auto d = Decoded(copy.Path());
    ASSERT_TRUE(d.state) << d.why;
    ASSERT_TRUE(d.state->bank);
    EXPECT_EQ(d.state->bank->now.frames.size(), 2u);
    EXPECT_EQ(d.state->bank->selected, 1);
    doc.MarkClean();
    ASSERT_TRUE(tell());
    EXPECT_FALSE(Exists(copy.Path())) << "saved";
    doc.Insert();
    ASSERT_TRUE(tell());
    EXPECT_TRUE(Exists(copy.Path()));
    copy.SetBank(nullptr);
    ASSERT_TRUE(copy.Flush(5s));
    EXPECT_FALSE(Exists(copy.Path())) << "closed without saving";
}

TEST_F(RecoveryCopy, ExistsExactlyWhileTheHistoryIsNotClean)
{
    TRecoveryCopy copy(folder, wave, failed);
    ASSERT_TRUE(copy.Flush(5s));
    EXPECT_FALSE(Exists(copy.Path())) << "clean at start: no file";
    EXPECT_FALSE(Exists(folder)) << "the folder is made only when first needed";

    TWaveHistory history(wave);
    auto change = [&](int v) {
        wave[7] = static_cast<std::int16_t>(v);
        history.Record(wave);
        copy.Record(wave);
    };
    change(5);
    change(9);
    copy.SetSaveName("/x/y.vrf");
    ASSERT_TRUE(copy.Flush(5s));
    auto d = Decoded(copy.Path());
    ASSERT_TRUE(d.state) << d.why;
    EXPECT_EQ(d.state->wave[7], 9);
    EXPECT_EQ(d.state->saveName, "/x/y.vrf");
    EXPECT_EQ(d.state->history.States(), history.States());
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);

    history.Undo(wave);
    copy.Undo();
    ASSERT_TRUE(copy.Flush(5s));
    d = Decoded(copy.Path());
    ASSERT_TRUE(d.state) << d.why;
    EXPECT_EQ(d.state->wave[7], 5);
    EXPECT_EQ(d.state->history.RedoSteps(), 1u);

    copy.Undo();  // back at the clean start
    ASSERT_TRUE(copy.Flush(5s));
    EXPECT_FALSE(Exists(copy.Path()));
    copy.Redo();
    ASSERT_TRUE(copy.Flush(5s));
    EXPECT_TRUE(Exists(copy.Path()));
    copy.MarkClean(wave);  // saved
    ASSERT_TRUE(copy.Flush(5s));
    EXPECT_FALSE(Exists(copy.Path()));
    change(3);
    copy.Discard();  // a normal end
    EXPECT_FALSE(Exists(copy.Path()));
    EXPECT_EQ(dir.Entries(), 1) << "nothing but the folder is left";
    EXPECT_TRUE(failures.empty());
}

// While a window runs its copy is locked: no other window takes it for one
// left behind, even while it is being replaced. Once the window is gone
// without a normal end, the copy is there to be found, newest first.
TEST_F(RecoveryCopy, HeldWhileItsWindowRunsFoundOnceItIsGone)
{
    const TLeftCopy older = LeaveCopy(folder, {WaveOf(1)});
    std::this_thread::sleep_for(20ms);  // modification times a file system can tell apart
    {
        TRecoveryCopy running(folder, wave, failed);
        std::atomic<bool> stop = false;
        std::atomic<int> made = 0;
        std::thread changes([&] {
            std::int16_t w[256] = {};
            for (int i = 0; !stop; ++i) {
                w[0] = static_cast<std::int16_t>(1 + i % 100);
                running.Record(w);
                running.Flush(5s);
                ++made;
            }
        });
        for (int i = 0; i < 200 || made < 100; ++i) {
            const auto found = recovery::FindOrphans(folder);
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].Path(), older.path);
        }
        stop = true;
        changes.join();
        const TLeftCopy newer = LeaveCopy(folder, {WaveOf(2)});
        auto found = recovery::FindOrphans(folder);
        ASSERT_EQ(found.size(), 2u) << "the running window's copy is not among them";
        EXPECT_EQ(found[0].Path(), newer.path);
        EXPECT_EQ(found[1].Path(), older.path);
        EXPECT_TRUE(recovery::FindOrphans(folder).empty()) << "found copies stay held until let go";
    }
    EXPECT_EQ(recovery::FindOrphans(folder).size(), 3u);
}

TEST_F(RecoveryCopy, DamagedAndForeignFilesAreSetAsideNeverRemoved)
{
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);  // as the program makes it, whatever the umask
    const std::string torn = folder + "/morlix-1.recovery", link = folder + "/morlix-2.recovery";
    const std::vector<std::uint8_t> junk(300, 0xAB);
    { std::ofstream(torn, std::ios::binary).write(reinterpret_cast<const char*>(junk.data()), 300); }
    { std::ofstream(torn + ".damaged", std::ios::binary) << "set aside before"; }
    std::filesystem::create_symlink(torn + ".damaged", link);
    std::filesystem::create_directory(folder + "/morlix-3.recovery");
    ::mkfifo((folder + "/morlix-4.recovery").c_str(), 0600);
    { std::ofstream(folder + "/notes.txt") << "not a copy"; }
    // A whole copy, but another user's: only root may give it away (to nobody).
    const std::string others = LeaveCopy(folder, {WaveOf(1)}).path;
    const bool givenAway = ::geteuid() == 0 && ::chown(others.c_str(), 65534, 65534) == 0;
    if (!givenAway) std::filesystem::remove(others);

    auto found = recovery::FindOrphans(folder);
    ASSERT_EQ(found.size(), givenAway ? 5u : 4u);
    for (TOrphanCopy& copy : found) {
        const auto content = copy.Read();
        EXPECT_FALSE(content.state) << copy.Path();
        const std::string why = content.why;
        EXPECT_EQ(why, copy.Path() == torn     ? "MORLIXの復元用ファイルではありません"
                       : copy.Path() == others ? "ほかのユーザーのファイルです"
                                               : "普通のファイルではありません")
            << copy.Path();
        const std::string aside = copy.SetAside();
        EXPECT_EQ(aside, copy.Path() + (copy.Path() == torn ? ".damaged-2" : ".damaged"));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
    }
    EXPECT_EQ(ReadAll(torn + ".damaged-2"), junk);
    EXPECT_EQ(std::filesystem::read_symlink(link + ".damaged"), torn + ".damaged");
    EXPECT_TRUE(recovery::FindOrphans(folder).empty());
    EXPECT_EQ(dir.Entries(), 1);
    EXPECT_TRUE(std::filesystem::exists(folder + "/notes.txt"));
    if (!givenAway) GTEST_SKIP() << "another user's copy: only root can leave a file of another user (the other cases ran)";
}

// A write that fails (a full disk, no folder to be had) is told, leaves the
// copy that was there and no temporary file, and the next change tries again.
TEST_F(RecoveryCopy, AFailedWriteIsToldAndKeepsTheLastCopy)
{
    TRecoveryCopy copy(folder, wave, failed);
    wave[0] = 1;
    copy.Record(wave);
    ASSERT_TRUE(copy.Flush(5s));
    const auto before = ReadAll(copy.Path());
    WithFileSizeLimit(100, [&] {
        wave[0] = 2;
        copy.Record(wave);
        EXPECT_FALSE(copy.Flush(5s));
    });
    EXPECT_EQ(ReadAll(copy.Path()), before);
    EXPECT_FALSE(std::filesystem::exists(copy.Path() + ".tmp"));
    {
        std::lock_guard lock(failuresLock);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find(copy.Path() + ".tmp: "), std::string::npos) << failures[0];
    }
    wave[0] = 3;
    copy.Record(wave);
    ASSERT_TRUE(copy.Flush(5s));
    EXPECT_EQ(Decoded(copy.Path()).state->wave[0], 3);

    // A state folder under a file: nothing can be made there.
    { std::ofstream(dir("plain")) << "x"; }
    TRecoveryCopy nowhere(dir("plain/morlix"), wave, failed);
    wave[0] = 4;
    nowhere.Record(wave);
    EXPECT_FALSE(nowhere.Flush(5s));
    std::lock_guard lock(failuresLock);
    EXPECT_EQ(failures.size(), 2u);
}

// The state folder others could reach into: a symbolic link, one others may
// write, another user's. No copy is written there, the failure is told, and
// no copy already there is offered at start. One others may only read is
// narrowed to 0700 and used.
TEST_F(RecoveryCopy, OnlyAPrivateFolderOfTheUsersOwnIsUsed)
{
    struct Case {
        const char* what;
        std::string path, holder;  // the folder named, the one that holds the files
    };
    std::vector<Case> cases;
    const std::string real = dir("real"), open = dir("open"), others = dir("others");
    LeaveCopy(real, {WaveOf(1)});
    std::filesystem::create_symlink(real, dir("link"));
    cases.push_back({"a symbolic link to a private folder", dir("link"), real});
    LeaveCopy(open, {WaveOf(2)});
    ::chmod(open.c_str(), 0777);
    cases.push_back({"a folder of mode 0777", open, open});
    LeaveCopy(others, {WaveOf(3)});
    const bool givenAway = ::geteuid() == 0 && ::chown(others.c_str(), 65534, 65534) == 0;
    if (givenAway) cases.push_back({"another user's folder", others, others});

    for (const Case& c : cases) {
        failures.clear();
        EXPECT_TRUE(recovery::FindOrphans(c.path).empty()) << c.what;
        wave[0] = 0;
        TRecoveryCopy copy(c.path, wave, failed);
        wave[0] = 5;
        copy.Record(wave);
        EXPECT_FALSE(copy.Flush(5s)) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(c.holder), {}), 1) << c.what << ": only the copy left before";
        std::lock_guard lock(failuresLock);
        EXPECT_EQ(failures.size(), 1u) << c.what;
    }
    EXPECT_EQ(std::filesystem::status(open).permissions() & std::filesystem::perms::all, std::filesystem::perms::all);

    const std::string readable = dir("readable");
    const TLeftCopy left = LeaveCopy(readable, {WaveOf(4)});
    ::chmod(readable.c_str(), 0755);
    const auto found = recovery::FindOrphans(readable);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Path(), left.path);
    EXPECT_EQ(std::filesystem::status(readable).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    ::chmod(readable.c_str(), 0750);
    TRecoveryCopy copy(readable, wave, failed);
    wave[0] = 6;
    copy.Record(wave);
    EXPECT_TRUE(copy.Flush(5s));
    EXPECT_TRUE(Exists(copy.Path()));
    EXPECT_EQ(std::filesystem::status(readable).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    if (!givenAway) GTEST_SKIP() << "another user's folder: only root can make one (the other cases ran)";
}

// A temporary file nobody holds, untouched for a while, is a write that a
// crash cut short.
TEST_F(RecoveryCopy, TemporaryFilesLeftByACrashGo)
{
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);  // as the program makes it, whatever the umask
    { std::ofstream(folder + "/morlix-5.recovery.tmp") << "half"; }
    { std::ofstream(folder + "/morlix-7.recovery.tmp") << "being written"; }
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(folder + "/morlix-5.recovery.tmp", hourAgo);
    const int held = ::open((folder + "/morlix-6.recovery.tmp").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::filesystem::last_write_time(folder + "/morlix-6.recovery.tmp", hourAgo);
    EXPECT_TRUE(recovery::FindOrphans(folder).empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "/morlix-5.recovery.tmp"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/morlix-6.recovery.tmp")) << "a running window's write";
    EXPECT_TRUE(std::filesystem::exists(folder + "/morlix-7.recovery.tmp")) << "perhaps a write that just began";
    ::close(held);
}

// A crash right after many changes: the handler lets the writer put every
// one into the file before the program ends as the crash would have ended it.
TEST_F(RecoveryCopy, ACrashWaitsForTheWriter)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps SIGSEGV to itself: a handler of ours is not installed.
    for (int sig : {SIGABRT}) {
#else
    for (int sig : {SIGSEGV, SIGABRT}) {
#endif
        const std::string sub = folder + std::to_string(sig);
        const pid_t child = ::fork();
        if (child == 0) {
            std::int16_t w[256] = {};
            TRecoveryCopy copy(sub, w);
            copy.GuardAgainstCrashes();
            for (int i = 1; i <= 2000; ++i) {
                w[0] = static_cast<std::int16_t>(i % 100);  // each change differs from the one before
                w[1] = static_cast<std::int16_t>(i / 100);
                copy.Record(w);
            }
            if (sig == SIGSEGV) {
                volatile int* nowhere = nullptr;
                *nowhere = 1;
            }
            std::abort();
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        auto found = recovery::FindOrphans(sub);
        ASSERT_EQ(found.size(), 1u) << strsignal(sig);
        const auto content = found[0].Read();
        ASSERT_TRUE(content.state) << content.why;
        EXPECT_EQ(content.state->history.UndoSteps(), 2000u) << strsignal(sig);
    }
}

}  // namespace
