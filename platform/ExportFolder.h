// Where the preview writes "InportThis.wav". The program's own folder is the
// place VORN looks, and stays so for a copy the user runs from a folder of
// their own; a copy installed for the whole system cannot write beside
// itself, so it writes into the user's data folder instead.
#pragma once

#include <string>

struct TExportFolder {
    std::string Dir;       // ends in "/"
    bool PerUser = false;  // the user's data folder, made when first needed
};

// The user's data folder for MORLIX, ending in "/": $XDG_DATA_HOME/morlix/
// when XDG_DATA_HOME is an absolute path (the basedir rules ignore any
// other), else $HOME/.local/share/morlix/, with HOME from the user database
// when the environment has none. Empty when no home is known.
std::string PerUserDataDir(const char* xdgDataHome, const char* home);
// The same for the user's state folder: $XDG_STATE_HOME/morlix/, by default
// ~/.local/state/morlix/, where the window keeps its recovery copy.
std::string PerUserStateDir(const char* xdgStateHome, const char* home);
// The same for the user's settings: $XDG_CONFIG_HOME/morlix/, by default
// ~/.config/morlix/, from this process's environment.
std::string PerUserConfigDir();

// Whether this user may create files in `dir` and replace `fileName` there
// (a sticky folder keeps others' files); false for the folders that hold the
// system's programs, which are nobody's own even when root can write them.
bool IsUsersOwnFolder(const std::string& dir, const std::string& fileName);

// Found once at start: `chosenDir` when the command line named one (or the
// window chose one in an earlier run), else `programDir` when it is the
// user's own (or no home is known), else the user's data folder.
TExportFolder FindExportFolder(const std::string& chosenDir, const std::string& programDir);

// Makes `dir` and its missing parents with mode 0700, as the basedir rules
// ask; a failure shows later, when the export file cannot be made there.
void MakeFolderFor(const TExportFolder& folder);

// The folder chosen in the window (File > Export folder…), kept between runs
// in $XDG_CONFIG_HOME/morlix/export-folder (by default ~/.config/morlix/): the
// one setting the program keeps. Empty when none was chosen or it cannot be
// read. Saving throws as WriteFileAtomically does.
std::string ChosenExportDir();
void SaveChosenExportDir(const std::string& dir);
