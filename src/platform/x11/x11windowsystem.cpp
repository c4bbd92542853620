#include "platform/x11/x11windowsystem.h"

#include "platform/x11/delivery.h"
#include "platform/x11/titles.h"
#include "platform/x11/xcbutil.h"

#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QtGlobal>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcX11, "quil.platform.x11", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClaim, "quil.platform.x11.claim", QtWarningMsg)
Q_LOGGING_CATEGORY(lcForeground, "quil.platform.x11.foreground", QtInfoMsg)

namespace platform::x11 {


namespace {

constexpr uint32_t NetWmStateRemove = 0;
constexpr uint32_t NetWmStateAdd = 1;
constexpr uint32_t SourceApplication = 1;
// A pager or taskbar acting for the user: window managers then skip focus-stealing prevention.
constexpr uint32_t SourcePager = 2;

constexpr uint32_t WmStateIconic = 3;

// 64 KiB: far beyond any real title, and a bound on what a hostile one costs.
constexpr uint32_t WholeTitleLongs = 16384;
// Deeper than any frame a window manager wraps around its clients.
constexpr int MaxClientDepth = 4;
// Windows seen in front whose destruction stays watched. The recorded target is always among the
// last few; a handle to a window forgotten here counts as gone.
constexpr size_t SeenLimit = 16;

WindowHandle handleOf(quint32 generation, xcb_window_t window)
{
    return (WindowHandle(generation) << 32) | window;
}

xcb_window_t firstWindow(const xcb_get_property_reply_t* reply)
{
    const std::vector<uint32_t> values = values32(reply);
    return values.empty() ? XCB_NONE : values.front();
}

// A request about `window` to the window manager, sent to the root as the hints' protocols want it.
// Checked: the check is a round trip, so the request is in the server before Qt maps or changes
// the window.
bool askManager(xcb_connection_t* conn, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                const std::array<uint32_t, 5>& data)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    return succeeded(conn,
                     xcb_send_event_checked(conn, 0, root,
                                            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                            reinterpret_cast<const char*>(&event)),
                     "xcb_send_event to the window manager");
}

} // namespace

QString displayUnavailable()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("cannot open the X display: DISPLAY is not set");
    xcb_connection_t* conn = xcb_connect(display.constData(), nullptr);
    const int error = xcb_connection_has_error(conn);
    xcb_disconnect(conn);
    if (error) {
        qCDebug(lcX11) << "xcb_connect failed, error" << error;
        return QStringLiteral("cannot open the X display \"%1\"").arg(QString::fromLocal8Bit(display));
    }
    return {};
}

X11WindowSystem::X11WindowSystem()
{
    int screenNumber = 0;
    m_conn = xcb_connect(nullptr, &screenNumber);
    m_keyboard = std::make_unique<Keyboard>(m_conn, [this] { readQueuedEvents(); });
    if (const int error = xcb_connection_has_error(m_conn)) {
        qCDebug(lcX11) << "xcb_connect failed, error" << error;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (it.rem)
        m_root = it.data->root;
    else
        qCDebug(lcX11) << "the display has no screen" << screenNumber << "(xcb_setup_roots_iterator), no code";

    // All atoms in one batch: one round trip at start-up.
    xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(m_conn, &m_ewmh);
    const auto wmStateCookie = xcb_intern_atom(m_conn, 0, 8, "WM_STATE");
    const auto compoundCookie = xcb_intern_atom(m_conn, 0, 13, "COMPOUND_TEXT");
    m_ewmhReady = xcb_ewmh_init_atoms_replies(&m_ewmh, ewmhCookies, nullptr) != 0;
    if (!m_ewmhReady)
        qCDebug(lcX11) << "xcb_ewmh_init_atoms_replies failed, no code";
    if (auto r = fetch(m_conn, wmStateCookie, xcb_intern_atom_reply, "xcb_intern_atom WM_STATE"))
        m_wmState = r->atom;
    if (auto r = fetch(m_conn, compoundCookie, xcb_intern_atom_reply, "xcb_intern_atom COMPOUND_TEXT"))
        m_compoundText = r->atom;
}

X11WindowSystem::~X11WindowSystem()
{
    m_eventNotifier.reset();
    m_keyboard.reset();
    if (m_ewmhReady)
        xcb_ewmh_connection_wipe(&m_ewmh);
    if (m_conn)
        xcb_disconnect(m_conn);
}

bool X11WindowSystem::usable() const
{
    return m_conn && !xcb_connection_has_error(m_conn) && m_root && m_ewmhReady;
}

void X11WindowSystem::dispatch(xcb_generic_event_t* event)
{
    announceForeground(event);
    if (!m_keyboard->handleEvent(event)) {
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == m_root) {
                if (notify->atom == m_ewmh._NET_ACTIVE_WINDOW || notify->atom == m_ewmh._NET_SUPPORTING_WM_CHECK) {
                    m_activeKnown = false;
                    ++m_activeChanges;
                }
            } else if (auto it = m_seen.find(notify->window); it != m_seen.end()) {
                if (notify->atom == m_ewmh._NET_WM_NAME || notify->atom == XCB_ATOM_WM_NAME)
                    it->second.title.reset();
                else if (notify->atom == XCB_ATOM_WM_CLASS)
                    it->second.path.reset();
            } else if (notify->window == m_claimWindow && notify->atom == m_instanceWindowAtom) {
                checkPublished();
            }
        } else if (type == XCB_SELECTION_CLEAR) {
            const auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(event);
            if (clear->selection == m_instanceSelection && clear->owner == m_claimWindow && m_claimHeld)
                claimLost();
        } else if (type == XCB_SELECTION_REQUEST) {
            // The instance claim carries no data: a request for it is refused at once.
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            answerSelectionRequest(m_conn, *request, XCB_NONE);
            xcb_flush(m_conn);
        } else if (type == 0) {
            // An unchecked request failed: its error comes with the events.
            sayError(reinterpret_cast<const xcb_generic_error_t*>(event), "unchecked request");
        } else if (type == XCB_DESTROY_NOTIFY) {
            const xcb_window_t window = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
            if (window == m_wmCheck) {
                m_wmCheck = XCB_NONE;
                m_activeKnown = false;
            }
            if (auto it = m_seen.find(window); it != m_seen.end()) {
                it->second.alive = false;
                it->second.followed = false;
                it->second.title.reset();
                it->second.path.reset();
                if (m_followed == window)
                    m_followed = XCB_NONE;
            }
        }
        // Anything else (a stray event) is of no interest.
    }
    std::free(event);
}

void X11WindowSystem::readEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn))
        dispatch(event);
}

void X11WindowSystem::readQueuedEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_conn))
        dispatch(event);
}

