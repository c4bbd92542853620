#pragma once

// What a test sees of a headless Wayland compositor (scripts/with-wayland.sh): its windows with
// their places, a pointer of the test's own to click with, the compositor's focus and screenshots.
// Sway is asked through its IPC (swaymsg); KWin through plasma window management, which it grants
// to the test's executable as to Quil.

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include "wait.h"

#include <functional>

namespace testsupport {

struct WaylandWindow
{
    QString id; // the compositor's own: sway's container id, or a number of ours for a KWin window
    QString title;
    qint64 pid = 0;
    QRect client; // the client's surface on the screen, without decorations
    bool focused = false;
};

class WaylandDesktop
{
public:
    /** Connects to WAYLAND_DISPLAY; QUIL_TEST_COMPOSITOR names the compositor ("sway" or "kwin"). */
    WaylandDesktop();
    ~WaylandDesktop();
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    /** Why the desktop cannot be driven (no pointer, no window list), or empty when it can. */
    QString unusable() const;

    QList<WaylandWindow> windows();
    /** One window's state now; an empty id when it is gone. */
    WaylandWindow window(const QString& id);
    /** Waits up to `timeoutMs` for a window that `match` accepts. */
    WaylandWindow waitForWindow(const std::function<bool(const WaylandWindow&)>& match, int timeoutMs = StateMs);
    /** The window of process `pid` titled `title`. */
    WaylandWindow waitForWindow(qint64 pid, const QString& title, int timeoutMs = StateMs);
    /** The id of the window with the keyboard focus; empty when none has it. */
    QString focusedWindow();

    /** Gives `id` the focus, as a task bar does. */
    void activate(const QString& id);
    /** Moves a floating window's top left corner there, as the user drags it; sway only. */
    void moveWindow(const QString& id, QPoint topLeft);
    /**
     * Shift alone on a keyboard of the user's layout (QUIL_TEST_XKB_LAYOUT), as a user's last key
     * before turning to the keypad: on sway the focused client then holds that layout's map. Nothing
     * on KWin, whose own keyboard has the user's layout.
     */
    void userTouchesKeyboard();
    /** A key (its evdev code) pressed and let go on that keyboard; nothing on KWin and GNOME. */
    void pressKey(uint32_t evdevCode);
    /** The test's own pointer moved to a point of the screen, no button; sway only. */
    void movePointer(QPoint position);
    /** A left click at a point of the screen, through the test's own pointer. */
    void click(QPoint position);
    /**
     * The types that the clipboard offers. GNOME Shell is asked: a client's read there takes the
     * keyboard focus for a moment, which the program under test may need. Elsewhere wl-paste
     * reads through data control, without the focus.
     */
    QStringList clipboardTypes();
    /** A grab of part of the screen; a null image where the compositor gives none to tests (KWin). */
    QImage grab(const QRect& area);

private:
    struct Private;
    Private* d;
};

} // namespace testsupport
