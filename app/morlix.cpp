// The editor: one window; the command line may name a file to start with and
// the folder for the export file.
#include "EditorArgsU.h"
#include "morlix_main.h"
#include "platform/Application.h"
#include "platform/ExportFolder.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QPixmap>
#include <QSessionManager>
#include <QTimer>
#include <QTranslator>

#include <iostream>

#include "glyphs/mainicon.xpm"

int main(int argc, char* argv[])
{
    TEditorArgs args;
    if (const auto status = ParseEditorArgs(argc, argv, args, std::cout, std::cerr)) return *status;

    // Qt gets the program name only: the arguments are ours.
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    QApplication::setWindowIcon(QIcon(QPixmap(mainicon_xpm)));
    // Every text the user reads is Japanese, the file dialogs' own included.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    TApplication application;
    int status = 0;
    {
        TForm1 form;
        Form1 = &form;
        form.SetExportFolder(FindExportFolder(args.ExportDir, GetAppDir()));
        // Logging out asks the same question as closing the window; Cancel
        // keeps the session going.
        QObject::connect(&qt, &QGuiApplication::commitDataRequest, &form, [&form](QSessionManager& manager) {
            if (!manager.allowsInteraction()) return;
            const bool canClose = form.CloseQuery();
            manager.release();
            if (!canClose) manager.cancel();
        });
        form.CenterOnDesktop();
        form.show();
        form.StartMidi();
        // The window first, then the file, so that every message has its window.
        if (!args.FileName.empty())
            QTimer::singleShot(0, &form, [&form, &args] { form.TakeFile(QString::fromStdString(args.FileName)); });
        status = QApplication::exec();
        Form1 = nullptr;
    }
    return status;
}
