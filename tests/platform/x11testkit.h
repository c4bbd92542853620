#pragma once

// What the X11 backend's tests do to the test X server from the outside: windows with titles of
// every encoding, the keyboard layout and the lock keys, all over a connection of the test's own.

#include "wait.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

struct xcb_connection_t;

namespace x11testkit {

/** The test's own connection to $DISPLAY and the windows it made; destroys them at the end. */
class Windows
{
public:
    Windows();
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    xcb_connection_t* connection() const { return m_conn; }
    uint32_t root() const { return m_root; }

    /** A new top-level window, neither titled nor mapped; `id` reuses the id of a window of ours that is gone. */
    uint32_t create(uint32_t id = 0);
    /** A new window titled `title` in _NET_WM_NAME and WM_NAME, mapped: the window manager shows and focuses it. */
    uint32_t show(const QString& title, uint32_t id = 0);

    /** Sets a property of 8-bit data; `type` is an atom name ("UTF8_STRING", "STRING", "COMPOUND_TEXT"). */
    void setText(uint32_t window, const char* property, const char* type, const QByteArray& bytes);
    void setTitle(uint32_t window, const QString& title);
    void map(uint32_t window);
    void destroy(uint32_t window);
    /** Asks the window manager to minimise the window (ICCCM WM_CHANGE_STATE). */
    void iconify(uint32_t window);
    /** Asks the window manager to activate the window, as a pager would. */
    void activate(uint32_t window);
    /** The window's WM_STATE: 1 normal, 3 iconic, 0 none. */
    uint32_t wmState(uint32_t window);
    /** _NET_ACTIVE_WINDOW of the root. */
    uint32_t activeWindow();
    /** The windows of _NET_CLIENT_LIST_STACKING, bottom to top. */
    QList<uint32_t> stacking();
    /** The window that has the input focus (X's GetInputFocus). */
    uint32_t inputFocus();
    /** Waits up to `timeoutMs` for the window manager to make `window` the active window. */
    bool waitActive(uint32_t window, int timeoutMs = testsupport::StateMs);

    uint32_t atom(const char* name);
    void sync();

private:
    xcb_connection_t* m_conn = nullptr;
    uint32_t m_root = 0;
    QList<uint32_t> m_windows;
};

/** The keyboard state of the test server: base, latched and locked real modifiers, and the group. */
struct ModifierState
{
    uint8_t base = 0;
    uint8_t latched = 0;
    uint8_t locked = 0;
    uint8_t group = 0;
};
ModifierState modifierState(xcb_connection_t* conn);
/** Unlocks every modifier and locks the first group, as after a fresh start. */
void resetLocks(xcb_connection_t* conn);
/** Locks group `group` (0 for the first layout of a "us,fr" setting). */
void lockGroup(xcb_connection_t* conn, uint8_t group);

/**
 * Sets the test server's layout with setxkbmap (arguments as setxkbmap takes them, e.g.
 * {"-layout", "fr"}), and puts the layout found at construction back at destruction.
 */
class LayoutGuard
{
public:
    LayoutGuard();
    ~LayoutGuard();
    bool set(const QStringList& setxkbmapArguments);

private:
    QStringList m_original;
};

/** Runs a program and returns whether it ended with status 0. */
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);

/** Text for a modifier mask: "Shift+Mod5", "" for none. */
QString modifierNames(uint8_t mask);

} // namespace x11testkit