bool X11WindowSystem::windowManagerRunning(xcb_window_t checkWindow)
{
    if (!checkWindow)
        return false;
    if (checkWindow == m_wmCheck)
        return true;
    // A window manager that died leaves its check window's id on the root; only a live check
    // window names itself. Its destruction is then watched, so the test runs once per manager.
    auto own = fetch(m_conn,
                     xcb_get_property(m_conn, 0, checkWindow, m_ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1),
                     xcb_get_property_reply);
    if (firstWindow(own.get()) != checkWindow)
        return false;
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (!succeeded(m_conn, xcb_change_window_attributes_checked(m_conn, checkWindow, XCB_CW_EVENT_MASK, &mask),
                   "xcb_change_window_attributes of the manager's check window"))
        return false;
    m_wmCheck = checkWindow;
    return true;
}

bool X11WindowSystem::watchRoot()
{
    // The root tells of every new active window, so that a poll asks only after a change.
    if (!m_rootWatched) {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        m_rootWatched
            = succeeded(m_conn, xcb_change_window_attributes_checked(m_conn, m_root, XCB_CW_EVENT_MASK, &mask),
                        "xcb_change_window_attributes of the root");
    }
    return m_rootWatched;
}

WindowHandle X11WindowSystem::seen(xcb_window_t window)
{
    auto [it, inserted] = m_seen.try_emplace(window);
    Seen& entry = it->second;
    if (inserted || !entry.alive) {
        // New, or a dead window's id that names a new window now: a new identity. A window that is
        // gone already refuses the event mask.
        entry = Seen{};
        entry.generation = ++m_generations;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        if (!succeeded(m_conn, xcb_change_window_attributes_checked(m_conn, window, XCB_CW_EVENT_MASK, &mask),
                       "xcb_change_window_attributes of a window in front")) {
            entry.alive = false;
            return 0;
        }
        if (m_followed != window)
            follow(XCB_NONE);
        entry.followed = true;
        m_followed = window;
        if (m_seen.size() > SeenLimit) {
            auto oldest = std::min_element(m_seen.begin(), m_seen.end(), [](const auto& a, const auto& b) {
                return a.second.lastSeen < b.second.lastSeen;
            });
            if (oldest->first != window) {
                // It may be gone by now: the error of this request is dropped by xcb, unread.
                const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
                if (oldest->second.alive)
                    xcb_discard_reply(
                        m_conn,
                        xcb_change_window_attributes_checked(m_conn, oldest->first, XCB_CW_EVENT_MASK, &none).sequence);
                m_seen.erase(oldest);
            }
        }
    } else {
        follow(window);
    }
    Seen& current = m_seen.at(window);
    current.lastSeen = ++m_polls;
    return handleOf(current.generation, window);
}

void X11WindowSystem::follow(xcb_window_t window)
{
    // Only the window in front has its property changes followed; the others keep only their
    // destruction watched, so that busy windows behind it cost nothing.
    if (window == m_followed)
        return;
    if (auto it = m_seen.find(m_followed); it != m_seen.end() && it->second.alive) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_discard_reply(m_conn,
                          xcb_change_window_attributes_checked(m_conn, m_followed, XCB_CW_EVENT_MASK, &mask).sequence);
        it->second.followed = false;
        it->second.title.reset();
        it->second.path.reset();
    }
    m_followed = XCB_NONE;
    if (auto it = m_seen.find(window); it != m_seen.end() && it->second.alive) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_discard_reply(m_conn,
                          xcb_change_window_attributes_checked(m_conn, window, XCB_CW_EVENT_MASK, &mask).sequence);
        it->second.followed = true;
        m_followed = window;
    }
}

bool X11WindowSystem::stale(WindowHandle handle)
{
    // A handle without a generation names a window by its id alone (tests, other callers).
    const quint32 generation = static_cast<quint32>(handle >> 32);
    if (generation == 0)
        return false;
    const auto it = m_seen.find(windowOf(handle));
    return it == m_seen.end() || !it->second.alive || it->second.generation != generation;
}

WindowHandle X11WindowSystem::foregroundWindow()
{
    if (!usable())
        return 0;
    readEvents();
    if (m_wmCheck != XCB_NONE && m_activeKnown) {
        // Nothing has said that the active window changed since it was read: no round trip.
        if (!m_active)
            return 0;
        const auto it = m_seen.find(m_active);
        // Openbox leaves a destroyed window named active until another one takes the focus.
        if (it != m_seen.end() && !it->second.alive) {
            qCDebug(lcForeground) << "the active window" << m_active << "is gone";
            return 0;
        }
        return seen(m_active);
    }
    watchRoot();
    const quint64 changesBefore = m_activeChanges;
    const bool managerKnown = m_wmCheck != XCB_NONE;
    const auto activeCookie = xcb_get_property(m_conn, 0, m_root, m_ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1);
    std::optional<xcb_get_property_cookie_t> checkCookie;
    std::optional<xcb_get_input_focus_cookie_t> focusCookie;
    if (!managerKnown) {
        checkCookie = xcb_get_property(m_conn, 0, m_root, m_ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1);
        focusCookie = xcb_get_input_focus(m_conn);
    }
    auto active = fetch(m_conn, activeCookie, xcb_get_property_reply);
    auto check = checkCookie ? fetch(m_conn, *checkCookie, xcb_get_property_reply) : nullptr;
    auto focus = focusCookie ? fetch(m_conn, *focusCookie, xcb_get_input_focus_reply) : nullptr;
    // Reading the replies has read the events that came before them: a window manager or a window
    // destroyed meanwhile is known now, without a read of its own.
    readQueuedEvents();
    if (managerKnown && m_wmCheck == XCB_NONE)
        return foregroundWindow(); // the manager went away since the last poll: ask the long way
    const bool managed = managerKnown || windowManagerRunning(firstWindow(check.get()));
    if (managed && active && active->type == XCB_ATOM_WINDOW) {
        const xcb_window_t named = firstWindow(active.get());
        // Any client may write the root's properties: a window named there counts only when it is
        // a client window of its own, not one that a client made inside another's. One that fails
        // is asked about again at the next poll, in case its manager had not taken it in yet.
        if (named && !isClientWindow(ancestry(named), true)) {
            qCDebug(lcForeground) << "the active window" << named << "is no client window of its own";
            m_activeKnown = false;
            return 0;
        }
        m_active = named;
        // xcb may have read a notice sent after the reply along with it: the reply is then not
        // the last word, and the next call asks again (the notice's own announcement does).
        m_activeKnown = m_rootWatched && m_activeChanges == changesBefore;
        qCDebug(lcForeground) << "the active window is" << named;
        return m_active ? seen(m_active) : 0;
    }
    // Without a window manager nothing announces a new focus: it is asked for at every poll.
    m_activeKnown = false;
    if (!focus)
        focus = fetch(m_conn, xcb_get_input_focus(m_conn), xcb_get_input_focus_reply);
    const xcb_window_t front = focus ? focusedClient(focus->focus) : 0;
    return front && isClientWindow(ancestry(front), managed) ? seen(front) : 0;
}

