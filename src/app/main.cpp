#include "app/appquilclass.h"
#include "app/commandline.h"
#include "app/mainmod.h"
#include "forms/pad/frmpad.h"
#include "platform/clipboardguard.h"
#include "platform/process.h"
#include "platform/desktop.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// The run while its event loop runs, for the exit handler alone, which takes no arguments.
mainmod::Run* g_exitRun = nullptr;

// Qt and Xlib end the process with exit() when the X connection breaks, the X server or the
// session having ended: the keypad still saves its settings, as its close would have.
void saveOnExit()
{
    mainmod::Run* run = std::exchange(g_exitRun, nullptr);
    if (!run)
        return;
    auto* pad = static_cast<frmPad*>(run->registry.form(idFrmPad));
    if (pad->isLoaded())
        pad->saveSettings();
}

} // namespace

int main(int argc, char* argv[])
{
    // Before any digit is in memory. Quil still runs where the system refuses: the user is told.
    if (!platform::protectProcess())
        std::fprintf(stderr, "quil: the system refused to keep other programs out of Quil's memory\n");

    // Qt makes the window class from the application's name: WM_CLASS "quil", "Quil", which the
    // desktop file's StartupWMClass names.
    QCoreApplication::setApplicationName(QStringLiteral("Quil"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUIL_VERSION));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const app::CommandLine commandLine = app::readCommandLine(arguments);
    std::fputs(qPrintable(commandLine.standardOutput), stdout);
    std::fputs(qPrintable(commandLine.standardError), stderr);
    if (commandLine.exitCode)
        return *commandLine.exitCode;

    if (const QString reason = platform::desktopUnavailable(); !reason.isEmpty()) {
        std::fprintf(stderr, "quil: %s\n", qPrintable(reason));
        return 1;
    }
    // Qt sees the program's name and the instance part of the window class, whatever the file is called.
    char name[] = "-name";
    char instance[] = "quil";
    char* qtArgv[] = {argc > 0 ? argv[0] : instance, name, instance, nullptr};
    int qtArgc = 3;
    QApplication app(qtArgc, qtArgv);
    QGuiApplication::setDesktopFileName(QStringLiteral(QUIL_APP_ID));
    platform::guardClipboard();
    // A kill, Ctrl+C or the end of the session closes the windows as their close boxes do, so
    // that the keypad saves its settings, and then ends the program.
    const bool endsCaught = platform::onEndRequest(&app, [] {
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });
    if (!endsCaught)
        std::fputs("quil: a kill or the end of the session will end Quil without saving its settings\n", stderr);
    const std::unique_ptr<mainmod::Run> run = mainmod::start();
    if (!run)
        return 0;
    // After start(): the run's forms, kept alive by exit(), which destroys no local, are there for it.
    std::atexit(saveOnExit);
    g_exitRun = run.get();
    const int code = app.exec();
    g_exitRun = nullptr;
    return code;
}
