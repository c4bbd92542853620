#include "platform/x11/x11windowsystem.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

QString desktopUnavailable()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("cannot open the X display: DISPLAY is not set");
    xcb_connection_t* conn = xcb_connect(display.constData(), nullptr);
    const bool failed = xcb_connection_has_error(conn) != 0;
    xcb_disconnect(conn);
    if (failed)
        return QStringLiteral("cannot open the X display \"%1\"").arg(QString::fromLocal8Bit(display));
    return {};
}

std::unique_ptr<WindowSystem> createWindowSystem()
{
    return std::make_unique<x11::X11WindowSystem>();
}

namespace x11 {

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

constexpr uint32_t kNetWmStateRemove = 0;
constexpr uint32_t kNetWmStateAdd = 1;
constexpr uint32_t kSourceApplication = 1;

} // namespace

X11WindowSystem::X11WindowSystem()
{
    int screenNumber = 0;
    m_conn = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_conn))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (it.rem)
        m_root = it.data->root;
}

X11WindowSystem::~X11WindowSystem()
{
    if (m_conn)
        xcb_disconnect(m_conn);
}

xcb_atom_t X11WindowSystem::atom(const char* name)
{
    const QByteArray key(name);
    if (auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
        return *it;
    auto r = reply(xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, key.size(), name), nullptr));
    const xcb_atom_t value = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    m_atoms.insert(key, value);
    return value;
}

void X11WindowSystem::initCommonControls()
{
    // X11 needs no start-up step for native controls.
}

WindowHandle X11WindowSystem::foregroundWindow()
{
    return 0;
}

QString X11WindowSystem::windowText(WindowHandle, int)
{
    return {};
}

void X11WindowSystem::changeNetWmState(xcb_window_t window, xcb_atom_t state, bool on)
{
    if (!m_root || !window)
        return;
    // A window that the window manager manages carries WM_STATE (normal or iconic); its
    // _NET_WM_STATE then belongs to the window manager, and changes go through it.
    const xcb_atom_t wmState = atom("WM_STATE");
    auto managed = reply(xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, window, wmState, wmState, 0, 2), nullptr));
    if (!managed)
        return;
    const bool withdrawn = managed->format != 32 || xcb_get_property_value_length(managed.get()) < 4
                           || *static_cast<const uint32_t*>(xcb_get_property_value(managed.get())) == 0;
    const xcb_atom_t netWmState = atom("_NET_WM_STATE");
    if (withdrawn) {
        // A withdrawn window carries its wishes in the property; the window manager reads it when
        // the window is mapped, and Qt merges its own states into what it finds there.
        auto current = reply(xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, window, netWmState, XCB_ATOM_ATOM, 0, 64), nullptr));
        std::vector<xcb_atom_t> atoms;
        if (current && current->format == 32) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
            atoms.assign(data, data + xcb_get_property_value_length(current.get()) / 4);
        }
        atoms.erase(std::remove(atoms.begin(), atoms.end(), state), atoms.end());
        if (on)
            atoms.push_back(state);
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(atoms.size()), atoms.data());
    } else {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = netWmState;
        event.data.data32[0] = on ? kNetWmStateAdd : kNetWmStateRemove;
        event.data.data32[1] = state;
        event.data.data32[2] = 0;
        event.data.data32[3] = kSourceApplication;
        xcb_send_event(m_conn, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    // A round trip, so that the change is in the server before Qt maps or changes the window.
    free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}

void X11WindowSystem::setTopmost(WId window, bool topmost)
{
    changeNetWmState(static_cast<xcb_window_t>(window), atom("_NET_WM_STATE_ABOVE"), topmost);
}

void X11WindowSystem::setSkipTaskList(WId window, bool skip)
{
    changeNetWmState(static_cast<xcb_window_t>(window), atom("_NET_WM_STATE_SKIP_TASKBAR"), skip);
}

bool X11WindowSystem::activate(const QString&)
{
    return false;
}

bool X11WindowSystem::sendKey(WindowHandle, const KeyStroke&)
{
    return false;
}

} // namespace x11
} // namespace platform