std::optional<uint32_t> X11WindowSystem::wmState(xcb_window_t window)
{
    auto r = fetch(m_conn, xcb_get_property(m_conn, 0, window, m_wmState, m_wmState, 0, 2), xcb_get_property_reply);
    const std::vector<uint32_t> values = values32(r.get());
    if (values.empty())
        return std::nullopt;
    return values.front();
}

xcb_window_t X11WindowSystem::focusedClient(xcb_window_t focus)
{
    if (focus == XCB_NONE || focus == m_root)
        return 0;
    if (focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
        // The focus follows the pointer: the top-level window under it.
        auto pointer = fetch(m_conn, xcb_query_pointer(m_conn, m_root), xcb_query_pointer_reply);
        if (!pointer || !pointer->child)
            return 0;
        return clientBelow(pointer->child);
    }
    // Up from the focus window: a window with WM_STATE is the client; the root's child is the top level.
    xcb_window_t window = focus;
    for (int depth = 0; depth < 64; ++depth) {
        const auto stateCookie = xcb_get_property(m_conn, 0, window, m_wmState, m_wmState, 0, 0);
        const auto treeCookie = xcb_query_tree(m_conn, window);
        auto state = fetch(m_conn, stateCookie, xcb_get_property_reply);
        auto tree = fetch(m_conn, treeCookie, xcb_query_tree_reply);
        if (!state || !tree)
            return 0; // vanished on the way
        if (state->type == m_wmState)
            return window;
        if (tree->parent == m_root)
            return clientBelow(window);
        if (tree->parent == XCB_NONE)
            return 0;
        window = tree->parent;
    }
    return 0;
}

