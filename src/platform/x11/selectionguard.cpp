#include "platform/x11/selectionguard.h"

#include "platform/clipboardguard.h"
#include "platform/x11/xcbutil.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>

#include <cstring>
#include <iterator>
#include <memory>

namespace platform {

namespace {
Q_LOGGING_CATEGORY(lcSelection, "quil.platform.x11.selection", QtInfoMsg)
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

std::vector<bool> multipleConverted(const std::vector<qsizetype>& sizes, qsizetype budget, qsizetype maxPiece)
{
    std::vector<bool> converted(sizes.size(), false);
    qsizetype written = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const qsizetype size = sizes[i];
        if (size < 0 || size > maxPiece || size > budget - written)
            continue;
        written += size;
        converted[i] = true;
    }
    return converted;
}

SelectionGuard::SelectionGuard(xcb_connection_t* conn)
    : m_conn(conn)
{
    const xcb_setup_t* setup = xcb_get_setup(conn);
    m_idBase = setup->resource_id_base;
    m_idMask = setup->resource_id_mask;
    // All in one round trip.
    const char* const names[]
        = {"MULTIPLE", "ATOM_PAIR", "CLIPBOARD", "TARGETS", "TIMESTAMP", "SAVE_TARGETS", "UTF8_STRING", "TEXT"};
    xcb_atom_t* const atoms[]
        = {&m_multiple, &m_atomPair, &m_clipboard, &m_targets, &m_timestamp, &m_saveTargets, &m_utf8, &m_text};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(conn, 0, uint16_t(std::strlen(names[i])), names[i]);
    for (size_t i = 0; i < std::size(names); ++i) {
        if (auto reply = fetch(conn, cookies[i], xcb_intern_atom_reply))
            *atoms[i] = reply->atom;
    }
    // Past this point the application takes its copies back and then takes the clipboard apart.
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { m_ending = true; });
}

SelectionGuard::~SelectionGuard() = default;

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
    case Verdict::Answered:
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
        return answerMultiple(request);
    if (!fetch(m_conn, xcb_get_geometry(m_conn, request.requestor), xcb_get_geometry_reply)) {
        qCDebug(lcSelection) << "dropped a request of a window that does not exist";
        return Verdict::Drop;
    }
    return Verdict::Pass;
}

