#include "platform/wayland/waylandwindowsystem.h"

#include "platform/terminals.h"
#include "platform/x11/x11windowsystem.h"

#include <wayland-client.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QWindow>

#include <unistd.h>

#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcWayland, "quil.platform.wayland", QtWarningMsg)

namespace platform::wayland {

namespace {

// The versions whose events our listeners know.
constexpr uint32_t SeatVersion = 5;
constexpr uint32_t FakeInputKeysSince = 4;

QString cut(const QString& title, int maxChars)
{
    if (maxChars <= 0)
        return {};
    if (title.size() <= maxChars)
        return title;
    // A character is never split.
    const int n = title.at(maxChars - 1).isHighSurrogate() ? maxChars - 1 : maxChars;
    return title.left(n);
}

// Why the connection failed: the compositor's protocol error with its object, or the system's error.
QByteArray connectionError(wl_display* display, int savedErrno)
{
    const int error = wl_display_get_error(display);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
        return "protocol error " + QByteArray::number(code) + " of " + (interface ? interface->name : "an object") + ' '
            + QByteArray::number(id);
    }
    return "errno " + QByteArray::number(error ? error : savedErrno);
}

QWindow* ownWindow(WId id)
{
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle() && window->winId() == id)
            return window;
    }
    return nullptr;
}

} // namespace

WindowHandle nextHandle()
{
    static WindowHandle last = 0;
    return ++last;
}

WaylandWindowSystem::WaylandWindowSystem()
{
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        qCWarning(lcWayland) << "cannot connect to the Wayland compositor";
        return;
    }
    static constexpr wl_registry_listener RegistryListener{onGlobal, onGlobalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &RegistryListener, this);
    if (wl_display_roundtrip(m_display) < 0) {
        const QByteArray error = connectionError(m_display, errno);
        qCDebug(lcWayland).noquote() << "wl_display_roundtrip for the globals failed," << error;
    }

    auto find = [this](const char* interface) -> const Global* {
        for (const Global& g : m_globals) {
            if (g.interface == interface)
                return &g;
        }
        return nullptr;
    };
    if (const Global* seat = find("wl_seat"))
        m_seat = static_cast<wl_seat*>(
            wl_registry_bind(m_registry, seat->name, &wl_seat_interface, std::min(seat->version, SeatVersion)));

    // KWin's own protocols first: a compositor that offers both kinds is KWin.
    if (const Global* g = find("org_kde_plasma_window_management"))
        m_windows = createPlasmaWindowList(m_registry, g->name, g->version, *this);
    else if (const Global* g = find("zwlr_foreign_toplevel_manager_v1"))
        m_windows = createWlrWindowList(m_registry, g->name, g->version, *this);
    if (const Global* g = find("zwp_virtual_keyboard_manager_v1"); g && m_seat)
        m_keys = createVirtualKeyboard(m_registry, g->name, m_seat);
    else if (const Global* g = find("org_kde_kwin_fake_input"); g && g->version >= FakeInputKeysSince)
        m_keys = createFakeInput(m_display, m_registry, g->name, m_seat);
    if (!m_windows)
        qCInfo(lcWayland) << "the compositor tells no client which window is in front";
    if (!m_keys)
        qCInfo(lcWayland) << "the compositor takes no keys from clients";
    // The toplevels that exist now, each with its state.
    if (wl_display_roundtrip(m_display) < 0) {
        const QByteArray error = connectionError(m_display, errno);
        qCDebug(lcWayland).noquote() << "wl_display_roundtrip for the toplevels failed," << error;
    }

    // Qt names our toplevels after the .desktop file or the executable (Wayland), or by the class
    // of WM_CLASS (Xwayland).
    QString desktopFile = QGuiApplication::desktopFileName();
    if (desktopFile.endsWith(QLatin1String(".desktop")))
        desktopFile.chop(8);
    if (!desktopFile.isEmpty())
        m_ownAppIds << desktopFile;
    m_ownAppIds << QFileInfo(QCoreApplication::applicationFilePath()).fileName();

    if (QCoreApplication::instance()) {
        m_notifier = new QSocketNotifier(wl_display_get_fd(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { readEvents(); });
        // Events that came with the round trips above are read; anything later wakes the notifier.
        flush();
    }
}

WaylandWindowSystem::~WaylandWindowSystem()
{
    delete m_notifier;
    m_keys.reset();
    m_windows.reset();
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

void WaylandWindowSystem::onGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version)
{
    static_cast<WaylandWindowSystem*>(data)->m_globals.push_back({name, QByteArray(interface), version});
}

void WaylandWindowSystem::onGlobalRemove(void*, wl_registry*, uint32_t)
{
    // Outputs come and go; the globals that we bind stay for the compositor's life.
}

bool WaylandWindowSystem::connected() const
{
    return m_display && !m_lost && wl_display_get_error(m_display) == 0;
}

