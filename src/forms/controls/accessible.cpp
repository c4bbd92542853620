#include "forms/controls/accessible.h"

#include "forms/controls/clicklabel.h"

#include <QAccessibleWidget>

namespace forms {

namespace {

class AccessibleClickLabel final : public QAccessibleWidget
{
public:
    explicit AccessibleClickLabel(ClickLabel* label)
        : QAccessibleWidget(label)
    {
    }

    QAccessible::Role role() const override { return pressable() ? label()->pressRole() : QAccessible::StaticText; }

    QString text(QAccessible::Text t) const override
    {
        // Named by what it shows, as a label is; a picture by its accessible name. A digit key's name
        // is its digit, which the screen shows as well.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return label()->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable() && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        if (name != pressAction() || !pressable()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (widget()->isEnabled())
            label()->press();
    }

private:
    ClickLabel* label() const { return static_cast<ClickLabel*>(widget()); }
    bool pressable() const { return label()->pressRole() != QAccessible::NoRole; }
};

QAccessibleInterface* interfaceFor(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("forms::ClickLabel"))
        return new AccessibleClickLabel(static_cast<ClickLabel*>(object));
    // A plain widget as a window would otherwise be a filler without a role of its own.
    if (className == QLatin1String("QWidget") && static_cast<QWidget*>(object)->isWindow())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibleInterfaces()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(interfaceFor);
}

} // namespace forms