xcb_window_t X11WindowSystem::clientBelow(xcb_window_t topLevel)
{
    // Breadth first through the top level for the window with WM_STATE; without a window manager
    // nobody sets it, and the top level is the client.
    std::vector<xcb_window_t> level{topLevel};
    for (int depth = 0; depth < MaxClientDepth && !level.empty(); ++depth) {
        std::vector<xcb_get_property_cookie_t> cookies;
        for (xcb_window_t w : level)
            cookies.push_back(xcb_get_property(m_conn, 0, w, m_wmState, m_wmState, 0, 0));
        std::vector<xcb_query_tree_cookie_t> trees;
        for (xcb_window_t w : level)
            trees.push_back(xcb_query_tree(m_conn, w));
        xcb_window_t found = XCB_NONE;
        for (size_t i = 0; i < level.size(); ++i) {
            auto state = fetch(m_conn, cookies[i], xcb_get_property_reply);
            if (!found && state && state->type == m_wmState)
                found = level[i];
        }
        std::vector<xcb_window_t> next;
        for (auto cookie : trees) {
            auto tree = fetch(m_conn, cookie, xcb_query_tree_reply);
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
        if (found)
            return found;
        level = std::move(next);
    }
    return topLevel;
}

xcb_window_t X11WindowSystem::topLevelOf(xcb_window_t window)
{
    // Up to the root's child: the window manager's frame, or the window itself without one.
    for (int depth = 0; depth < 64 && window != XCB_NONE; ++depth) {
        auto tree = fetch(m_conn, xcb_query_tree(m_conn, window), xcb_query_tree_reply, "xcb_query_tree");
        if (!tree)
            return XCB_NONE;
        if (tree->parent == m_root)
            return window;
        window = tree->parent;
    }
    qCDebug(lcX11) << "no top level found above the window (xcb_query_tree), no code";
    return XCB_NONE;
}

X11WindowSystem::TitleCookies X11WindowSystem::requestTitle(xcb_window_t window, uint32_t longs)
{
    return {xcb_get_property(m_conn, 0, window, m_ewmh._NET_WM_NAME, m_ewmh.UTF8_STRING, 0, longs),
            xcb_get_property(m_conn, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, longs)};
}

X11WindowSystem::Title X11WindowSystem::collectTitle(TitleCookies cookies, int wantedChars)
{
    // Both replies are always collected, so that none is left waiting on the connection.
    auto netWmName = fetch(m_conn, cookies.netWmName, xcb_get_property_reply);
    auto wmName = fetch(m_conn, cookies.wmName, xcb_get_property_reply);
    Title title;
    if (!netWmName || !wmName) {
        title.vanished = true;
        return title;
    }
    auto bytes = [](const xcb_get_property_reply_t* r) {
        return QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    };
    // _NET_WM_NAME comes first: WM_NAME of the same window is often an older or a lossy copy.
    if (netWmName->type == m_ewmh.UTF8_STRING && netWmName->format == 8) {
        title.text = decodeTitle(bytes(netWmName.get()), TitleEncoding::Utf8, netWmName->bytes_after > 0);
        title.complete = netWmName->bytes_after == 0 || title.text.size() >= wantedChars;
        return title;
    }
    if (wmName->type == XCB_ATOM_NONE || wmName->format != 8)
        return title;
    const TitleEncoding encoding = wmName->type == m_ewmh.UTF8_STRING ? TitleEncoding::Utf8
        : wmName->type == m_compoundText                              ? TitleEncoding::CompoundText
                                                                      : TitleEncoding::Latin1;
    const bool truncated = wmName->bytes_after > 0;
    title.text = decodeTitle(bytes(wmName.get()), encoding, truncated);
    // Escape sequences of compound text take bytes without giving characters.
    title.complete = !truncated || title.text.size() >= wantedChars;
    return title;
}

QString X11WindowSystem::windowText(WindowHandle handle, int maxChars)
{
    const xcb_window_t window = windowOf(handle);
    if (!usable() || window == 0 || maxChars <= 0)
        return {};
    readEvents();
    // The window in front has its title changes followed: its title is read once per change.
    auto it = m_seen.find(window);
    Seen* entry = it != m_seen.end() && it->second.followed && !stale(handle) ? &it->second : nullptr;
    if (entry && entry->title && maxChars <= TitleCapacity && entry->title->complete)
        return cutTitle(entry->title->text, maxChars);
    // Four bytes carry any character in UTF-8 and in Latin-1; both properties in one round trip.
    const uint32_t longs = static_cast<uint32_t>(maxChars) + 1;
    Title title = collectTitle(requestTitle(window, longs), maxChars);
    if (!title.complete)
        title = collectTitle(requestTitle(window, WholeTitleLongs), maxChars);
    if (entry && maxChars == TitleCapacity && !title.vanished)
        entry->title = title;
    return cutTitle(title.text, maxChars);
}

bool X11WindowSystem::isOwnWindow(WindowHandle handle)
{
    // The server hands every client a range of ids for the windows it makes: a window whose id
    // lies in the range of Qt's connection, or of ours, is one of ours, whatever it claims in its
    // properties.
    const xcb_window_t window = windowOf(handle);
    if (!window)
        return false;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    for (xcb_connection_t* conn : {x11 ? x11->connection() : nullptr, usable() ? m_conn : nullptr}) {
        if (!conn || xcb_connection_has_error(conn))
            continue;
        const xcb_setup_t* setup = xcb_get_setup(conn);
        if ((window & ~setup->resource_id_mask) == setup->resource_id_base)
            return true;
    }
    return false;
}

xcb_window_t X11WindowSystem::createPropertyWindow()
{
    // Unmapped and input-only: a window of ours for its properties and their change events alone.
    const xcb_window_t window = xcb_generate_id(m_conn);
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    return succeeded(m_conn,
                     xcb_create_window_checked(m_conn, 0, window, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                                               XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                                               values),
                     "xcb_create_window")
        ? window
        : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_window_t X11WindowSystem::ownWindow()
{
    if (!m_ownWindow)
        m_ownWindow = createPropertyWindow();
    return m_ownWindow;
}

xcb_timestamp_t X11WindowSystem::serverTime()
{
    // The server's time comes with an event: append nothing to a property of a window of our own.
    const xcb_window_t own = ownWindow();
    if (!own) {
        qCDebug(lcX11) << "the server's time is unknown without a window of ours: CurrentTime instead";
        return XCB_CURRENT_TIME;
    }
    xcb_change_property(m_conn, XCB_PROP_MODE_APPEND, own, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(m_conn);
    while (xcb_generic_event_t* event = xcb_wait_for_event(m_conn)) {
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == own) {
                const xcb_timestamp_t time = notify->time;
                std::free(event);
                return time;
            }
        }
        dispatch(event);
    }
    qCDebug(lcX11) << "xcb_wait_for_event failed for the server's time, error" << xcb_connection_has_error(m_conn)
                   << "; CurrentTime instead";
    return XCB_CURRENT_TIME;
}

xcb_window_t X11WindowSystem::claimWindow()
{
    // Apart from ownWindow(), whose property changes are taken for the server's time: the changes
    // of this one's are watched for a rewritten keypad name.
    if (!m_claimWindow)
        m_claimWindow = createPropertyWindow();
    return m_claimWindow;
}

bool X11WindowSystem::claimInstance()
{
    // A selection of the display, as window managers claim a screen: however DISPLAY names the
    // server (":0", "unix:0", ":0.0"), there is one owner, and the server drops the claim when its
    // owner's connection ends, however the process ends.
    if (!usable())
        return true;
    m_instanceSelection = internAtom(m_conn, "_QUIL_INSTANCE");
    m_instanceWindowAtom = internAtom(m_conn, "_QUIL_INSTANCE_WINDOW");
    const xcb_window_t own = claimWindow();
    if (!m_instanceSelection || !m_instanceWindowAtom || !own) {
        qCDebug(lcClaim) << "no instance claim is made:" << (own ? "xcb_intern_atom" : "xcb_create_window") << "failed";
        return true;
    }
    {
        // Held from the look to the claim, so that two starts at one moment cannot both find it free.
        ServerGrab grab(m_conn);
        auto owner = fetch(m_conn, xcb_get_selection_owner(m_conn, m_instanceSelection), xcb_get_selection_owner_reply,
                           "xcb_get_selection_owner");
        if (owner && owner->owner != XCB_NONE)
            return false;
        xcb_set_selection_owner(m_conn, own, m_instanceSelection, XCB_CURRENT_TIME);
    }
    if (!ownClaim())
        return false;
    watchClaim();
    return true;
}

bool X11WindowSystem::takeOverInstance()
{
    if (!usable() || !m_instanceSelection || !m_instanceWindowAtom || !claimWindow()) {
        qCDebug(lcClaim) << "the instance claim cannot be taken over: no X connection, atoms or window of ours";
        return false;
    }
    xcb_set_selection_owner(m_conn, m_claimWindow, m_instanceSelection, XCB_CURRENT_TIME);
    if (!ownClaim())
        return false;
    watchClaim();
    return true;
}

bool X11WindowSystem::ownClaim()
{
    auto owner = fetch(m_conn, xcb_get_selection_owner(m_conn, m_instanceSelection), xcb_get_selection_owner_reply,
                       "xcb_get_selection_owner");
    m_claimHeld = !owner || owner->owner == m_claimWindow;
    if (!m_claimHeld)
        qCDebug(lcClaim, "xcb_set_selection_owner did not take: the claim's owner is 0x%x", unsigned(owner->owner));
    return m_claimHeld;
}

void X11WindowSystem::watchClaim()
{
    // The claim's events must be seen while the keypad idles.
    watchConnection();
}

void X11WindowSystem::watchConnection()
{
    // Our connection is read only when asked; this reads it as soon as the server writes.
    if (!usable() || m_eventNotifier || !QCoreApplication::instance())
        return;
    m_eventNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read);
    QObject::connect(m_eventNotifier.get(), &QSocketNotifier::activated, m_eventNotifier.get(), [this] {
        readEvents();
        if (xcb_connection_has_error(m_conn))
            m_eventNotifier->setEnabled(false);
    });
    // An event read from the socket along with a reply waits in xcb's queue, where the notifier
    // never sees it.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_eventNotifier.get(),
                         [this] { readQueuedEvents(); });
}

void X11WindowSystem::claimLost()
{
    // Any client may take a selection. Taken back a few times; against a program that keeps
    // taking it, the fight would never end.
    constexpr size_t Retakes = 3;
    constexpr auto RetakeWindow = std::chrono::minutes(1);
    const auto now = std::chrono::steady_clock::now();
    m_retakes.erase(std::remove_if(m_retakes.begin(), m_retakes.end(), [&](auto t) { return now - t > RetakeWindow; }),
                    m_retakes.end());
    if (m_retakes.size() >= Retakes) {
        m_claimHeld = false;
        qCWarning(lcClaim) << "another program keeps taking the instance claim: left to it; a later start"
                              " of Quil cannot bring this keypad forward";
        return;
    }
    m_retakes.push_back(now);
    xcb_set_selection_owner(m_conn, m_claimWindow, m_instanceSelection, XCB_CURRENT_TIME);
    if (ownClaim())
        qCWarning(lcClaim) << "another program took the instance claim: taken back";
    else
        qCWarning(lcClaim) << "another program took the instance claim, and it could not be taken back";
}

