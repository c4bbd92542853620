#include "x11testkit.h"

#include <QProcess>
#include <QRegularExpression>

#include <xcb/xcb.h>
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <cstring>
#include <memory>

#include "desktop.h"

namespace x11testkit {

namespace {

struct Free
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

QList<uint32_t> windows32(xcb_connection_t* conn, uint32_t window, xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, property, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    QList<uint32_t> out;
    if (r && r->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
        for (int i = 0; i < xcb_get_property_value_length(r.get()) / 4; ++i)
            out << v[i];
    }
    return out;
}

} // namespace

Windows::Windows()
{
    int screen = 0;
    m_conn = xcb_connect(nullptr, &screen);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.rem ? it.data->root : 0;
}

Windows::~Windows()
{
    for (uint32_t w : m_windows)
        xcb_destroy_window(m_conn, w);
    xcb_flush(m_conn);
    xcb_disconnect(m_conn);
}

uint32_t Windows::atom(const char* name)
{
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        m_conn, xcb_intern_atom(m_conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : 0;
}

void Windows::sync()
{
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}

uint32_t Windows::create(uint32_t id)
{
    const uint32_t window = id ? id : xcb_generate_id(m_conn);
    const uint32_t values[] = {0xFFFFFF};
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, window, m_root, 100, 100, 320, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
    m_windows << window;
    sync();
    return window;
}

uint32_t Windows::show(const QString& title, uint32_t id)
{
    const uint32_t window = create(id);
    setTitle(window, title);
    map(window);
    // Managed before anything is asked of the window manager about it: a request for a window
    // it has not taken in yet goes unanswered.
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    Reply<xcb_get_property_reply_t> manager(
        xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, m_root, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (manager && xcb_get_property_value_length(manager.get()) == 4)
        testsupport::waitUntil([&] { return wmState(window) == 1; }, testsupport::StateMs);
    return window;
}

void Windows::setText(uint32_t window, const char* property, const char* type, const QByteArray& bytes)
{
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, atom(property), atom(type), 8,
                        static_cast<uint32_t>(bytes.size()), bytes.constData());
    sync();
}

void Windows::setTitle(uint32_t window, const QString& title)
{
    setText(window, "_NET_WM_NAME", "UTF8_STRING", title.toUtf8());
    setText(window, "WM_NAME", "UTF8_STRING", title.toUtf8());
}

void Windows::map(uint32_t window)
{
    xcb_map_window(m_conn, window);
    sync();
}

void Windows::destroy(uint32_t window)
{
    xcb_destroy_window(m_conn, window);
    m_windows.removeAll(window);
    sync();
}

void Windows::iconify(uint32_t window)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_CHANGE_STATE");
    event.data.data32[0] = 3; // IconicState
    xcb_send_event(m_conn, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    sync();
}

void Windows::activate(uint32_t window)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2;
    xcb_send_event(m_conn, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    sync();
}

uint32_t Windows::wmState(uint32_t window)
{
    const xcb_atom_t wmState = atom("WM_STATE");
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, window, wmState, wmState, 0, 2), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4)
        return 0;
    return *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
}

uint32_t Windows::activeWindow()
{
    const QList<uint32_t> active = windows32(m_conn, m_root, atom("_NET_ACTIVE_WINDOW"));
    return active.isEmpty() ? 0 : active.first();
}

QList<uint32_t> Windows::stacking()
{
    return windows32(m_conn, m_root, atom("_NET_CLIENT_LIST_STACKING"));
}

uint32_t Windows::inputFocus()
{
    Reply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    return r ? r->focus : 0;
}

bool Windows::waitActive(uint32_t window, int timeoutMs)
{
    return testsupport::waitUntil([&] { return activeWindow() == window; }, timeoutMs);
}

ModifierState modifierState(xcb_connection_t* conn)
{
    Reply<xcb_xkb_use_extension_reply_t> use(
        xcb_xkb_use_extension_reply(conn, xcb_xkb_use_extension(conn, 1, 0), nullptr));
    Reply<xcb_xkb_get_state_reply_t> r(
        xcb_xkb_get_state_reply(conn, xcb_xkb_get_state(conn, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!r)
        return {};
    return {r->baseMods, r->latchedMods, r->lockedMods, r->group};
}

void resetLocks(xcb_connection_t* conn)
{
    modifierState(conn); // sets XKB up on the connection
    std::free(xcb_request_check(
        conn, xcb_xkb_latch_lock_state_checked(conn, XCB_XKB_ID_USE_CORE_KBD, 0xFF, 0, 1, 0, 0xFF, 0, 0)));
}

void lockGroup(xcb_connection_t* conn, uint8_t group)
{
    modifierState(conn);
    std::free(xcb_request_check(
        conn, xcb_xkb_latch_lock_state_checked(conn, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0)));
}

LayoutGuard::LayoutGuard()
{
    QByteArray query;
    run(QStringLiteral("setxkbmap"), {QStringLiteral("-query")}, &query);
    for (const QString& line : QString::fromUtf8(query).split(QLatin1Char('\n'))) {
        static const QRegularExpression field(QStringLiteral("^(\\w+):\\s+(.*)$"));
        const auto m = field.match(line.trimmed());
        if (!m.hasMatch())
            continue;
        const QString key = m.captured(1);
        if (key == QLatin1String("rules") || key == QLatin1String("model") || key == QLatin1String("layout")
            || key == QLatin1String("variant"))
            m_original << QLatin1Char('-') + key << m.captured(2);
        else if (key == QLatin1String("options"))
            m_original << QStringLiteral("-option") << m.captured(2);
    }
}

LayoutGuard::~LayoutGuard()
{
    // "-option" with nothing first clears the options that a test added.
    run(QStringLiteral("setxkbmap"), QStringList{QStringLiteral("-option"), QString()} + m_original);
}

bool LayoutGuard::set(const QStringList& setxkbmapArguments)
{
    return run(QStringLiteral("setxkbmap"), QStringList{QStringLiteral("-option"), QString()} + setxkbmapArguments);
}

bool run(const QString& program, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString modifierNames(uint8_t mask)
{
    static const char* names[] = {"Shift", "Lock", "Control", "Mod1", "Mod2", "Mod3", "Mod4", "Mod5"};
    QStringList out;
    for (int bit = 0; bit < 8; ++bit) {
        if (mask & (1u << bit))
            out << QLatin1String(names[bit]);
    }
    return out.join(QLatin1Char('+'));
}

} // namespace x11testkit
