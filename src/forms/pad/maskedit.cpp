#include "forms/pad/maskedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProxyStyle>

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

} // namespace

MaskEdit::MaskEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setStyle(maskStyle());
    setMasked(true);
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
