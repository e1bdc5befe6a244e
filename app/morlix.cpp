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
#include <QSocketNotifier>
#include <QSessionManager>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>

#include "glyphs/mainicon.xpm"

namespace {
int gEndSignals[2] = {-1, -1};
QSocketNotifier* gEndNotifier = nullptr;

// A signal handler may only write; the window reads it on its own thread.
void EndSignal(int sig)
{
    const int saved = errno;  // the interrupted code may be about to read it
    const char c = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(gEndSignals[1], &c, 1);
    errno = saved;
}

// SIGTERM and SIGHUP (a logout, a shutdown) and SIGINT (Ctrl+C in a
// terminal) end the editor at once, without the question: the copy keeps the
// unsaved waveform, on disk, for the next start.
void EndOnSignals(TForm1& form)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gEndSignals) != 0) return;
    auto* notifier = gEndNotifier = new QSocketNotifier(gEndSignals[0], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form] {
        form.Session().KeepForNextStart();
        ::_exit(0);
    });
    struct sigaction action {};
    action.sa_handler = &EndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &action, nullptr);
}

// Once the event loop has ended nobody reads the socket: the end signals end
// the program at once, as they do any other, should anything after hang.
void DefaultOnSignals()
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::signal(sig, SIG_DFL);
    if (gEndNotifier) gEndNotifier->setEnabled(false);
}
}  // namespace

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
        form.ExportPlace().Set(FindExportFolder(args.ExportDir, GetAppDir()));
        // Logging out asks the same question as closing the window; Cancel
        // keeps the session going.
        QObject::connect(&qt, &QGuiApplication::commitDataRequest, &form, [&form](QSessionManager& manager) {
            if (!manager.allowsInteraction()) return;
            const bool canClose = form.CloseQuery();
            manager.release();
            if (!canClose) manager.cancel();
        });
        form.Session().Recovery()->GuardAgainstCrashes();
        EndOnSignals(form);
        form.CenterOnDesktop();
        form.show();
        form.Playing().StartMidi();
        // The window first, then what a crash left, then the file, so that
        // every message has its window and no restored work is replaced unasked.
        QTimer::singleShot(0, &form, [&form, &args] {
            bool restored = false;
            if (!args.Recover.empty())
                restored = form.Session().RecoverFrom(args.Recover);
            else
                restored = form.Session().RecoverCopies();
            if (args.FileName.empty()) return;
            const QString file = QString::fromStdString(args.FileName);
            if (restored)
                form.TakeFileAsDropped(file);
            else
                form.TakeFile(file);
        });
        status = QApplication::exec();
        form.Session().End();  // the copy goes before the end signals may cut anything short
        DefaultOnSignals();
        Form1 = nullptr;
    }
    return status;
}
