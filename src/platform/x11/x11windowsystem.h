#pragma once

#include "platform/announcer.h"
#include "platform/desktop.h"
#include "platform/qtsecretclipboard.h"
#include "platform/x11/keyboard.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QString>

#include <chrono>
#include <memory>

#include <optional>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace platform::x11 {

/** Why the X display cannot be opened, in one line, or empty when it can. */
QString displayUnavailable();

/**
 * The window-system operations on X11. Keeps an X connection of its own, apart from Qt's event
 * connection, so that its round trips never interleave with Qt's event handling, and so that an X
 * error about a window that vanished meanwhile stays here: every request on another client's
 * window is checked, and its error is freed where the reply is collected.
 */
class X11WindowSystem final : public Desktop,
                              public TargetWindows,
                              public KeyDelivery,
                              public OwnWindowHints,
                              public InstanceClaim
{
public:
    X11WindowSystem();
    ~X11WindowSystem() override;

    // The desktop's parts.
    TargetWindows* targets() override { return this; }
    KeyDelivery* keys() override { return this; }
    OwnWindowHints& hints() override { return *this; }
    InstanceClaim& claim() override { return *this; }
    SecretClipboard& clipboard() override { return m_clipboard; }

    bool claimInstance() override;
    void publishInstanceWindow(WId window) override;
    void raiseInstanceWindow(const QByteArray& holderNote) override;
    bool takeOverInstance() override;
    QByteArray instanceNote() override;
    WindowHandle foregroundWindow() override;
    QString windowText(WindowHandle window, int maxChars) override;
    bool isOwnWindow(WindowHandle window) override;
    void setTopmost(WId window, bool topmost) override;
    void setSkipTaskList(WId window, bool skip) override;
    bool keepMinimisable(WId window) override;
    void setOnAllWorkspaces(WId window, bool all) override;
    bool activate(WindowHandle window) override;
    SendResult sendKey(WindowHandle target, const KeyStroke& key, DeliveryPath path) override;
    DeliveryPath deliveryPath(WindowHandle target) override;
    bool isTerminal(WindowHandle target) override;
    void setForegroundListener(std::function<void()> changed) override;
    bool announcesEveryChange() override;
    std::optional<Press> lastPress() override;
    bool excludeFromCapture(WId window) override;

    /** The keyboard behind sendKey(), for tests. */
    Keyboard& keyboard() { return *m_keyboard; }

    /** Makes every target take `path`, or the path of its WM_CLASS again (nullopt). For tests. */
    void setPathOverride(std::optional<DeliveryPath> path) { m_pathOverride = path; }

    /** The X window that a handle names. */
    static xcb_window_t windowOf(WindowHandle handle) { return static_cast<xcb_window_t>(handle & 0xFFFFFFFFu); }

private:
    struct TitleCookies
    {
        xcb_get_property_cookie_t netWmName;
        xcb_get_property_cookie_t wmName;
    };
    struct Title
    {
        QString text;
        bool vanished = false;
        bool complete = true; // false when the property goes on beyond what was read
    };
    // A window that a poll found in front. Its destruction is watched, so that a handle never
    // comes to name another window that gets the same id; the one in front now also has its
    // title and class followed, so that a poll costs no round trip while nothing changes.
    struct Seen
    {
        quint32 generation = 0;
        bool alive = true;
        bool followed = false; // its property changes reach us
        std::optional<Title> title; // read for TitleCapacity characters, while followed
        std::optional<DeliveryPath> path;
        quint64 lastSeen = 0;
    };

    bool usable() const;
    void readEvents();
    void readQueuedEvents();
    void dispatch(xcb_generic_event_t* event);
    bool windowManagerRunning(xcb_window_t checkWindow);
    bool watchRoot();
    void watchPresses();
    WindowHandle seen(xcb_window_t window);
    void follow(xcb_window_t window);
    bool stale(WindowHandle handle);
    xcb_window_t focusedClient(xcb_window_t focus);
    xcb_window_t clientBelow(xcb_window_t topLevel);
    xcb_window_t topLevelOf(xcb_window_t window);
    std::optional<uint32_t> wmState(xcb_window_t window);
    TitleCookies requestTitle(xcb_window_t window, uint32_t longs);
    Title collectTitle(TitleCookies cookies, int wantedChars);
    xcb_window_t createPropertyWindow();
    xcb_window_t ownWindow();
    xcb_window_t claimWindow();
    bool ownClaim();
    void watchClaim();
    void watchConnection();
    void claimLost();
    void checkPublished();
    bool isKeypad(xcb_window_t window);
    xcb_timestamp_t serverTime();
    bool activateManaged(xcb_window_t window);
    void changeNetWmState(xcb_window_t window, xcb_atom_t state, bool on);
    bool managerRunning();
    std::vector<xcb_window_t> ancestry(xcb_window_t window);
    bool isClientWindow(const std::vector<xcb_window_t>& ancestry, bool managed);
    DeliveryPath pathFor(xcb_window_t target);
    QByteArray wmClass(xcb_window_t window);
    void announceForeground(const xcb_generic_event_t* event);
    xcb_window_t focusWithin(xcb_window_t target, bool& exists, std::vector<xcb_window_t>& focusPath);
    bool keyboardHeldElsewhere();
    bool sendPrivately(xcb_window_t window, xkb_keysym_t keysym, bool lendSpare);

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_ewmh_connection_t m_ewmh{};
    bool m_ewmhReady = false;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    xcb_atom_t m_compoundText = XCB_ATOM_NONE;
    xcb_window_t m_wmCheck = XCB_NONE; // the window manager's check window, once it has been verified
    xcb_window_t m_ownWindow = XCB_NONE; // ours alone: its property changes give the server's time
    // The instance claim: a selection owned by a window of its own, which names the keypad in a
    // property; both are watched, since any client may take the one and rewrite the other.
    xcb_atom_t m_instanceSelection = XCB_ATOM_NONE;
    xcb_atom_t m_instanceWindowAtom = XCB_ATOM_NONE;
    xcb_window_t m_claimWindow = XCB_NONE;
    xcb_window_t m_published = XCB_NONE;
    bool m_claimHeld = false;
    std::vector<std::chrono::steady_clock::time_point> m_retakes;
    bool m_rootWatched = false;
    // _NET_ACTIVE_WINDOW as last read; valid until the root says it changed.
    xcb_window_t m_active = XCB_NONE;
    bool m_activeKnown = false;
    quint64 m_activeChanges = 0; // root notices that the active window or the manager changed
    std::unordered_map<xcb_window_t, Seen> m_seen;
    quint32 m_generations = 0;
    quint64 m_polls = 0;
    xcb_window_t m_followed = XCB_NONE;
    std::unique_ptr<Keyboard> m_keyboard;
    QtSecretClipboard m_clipboard;
    std::optional<DeliveryPath> m_pathOverride;
    std::vector<xcb_window_t> m_listedForGood; // ours, back in the task list so that they can be minimised
    ForegroundAnnouncer m_announcer;
    // The user's presses of pointer buttons, as the input extension's raw events tell them.
    uint8_t m_inputOpcode = 0; // 0 until the root's raw presses are watched
    quint64 m_presses = 0;
    bool m_pressPending = false; // where the last press landed is not asked yet
    WindowHandle m_pressWindow = 0;
    std::unique_ptr<QSocketNotifier> m_eventNotifier; // wakes us for events while nobody asks
};

} // namespace platform::x11