void WaylandWindowSystem::lost(const char* step)
{
    const int savedErrno = errno;
    if (m_lost)
        return;
    m_lost = true;
    const QByteArray error = connectionError(m_display, savedErrno);
    qCDebug(lcWayland).noquote() << step << "failed," << error;
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_toplevels.clear();
    qCWarning(lcWayland) << "the Wayland compositor has gone";
    // Without a compositor there is no desktop to work on: end as the window system's loss ends
    // any program, through the event loop, so that nothing hangs on a dead connection.
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

void WaylandWindowSystem::flush()
{
    if (!connected())
        return;
    while (wl_display_flush(m_display) < 0) {
        if (errno != EAGAIN) {
            lost("wl_display_flush");
            return;
        }
        // The compositor reads slowly: wait until the socket takes more.
        wl_display_dispatch_pending(m_display);
        usleep(1000);
    }
    if (wl_display_dispatch_pending(m_display) < 0)
        lost("wl_display_dispatch_pending");
}

void WaylandWindowSystem::readEvents()
{
    if (!connected())
        return;
    if (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0)
            lost("wl_display_dispatch_pending");
        return;
    }
    if (wl_display_read_events(m_display) < 0) {
        lost("wl_display_read_events");
        return;
    }
    if (wl_display_dispatch_pending(m_display) < 0) {
        lost("wl_display_dispatch_pending");
        return;
    }
    flush();
}

bool WaylandWindowSystem::roundTrip()
{
    if (!connected())
        return false;
    if (wl_display_roundtrip(m_display) < 0) {
        lost("wl_display_roundtrip");
        return false;
    }
    return true;
}

void WaylandWindowSystem::toplevelChanged(WindowHandle handle, const Toplevel& state)
{
    // One window has the seat's focus: KWin does not always tell the one that lost it.
    const auto before = m_toplevels.constFind(handle);
    const bool wasActive = before != m_toplevels.cend() && before->active;
    const bool retitled = before != m_toplevels.cend() && before->title != state.title;
    if (state.active && !wasActive) {
        for (auto it = m_toplevels.begin(); it != m_toplevels.end(); ++it)
            it->active = false;
    }
    m_toplevels.insert(handle, state);
    if (state.active != wasActive)
        m_announcer.announce();
    else if (state.active && retitled)
        m_announcer.announceSoon();
    applyOwnStates(handle, state);
}

void WaylandWindowSystem::toplevelClosed(WindowHandle handle)
{
    // A target may close while another window has the focus (the keypad's, say).
    if (m_toplevels.remove(handle))
        m_announcer.announce();
}

bool WaylandWindowSystem::announcesEveryChange()
{
    // The compositor sends every change of its list; nothing is found by asking.
    return connected() && m_windows && m_notifier;
}

bool WaylandWindowSystem::directModeAvailable()
{
    return connected() && m_windows && m_keys;
}

WindowHandle WaylandWindowSystem::foregroundWindow()
{
    if (!m_windows)
        return 0;
    // The list is kept up to date by the compositor's events: a poll costs no round trip.
    readEvents();
    for (auto it = m_toplevels.cbegin(); it != m_toplevels.cend(); ++it) {
        if (it->active)
            return it.key();
    }
    return 0;
}

QString WaylandWindowSystem::windowText(WindowHandle window, int maxChars)
{
    const auto it = m_toplevels.constFind(window);
    return it == m_toplevels.cend() ? QString() : cut(it->title, maxChars);
}

bool WaylandWindowSystem::ownToplevel(const Toplevel& state) const
{
    if (state.pid != 0)
        return state.pid == getpid();
    // Only one Quil runs in a session, so a toplevel under our application id is ours.
    return m_ownAppIds.contains(state.appId);
}

bool WaylandWindowSystem::isOwnWindow(WindowHandle window)
{
    const auto it = m_toplevels.constFind(window);
    if (it == m_toplevels.cend())
        return false;
    if (it->pid != 0)
        return it->pid == getpid();
    // Qt on Xwayland: the compositor names X windows by their class, which any client can copy,
    // and wlroots gives no pid. The X server knows which of its windows is active, and whether
    // Qt's connection made it; Xwayland names none while a Wayland window has the focus.
    if (x11::X11WindowSystem* x11 = qtX11(); x11 && it->active) {
        const WindowHandle xActive = x11->foregroundWindow();
        return xActive != 0 && x11->isOwnWindow(xActive);
    }
    return ownToplevel(*it);
}

x11::X11WindowSystem* WaylandWindowSystem::qtX11()
{
    // Qt may run on Xwayland (it does by default on GNOME): its windows are X11 windows then.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    if (!m_qtX11)
        m_qtX11 = std::make_unique<x11::X11WindowSystem>();
    return m_qtX11.get();
}

x11::X11WindowSystem* WaylandWindowSystem::xwayland()
{
    // Wayland has no claim that one client can hold for a session; Xwayland's display has, and
    // it is the same one for every client of the session.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    if (!m_qtX11)
        m_qtX11 = std::make_unique<x11::X11WindowSystem>();
    return m_qtX11.get();
}

bool WaylandWindowSystem::claimInstance()
{
    x11::X11WindowSystem* x11 = xwayland();
    return !x11 || x11->claimInstance();
}