SelectionGuard::Verdict SelectionGuard::answerMultiple(const xcb_selection_request_event_t& request)
{
    if (request.property == XCB_NONE) {
        qCDebug(lcSelection) << "refused MULTIPLE without a property";
        return Verdict::Refuse;
    }
    // One read: what the requestor writes there afterwards changes nothing of this answer.
    auto reply = fetch(m_conn,
                       xcb_get_property(m_conn, 0, request.requestor, request.property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                        MaxMultiplePairs * 2),
                       xcb_get_property_reply);
    if (!reply) {
        qCDebug(lcSelection) << "dropped MULTIPLE of a window that does not exist";
        return Verdict::Drop;
    }
    MultipleProperty property;
    property.exists = reply->type != XCB_NONE;
    property.type = reply->type;
    property.format = reply->format;
    property.values = reply->value_len;
    property.bytesAfter = reply->bytes_after;
    if (const QString problem = multipleProblem(property, m_atomPair); !problem.isEmpty()) {
        qCDebug(lcSelection) << "refused MULTIPLE:" << problem;
        return Verdict::Refuse;
    }
    if (m_ending || !qGuiApp) {
        qCDebug(lcSelection) << "refused MULTIPLE while the application ends";
        return Verdict::Refuse;
    }
    const QClipboard::Mode mode = request.selection == XCB_ATOM_PRIMARY ? QClipboard::Selection : QClipboard::Clipboard;
    QClipboard* clipboard = qGuiApp ? QGuiApplication::clipboard() : nullptr;
    const bool ours = clipboard
        && (request.selection == XCB_ATOM_PRIMARY ? clipboard->ownsSelection()
                                                  : request.selection == m_clipboard && clipboard->ownsClipboard());
    const QMimeData* data = ours ? clipboard->mimeData(mode) : nullptr;
    if (!data) {
        qCDebug(lcSelection) << "refused MULTIPLE for a selection that we do not hold";
        return Verdict::Refuse;
    }

    // Each target's data once, however many pairs name it. Text goes as Qt sends it: UTF-8 as
    // UTF8_STRING, Latin-1 as STRING and TEXT, each format under its own name.
    struct Piece
    {
        xcb_atom_t type = XCB_NONE;
        uint8_t format = 8;
        QByteArray bytes;
        bool ok = false;
    };
    const QStringList formats = data->formats();
    QHash<xcb_atom_t, QString> formatOf;
    for (const QString& format : formats)
        formatOf.insert(intern(format), format);
    const bool text = data->hasText();
    QHash<xcb_atom_t, Piece> pieces;
    const auto pieceFor = [&](xcb_atom_t target) -> const Piece& {
        auto it = pieces.find(target);
        if (it != pieces.end())
            return *it;
        Piece piece;
        piece.type = target;
        if (target == m_targets) {
            std::vector<xcb_atom_t> offered;
            for (const QString& format : formats) {
                offered.push_back(intern(format));
                if (format == QLatin1String("text/plain"))
                    offered.insert(offered.end(), {m_utf8, XCB_ATOM_STRING, m_text});
            }
            offered.insert(offered.end(), {m_targets, m_multiple, m_timestamp, m_saveTargets});
            piece.type = XCB_ATOM_ATOM;
            piece.format = 32;
            piece.bytes = QByteArray(reinterpret_cast<const char*>(offered.data()), qsizetype(offered.size() * 4));
            piece.ok = true;
        } else if (text && target == m_utf8) {
            piece.bytes = data->text().toUtf8();
            piece.ok = true;
        } else if (text && (target == XCB_ATOM_STRING || target == m_text)) {
            piece.bytes = data->text().toLatin1();
            piece.ok = true;
        } else if (target != XCB_NONE && formatOf.contains(target)) {
            piece.bytes = data->data(formatOf.value(target));
            piece.ok = true;
        }
        // TIMESTAMP and MULTIPLE itself are not converted here: Qt alone knows when it took the selection.
        return *pieces.insert(target, piece);
    };

    std::vector<uint32_t> pairs = values32(reply.get());
    std::vector<qsizetype> sizes;
    sizes.reserve(pairs.size() / 2);
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const Piece& piece = pieceFor(pairs[i]);
        sizes.push_back(piece.ok && pairs[i + 1] != XCB_NONE ? piece.bytes.size() : -1);
    }
    const qsizetype maxPiece
        = qsizetype(xcb_get_maximum_request_length(m_conn)) * 4 - qsizetype(sizeof(xcb_change_property_request_t));
    const std::vector<bool> converted = multipleConverted(sizes, MaxMultipleBytes, maxPiece);
    bool refusedAny = false;
    for (size_t i = 0; i < converted.size(); ++i) {
        if (!converted[i]) {
            // ICCCM: a pair that was not converted gets None for its property.
            pairs[i * 2 + 1] = XCB_NONE;
            refusedAny = true;
            continue;
        }
        const Piece& piece = pieceFor(pairs[i * 2]);
        // Checked and discarded: if the requestor is gone meanwhile, its error never reaches Qt's queue.
        xcb_discard_reply(m_conn,
                          xcb_change_property_checked(
                              m_conn, XCB_PROP_MODE_REPLACE, request.requestor, pairs[i * 2 + 1], piece.type,
                              piece.format, uint32_t(piece.bytes.size() / (piece.format / 8)), piece.bytes.constData())
                              .sequence);
    }
    if (refusedAny) {
        xcb_discard_reply(m_conn,
                          xcb_change_property_checked(m_conn, XCB_PROP_MODE_REPLACE, request.requestor,
                                                      request.property, reply->type, 32, uint32_t(pairs.size()),
                                                      pairs.data())
                              .sequence);
    }
    notify(request, request.property);
    return Verdict::Answered;
}

xcb_atom_t SelectionGuard::intern(const QString& name)
{
    auto it = m_atoms.constFind(name);
    if (it != m_atoms.cend())
        return *it;
    const QByteArray latin = name.toLatin1();
    auto reply
        = fetch(m_conn, xcb_intern_atom(m_conn, 0, uint16_t(latin.size()), latin.constData()), xcb_intern_atom_reply);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    if (atom != XCB_NONE)
        m_atoms.insert(name, atom);
    return atom;
}

void SelectionGuard::refuse(const xcb_selection_request_event_t& request)
{
    notify(request, XCB_NONE);
}

void SelectionGuard::notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    answerSelectionRequest(m_conn, request, property);
    xcb_flush(m_conn);
}

} // namespace x11

} // namespace platform
