#include "app/mainmod.h"

#include "app/appquilclass.h"
#include "app/random.h"
#include "platform/instancelock.h"
#include "platform/windowsystem.h"

#include <QMessageBox>

#include <cmath>

namespace mainmod {

appQuilClass* varAppClass = nullptr;

namespace {
bool g_taskVisible = true;
QString g_title;
} // namespace

int TitleNumber(float r)
{
    // In double precision: in single precision r just below 1 would round up to 1332.
    return static_cast<int>(std::floor(static_cast<double>(r) * 666.0 + 666.0));
}

QString TitleText(float r)
{
    return QString::number(TitleNumber(r));
}

bool TaskVisible()
{
    return g_taskVisible;
}

QString ApplicationTitle()
{
    return g_title;
}

bool Main()
{
    platform::host().initCommonControls();

    // Held until the process ends; the kernel releases it however the process ends.
    static platform::InstanceLock instanceLock;
    if (!instanceLock.tryAcquire()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Quil"), QStringLiteral("Ok, Quil is already running..."),
                        QMessageBox::Ok);
        box.exec();
        return false;
    }

    // Not Qt's application name: Qt makes the window class from it, and the desktop finds the
    // program's launcher and groups its windows by that class, which must stay "Quil".
    g_title = TitleText(quil::Rnd());
    g_taskVisible = false;

    varAppClass = new appQuilClass;
    varAppClass->ShowForm(idFrmPad);
    return true;
}

} // namespace mainmod
