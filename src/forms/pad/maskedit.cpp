#include "forms/pad/maskedit.h"

#include <QKeyEvent>

MaskEdit::MaskEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // The masking character is "*", whatever the style's own choice.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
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