void X11WindowSystem::checkPublished()
{
    // Any client may rewrite a property of any window: the keypad's name is put back.
    if (!m_published || !m_claimWindow)
        return;
    auto r = fetch(m_conn, xcb_get_property(m_conn, 0, m_claimWindow, m_instanceWindowAtom, XCB_ATOM_WINDOW, 0, 1),
                   xcb_get_property_reply);
    if (r && r->type == XCB_ATOM_WINDOW && firstWindow(r.get()) == m_published)
        return;
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_claimWindow, m_instanceWindowAtom, XCB_ATOM_WINDOW, 32, 1,
                        &m_published);
    xcb_flush(m_conn);
    qCWarning(lcClaim) << "another program rewrote the instance claim's window: put back";
}

void X11WindowSystem::publishInstanceWindow(WId window)
{
    if (!usable() || !m_claimHeld || !m_claimWindow)
        return;
    m_published = static_cast<xcb_window_t>(window);
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_claimWindow, m_instanceWindowAtom, XCB_ATOM_WINDOW, 32, 1,
                        &m_published);
    xcb_flush(m_conn);
}

QByteArray X11WindowSystem::instanceNote()
{
    // The id ranges of both our connections: the claim's window lies in ours, the keypad in Qt's.
    // Only a client of this process can make windows in them.
    if (!usable())
        return {};
    QByteArray note = "x11";
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    for (xcb_connection_t* conn : {x11 ? x11->connection() : nullptr, m_conn}) {
        if (conn && !xcb_connection_has_error(conn))
            note += ' ' + QByteArray::number(xcb_get_setup(conn)->resource_id_base, 16);
    }
    return note;
}

bool X11WindowSystem::isKeypad(xcb_window_t window)
{
    // The keypad's class, and a window that the window manager manages.
    auto r = fetch(m_conn, xcb_get_property(m_conn, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 16),
                   xcb_get_property_reply);
    if (!r || r->format != 8)
        return false;
    const QByteArray wmClass(static_cast<const char*>(xcb_get_property_value(r.get())),
                             xcb_get_property_value_length(r.get()));
    return wmClass == QByteArrayLiteral("quil\0Quil\0") && wmState(window).has_value();
}

void X11WindowSystem::raiseInstanceWindow(const QByteArray& holderNote)
{
    if (!usable())
        return;
    const xcb_atom_t selection = internAtom(m_conn, "_QUIL_INSTANCE");
    const xcb_atom_t property = internAtom(m_conn, "_QUIL_INSTANCE_WINDOW");
    auto owner = fetch(m_conn, xcb_get_selection_owner(m_conn, selection), xcb_get_selection_owner_reply,
                       "xcb_get_selection_owner");
    if (!owner || owner->owner == XCB_NONE) {
        qCDebug(lcClaim) << "no window is brought forward: the instance claim has no owner";
        return;
    }
    // Every client of the server has the same mask and a base of its own: the base tells whose a
    // window is, which no property can fake.
    const uint32_t mask = xcb_get_setup(m_conn)->resource_id_mask;
    auto baseOf = [mask](xcb_window_t window) { return window & ~mask; };
    std::vector<uint32_t> bases;
    const QList<QByteArray> words = holderNote.split(' ');
    if (words.value(0) == "x11") {
        for (qsizetype i = 1; i < words.size(); ++i) {
            bool ok = false;
            const uint32_t base = words[i].toUInt(&ok, 16);
            if (ok)
                bases.push_back(base);
        }
    }
    // Without a note, only a window of the owner's own client.
    if (bases.empty())
        bases.push_back(baseOf(owner->owner));
    auto ours
        = [&](xcb_window_t window) { return std::find(bases.begin(), bases.end(), baseOf(window)) != bases.end(); };
    if (!ours(owner->owner)) {
        qCWarning(lcClaim) << "the instance claim is held by another program: no window is brought forward";
        return;
    }
    auto published = fetch(m_conn, xcb_get_property(m_conn, 0, owner->owner, property, XCB_ATOM_WINDOW, 0, 1),
                           xcb_get_property_reply, "xcb_get_property _QUIL_INSTANCE_WINDOW");
    const xcb_window_t window = firstWindow(published.get());
    if (!window) {
        qCDebug(lcClaim) << "no window is brought forward: the instance claim names none";
        return;
    }
    if (!ours(window) || !isKeypad(window)) {
        qCWarning(lcClaim) << "the instance claim names a window that is not the running keypad: not brought forward";
        return;
    }
    if (!activateManaged(window))
        qCDebug(lcClaim, "the running keypad 0x%x could not be brought forward", unsigned(window));
}

bool X11WindowSystem::activateManaged(xcb_window_t window)
{
    std::vector<Checked> cookies;
    // A minimised window comes back the way its own client would bring it back: by a map request.
    if (wmState(window) == WmStateIconic)
        cookies.push_back({xcb_map_window_checked(m_conn, window), "xcb_map_window"});
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_ewmh._NET_ACTIVE_WINDOW;
    event.data.data32[0] = SourcePager;
    event.data.data32[1] = serverTime();
    event.data.data32[2] = XCB_NONE;
    cookies.push_back({xcb_send_event_checked(m_conn, 0, m_root,
                                              XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                              reinterpret_cast<const char*>(&event)),
                       "xcb_send_event _NET_ACTIVE_WINDOW"});
    return allSucceeded(m_conn, cookies);
}

bool X11WindowSystem::activate(WindowHandle handle)
{
    const xcb_window_t window = windowOf(handle);
    if (!usable() || window == 0)
        return false;
    readEvents();
    if (stale(handle))
        return false;
    const auto checkCookie
        = xcb_get_property(m_conn, 0, m_root, m_ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1);
    const auto attributesCookie = xcb_get_window_attributes(m_conn, window);
    auto check = fetch(m_conn, checkCookie, xcb_get_property_reply, "xcb_get_property _NET_SUPPORTING_WM_CHECK");
    auto attributes = fetch(m_conn, attributesCookie, xcb_get_window_attributes_reply, "xcb_get_window_attributes");
    readQueuedEvents();
    if (!attributes || stale(handle))
        return false;
    if (windowManagerRunning(firstWindow(check.get())))
        return activateManaged(window);
    const xcb_window_t topLevel = topLevelOf(window);
    if (!topLevel)
        return false;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    return allSucceeded(
        m_conn,
        {{xcb_configure_window_checked(m_conn, topLevel, XCB_CONFIG_WINDOW_STACK_MODE, &above), "xcb_configure_window"},
         {xcb_set_input_focus_checked(m_conn, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME),
          "xcb_set_input_focus"}});
}

