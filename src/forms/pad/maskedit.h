#pragma once

#include <QLineEdit>

/**
 * The entry field. While masked it shows "*" for every character. The menu's Ctrl+C stays the
 * menu's: a line edit would otherwise take the shortcut for its own copy, which a masked field
 * refuses, and the keystroke would do nothing.
 *
 * The field never puts its text on the clipboard itself, masked or not: its own copies (the other
 * copy and cut keys, its context menu) come out as copyRequested() for the secret clipboard, a
 * selection is never offered as the primary selection, and the text cannot be dragged away.
 */
class MaskEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit MaskEdit(QWidget* parent);

    /** Masks the text with "*" (true) or shows it in clear (false); the text stays as it is. */
    void setMasked(bool masked);
    bool isMasked() const { return echoMode() == QLineEdit::Password; }

signals:
    /** The user copied or cut `text`, the selected part of the field, in the field itself. */
    void copyRequested(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void copySelection();
    void cutSelection();
    void withdrawPrimary();
};
