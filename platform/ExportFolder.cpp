/*
 * Works out the per-user config, data and state folders from XDG variables, HOME or the password
 * database. It stores a chosen export folder as one line in the config folder. To pick the export
 * folder it tries, in order, the folder given, the saved one, the program's folder when the user
 * may write there, and the per-user data folder, returned with its flag set. MakeFolderFor creates
 * a folder's missing parents.
 */
#include "ExportFolder.h"

#include "Exceptions.h"
#include "Files.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Empty stays empty, so callers can still test for no folder.
std::string WithSlash(std::string dir) { return dir.empty() || dir.back() == '/' ? dir : dir + "/"; }

// The folders packages put programs in; a writable one still holds nobody's files.
bool IsSystemProgramFolder(const std::string& dir)
{
    for (const char* system : {"/bin/", "/sbin/", "/usr/bin/", "/usr/sbin/", "/usr/games/", "/usr/local/bin/",
                               "/usr/local/sbin/", "/usr/local/games/"})
        if (dir == system) return true;
    return false;
}

}  // namespace

namespace {
// $XDG_x_HOME/morlix/, else HOME/`fallback`/morlix/; empty without a home.
std::string UserDir(const char* xdgHome, const char* home, const char* fallback)
{
    // A relative XDG value is ignored, as the XDG rules require absolute paths.
    if (xdgHome && xdgHome[0] == '/') return WithSlash(xdgHome) + "morlix/";
    std::string h = home && home[0] ? home : "";
    if (h.empty())
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) h = pw->pw_dir;
    // A home that is not absolute yields empty, which callers treat as no folder.
    if (h.empty() || h[0] != '/') return {};
    return WithSlash(h) + fallback + "/morlix/";
}

}  // namespace

std::string PerUserConfigDir() { return UserDir(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), ".config"); }

namespace {
std::string ConfigFile()
{
    const std::string dir = PerUserConfigDir();
    return dir.empty() ? dir : dir + "export-folder";
}
}  // namespace

std::string PerUserDataDir(const char* xdgDataHome, const char* home)
{
    return UserDir(xdgDataHome, home, ".local/share");
}

std::string PerUserStateDir(const char* xdgStateHome, const char* home)
{
    return UserDir(xdgStateHome, home, ".local/state");
}

std::string ChosenExportDir()
{
    const std::string file = ConfigFile();
    if (file.empty()) return {};
    std::ifstream in(file);
    std::string dir;
    std::getline(in, dir);
    // A missing file leaves dir empty; a relative line is dropped too.
    return !dir.empty() && dir[0] == '/' ? dir : std::string();
}

void SaveChosenExportDir(const std::string& dir)
{
    const std::string file = ConfigFile();
    if (file.empty()) throw EFCreateError("export-folder", "no home folder");
    // The substring up to and including the last slash is the config folder, which must exist
    // before the write.
    MakeFolderFor({file.substr(0, file.rfind('/') + 1), true});
    const std::string line = dir + "\n";
    WriteFileAtomically(file, line.data(), line.size());
}

bool IsUsersOwnFolder(const std::string& dir, const std::string& fileName)
{
    const std::string d = WithSlash(dir);
    if (d.empty() || IsSystemProgramFolder(d)) return false;
    // AT_EACCESS tests with the effective ids, matching the geteuid checks below.
    if (::faccessat(AT_FDCWD, d.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    struct stat folder {};
    if (::stat(d.c_str(), &folder) != 0) return false;
    // Root, the folder's owner, or anyone in a non-sticky folder may replace any file inside.
    if (!(folder.st_mode & S_ISVTX) || ::geteuid() == 0 || folder.st_uid == ::geteuid()) return true;
    // In a sticky folder only the owner may replace a file that is there.
    struct stat file {};
    // lstat failing means no file is there yet to replace; lstat rather than stat checks a
    // symlink's own owner.
    return ::lstat((d + fileName).c_str(), &file) != 0 || file.st_uid == ::geteuid();
}

TExportFolder FindExportFolder(const std::string& chosenDir, const std::string& programDir)
{
    if (!chosenDir.empty()) return {WithSlash(chosenDir), false};
    if (const std::string saved = ChosenExportDir(); !saved.empty()) return {WithSlash(saved), false};
    const std::string perUser = PerUserDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    // With no home, the program's folder is all there is: its error report says why.
    if (IsUsersOwnFolder(programDir, "InportThis.wav") || perUser.empty()) return {WithSlash(programDir), false};
    return {perUser, true};
}

void MakeFolderFor(const TExportFolder& folder)
{
    const std::string& dir = folder.Dir;
    // Creates each prefix ending at a slash, starting past the root. For example, /h/u/x/ makes
    // /h, /h/u and /h/u/x, with mode 0700. It stops quietly at the first failure other than the
    // folder already existing.
    for (std::size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
        if (::mkdir(dir.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return;
}