SendResult X11WindowSystem::sendKey(WindowHandle handle, const KeyStroke& key, DeliveryPath path)
{
    const xcb_window_t target = windowOf(handle);
    if (target == 0)
        return SendResult::Gone;
    if (!usable()) {
        qCDebug(lcX11) << "no key sent: the X connection is unusable, error" << xcb_connection_has_error(m_conn);
        return SendResult::Failed;
    }
    readEvents();
    if (stale(handle))
        return SendResult::Gone;
    const bool end = key.kind == KeyStroke::Kind::End;
    const xkb_keysym_t keysym = end ? XKB_KEY_End : xkb_utf32_to_keysym(key.character);
    if (keysym == XKB_KEY_NoSymbol) {
        qCDebug(lcX11) << "no key sent: xkb_utf32_to_keysym has no keysym for the character, no code";
        return SendResult::Failed;
    }
    // Injected keys go wherever the real focus is when the server handles them: the server is held
    // from the check to the key, so that no other client can move the focus in between.
    std::optional<ServerGrab> grab;
    if (path == DeliveryPath::Injected)
        grab.emplace(m_conn);
    bool exists = false;
    std::vector<xcb_window_t> focusPath;
    const xcb_window_t focus = focusWithin(target, exists, focusPath);
    readQueuedEvents();
    if (!exists || stale(handle))
        return SendResult::Gone;
    // Any client may rewrite another's WM_CLASS: the path is read again for every key, and a key
    // that would take another path than the one the keypad showed is not sent.
    if (m_pathOverride.value_or(pathFor(target)) != path)
        return SendResult::PathChanged;
    if (!focus)
        return SendResult::NotFocused;
    if (path == DeliveryPath::Injected) {
        // A grab, active or passive, sends an injected key to its holder instead of the focus.
        if (keyboardHeldElsewhere())
            return SendResult::Failed;
        return m_keyboard->type(keysym, focusPath) == TypeResult::Typed ? SendResult::Sent : SendResult::Failed;
    }
    // A spare keycode's new keysym goes to every client with the MappingNotify event: lent for the
    // End key, never for a character, which would be the secret itself.
    return sendPrivately(focus, keysym, end) ? SendResult::Sent : SendResult::Failed;
}

QByteArray X11WindowSystem::wmClass(xcb_window_t window)
{
    auto r = fetch(m_conn, xcb_get_property(m_conn, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                   xcb_get_property_reply);
    if (!r || r->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())), xcb_get_property_value_length(r.get()));
}

DeliveryPath X11WindowSystem::pathFor(xcb_window_t target)
{
    return deliveryPathForClass(wmClass(target));
}

bool X11WindowSystem::managerRunning()
{
    if (m_wmCheck != XCB_NONE)
        return true;
    auto check = fetch(m_conn,
                       xcb_get_property(m_conn, 0, m_root, m_ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1),
                       xcb_get_property_reply);
    return windowManagerRunning(firstWindow(check.get()));
}

std::vector<xcb_window_t> X11WindowSystem::ancestry(xcb_window_t window)
{
    // `window`, then each parent up to the root's child; empty when one vanished on the way.
    std::vector<xcb_window_t> chain;
    for (int depth = 0; depth < 64 && window != XCB_NONE; ++depth) {
        auto tree = fetch(m_conn, xcb_query_tree(m_conn, window), xcb_query_tree_reply, "xcb_query_tree");
        if (!tree)
            return {};
        chain.push_back(window);
        if (tree->parent == m_root)
            return chain;
        window = tree->parent;
    }
    qCDebug(lcX11) << "no top level found above the window (xcb_query_tree), no code";
    return {};
}

bool X11WindowSystem::isClientWindow(const std::vector<xcb_window_t>& chain, bool managed)
{
    // A client window of its own: one that a manager manages (WM_STATE) inside no other managed
    // window, under its frame, a child of the root; without an EWMH manager also a child of the
    // root without WM_STATE. Any client may make a window inside another client's window and
    // title it alike.
    if (chain.empty())
        return false;
    std::vector<xcb_get_property_cookie_t> cookies;
    for (xcb_window_t window : chain)
        cookies.push_back(xcb_get_property(m_conn, 0, window, m_wmState, m_wmState, 0, 0));
    bool client = true;
    for (size_t i = 0; i < cookies.size(); ++i) {
        auto state = fetch(m_conn, cookies[i], xcb_get_property_reply);
        const bool hasState = state && state->type == m_wmState;
        if (!state || (i == 0 && !hasState && (managed || chain.size() > 1)) || (i > 0 && hasState))
            client = false;
    }
    return client;
}

xcb_window_t X11WindowSystem::focusWithin(xcb_window_t target, bool& exists, std::vector<xcb_window_t>& focusPath)
{
    // The window of the target's own client that has the keyboard focus inside the target (some
    // toolkits focus a child window of their own), or the target when the focus is on it or on its
    // frame; none when the focus is elsewhere or the target is no client window of its own.
    // `focusPath` gets the root and each window down to the one that takes the keys.
    const auto attributesCookie = xcb_get_window_attributes(m_conn, target);
    const auto focusCookie = xcb_get_input_focus(m_conn);
    auto attributes = fetch(m_conn, attributesCookie, xcb_get_window_attributes_reply, "xcb_get_window_attributes");
    auto focus = fetch(m_conn, focusCookie, xcb_get_input_focus_reply, "xcb_get_input_focus");
    exists = attributes != nullptr;
    if (!exists || !focus || focus->focus == XCB_NONE)
        return XCB_NONE;
    const std::vector<xcb_window_t> chain = ancestry(target);
    if (!isClientWindow(chain, managerRunning()))
        return XCB_NONE;
    std::vector<xcb_window_t> down{m_root};
    down.insert(down.end(), chain.rbegin(), chain.rend());
    if (focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == m_root) {
        // The focus follows the pointer: keys go to the top level under it.
        auto pointer = fetch(m_conn, xcb_query_pointer(m_conn, m_root), xcb_query_pointer_reply, "xcb_query_pointer");
        if (!pointer || pointer->child != chain.back())
            return XCB_NONE;
        focusPath = down;
        return target;
    }
    if (auto it = std::find(down.begin() + 1, down.end(), focus->focus); it != down.end()) {
        focusPath.assign(down.begin(), it + 1);
        return target;
    }
    // Below the target, a key event that we send goes to the client that made the focus window,
    // and an injected key to the clients that listen on it: a window that another client made
    // inside the target would take the keys.
    if (!sameClient(m_conn, focus->focus, target))
        return XCB_NONE;
    std::vector<xcb_window_t> below;
    xcb_window_t window = focus->focus;
    for (int depth = 0; depth < 64; ++depth) {
        below.push_back(window);
        auto tree = fetch(m_conn, xcb_query_tree(m_conn, window), xcb_query_tree_reply, "xcb_query_tree");
        if (!tree || tree->parent == XCB_NONE || tree->parent == m_root)
            return XCB_NONE;
        if (tree->parent == target) {
            focusPath = down;
            focusPath.insert(focusPath.end(), below.rbegin(), below.rend());
            return focus->focus;
        }
        window = tree->parent;
    }
    return XCB_NONE;
}

