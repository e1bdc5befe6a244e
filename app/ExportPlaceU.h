// Where the preview writes "InportThis.wav": the folder found at start (the
// program's own until then), or one chosen from the menu bar and kept for
// later runs. The user's data folder is made, and named in panel 2, the
// first time a preview writes there.
#pragma once

#include "platform/ExportFolder.h"

#include <QString>

#include <functional>
#include <string>

class TExportPlace {
public:
    // `programDir` ends in "/"; `say` writes panel 2.
    TExportPlace(std::string programDir, std::function<void(const QString&)> say);

    void Set(const TExportFolder& Folder);
    std::string Dir() const;  // ends in "/"
    // The whole path for `name`, its folder made when it is the user's and
    // not yet named; after a write that worked, Written names it once.
    std::string PathFor(const std::string& name);
    void Written(const std::string& path);
    void Choose();  // File > Export folder…

private:
    std::string FProgramDir;
    std::function<void(const QString&)> FSay;
    TExportFolder FFolder;  // an empty Dir: the program's folder
    bool FTold = false;     // panel 2 said where the user's data folder is
};
