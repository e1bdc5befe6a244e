// Where the export goes: the program's folder when it is the user's own,
// else the user's data folder, by the basedir rules.
#include "TestFiles.h"
#include "WaveFixtures.h"
#include "platform/ExportFolder.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

TEST(ExportFolder, TheUsersDataFolder)
{
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    const struct {
        const char* xdg;
        const char* home;
        std::string dir;
    } cases[] = {
        {"/x/data", "/home/u", "/x/data/morlix/"},
        {"/x/data/", "/home/u", "/x/data/morlix/"},
        {"relative/data", "/home/u", "/home/u/.local/share/morlix/"},  // ignored, as the rules say
        {"", "/home/u/", "/home/u/.local/share/morlix/"},
        {nullptr, nullptr, std::string(pw->pw_dir) + "/.local/share/morlix/"},
        {nullptr, "", std::string(pw->pw_dir) + "/.local/share/morlix/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PerUserDataDir(c.xdg, c.home), c.dir) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

TEST(ExportFolder, FoundOnceFromTheCommandLineTheProgramsFolderOrTheDataFolder)
{
    TTempDir dir("export-folder");
    ::setenv("XDG_DATA_HOME", dir("data").c_str(), 1);
    const struct {
        std::string chosen, program, dir;
        bool perUser;
    } cases[] = {
        {dir("vorn"), dir(""), dir("vorn") + "/", false},
        {"", dir(""), dir(""), false},                    // a copy of the user's own
        {"", "/usr/bin/", dir("data/morlix/"), true},     // installed, even for root
        {"", "/usr/local/bin/", dir("data/morlix/"), true},
        {"", dir("missing/"), dir("data/morlix/"), true},
    };
    for (const auto& c : cases) {
        const TExportFolder f = FindExportFolder(c.chosen, c.program);
        EXPECT_EQ(f.Dir, c.dir) << c.program;
        EXPECT_EQ(f.PerUser, c.perUser) << c.program;
    }
    ::unsetenv("XDG_DATA_HOME");

    const TExportFolder made {dir("data/a/b/morlix/"), true};
    MakeFolderFor(made);
    EXPECT_EQ(std::filesystem::status(made.Dir).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

constexpr uid_t kNobody = 65534;

// Where root's folders for nobody to look at go: root's TMPDIR may be a
// private one that nobody cannot enter, /tmp never is.
std::filesystem::path ReachableByNobody()
{
    return ::geteuid() == 0 ? std::filesystem::path("/tmp") : std::filesystem::temp_directory_path();
}

// Asks whether a folder is an ordinary user's own, as that user: root asks in
// a child that becomes nobody; anyone else is such a user already. 1 yes, 0
// no, 2 when root cannot become anyone else here (a user namespace).
int AskAsAnOrdinaryUser(const std::string& folder)
{
    if (::geteuid() != 0) return IsUsersOwnFolder(folder, "InportThis.wav") ? 1 : 0;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        ::_exit(IsUsersOwnFolder(folder, "InportThis.wav") ? 1 : 0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// What an ordinary user may write: root's folder, or one of the user's own
// made read-only, is not theirs to write.
TEST(ExportFolder, AnOrdinaryUsersOwnFolders)
{
    TTempDir dir("own-folders", ReachableByNobody());
    const bool root = ::geteuid() == 0;
    std::filesystem::create_directories(dir("not-theirs"));
    if (!root) {
        ASSERT_EQ(::chmod(dir("not-theirs").c_str(), 0555), 0);
    }
    std::filesystem::create_directories(dir("theirs"));
    if (root) {
        ASSERT_EQ(::chown(dir("theirs").c_str(), kNobody, kNobody), 0);
    }
    ::chmod(dir("").c_str(), 0755);

    const struct {
        std::string folder;
        bool own;
    } cases[] = {
        {dir("not-theirs"), false},
        {dir("theirs"), true},
        {dir("missing"), false},
    };
    for (const auto& c : cases) {
        const int own = AskAsAnOrdinaryUser(c.folder);
        if (own == 2) GTEST_SKIP() << "root cannot become another user here, to ask as one";
        ASSERT_TRUE(own == 0 || own == 1) << "the child asking as nobody did not end normally";
        EXPECT_EQ(own == 1, c.own) << c.folder;
    }
    if (root) {
        EXPECT_TRUE(IsUsersOwnFolder(dir("not-theirs"), "InportThis.wav")) << "root's own";
    }
    EXPECT_FALSE(IsUsersOwnFolder("/usr/bin", "InportThis.wav")) << "nobody's, even root's";
}

// A shared folder with the sticky bit (as /tmp) that is not the user's: they
// may make the file there, but not replace another user's. Only root can
// leave another user's file, and asks as nobody.
TEST(ExportFolder, ASharedFolderKeepsAnotherUsersFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to leave a file of another user in a shared folder";
    TTempDir dir("shared-folders", ReachableByNobody());
    std::filesystem::create_directories(dir("shared"));
    ::chmod(dir("shared").c_str(), 01777);
    std::filesystem::create_directories(dir("shared-with-roots-file"));
    ::chmod(dir("shared-with-roots-file").c_str(), 01777);
    WriteFile(dir("shared-with-roots-file/InportThis.wav"), {0});
    ::chmod(dir("").c_str(), 0755);

    const struct {
        std::string folder;
        bool own;
    } cases[] = {
        {dir("shared"), true},
        {dir("shared-with-roots-file"), false},  // the sticky bit keeps root's file
    };
    for (const auto& c : cases) {
        const int own = AskAsAnOrdinaryUser(c.folder);
        if (own == 2) GTEST_SKIP() << "root cannot become another user here, to ask as one";
        ASSERT_TRUE(own == 0 || own == 1) << "the child asking as nobody did not end normally";
        EXPECT_EQ(own == 1, c.own) << c.folder;
    }
}

}  // namespace
