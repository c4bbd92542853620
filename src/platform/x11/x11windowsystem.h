#pragma once

#include "platform/windowsystem.h"
#include "platform/x11/keyboard.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform::x11 {

/**
 * The window-system operations on X11. Keeps an X connection of its own, apart from Qt's event
 * connection, so that its round trips never interleave with Qt's event handling, and so that an X
 * error about a window that vanished meanwhile stays here: every request on another client's
 * window is checked, and its error is freed where the reply is collected.
 */
class X11WindowSystem final : public WindowSystem
{
public:
    X11WindowSystem();
    ~X11WindowSystem() override;

    void initCommonControls() override;
    WindowHandle foregroundWindow() override;
    QString windowText(WindowHandle window, int maxChars) override;
    void setTopmost(WId window, bool topmost) override;
    void setSkipTaskList(WId window, bool skip) override;
    bool activate(const QString& title) override;
    bool sendKey(WindowHandle target, const KeyStroke& key) override;
    DeliveryPath deliveryPath(WindowHandle target) override;

    /** The keyboard behind sendKey(), for tests. */
    Keyboard& keyboard() { return *m_keyboard; }

    /** Makes sendKey() take `path` for every target, or the path of deliveryPath() again (nullopt). For tests. */
    void setPathOverride(std::optional<DeliveryPath> path) { m_pathOverride = path; }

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
        bool fromNetWmName = false;
    };
    struct Client
    {
        xcb_window_t window; // the client window, which carries the title
        xcb_window_t topLevel; // its ancestor among the root's children
    };

    bool usable() const;
    void readEvents();
    void readQueuedEvents();
    void dispatch(xcb_generic_event_t* event);
    bool windowManagerRunning(xcb_window_t checkWindow);
    bool stillExists(xcb_window_t active);
    xcb_window_t focusedClient(xcb_window_t focus);
    xcb_window_t clientBelow(xcb_window_t topLevel);
    std::optional<uint32_t> wmState(xcb_window_t window);
    std::vector<Client> stackedClients(bool& managed);
    TitleCookies requestTitle(xcb_window_t window, uint32_t longs);
    Title collectTitle(TitleCookies cookies, int wantedChars);
    xcb_timestamp_t serverTime();
    bool activateManaged(xcb_window_t window);
    bool raiseAndFocus(const Client& client);
    void changeNetWmState(xcb_window_t window, xcb_atom_t state, bool on);
    DeliveryPath pathFor(xcb_window_t target);
    xcb_window_t focusInside(xcb_window_t target);
    bool sendPrivately(xcb_window_t target, xkb_keysym_t keysym, bool lendSpare);

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_ewmh_connection_t m_ewmh{};
    bool m_ewmhReady = false;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    xcb_atom_t m_compoundText = XCB_ATOM_NONE;
    xcb_window_t m_wmCheck = XCB_NONE; // the window manager's check window, once it has been verified
    xcb_window_t m_timeWindow = XCB_NONE;
    xcb_window_t m_watchedActive = XCB_NONE; // the last active window seen, watched for its destruction
    bool m_watchedActiveAlive = false;
    // The title of the last foreground window, read in the same round trip as the next foreground
    // query: a poll that finds the same window in front costs one round trip, not two.
    xcb_window_t m_lastForeground = XCB_NONE;
    xcb_window_t m_prefetchedFor = XCB_NONE;
    Title m_prefetched;
    QElapsedTimer m_prefetchedAt;
    bool m_previousHasNetWmName = false;
    std::unique_ptr<Keyboard> m_keyboard;
    std::optional<DeliveryPath> m_pathOverride;
};

} // namespace platform::x11
