#pragma once

#include "platform/desktop.h"

#include <QObject>
#include <QTimer>

/**
 * The keypad's copies on the clipboard. A copy is taken back after a delay and when the program
 * quits, but only while the clipboard still holds that very copy: whatever another program or
 * another window of ours put there since is left alone. Nothing of a copy is kept anywhere else,
 * and once the clipboard is no longer ours the window system's toolkit serves it to nobody.
 */
class SecretClipboard : public QObject
{
    Q_OBJECT

public:
    explicit SecretClipboard(platform::SecretClipboard& clipboard, QObject* parent = nullptr);
    /** Takes the copy back if the clipboard still holds it. */
    ~SecretClipboard() override;

    /** Seconds that a copy stays on the clipboard; 0 leaves it until something replaces it or we quit. */
    void setClearAfter(int seconds);
    int clearAfter() const { return m_seconds; }

    /**
     * Replaces the clipboard's content with `text` as plain text, marked secret, and starts the
     * delay. Returns false when the clipboard did not take it.
     */
    bool put(const QString& text);

    /** Whether the clipboard holds the last copy now. */
    bool holdsCopy() const;

    /** Empties the clipboard if it still holds the last copy; whether it did. */
    bool takeBack();

private:
    platform::SecretClipboard& m_clipboard;
    QTimer m_delay;
    bool m_held = false; // the last copy reached the clipboard and has not been taken back
    int m_seconds = 0;
};
