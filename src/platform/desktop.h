#pragma once

#include <QByteArray>
#include <QString>
#include <QtGui/qwindowdefs.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

/**
 * A top-level window of the desktop, as the backend names it; 0 is "no window". A handle that
 * foregroundWindow() returned names that one window for good: once the window is gone, the handle
 * never comes to name another window that the system gives the same id.
 */
using WindowHandle = quint64;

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

/** The most characters of a title that the keypad reads. */
inline constexpr int TitleCapacity = 254;

/** How sendKey() gets keys into a window. */
enum class DeliveryPath {
    // To the target application alone, past the input devices: clients that watch the keyboard or
    // its events do not see them. A client that records the window system's protocol traffic
    // (X11's RECORD extension) still can, as it can for any other path.
    Private,
    Injected, // through the window system's input devices, like real typing, which any client can watch
};

/** What became of one key that sendKey() was asked to send. */
enum class SendResult {
    Sent, // handed to the window system for the focus inside the target
    // The keyboard focus is not inside the target, or lies in a window that another client made
    // there, or the target is no client window of its own (a window made inside another's): nothing sent
    NotFocused,
    Gone, // the target no longer exists: nothing sent
    PathChanged, // the target would take the key by another path than the one asked for: nothing sent
    // No key of the layout types it, the window system refused it, or another client holds the
    // keyboard or a grab of the key and would take it instead of the target: nothing sent
    Failed,
};

/**
 * The first `maxChars` UTF-16 units of `title`, one fewer when the cut would split a surrogate pair;
 * empty for `maxChars` <= 0.
 */
QString cutTitle(const QString& title, int maxChars);

/**
 * Where the keypad finds its target. A target is a window, not a title: the keypad records the
 * handle that foregroundWindow() returned and activates and types into that window alone, whatever
 * its title becomes meanwhile.
 */
class TargetWindows
{
public:
    virtual ~TargetWindows() = default;

    /** The top-level window in the foreground, or 0 when there is none. Never fails. */
    virtual WindowHandle foregroundWindow() = 0;

    /**
     * The title of `window`, cut to its first `maxChars` characters (a character is never split).
     * Empty for a window without a title, for a window that has vanished and for the handle 0.
     */
    virtual QString windowText(WindowHandle window, int maxChars) = 0;

    /** Whether `window` belongs to this process: any top-level window of ours, whatever its title. */
    virtual bool isOwnWindow(WindowHandle window) = 0;

    /**
     * Brings `window`, a top-level window that foregroundWindow() returned, to the foreground with
     * the keyboard focus; its title does not matter. Does not wait for it to take the focus.
     * Returns false, activating nothing, when that window no longer exists (a handle that has come
     * to name another window since counts as gone) and for the handle 0.
     */
    virtual bool activate(WindowHandle window) = 0;

    /**
     * Whether the top-level window `target` is a terminal emulator by the class or application id
     * it has now (isTerminalName() decides). False for a window that is gone and for the handle 0.
     * Never fails.
     */
    virtual bool isTerminal(WindowHandle target) = 0;

    /**
     * Calls `changed` from the event loop soon after the desktop tells that the foreground window
     * changed, so that the keypad follows the user at once; a later call replaces the listener, an
     * empty one removes it. A desktop that learns of the foreground only by asking never calls
     * it: the keypad's poll covers those. Never fails.
     */
    virtual void setForegroundListener(std::function<void()> changed) { Q_UNUSED(changed); }

    /**
     * Whether, as things stand now, the foreground listener hears of everything that a poll would
     * find: a new window in front, a new title of the window in front, and the end of any window
     * that foregroundWindow() returned. The keypad then stops polling while nothing changes. May
     * change at any call (a window manager that comes or goes). Never fails.
     */
    virtual bool announcesEveryChange() { return false; }

    /** A press of a pointer button by the user, somewhere on the desktop. */
    struct Press
    {
        quint64 count = 0; // presses since the desktop was made, this one included
        WindowHandle window = 0; // the top-level window it landed in; 0 for none or for the bare desktop
        bool operator==(const Press&) const = default;
    };

    /**
     * The last press of a pointer button on the desktop, in any program's window, where the desktop
     * tells of every press (X11); nullopt where it does not. The foreground listener hears of each
     * press too. The press of another program that fakes input counts as the user's. Never fails.
     */
    virtual std::optional<Press> lastPress() { return std::nullopt; }
};

/** How keys get into a target. */
class KeyDelivery
{
public:
    virtual ~KeyDelivery() = default;

    /**
     * Sends one keystroke to the keyboard focus inside the top-level window `target`, by `path`,
     * the path that deliveryPath() reported when the target was recorded. Right before the key it
     * checks that the target still exists, that the focus lies inside it, and that the key would
     * take `path`; when a check fails nothing is sent and the result says which. Returns without
     * waiting for the target to process the key.
     */
    virtual SendResult sendKey(WindowHandle target, const KeyStroke& key, DeliveryPath path) = 0;

    /** The path that sendKey() takes for keys into the top-level window `target` now. Never fails. */
    virtual DeliveryPath deliveryPath(WindowHandle target) = 0;
};

