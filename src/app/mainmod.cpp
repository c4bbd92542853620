#include "app/mainmod.h"

#include "app/appquilclass.h"
#include "app/random.h"
#include "platform/instancelock.h"
#include "platform/windowsystem.h"
#include "store/appfolder.h"
#include "store/profilefile.h"
#include "store/settings.h"

#include <QAccessibleObject>
#include <QCoreApplication>
#include <QMessageBox>

#include <cmath>

namespace mainmod {

appQuilClass* varAppClass = nullptr;

namespace {
bool g_taskVisible = true;
QString g_title;

// Assistive technology announces the program by its name, not by the random application name.
class NamedApplication final : public QAccessibleApplication
{
public:
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Quil");
        return QAccessibleApplication::text(t);
    }
};

QAccessibleInterface* applicationInterface(const QString&, QObject* object)
{
    return object && object == qApp ? new NamedApplication : nullptr;
}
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
    // Before anything asks how the application looks to assistive technology: the first answer is kept.
    static const bool named = (QAccessible::installFactory(applicationInterface), true);
    Q_UNUSED(named);
    platform::WindowSystem& host = platform::host();
    host.initCommonControls();

    // The desktop's claim decides: it cannot fail open. The lock file, which the kernel releases
    // however the process ends, stays as a second guard for the same user and display name.
    static platform::InstanceLock instanceLock;
    if (!host.claimInstance() || !instanceLock.tryAcquire()) {
        // The running keypad comes forward, and the message above it, where the keypad cannot cover it.
        host.raiseInstanceWindow();
        QMessageBox box(QMessageBox::Information, QStringLiteral("Quil"),
                        QStringLiteral("Ok, Quil is already running..."), QMessageBox::Ok);
        host.setTopmost(box.winId(), true);
        box.exec();
        return false;
    }

    // A save cut off by a crash may have left its unfinished new settings file behind.
    store::profile::removeLeftovers(store::resolvePath(QString::fromUtf16(store::settings::FileName)));

    // Not Qt's application name: Qt makes the window class from it, and the desktop finds the
    // program's launcher and groups its windows by that class, which must stay "Quil".
    g_title = TitleText(quil::Rnd());
    g_taskVisible = false;

    varAppClass = new appQuilClass;
    varAppClass->ShowForm(idFrmPad);
    return true;
}

} // namespace mainmod