bool X11WindowSystem::keyboardHeldElsewhere()
{
    // Core X does not tell who holds the keyboard, but a grab of ours fails while another client
    // holds it, and its keys would go there. Ours is given back at once: the caller holds the
    // server, so that no other client can take it in between.
    auto reply = fetch(m_conn,
                       xcb_grab_keyboard(m_conn, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                       xcb_grab_keyboard_reply, "xcb_grab_keyboard");
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(m_conn, XCB_CURRENT_TIME);
        return false;
    }
    if (reply)
        qCDebug(lcX11) << "xcb_grab_keyboard: another client holds the keyboard, status" << unsigned(reply->status);
    return true;
}

bool X11WindowSystem::sendPrivately(xcb_window_t window, xkb_keysym_t keysym, bool lendSpare)
{
    const std::optional<EventKey> key = m_keyboard->eventKey(keysym, lendSpare);
    if (!key)
        return false;
    auto pointer = fetch(m_conn, xcb_query_pointer(m_conn, window), xcb_query_pointer_reply, "xcb_query_pointer");
    if (!pointer)
        return false; // gone
    xcb_key_press_event_t event;
    std::memset(&event, 0, sizeof event);
    event.detail = static_cast<xcb_keycode_t>(key->keycode);
    // A real time, as from a real key: toolkits pass it on as the user's last interaction.
    event.time = serverTime();
    event.root = m_root;
    event.event = window;
    event.child = XCB_NONE;
    event.same_screen = pointer->same_screen;
    if (pointer->same_screen) {
        event.root_x = pointer->root_x;
        event.root_y = pointer->root_y;
        event.event_x = pointer->win_x;
        event.event_y = pointer->win_y;
    }
    event.state = key->state;
    // An empty event mask sends the event to the client that created the window and to no other:
    // a client that selects key events on the window does not get a copy. Nothing passes through
    // the input devices, so the server's device events, XInput's raw events and the key map show nothing.
    std::vector<Checked> cookies;
    for (const uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
        event.response_type = type;
        cookies.push_back(
            {xcb_send_event_checked(m_conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event)),
             type == XCB_KEY_PRESS ? "xcb_send_event of the key press" : "xcb_send_event of the key release"});
    }
    return allSucceeded(m_conn, cookies);
}

void X11WindowSystem::changeNetWmState(xcb_window_t window, xcb_atom_t state, bool on)
{
    if (!usable() || !window)
        return;
    // A window that the window manager manages carries WM_STATE (normal or iconic); its
    // _NET_WM_STATE then belongs to the window manager, and changes go through it.
    const std::optional<uint32_t> current = wmState(window);
    const xcb_atom_t netWmState = m_ewmh._NET_WM_STATE;
    if (!current || *current == 0) {
        // A withdrawn window carries its wishes in the property; the window manager reads it when
        // the window is mapped, and Qt merges its own states into what it finds there.
        auto r = fetch(m_conn, xcb_get_property(m_conn, 0, window, netWmState, XCB_ATOM_ATOM, 0, 64),
                       xcb_get_property_reply);
        std::vector<xcb_atom_t> atoms;
        for (uint32_t a : values32(r.get()))
            atoms.push_back(a);
        atoms.erase(std::remove(atoms.begin(), atoms.end(), state), atoms.end());
        if (on)
            atoms.push_back(state);
        succeeded(m_conn,
                  xcb_change_property_checked(m_conn, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                                              static_cast<uint32_t>(atoms.size()), atoms.data()),
                  "xcb_change_property _NET_WM_STATE");
    } else {
        askManager(m_conn, m_root, window, netWmState,
                   {on ? NetWmStateAdd : NetWmStateRemove, state, 0, SourceApplication, 0});
    }
}

void X11WindowSystem::setTopmost(WId window, bool topmost)
{
    const auto id = static_cast<xcb_window_t>(window);
    changeNetWmState(id, m_ewmh._NET_WM_STATE_ABOVE, topmost);
    if (!usable() || !id)
        return;
    // IceWM keeps a window in the layer that its first _NET_WM_STATE asked for and does not take it
    // out again on the removal of ABOVE: the layer goes back by the older GNOME hints, which a
    // manager that writes _WIN_LAYER on the window understands.
    const xcb_atom_t layer = internAtom(m_conn, "_WIN_LAYER");
    auto current
        = fetch(m_conn, xcb_get_property(m_conn, 0, id, layer, XCB_ATOM_CARDINAL, 0, 1), xcb_get_property_reply);
    if (layer == XCB_ATOM_NONE || !current || current->type != XCB_ATOM_CARDINAL || values32(current.get()).empty())
        return;
    constexpr uint32_t LayerNormal = 4;
    constexpr uint32_t LayerOnTop = 6;
    askManager(m_conn, m_root, id, layer, {topmost ? LayerOnTop : LayerNormal, XCB_CURRENT_TIME, 0, 0, 0});
}

void X11WindowSystem::setSkipTaskList(WId window, bool skip)
{
    const auto id = static_cast<xcb_window_t>(window);
    if (skip && std::find(m_listedForGood.begin(), m_listedForGood.end(), id) != m_listedForGood.end())
        return;
    changeNetWmState(id, m_ewmh._NET_WM_STATE_SKIP_TASKBAR, skip);
}

