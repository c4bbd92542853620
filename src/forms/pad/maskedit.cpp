#include "forms/pad/maskedit.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProxyStyle>

#include <limits>

namespace {

// The masking character is "*", whatever the style's own choice. A proxy style costs far less at
// start-up than a style sheet, which would bring in the whole style sheet machinery.
class MaskStyle final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* maskStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new MaskStyle;
        style->setParent(qApp);
    }
    return style;
}

// Qt's line edit reports every text change to assistive technologies with the text itself, also
// in password mode, so any client of the accessibility bus could read the digits as they come.
// While the field is masked, its change events carry mask characters instead.
QAccessible::UpdateHandler g_nextHandler = nullptr;

void forward(QAccessibleEvent* event)
{
    if (g_nextHandler) {
        g_nextHandler(event);
        return;
    }
    // The platform's own delivery runs when no handler is installed.
    QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

QString masked(const QString& text)
{
    return QString(text.size(), QLatin1Char('*'));
}

void maskingUpdateHandler(QAccessibleEvent* event)
{
    auto* edit = qobject_cast<MaskEdit*>(event->object());
    if (!edit || !edit->isMasked()) {
        forward(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent safe(edit, e->changePosition(), masked(e->textInserted()));
        forward(&safe);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent safe(edit, e->changePosition(), masked(e->textRemoved()));
        forward(&safe);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent safe(edit, e->changePosition(), masked(e->textRemoved()), masked(e->textInserted()));
        forward(&safe);
        return;
    }
    case QAccessible::ValueChanged: {
        QAccessibleValueChangeEvent safe(edit, masked(edit->text()));
        forward(&safe);
        return;
    }
    default:
        forward(event);
        return;
    }
}

void installMaskingHandler()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    g_nextHandler = QAccessible::installUpdateHandler(maskingUpdateHandler);
}

} // namespace

MaskEdit::MaskEdit(QWidget* parent)
    : QLineEdit(parent)
{
    installMaskingHandler();
    setStyle(maskStyle());
    setMasked(true);
    // No limit: a line edit stops at 32,767 characters unless told otherwise.
    setMaxLength(std::numeric_limits<int>::max());
}

void MaskEdit::setMasked(bool masked)
{
    setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

bool MaskEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        event->ignore();
        return true;
    }
    return QLineEdit::event(event);
}
