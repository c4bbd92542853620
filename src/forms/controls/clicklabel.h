#pragma once

#include <QLabel>

namespace forms {

/**
 * A label or image that answers clicks: Click comes on a left-button press and release inside it,
 * DblClick on a double click. As a key it has a border and a pressed look while held.
 */
class ClickLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickLabel(QWidget* parent);

    /** Gives the label the border and pressed look of a key. */
    void setKeyLook(bool key);

signals:
    void Click();
    void DblClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void showPressed(bool pressed);

    bool m_key = false;
    bool m_pressed = false;
};

} // namespace forms
