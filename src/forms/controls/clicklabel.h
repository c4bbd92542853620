#pragma once

#include <QAccessible>
#include <QLabel>

namespace forms {

/**
 * A label or image that answers clicks: Click comes on a left-button press and release inside it,
 * dblClick on a double click. As a key it has a border and a pressed look while held. With a press
 * role, assistive technology sees it as a button or a link that it can press.
 */
class ClickLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickLabel(QWidget* parent);

    /** Gives the label the border and pressed look of a key. */
    void setKeyLook(bool key);

    /** How assistive technology sees the label: QAccessible::Button or Link, which it can press, or
        NoRole (the default), plain text. */
    void setPressRole(QAccessible::Role role) { m_pressRole = role; }
    QAccessible::Role pressRole() const { return m_pressRole; }

    /** Does what a click does: Click comes. */
    void press();

signals:
    void click();
    void dblClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void showPressed(bool pressed);

    bool m_key = false;
    bool m_pressed = false;
    QAccessible::Role m_pressRole = QAccessible::NoRole;
};

} // namespace forms
