#pragma once

#include "platform/announcer.h"
#include "platform/desktop.h"
#include "platform/qtsecretclipboard.h"
#include "platform/wayland/protocols.h"

#include <QHash>
#include <QString>

#include <memory>

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct wl_seat;

namespace platform::x11 {
class X11WindowSystem;
}

namespace platform::wayland {

/**
 * The window-system operations on a Wayland compositor, through a connection of its own apart from
 * Qt's. Wayland gives ordinary clients neither the foreground window nor a way to type into
 * others: wlroots compositors offer both through the foreign-toplevel and virtual-keyboard
 * protocols, KWin through its plasma window management and fake input to clients that its .desktop
 * file declares. Elsewhere (GNOME) the keypad works in buffer mode only.
 */
class WaylandWindowSystem final : public Desktop,
                                  public TargetWindows,
                                  public KeyDelivery,
                                  public OwnWindowHints,
                                  public InstanceClaim,
                                  private WindowListSink
{
public:
    /** Connects to the compositor named by WAYLAND_DISPLAY. */
    WaylandWindowSystem();
    ~WaylandWindowSystem() override;

    // The desktop's parts.
    TargetWindows* targets() override { return directModeAvailable() ? this : nullptr; }
    KeyDelivery* keys() override { return directModeAvailable() ? this : nullptr; }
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
    void setForegroundListener(std::function<void()> changed) override { m_announcer.setListener(std::move(changed)); }
    bool announcesEveryChange() override;
    bool excludeFromCapture(WId window) override;

    /** Whether the connection to the compositor stands. */
    bool connected() const;

    /** The toplevels as last reported, for tests. */
    const QHash<WindowHandle, Toplevel>& toplevels() const { return m_toplevels; }

    /** Reads and handles what the compositor has sent, waiting for its answer to everything asked before. */
    bool roundTrip();

private:
    struct Global
    {
        uint32_t name;
        QByteArray interface;
        uint32_t version;
    };
    using OwnState = WindowList::OwnState;

    void toplevelChanged(WindowHandle handle, const Toplevel& state) override;
    void toplevelClosed(WindowHandle handle) override;

    void readEvents();
    void flush();
    void lost(const char* step);
    void setOwnState(WId window, OwnState state, bool on);
    void applyOwnStates(WindowHandle handle, const Toplevel& state);
    bool ownToplevel(const Toplevel& state) const;
    x11::X11WindowSystem* qtX11();
    x11::X11WindowSystem* xwayland();
    bool directModeAvailable();

    static void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, uint32_t name);

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    std::vector<Global> m_globals;
    std::unique_ptr<WindowList> m_windows;
    std::unique_ptr<KeySender> m_keys;
    QSocketNotifier* m_notifier = nullptr;
    bool m_lost = false;
    QHash<WindowHandle, Toplevel> m_toplevels;
    QStringList m_ownAppIds;
    // What was asked for each of our windows (by its title), applied again when its toplevel appears.
    QHash<QString, QHash<int, bool>> m_ownWishes;
    ForegroundAnnouncer m_announcer;
    // Qt's windows when Qt runs on Xwayland, and the instance claim there.
    std::unique_ptr<x11::X11WindowSystem> m_qtX11;
    QtSecretClipboard m_clipboard;
};

} // namespace platform::wayland
