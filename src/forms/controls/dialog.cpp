#include "forms/controls/dialog.h"

#include <QKeyEvent>
#include <QPushButton>

namespace forms {

namespace {
bool canPress(const QPushButton* button)
{
    return button && button->isVisible() && button->isEnabled();
}
} // namespace

Dialog::Dialog(Qt::WindowFlags flags)
    : QWidget(nullptr, flags)
{
}

void Dialog::setDefaultButton(QPushButton* button)
{
    if (m_default)
        m_default->setDefault(false);
    m_default = button;
    if (button)
        button->setDefault(true);
}

void Dialog::setCancelButton(QPushButton* button)
{
    m_cancel = button;
}

void Dialog::enterPressesFocusedButton()
{
    // A focused auto-default button presses itself on Enter; outside a QDialog that is off unless asked for.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(true);
}

void Dialog::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Only keys that no control took arrive here: a focused button has already answered Enter.
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        if (canPress(m_default))
            m_default->click();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        event->accept();
        if (canPress(m_cancel))
            m_cancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace forms
