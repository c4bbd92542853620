#include "desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace testsupport {

namespace {
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}
} // namespace

struct Desktop::Private
{
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;

    xcb_atom_t atom(const char* name)
    {
        auto r = reply(
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(strlen(name)), name), nullptr));
        return r ? r->atom : 0;
    }

    QString atomName(xcb_atom_t a)
    {
        auto r = reply(xcb_get_atom_name_reply(conn, xcb_get_atom_name(conn, a), nullptr));
        if (!r)
            return {};
        return QString::fromLatin1(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
    }

    QByteArray property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, int* format = nullptr)
    {
        auto r = reply(xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, prop, type, 0, 4096), nullptr));
        if (!r || r->type == XCB_ATOM_NONE)
            return {};
        if (format)
            *format = r->format;
        return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())),
                          xcb_get_property_value_length(r.get()));
    }

    QList<quint32> atoms32(xcb_window_t w, const char* prop, xcb_atom_t type)
    {
        const QByteArray raw = property(w, atom(prop), type);
        QList<quint32> out;
        for (int i = 0; i + 4 <= raw.size(); i += 4)
            out << *reinterpret_cast<const quint32*>(raw.constData() + i);
        return out;
    }
};

Desktop::Desktop()
    : d(new Private)
{
    int screen = 0;
    d->conn = xcb_connect(nullptr, &screen);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d->conn));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    d->root = it.rem ? it.data->root : 0;
}

Desktop::~Desktop()
{
    xcb_disconnect(d->conn);
    delete d;
}

ClientWindow Desktop::window(quint32 id)
{
    ClientWindow w;
    auto attributes = reply(xcb_get_window_attributes_reply(d->conn, xcb_get_window_attributes(d->conn, id), nullptr));
    if (!attributes)
        return w;
    w.id = id;
    w.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    const QList<quint32> pid = d->atoms32(id, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    w.pid = pid.isEmpty() ? 0 : pid.first();
    QByteArray title = d->property(id, d->atom("_NET_WM_NAME"), d->atom("UTF8_STRING"));
    w.title = title.isNull() ? QString::fromLatin1(d->property(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
                             : QString::fromUtf8(title);
    for (quint32 a : d->atoms32(id, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM))
        w.types << d->atomName(a);
    for (quint32 a : d->atoms32(id, "_NET_WM_STATE", XCB_ATOM_ATOM))
        w.states << d->atomName(a);
    auto geometry = reply(xcb_get_geometry_reply(d->conn, xcb_get_geometry(d->conn, id), nullptr));
    auto origin = reply(
        xcb_translate_coordinates_reply(d->conn, xcb_translate_coordinates(d->conn, id, d->root, 0, 0), nullptr));
    if (geometry && origin)
        w.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    return w;
}

QList<ClientWindow> Desktop::clients()
{
    QList<ClientWindow> out;
    for (quint32 id : d->atoms32(d->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        const ClientWindow w = window(id);
        if (w.id)
            out << w;
    }
    return out;
}

quint32 Desktop::activeWindow()
{
    const QList<quint32> active = d->atoms32(d->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return active.isEmpty() ? 0 : active.first();
}

ClientWindow Desktop::waitForWindow(const std::function<bool(const ClientWindow&)>& match, int timeoutMs)
{
    ClientWindow found;
    waitUntil(
        [&] {
            for (const ClientWindow& w : clients()) {
                if (w.viewable && match(w)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

ClientWindow Desktop::waitForWindow(qint64 pid, const QString& title, int timeoutMs)
{
    return waitForWindow([&](const ClientWindow& w) { return w.pid == pid && w.title == title; }, timeoutMs);
}

void Desktop::setText(quint32 window, const char* property, const char* type, const QByteArray& bytes)
{
    xcb_change_property(d->conn, XCB_PROP_MODE_REPLACE, window, d->atom(property), d->atom(type), 8,
                        static_cast<uint32_t>(bytes.size()), bytes.constData());
    std::free(xcb_get_input_focus_reply(d->conn, xcb_get_input_focus(d->conn), nullptr));
}

bool Desktop::stackedAbove(quint32 upper, quint32 lower)
{
    auto topLevel = [&](xcb_window_t w) -> xcb_window_t {
        for (int depth = 0; depth < 32 && w; ++depth) {
            auto tree = reply(xcb_query_tree_reply(d->conn, xcb_query_tree(d->conn, w), nullptr));
            if (!tree)
                return 0;
            if (tree->parent == d->root)
                return w;
            w = tree->parent;
        }
        return 0;
    };
    const xcb_window_t a = topLevel(upper);
    const xcb_window_t b = topLevel(lower);
    auto tree = reply(xcb_query_tree_reply(d->conn, xcb_query_tree(d->conn, d->root), nullptr));
    if (!tree || !a || !b)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const QList<xcb_window_t> order(children, children + xcb_query_tree_children_length(tree.get()));
    return order.indexOf(a) > order.indexOf(b);
}

namespace {
void sendRootMessage(xcb_connection_t* conn, xcb_window_t root, xcb_window_t window, xcb_atom_t type, uint32_t d0,
                     uint32_t d1)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    xcb_send_event(conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(conn);
}
} // namespace

void Desktop::closeWindow(quint32 id)
{
    sendRootMessage(d->conn, d->root, id, d->atom("_NET_CLOSE_WINDOW"), XCB_CURRENT_TIME, 2);
}

void Desktop::activate(quint32 id)
{
    sendRootMessage(d->conn, d->root, id, d->atom("_NET_ACTIVE_WINDOW"), 2, XCB_CURRENT_TIME);
}

QString run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

void clickAt(QPoint rootPosition)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(rootPosition.x()), QString::number(rootPosition.y()),
         QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace testsupport
