#pragma once

#include <QWidget>

class QPushButton;

namespace forms {

/**
 * A form window with command buttons. Enter presses the button that has the focus, and anywhere
 * else the default button; Escape presses the cancel button when there is one and does nothing
 * otherwise. A plain window rather than a QDialog: the window manager places it as it places any
 * new window, and nothing but closing takes it off the screen, so that the form's unload runs.
 */
class Dialog : public QWidget
{
    Q_OBJECT

public:
    explicit Dialog(Qt::WindowFlags flags);

    /** The button that Enter presses when no button has the focus; nullptr for none. */
    void setDefaultButton(QPushButton* button);
    /** The button that Escape presses; nullptr for none. */
    void setCancelButton(QPushButton* button);

    /** Gives every command button of the window the answer to Enter while it has the focus. */
    void enterPressesFocusedButton();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* m_default = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace forms
