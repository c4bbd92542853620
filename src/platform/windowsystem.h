#pragma once

#include <QString>
#include <QtGui/qwindowdefs.h>

#include <memory>

namespace platform {

/** A top-level window of the desktop, as the window system names it; 0 is "no window". */
using WindowHandle = quint32;

/** One key of a key string: the End key, or the key that types one character. */
struct KeyStroke
{
    enum class Kind { End, Character };

    Kind kind = Kind::End;
    char32_t character = 0;

    static KeyStroke end() { return {Kind::End, 0}; }
    static KeyStroke text(char32_t c) { return {Kind::Character, c}; }
    bool operator==(const KeyStroke&) const = default;
};

/** The most characters of a title that the keypad reads, and by which activate() also finds a window. */
inline constexpr int TitleCapacity = 254;

/** How sendKey() gets keys into a window. */
enum class DeliveryPath {
    // To the target application alone, past the input devices: clients that watch the keyboard or
    // its events do not see them. A client that records the window system's protocol traffic
    // (X11's RECORD extension) still can, as it can for any other path.
    Private,
    Injected, // through the window system's input devices, like real typing, which any client can watch
};

/** The window-system operations that the keypad needs beyond its own windows. */
class WindowSystem
{
public:
    virtual ~WindowSystem() = default;

    /** The desktop's start-up step for native controls; most desktops need none. Never fails. */
    virtual void initCommonControls() = 0;

    /** The window in the foreground, or 0 when there is none. Never fails. */
    virtual WindowHandle foregroundWindow() = 0;

    /**
     * The title of `window`, cut to its first `maxChars` characters (a character is never split).
     * Empty for a window without a title, for a window that has vanished and for the handle 0.
     */
    virtual QString windowText(WindowHandle window, int maxChars) = 0;

    /**
     * Moves one of our own windows into (true) or out of (false) the band of windows kept above all
     * others. The window is neither hidden, re-created, moved nor resized. The result is not reported.
     */
    virtual void setTopmost(WId window, bool topmost) = 0;

    /** Leaves one of our own windows out of the desktop's task list (true), or lists it again (false). */
    virtual void setSkipTaskList(WId window, bool skip) = 0;

    /**
     * Brings the top-level window whose title equals `title` exactly (letter case counts) to the
     * foreground with the keyboard focus; of several, the highest in the stacking order. A window
     * whose title is longer than TitleCapacity is also found by its title cut as windowText() cuts
     * it to TitleCapacity, when no title equals exactly. Does not wait for the window to take the
     * focus. Returns false, activating nothing, when no window has that title, and always for the
     * empty title.
     */
    virtual bool activate(const QString& title) = 0;

    /**
     * Sends one keystroke to the keyboard focus inside `target`, the foreground window the caller
     * has just checked. Returns without waiting for the target to process it; false when the key
     * could not be sent (no key of the layout types it, or the window system refused).
     */
    virtual bool sendKey(WindowHandle target, const KeyStroke& key) = 0;

    /** The path that sendKey() takes for keys into the top-level window `target`. Never fails. */
    virtual DeliveryPath deliveryPath(WindowHandle target) = 0;
};

/**
 * Why the desktop cannot be reached, in one line, or empty when it can. Called before the GUI
 * starts, so that a missing display ends the program with a message instead of an abort.
 */
QString desktopUnavailable();

/** The backend that this build was made for. */
std::unique_ptr<WindowSystem> createWindowSystem();

/** The program's one window system, created by createWindowSystem() at first use. */
WindowSystem& host();

/** Replaces the program's window system (tests put a fake one in). */
void setHost(std::unique_ptr<WindowSystem> windowSystem);

} // namespace platform
