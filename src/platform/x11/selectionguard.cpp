#include "platform/x11/selectionguard.h"

#include "platform/clipboardguard.h"
#include "platform/x11/xcbutil.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>

#include <cstring>
#include <memory>

namespace platform {

namespace {
Q_LOGGING_CATEGORY(lcSelection, "quil.platform.selection", QtInfoMsg)
} // namespace

void guardClipboard()
{
    static std::unique_ptr<x11::SelectionGuard> guard;
    if (guard)
        return;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    guard = std::make_unique<x11::SelectionGuard>(x11->connection());
    // Kept after the application object: Qt may still answer requests while it ends.
    qGuiApp->installNativeEventFilter(guard.get());
}

namespace x11 {

QString multipleProblem(const MultipleProperty& property, xcb_atom_t atomPair)
{
    if (!property.exists)
        return QStringLiteral("the property is missing");
    if (property.format != 32 || (property.type != atomPair && property.type != XCB_ATOM_ATOM))
        return QStringLiteral("the property is not a list of atom pairs");
    if (property.bytesAfter > 0)
        return QStringLiteral("more than %1 pairs").arg(MaxMultiplePairs);
    if (property.values == 0)
        return QStringLiteral("no pair");
    if (property.values % 2 != 0)
        return QStringLiteral("an odd number of atoms");
    return {};
}

SelectionGuard::SelectionGuard(xcb_connection_t* conn)
    : m_conn(conn)
{
    const xcb_setup_t* setup = xcb_get_setup(conn);
    m_idBase = setup->resource_id_base;
    m_idMask = setup->resource_id_mask;
    // Both in one round trip.
    const auto multipleCookie = xcb_intern_atom(conn, 0, 8, "MULTIPLE");
    const auto atomPairCookie = xcb_intern_atom(conn, 0, 9, "ATOM_PAIR");
    if (auto reply = fetch(conn, multipleCookie, xcb_intern_atom_reply))
        m_multiple = reply->atom;
    if (auto reply = fetch(conn, atomPairCookie, xcb_intern_atom_reply))
        m_atomPair = reply->atom;
    // A request that passed as the event loop ends has no turn of the loop left to release the grab.
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { ungrabServer(); });
}

SelectionGuard::~SelectionGuard()
{
    ungrabServer();
}

bool SelectionGuard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST)
        return false;
    const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
    switch (judge(request)) {
    case Verdict::Pass:
        return false;
    case Verdict::Refuse:
        ++m_refused;
        refuse(request);
        return true;
    case Verdict::Drop:
        ++m_dropped;
        return true;
    }
    return false;
}

SelectionGuard::Verdict SelectionGuard::judge(const xcb_selection_request_event_t& request)
{
    if (request.requestor == XCB_NONE)
        return Verdict::Drop;
    // The server makes SelectionRequest events itself; a client can only forge one with SendEvent.
    if (request.response_type & 0x80) {
        qCDebug(lcSelection) << "refused a request sent by a client";
        return Verdict::Refuse;
    }
    // Qt reads a selection that we own without asking the server: a window of ours never asks.
    if ((request.requestor & ~m_idMask) == m_idBase) {
        qCDebug(lcSelection) << "refused a request in the name of a window of ours";
        return Verdict::Refuse;
    }
    if (request.target == m_multiple)
        return judgeMultiple(request);
    if (!fetch(m_conn, xcb_get_geometry(m_conn, request.requestor), xcb_get_geometry_reply)) {
        qCDebug(lcSelection) << "dropped a request of a window that does not exist";
        return Verdict::Drop;
    }
    return Verdict::Pass;
}

SelectionGuard::Verdict SelectionGuard::judgeMultiple(const xcb_selection_request_event_t& request)
{
    if (request.property == XCB_NONE) {
        qCDebug(lcSelection) << "refused MULTIPLE without a property";
        return Verdict::Refuse;
    }
    // Qt reads the property again after us: under a grab no other client can change it meanwhile.
    // While the application ends, nothing is left to release the grab, so there is none.
    const bool grab = QCoreApplication::instance() != nullptr;
    if (grab)
        grabServer();
    auto reply = fetch(m_conn,
                       xcb_get_property(m_conn, 0, request.requestor, request.property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                        MaxMultiplePairs * 2),
                       xcb_get_property_reply);
    MultipleProperty property;
    property.exists = reply && reply->type != XCB_NONE;
    if (reply) {
        property.type = reply->type;
        property.format = reply->format;
        property.values = reply->value_len;
        property.bytesAfter = reply->bytes_after;
    }
    const QString problem = multipleProblem(property, m_atomPair);
    if (!reply || !problem.isEmpty()) {
        ungrabServer();
        if (!reply) {
            qCDebug(lcSelection) << "dropped MULTIPLE of a window that does not exist";
            return Verdict::Drop;
        }
        qCDebug(lcSelection) << "refused MULTIPLE:" << problem;
        return Verdict::Refuse;
    }
    if (grab) {
        // Released once Qt has answered this request and every other event already read.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { ungrabServer(); }, Qt::QueuedConnection);
    }
    return Verdict::Pass;
}

void SelectionGuard::grabServer()
{
    if (m_serverGrabbed)
        return;
    xcb_grab_server(m_conn);
    m_serverGrabbed = true;
    m_grabbedFor.start();
}

void SelectionGuard::ungrabServer()
{
    if (!m_serverGrabbed)
        return;
    xcb_ungrab_server(m_conn);
    xcb_flush(m_conn);
    m_serverGrabbed = false;
    qCDebug(lcSelection) << "held the server for" << m_grabbedFor.nsecsElapsed() / 1000 << "us";
}

void SelectionGuard::refuse(const xcb_selection_request_event_t& request)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_NONE;
    // The event is 32 bytes on the wire, as xcb_send_event expects.
    char wire[32] = {};
    std::memcpy(wire, &notify, sizeof notify);
    // Checked and discarded: if the requestor is gone meanwhile, its error never reaches Qt's queue.
    xcb_discard_reply(m_conn,
                      xcb_send_event_checked(m_conn, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, wire).sequence);
    xcb_flush(m_conn);
}

} // namespace x11

} // namespace platform