/** What the desktop is asked for our own windows. */
class OwnWindowHints
{
public:
    virtual ~OwnWindowHints() = default;

    /**
     * Moves one of our own windows into (true) or out of (false) the band of windows kept above all
     * others. The window is neither hidden, re-created, moved nor resized. The result is not reported.
     */
    virtual void setTopmost(WId window, bool topmost) = 0;

    /** Leaves one of our own windows out of the desktop's task list (true), or lists it again (false). */
    virtual void setSkipTaskList(WId window, bool skip) = 0;

    /**
     * For one of our own windows that is on screen and left out of the task list: where the desktop
     * then refuses to minimise it (mutter and xfwm4 do), lists it again, and from then on ignores
     * setSkipTaskList(true) for it; a keypad that cannot be minimised would stay in the way.
     * Returns whether the window went back into the task list. Never fails.
     */
    virtual bool keepMinimisable(WId window) = 0;

    /**
     * Shows one of our own windows on every workspace of the desktop (true), or on the current one
     * only (false). Skipped where the desktop has no workspaces or cannot honour it.
     */
    virtual void setOnAllWorkspaces(WId window, bool all) = 0;

    /**
     * Asks the desktop to leave one of our own windows out of screenshots, screen recordings and
     * screen sharing. Returns false where the desktop has no such rule or refuses; the window shows
     * on the screen as before either way.
     */
    virtual bool excludeFromCapture(WId window) = 0;
};

/**
 * The desktop's own claim of one instance per desktop, by whatever name the desktop is reached.
 * SingleInstance holds it together with the lock file, which decides first.
 */
class InstanceClaim
{
public:
    virtual ~InstanceClaim() = default;

    /**
     * Claims the desktop for this process. Returns false when another process holds the claim.
     * The claim ends with the process, however it ends. Returns true where the desktop offers no claim.
     */
    virtual bool claimInstance() = 0;

    /**
     * Takes the claim from whatever holds it, for a process that the lock file shows to be the only
     * instance: the holder is then another program. Keeps it as claimInstance() does. Returns
     * whether this process holds the claim now; false where the desktop's claim cannot be taken.
     */
    virtual bool takeOverInstance() { return false; }

    /**
     * What a later start needs to tell this process's windows from another program's, handed to it
     * beside the lock file (InstanceLock::setNote); empty where the desktop needs nothing of the kind.
     */
    virtual QByteArray instanceNote() { return {}; }

    /** Names one of our windows as the one that a later start, refused by claimInstance(), brings forward. */
    virtual void publishInstanceWindow(WId window) = 0;

    /**
     * Brings forward the window that the process holding the claim published, and only when it is
     * that process's keypad: `holderNote` is the instanceNote() that the running instance left
     * beside the lock file (empty when there is none). A window of any other program, whatever it
     * is called and whatever names it, is never brought forward; nothing when there is none.
     */
    virtual void raiseInstanceWindow(const QByteArray& holderNote) = 0;
};

/**
 * A secret's copy on the clipboard, marked so that the desktop's clipboard history, its cloud
 * clipboard and the managers and monitors that honour the marks leave it out. QtSecretClipboard
 * serves every desktop whose marks the toolkit can write.
 */
class SecretClipboard
{
public:
    virtual ~SecretClipboard() = default;

    /** Replaces the clipboard's content with `text` and the marks in one change; whether it did. */
    virtual bool putSecretText(const QString& text) = 0;
    /** Whether the clipboard still holds the last text that putSecretText() put there. */
    virtual bool holdsSecretText() = 0;
    /** Empties the clipboard if it still holds that text; whether it did. */
    virtual bool clearSecretText() = 0;
};

/**
 * The desktop as the program sees it: one part per concern. A part that this desktop lacks is
 * absent (nullptr), not a part that does nothing.
 */
class Desktop
{
public:
    virtual ~Desktop() = default;

    /**
     * Absent on a desktop that gives ordinary clients no window list (GNOME on Wayland): direct
     * mode cannot work there, while buffer mode does.
     */
    virtual TargetWindows* targets() = 0;
    /** Absent on a desktop that gives ordinary clients no way to send keys. */
    virtual KeyDelivery* keys() = 0;
    virtual OwnWindowHints& hints() = 0;
    virtual InstanceClaim& claim() = 0;
    virtual SecretClipboard& clipboard() = 0;

    /** Whether the keypad can find targets and type into them here. */
    bool typesIntoTargets() { return targets() && keys(); }
};

/**
 * Why the desktop cannot be reached, in one line, or empty when it can. Called before the GUI
 * starts, so that a missing display ends the program with a message instead of an abort.
 */
QString desktopUnavailable();

/** The desktop that this process runs on, by the backend that this build was made for. */
std::unique_ptr<Desktop> createDesktop();

/** The program's one desktop, created by createDesktop() at first use. */
Desktop& desktop();

/** Replaces the program's desktop (tests put a fake one in). */
void setDesktop(std::unique_ptr<Desktop> desktop);

} // namespace platform