void WaylandWindowSystem::publishInstanceWindow(WId window)
{
    // Only an X11 window can be raised from the claim's owner.
    if (x11::X11WindowSystem* x11 = qtX11())
        x11->publishInstanceWindow(window);
}

void WaylandWindowSystem::raiseInstanceWindow(const QByteArray& holderNote)
{
    if (x11::X11WindowSystem* x11 = xwayland())
        x11->raiseInstanceWindow(holderNote);
}

bool WaylandWindowSystem::takeOverInstance()
{
    x11::X11WindowSystem* x11 = xwayland();
    return x11 && x11->takeOverInstance();
}

QByteArray WaylandWindowSystem::instanceNote()
{
    x11::X11WindowSystem* x11 = xwayland();
    return x11 ? x11->instanceNote() : QByteArray();
}

void WaylandWindowSystem::setOwnState(WId window, OwnState state, bool on)
{
    const QWindow* qwindow = ownWindow(window);
    if (!qwindow)
        return;
    // Kept by title, since the toplevel may appear only later (the keypad is placed before it is shown).
    m_ownWishes[qwindow->title()][static_cast<int>(state)] = on;
    for (auto it = m_toplevels.cbegin(); it != m_toplevels.cend(); ++it)
        applyOwnStates(it.key(), *it);
    flush();
}

void WaylandWindowSystem::applyOwnStates(WindowHandle handle, const Toplevel& state)
{
    if (!m_windows || !ownToplevel(state))
        return;
    const auto wishes = m_ownWishes.constFind(state.title);
    if (wishes == m_ownWishes.cend())
        return;
    // A compositor without a protocol for it cannot honour the wish; it is dropped without a word.
    for (auto it = wishes->cbegin(); it != wishes->cend(); ++it)
        m_windows->setOwnState(handle, static_cast<OwnState>(it.key()), it.value());
}

void WaylandWindowSystem::setTopmost(WId window, bool topmost)
{
    if (x11::X11WindowSystem* x11 = qtX11())
        return x11->setTopmost(window, topmost);
    setOwnState(window, OwnState::KeepAbove, topmost);
}

void WaylandWindowSystem::setSkipTaskList(WId window, bool skip)
{
    if (x11::X11WindowSystem* x11 = qtX11())
        return x11->setSkipTaskList(window, skip);
    setOwnState(window, OwnState::SkipTaskList, skip);
}

bool WaylandWindowSystem::keepMinimisable(WId window)
{
    // Wayland compositors minimise a window whatever its task-list wish.
    x11::X11WindowSystem* x11 = qtX11();
    return x11 && x11->keepMinimisable(window);
}

bool WaylandWindowSystem::excludeFromCapture(WId)
{
    // No protocol lets a client ask the compositor to leave its window out of captures.
    return false;
}

void WaylandWindowSystem::setOnAllWorkspaces(WId window, bool all)
{
    if (x11::X11WindowSystem* x11 = qtX11())
        return x11->setOnAllWorkspaces(window, all);
    setOwnState(window, OwnState::AllWorkspaces, all);
}

bool WaylandWindowSystem::activate(WindowHandle window)
{
    if (!m_windows || window == 0)
        return false;
    if (!m_seat) {
        qCDebug(lcWayland) << "no window activated: the compositor offers no wl_seat";
        return false;
    }
    readEvents();
    if (!m_toplevels.contains(window) || !m_windows->activate(window, m_seat))
        return false;
    flush();
    return connected();
}

SendResult WaylandWindowSystem::sendKey(WindowHandle target, const KeyStroke& key, DeliveryPath path)
{
    if (!m_keys || !m_windows)
        return SendResult::Failed;
    // The focus check must see the compositor's present state, not the last events read.
    if (!roundTrip())
        return SendResult::Failed;
    const auto it = m_toplevels.constFind(target);
    if (it == m_toplevels.cend())
        return SendResult::Gone;
    if (!it->active)
        return SendResult::NotFocused;
    // While the compositor moves the focus, two windows may both be marked active for a moment:
    // the keys would go to whichever holds the keyboard.
    for (auto other = m_toplevels.cbegin(); other != m_toplevels.cend(); ++other) {
        if (other != it && other->active)
            return SendResult::NotFocused;
    }
    if (path != deliveryPath(target))
        return SendResult::PathChanged;
    if (!m_keys->send(key))
        return SendResult::Failed;
    flush();
    return connected() ? SendResult::Sent : SendResult::Failed;
}

bool WaylandWindowSystem::isTerminal(WindowHandle target)
{
    const auto it = m_toplevels.constFind(target);
    return it != m_toplevels.cend() && isTerminalName({it->appId});
}

DeliveryPath WaylandWindowSystem::deliveryPath(WindowHandle)
{
    // Both the virtual keyboard and fake input are keyboards of the seat: an input method that
    // grabs the keyboard sees their keys, as it sees the user's typing.
    return DeliveryPath::Injected;
}

} // namespace platform::wayland
