#include "forms/controls/clicklabel.h"

#include "forms/controls/accessible.h"

#include <QMouseEvent>

namespace forms {

ClickLabel::ClickLabel(QWidget* parent)
    : QLabel(parent)
{
    installAccessibleInterfaces();
}

void ClickLabel::press()
{
    emit click();
}

void ClickLabel::setKeyLook(bool key)
{
    m_key = key;
    showPressed(false);
}

void ClickLabel::showPressed(bool pressed)
{
    if (!m_key)
        return;
    setFrameStyle(pressed ? (QFrame::Panel | QFrame::Sunken) : (QFrame::Box | QFrame::Plain));
    setLineWidth(1);
    setBackgroundRole(pressed ? QPalette::Button : QPalette::Base);
    setForegroundRole(pressed ? QPalette::ButtonText : QPalette::Text);
}

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    showPressed(true);
    event->accept();
}

void ClickLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed)
        showPressed(rect().contains(event->position().toPoint()));
    QLabel::mouseMoveEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    showPressed(false);
    event->accept();
    if (rect().contains(event->position().toPoint()))
        emit click();
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    // The second press of a double click is a press too: a key clicked twice quickly enters twice.
    m_pressed = true;
    showPressed(true);
    event->accept();
    emit dblClick();
}

} // namespace forms
