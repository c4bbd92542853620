#pragma once

#include <QLineEdit>

/**
 * The entry field. While masked it shows "*" for every character. The menu's Ctrl+C stays the
 * menu's: a line edit would otherwise take the shortcut for its own copy, which a masked field
 * refuses, and the keystroke would do nothing.
 */
class MaskEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit MaskEdit(QWidget* parent);

    /** Masks the text with "*" (true) or shows it in clear (false); the text stays as it is. */
    void setMasked(bool masked);
    bool isMasked() const { return echoMode() == QLineEdit::Password; }

protected:
    bool event(QEvent* event) override;
};