bool X11WindowSystem::keepMinimisable(WId window)
{
    const auto id = static_cast<xcb_window_t>(window);
    if (!usable() || !id)
        return false;
    // A manager that knows the minimise action but does not allow it for a window out of the task
    // list would leave no way to get such a window out of sight and back.
    const auto supportedCookie
        = xcb_get_property(m_conn, 0, m_root, m_ewmh._NET_SUPPORTED, XCB_ATOM_ATOM, 0, WholeTitleLongs);
    const auto allowedCookie
        = xcb_get_property(m_conn, 0, id, m_ewmh._NET_WM_ALLOWED_ACTIONS, XCB_ATOM_ATOM, 0, WholeTitleLongs);
    const auto stateCookie = xcb_get_property(m_conn, 0, id, m_ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 0, 64);
    auto has = [](const xcb_get_property_reply_t* reply, xcb_atom_t atom) {
        const std::vector<uint32_t> atoms = values32(reply);
        return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
    };
    auto supported = fetch(m_conn, supportedCookie, xcb_get_property_reply);
    auto allowed = fetch(m_conn, allowedCookie, xcb_get_property_reply);
    auto state = fetch(m_conn, stateCookie, xcb_get_property_reply);
    const xcb_atom_t minimise = m_ewmh._NET_WM_ACTION_MINIMIZE;
    if (!allowed || allowed->type != XCB_ATOM_ATOM || !has(supported.get(), minimise) || has(allowed.get(), minimise)
        || !has(state.get(), m_ewmh._NET_WM_STATE_SKIP_TASKBAR))
        return false;
    m_listedForGood.push_back(id);
    changeNetWmState(id, m_ewmh._NET_WM_STATE_SKIP_TASKBAR, false);
    return true;
}

bool X11WindowSystem::excludeFromCapture(WId)
{
    // Every X client may read any window's contents; X11 has no rule to ask for.
    return false;
}

void X11WindowSystem::setOnAllWorkspaces(WId window, bool all)
{
    const auto id = static_cast<xcb_window_t>(window);
    if (!usable() || !id)
        return;
    // _NET_WM_DESKTOP for managers that follow it, the sticky state for those that know only that.
    constexpr uint32_t AllDesktops = 0xFFFFFFFF;
    const std::optional<uint32_t> current = wmState(id);
    if (!current || *current == 0) {
        if (all)
            xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, id, m_ewmh._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 32, 1,
                                &AllDesktops);
        else
            xcb_delete_property(m_conn, id, m_ewmh._NET_WM_DESKTOP);
    } else if (all) {
        askManager(m_conn, m_root, id, m_ewmh._NET_WM_DESKTOP, {AllDesktops, SourceApplication, 0, 0, 0});
    }
    changeNetWmState(id, m_ewmh._NET_WM_STATE_STICKY, all);
}

DeliveryPath X11WindowSystem::deliveryPath(WindowHandle handle)
{
    if (m_pathOverride)
        return *m_pathOverride;
    const xcb_window_t window = windowOf(handle);
    if (!usable() || window == 0)
        return DeliveryPath::Injected;
    readEvents();
    auto it = m_seen.find(window);
    Seen* entry = it != m_seen.end() && it->second.followed && !stale(handle) ? &it->second : nullptr;
    if (entry && entry->path)
        return *entry->path;
    const DeliveryPath path = pathFor(window);
    if (entry)
        entry->path = path;
    return path;
}

bool X11WindowSystem::isTerminal(WindowHandle handle)
{
    const xcb_window_t window = windowOf(handle);
    if (!usable() || window == 0)
        return false;
    readEvents();
    return !stale(handle) && isTerminalClass(wmClass(window));
}

void X11WindowSystem::setForegroundListener(std::function<void()> changed)
{
    m_announcer.setListener(std::move(changed));
    if (!usable())
        return;
    // A new active window is announced when it happens, not at the next poll.
    watchRoot();
    watchPresses();
    watchConnection();
}

bool X11WindowSystem::announcesEveryChange()
{
    // The manager's root property names the active window and the front window's title changes
    // are followed; without a manager, or while the window it named awaits a second look, only a
    // poll finds the change.
    return usable() && m_rootWatched && m_eventNotifier && m_wmCheck != XCB_NONE && m_activeKnown;
}

void X11WindowSystem::watchPresses()
{
    if (m_inputOpcode)
        return;
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(m_conn, &xcb_input_id);
    if (!input || !input->present) {
        qCDebug(lcX11) << "the root's raw presses cannot be watched: the server has no XInputExtension";
        return;
    }
    // From version 2.1 on the server sends raw events whatever grab is active, as a window
    // manager's grab for click-to-focus is during the press into a window.
    auto version = fetch(m_conn, xcb_input_xi_query_version(m_conn, 2, 2), xcb_input_xi_query_version_reply,
                         "xcb_input_xi_query_version");
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1)) {
        qCDebug(lcX11) << "the root's raw presses cannot be watched: the server has no XInput 2.1";
        return;
    }
    struct
    {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    if (!succeeded(m_conn, xcb_input_xi_select_events_checked(m_conn, m_root, 1, &mask.head),
                   "xcb_input_xi_select_events")) {
        qCDebug(lcX11) << "the root's raw presses cannot be watched";
        return;
    }
    m_inputOpcode = input->major_opcode;
}

std::optional<TargetWindows::Press> X11WindowSystem::lastPress()
{
    if (!usable() || !m_inputOpcode)
        return std::nullopt;
    readEvents();
    if (m_pressPending) {
        // A raw event names no window: the press landed where the pointer is, a moment later.
        m_pressPending = false;
        m_pressWindow = 0;
        auto pointer = fetch(m_conn, xcb_query_pointer(m_conn, m_root), xcb_query_pointer_reply);
        if (pointer && pointer->child) {
            const xcb_window_t client = clientBelow(pointer->child);
            if (client && isClientWindow(ancestry(client), m_wmCheck != XCB_NONE))
                m_pressWindow = seen(client);
        }
    }
    return Press{m_presses, m_pressWindow};
}

void X11WindowSystem::announceForeground(const xcb_generic_event_t* event)
{
    // A new active window, a new window manager, a window seen in front destroyed, a new title of
    // the window in front, or a press.
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_GE_GENERIC && m_inputOpcode) {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        // Buttons 1 to 3; the wheel's buttons scroll, they choose no window.
        if (generic->extension == m_inputOpcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS
            && reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event)->detail <= 3) {
            ++m_presses;
            m_pressPending = true;
            m_announcer.announce();
        }
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == m_root
            && (notify->atom == m_ewmh._NET_ACTIVE_WINDOW || notify->atom == m_ewmh._NET_SUPPORTING_WM_CHECK))
            m_announcer.announce();
        else if (notify->window == m_followed
                 && (notify->atom == m_ewmh._NET_WM_NAME || notify->atom == XCB_ATOM_WM_NAME))
            m_announcer.announceSoon();
    } else if (type == XCB_DESTROY_NOTIFY) {
        // The manager's end too: the active window is then asked for at every poll.
        const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        if (m_seen.count(window) || window == m_wmCheck)
            m_announcer.announce();
    }
}

} // namespace platform::x11
