// Where the export goes: the program's folder when it is the user's own,
// else the user's data folder, by the basedir rules.
#include "TestFiles.h"
#include "WaveFixtures.h"
#include "platform/ExportFolder.h"

#include <gtest/gtest.h>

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

// What an ordinary user may write: the test runs as root, so a child takes
// the identity of nobody to ask.
TEST(ExportFolder, AnOrdinaryUsersOwnFolders)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to ask as another user";
    TTempDir dir("own-folders");
    const uid_t nobody = 65534;
    std::filesystem::create_directories(dir("root-only"));
    std::filesystem::create_directories(dir("theirs"));
    ASSERT_EQ(::chown(dir("theirs").c_str(), nobody, nobody), 0);
    std::filesystem::create_directories(dir("shared"));
    ::chmod(dir("shared").c_str(), 01777);  // as /tmp
    std::filesystem::create_directories(dir("shared-with-roots-file"));
    ::chmod(dir("shared-with-roots-file").c_str(), 01777);
    WriteFile(dir("shared-with-roots-file/InportThis.wav"), {0});
    ::chmod(dir("").c_str(), 0755);

    const struct {
        std::string folder;
        bool own;
    } cases[] = {
        {dir("root-only"), false},
        {dir("theirs"), true},
        {dir("shared"), true},
        {dir("shared-with-roots-file"), false},  // the sticky bit keeps root's file
        {dir("missing"), false},
    };
    for (const auto& c : cases) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
            ::_exit(IsUsersOwnFolder(c.folder, "InportThis.wav") ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become nobody";
        EXPECT_EQ(WEXITSTATUS(status) == 1, c.own) << c.folder;
    }
    EXPECT_TRUE(IsUsersOwnFolder(dir("root-only"), "InportThis.wav")) << "root's own";
    EXPECT_FALSE(IsUsersOwnFolder("/usr/bin", "InportThis.wav")) << "nobody's, even root's";
}

}  // namespace
