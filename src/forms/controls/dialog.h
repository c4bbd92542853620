#pragma once

#include <QDialog>

class QPushButton;

namespace forms {

/**
 * A form window with command buttons: Enter presses the default button (or the focused button),
 * Escape presses the cancel button when there is one and does nothing otherwise. Escape never
 * hides the window behind the form's back: a form goes only by closing, so that its Unload runs.
 */
class Dialog : public QDialog
{
    Q_OBJECT

public:
    explicit Dialog(Qt::WindowFlags flags);

    /** The button that Escape presses; nullptr for none. */
    void setCancelButton(QPushButton* button);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* m_cancel = nullptr;
};

} // namespace forms
