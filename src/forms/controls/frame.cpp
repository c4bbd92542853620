#include "forms/controls/frame.h"

#include <QMouseEvent>

namespace forms {

Frame::Frame(QWidget* parent)
    : QGroupBox(parent)
{
}

void Frame::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QGroupBox::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    emit dblClick();
}

} // namespace forms
