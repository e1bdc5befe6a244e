/*
 * Keeps the folder the preview writes into and builds whole paths in it. A per-user folder is made
 * only when a path is first asked for, and it is named in panel 2 after the first write that
 * worked; Set resets that once-only notice.
 */
#include "ExportPlaceU.h"

#include "platform/Application.h"

TExportPlace::TExportPlace(std::string programDir, std::function<void(const QString&)> say)
    : FProgramDir(std::move(programDir)), FSay(std::move(say))
{
}

void TExportPlace::Set(const TExportFolder& Folder)
{
    FFolder = Folder;
    if (!FFolder.Dir.empty() && FFolder.Dir.back() != '/') FFolder.Dir += '/';
    FTold = false;
}

std::string TExportPlace::Dir() const { return FFolder.Dir.empty() ? FProgramDir : FFolder.Dir; }

std::string TExportPlace::PathFor(const std::string& name)
{
    if (FFolder.PerUser && !FTold) MakeFolderFor(FFolder);
    return Dir() + name;
}

void TExportPlace::Written(const std::string& path)
{
    if (!FFolder.PerUser || FTold) return;
    FSay("書き出し先: " + QString::fromStdString(path));
    FTold = true;
}

// The choice also holds for later runs; --export-dir still wins for its run.
void TExportPlace::Choose()
{
    QString folder = QString::fromStdString(Dir());
    if (!Application->UI().ChooseFolder("InportThis.wav の書き出し先フォルダ", folder)) return;
    SaveChosenExportDir(folder.toStdString());
    // A chosen folder is not per-user, so PathFor never makes it and Written never names it.
    Set({folder.toStdString(), false});
}
