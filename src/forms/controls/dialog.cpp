#include "forms/controls/dialog.h"

#include <QKeyEvent>
#include <QPushButton>

namespace forms {

Dialog::Dialog(Qt::WindowFlags flags)
    : QDialog(nullptr, flags)
{
}

void Dialog::setCancelButton(QPushButton* button)
{
    m_cancel = button;
}

void Dialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog would reject(), which hides the window without closing it.
        event->accept();
        if (m_cancel && m_cancel->isVisible() && m_cancel->isEnabled())
            m_cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace forms
