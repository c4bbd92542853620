#include "app/mainmod.h"

#include "app/appquilclass.h"
#include "app/random.h"
#include "platform/instancelock.h"
#include "platform/windowsystem.h"
#include "store/appfolder.h"
#include "store/profilefile.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cmath>

namespace mainmod {

appQuilClass* varAppClass = nullptr;

namespace {
bool g_taskVisible = true;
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

bool Main()
{
    platform::host().initCommonControls();

    // Held until the process ends; the kernel releases it however the process ends.
    static platform::InstanceLock instanceLock;
    if (!instanceLock.tryAcquire()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Quil"),
                        QStringLiteral("Ok, Quil is already running..."), QMessageBox::Ok);
        box.exec();
        return false;
    }

    // A save cut off by a crash may have left its unfinished new settings file behind.
    store::profile::removeLeftovers(store::resolvePath(QString::fromUtf16(store::settings::FileName)));

    // The application's name, not its display name: Qt would append a display name to every window
    // title, and the keypad's title must stay exactly "Quil".
    QCoreApplication::setApplicationName(TitleText(quil::Rnd()));
    g_taskVisible = false;

    varAppClass = new appQuilClass;
    varAppClass->ShowForm(idFrmPad);
    return true;
}

} // namespace mainmod
