#include "app/mainmod.h"

#include "app/appquilclass.h"
#include "forms/controls/random.h"
#include "platform/desktop.h"
#include "platform/instancelock.h"
#include "store/appfolder.h"
#include "store/language.h"
#include "store/profilefile.h"
#include "store/settings.h"

#include <QAccessibleObject>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMessageBox>

#include <cmath>

Q_LOGGING_CATEGORY(lcStartup, "quil.app", QtWarningMsg)

namespace mainmod {

appQuilClass* varAppClass = nullptr;

namespace {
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

// A caption of the keypad's language file, in the language of the settings.
QString caption(const char* key)
{
    store::LanguageFile file(store::settings::read(store::settings::Language));
    return file.Caption(QStringLiteral("QuilPadLgn"), QString::fromLatin1(key));
}

// Above every window, where a keypad kept on top cannot cover it.
void showMessage(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QStringLiteral("Quil"), text, QMessageBox::Ok);
    platform::desktop().hints().setTopmost(box.winId(), true);
    box.exec();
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

QString ApplicationTitle()
{
    return varAppClass ? varAppClass->applicationTitle() : QString();
}

bool Main()
{
    // Before anything asks how the application looks to assistive technology: the first answer is kept.
    static const bool named = (QAccessible::installFactory(applicationInterface), true);
    Q_UNUSED(named);
    platform::InstanceClaim& claim = platform::desktop().claim();

    // The lock file, which the kernel releases however the process ends and which only this user
    // can reach, tells whether another Quil runs; the desktop's claim, which any program on the
    // desktop may take, only where no lock can be made.
    static platform::InstanceLock instanceLock;
    const bool alone = instanceLock.tryAcquire();
    const bool claimed = alone && claim.claimInstance();
    if (!alone || (!claimed && !instanceLock.held())) {
        // The running keypad comes forward, and the message above it, where the keypad cannot cover it.
        claim.raiseInstanceWindow(instanceLock.holderNote());
        showMessage(QMessageBox::Information, QStringLiteral("Ok, Quil is already running..."));
        return false;
    }
    if (!claimed) {
        // No other Quil runs: the claim is another program's, which would keep Quil from ever starting.
        qCWarning(lcStartup) << "another program holds the instance claim; Quil starts anyway, since no other"
                                " Quil runs";
        showMessage(QMessageBox::Warning, caption(store::PadCaptionKeys.name(store::PadCaption::msgClaimHeld)));
        if (!claim.takeOverInstance())
            qCWarning(lcStartup) << "the instance claim could not be taken from it";
    }
    instanceLock.setNote(claim.instanceNote());

    // A save cut off by a crash may have left its unfinished new settings file behind.
    store::profile::removeLeftovers(store::resolvePath(QString::fromUtf16(store::settings::FileName)));

    // Not Qt's application name: Qt makes the window class from it, and the desktop finds the
    // program's launcher and groups its windows by that class, which must stay "Quil".
    varAppClass = new appQuilClass;
    varAppClass->setApplicationTitle(TitleText(quil::Rnd()));
    varAppClass->setTaskVisible(false);
    varAppClass->ShowForm(idFrmPad);
    return true;
}

} // namespace mainmod
