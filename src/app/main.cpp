#include "app/appquilclass.h"
#include "app/mainmod.h"
#include "forms/pad/frmpad.h"
#include "platform/clipboardguard.h"
#include "platform/process.h"
#include "platform/windowsystem.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

bool g_running = false;

// Qt and Xlib end the process with exit() when the X connection breaks, the X server or the
// session having ended: the keypad still saves its settings, as its close would have.
void saveOnExit()
{
    if (!g_running)
        return;
    g_running = false;
    auto* pad = static_cast<frmPad*>(appQuilClass::form(idFrmPad));
    if (pad->isLoaded())
        pad->SaveSettings();
}

} // namespace

int main(int argc, char* argv[])
{
    // Before any digit is in memory.
    platform::protectProcess();

    // The program takes no command line: Qt sees only the program's name.
    int qtArgc = argc > 0 ? 1 : 0;
    if (const QString reason = platform::desktopUnavailable(); !reason.isEmpty()) {
        std::fprintf(stderr, "quil: %s\n", qPrintable(reason));
        return 1;
    }
    QApplication app(qtArgc, argv);
    platform::guardClipboard();
    // A kill, Ctrl+C or the end of the session closes the windows as their close boxes do, so
    // that the keypad saves its settings, and then ends the program.
    platform::onEndRequest(&app, [] {
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });
    if (!mainmod::Main())
        return 0;
    // After Main: the forms it made are destroyed after this runs.
    std::atexit(saveOnExit);
    g_running = true;
    const int code = app.exec();
    g_running = false;
    appQuilClass::resetForms();
    return code;
}
