#include "app/appquilclass.h"
#include "app/mainmod.h"
#include "platform/windowsystem.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // The program takes no command line: Qt sees only the program's name.
    int qtArgc = argc > 0 ? 1 : 0;
    if (const QString reason = platform::desktopUnavailable(); !reason.isEmpty()) {
        std::fprintf(stderr, "quil: %s\n", qPrintable(reason));
        return 1;
    }
    QApplication app(qtArgc, argv);
    if (!mainmod::Main())
        return 0;
    const int code = app.exec();
    appQuilClass::resetForms();
    return code;
}
