#include "app/mainmod.h"

#include "app/appquilclass.h"
#include "forms/controls/random.h"
#include "platform/desktop.h"
#include "store/appfolder.h"
#include "store/language.h"
#include "platform/files.h"
#include "store/settings.h"

#include <QAccessibleObject>
#include <QCoreApplication>
#include <QMessageBox>

#include <cmath>

namespace mainmod {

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
QString caption(store::PadCaption id)
{
    store::LanguageFile file(store::settings::read(store::settings::Language));
    return file.caption(store::PadCaptionKeys, id);
}

// Above every window, where a keypad kept on top cannot cover it.
void showMessage(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QStringLiteral("Quil"), text, QMessageBox::Ok);
    platform::desktop().hints().setTopmost(box.winId(), true);
    box.exec();
}
} // namespace

int titleNumber(float r)
{
    // In double precision: in single precision r just below 1 would round up to 1332.
    return static_cast<int>(std::floor(static_cast<double>(r) * 666.0 + 666.0));
}

QString titleText(float r)
{
    return QString::number(titleNumber(r));
}

std::unique_ptr<Run> start()
{
    // Before anything asks how the application looks to assistive technology: the first answer is kept.
    static const bool named = (QAccessible::installFactory(applicationInterface), true);
    Q_UNUSED(named);
    auto run = std::make_unique<Run>(platform::desktop().claim());
    switch (run->instance.start()) {
    case platform::SingleInstance::Start::Running:
        // The running keypad came forward; the message goes above it, where the keypad cannot cover it.
        showMessage(QMessageBox::Information, QStringLiteral("Ok, Quil is already running..."));
        return nullptr;
    case platform::SingleInstance::Start::AloneClaimHeld:
        showMessage(QMessageBox::Warning, caption(store::PadCaption::msgClaimHeld));
        break;
    case platform::SingleInstance::Start::Alone:
        break;
    }

    // A save cut off by a crash may have left its unfinished new settings file behind.
    platform::files::removeLeftovers(store::resolvePath(QString::fromUtf16(store::settings::FileName)));

    // Not Qt's application name: Qt makes the window class from it, and the desktop finds the
    // program's launcher and groups its windows by that class, which must stay "Quil".
    run->registry.setApplicationTitle(titleText(quil::rnd()));
    run->registry.setTaskVisible(false);
    run->registry.showForm(idFrmPad);
    return run;
}

} // namespace mainmod
