#include "app/appquilclass.h"
#include "app/commandline.h"
#include "app/mainmod.h"
#include "platform/windowsystem.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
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
    if (!mainmod::Main())
        return 0;
    const int code = app.exec();
    appQuilClass::resetForms();
    return code;
}
