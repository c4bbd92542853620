#include "platform/gnome/portalkeys.h"

#include "platform/gnome/logging.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

#include <xkbcommon/xkbcommon.h>

#include <utility>

Q_LOGGING_CATEGORY(lcGnome, "quil.platform.gnome", QtInfoMsg)

namespace platform::gnome {

namespace {
const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString Request = QStringLiteral("org.freedesktop.portal.Request");
const QString Session = QStringLiteral("org.freedesktop.portal.Session");

constexpr uint KeyboardDevice = 1;
constexpr uint PersistUntilRevoked = 2;
constexpr uint KeyReleased = 0;
constexpr uint KeyPressed = 1;
// A key call that takes longer than this has lost the user's rhythm anyway.
constexpr int KeyTimeoutMs = 1000;

// Errors that mean there is no remote desktop portal to ask, rather than one that said no.
bool meansAbsent(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownObject:
        return true;
    default:
        return false;
    }
}

QString pathText(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}
} // namespace

PortalKeys::PortalKeys(FocusCheck& focus, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_focus(focus)
    , m_bus(std::move(bus))
{
}

PortalKeys::~PortalKeys()
{
    // A dialog still up for this object would grant keys to nobody.
    for (const QString& path : std::as_const(m_requestPaths))
        m_bus.send(QDBusMessage::createMethodCall(PortalService, path, Request, QStringLiteral("Close")));
    stopWatchingRequests();
    closeSession();
}

void PortalKeys::requestAccess()
{
    if (m_access == Access::Asking || m_access == Access::Granted || m_access == Access::Unavailable)
        return;
    ++m_call;
    setAccess(Access::Asking);
    probe();
}

void PortalKeys::probe()
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    message << RemoteDesktop;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    const quint64 call = m_call;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, call](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        if (call != m_call)
            return;
        const QDBusPendingReply<QVariantMap> reply = *watcher;
        if (reply.isError()) {
            qCDebug(lcGnome) << "portal: GetAll of the remote desktop failed:" << reply.error().name();
            fail(Access::Unavailable);
            return;
        }
        const QVariantMap properties = reply.value();
        if (!(properties.value(QStringLiteral("AvailableDeviceTypes")).toUInt() & KeyboardDevice)) {
            qCDebug(lcGnome) << "portal: GetAll: the remote desktop offers no keyboard";
            fail(Access::Unavailable);
            return;
        }
        m_version = properties.value(QStringLiteral("version"), 1u).toUInt();
        createSession();
    });
}

void PortalKeys::createSession()
{
    const QString token = newToken();
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("session_handle_token"), newToken()}};
    callPortal(Step::CreateSession, token, {options});
}

void PortalKeys::selectDevices()
{
    const QString token = newToken();
    QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("types"), KeyboardDevice}};
    if (m_version >= 2) {
        options.insert(QStringLiteral("persist_mode"), PersistUntilRevoked);
        if (!m_restoreToken.isEmpty()) {
            options.insert(QStringLiteral("restore_token"), m_restoreToken);
            // The portal takes a token once; Start hands out the next one.
            m_restoreToken.clear();
        }
    }
    callPortal(Step::SelectDevices, token, {QVariant::fromValue(QDBusObjectPath(m_session)), options});
}

void PortalKeys::start()
{
    const QString token = newToken();
    const QVariantMap options{{QStringLiteral("handle_token"), token}};
    callPortal(Step::Start, token, {QVariant::fromValue(QDBusObjectPath(m_session)), QString(), options});
}

void PortalKeys::callPortal(Step step, const QString& token, const QVariantList& arguments)
{
    m_step = step;
    const quint64 call = ++m_call;
    // Before the call: the portal may answer on the request object before its reply arrives.
    watchRequest(requestPath(token));
    QDBusMessage message
        = QDBusMessage::createMethodCall(PortalService, PortalPath, RemoteDesktop, QString::fromLatin1(stepName(step)));
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, call, step](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        if (call != m_call)
            return; // the Response came first, or the flow ended
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            qCDebug(lcGnome) << "portal:" << stepName(step) << "failed:" << reply.error().name();
            fail(meansAbsent(reply.error()) ? Access::Unavailable : Access::Refused);
            return;
        }
        // Portals before version 0.9 of xdg-desktop-portal choose the request path themselves.
        const QString path = reply.value().path();
        if (!m_requestPaths.contains(path))
            watchRequest(path);
    });
}

void PortalKeys::onResponse(uint code, const QVariantMap& results, const QDBusMessage& message)
{
    if (m_step == Step::None || !m_requestPaths.contains(message.path()))
        return;
    const Step step = m_step;
    stopWatchingRequests();
    ++m_call;
    m_step = Step::None;
    if (code != 0) {
        qCDebug(lcGnome) << "portal:" << stepName(step)
                         << "refused:" << (code == 1 ? "cancelled by the user" : "ended by the portal") << "(response"
                         << code << ")";
        fail(Access::Refused);
        return;
    }
    switch (step) {
    case Step::CreateSession:
        m_session = pathText(results.value(QStringLiteral("session_handle")));
        if (!m_session.startsWith(QLatin1Char('/'))) {
            qCDebug(lcGnome) << "portal: CreateSession answered without a session handle";
            m_session.clear();
            fail(Access::Refused);
            return;
        }
        m_bus.connect(PortalService, m_session, Session, QStringLiteral("Closed"), this,
                      SLOT(onSessionClosed(QVariantMap, QDBusMessage)));
        selectDevices();
        break;
    case Step::SelectDevices:
        start();
        break;
    case Step::Start:
        if (!(results.value(QStringLiteral("devices")).toUInt() & KeyboardDevice)) {
            qCDebug(lcGnome) << "portal: Start granted no keyboard";
            fail(Access::Refused);
            return;
        }
        if (m_version >= 2)
            m_restoreToken = results.value(QStringLiteral("restore_token")).toString();
        setAccess(Access::Granted);
        break;
    case Step::None:
        break;
    }
}

void PortalKeys::onSessionClosed(const QVariantMap& details, const QDBusMessage& message)
{
    Q_UNUSED(details);
    if (m_session.isEmpty() || message.path() != m_session)
        return;
    qCDebug(lcGnome) << "portal: the session was closed";
    m_bus.disconnect(PortalService, m_session, Session, QStringLiteral("Closed"), this,
                     SLOT(onSessionClosed(QVariantMap, QDBusMessage)));
    m_session.clear();
    stopWatchingRequests();
    ++m_call;
    m_step = Step::None;
    setAccess(Access::NotAsked);
}

const char* PortalKeys::stepName(Step step)
{
    switch (step) {
    case Step::CreateSession:
        return "CreateSession";
    case Step::SelectDevices:
        return "SelectDevices";
    case Step::Start:
        return "Start";
    case Step::None:
        break;
    }
    return "none";
}

QString PortalKeys::requestPath(const QString& token) const
{
    QString sender = m_bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

QString PortalKeys::newToken()
{
    // Random beside the count: other objects on this connection pick tokens of their own.
    return QStringLiteral("quil%1_%2")
        .arg(++m_tokens)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

void PortalKeys::watchRequest(const QString& path)
{
    if (m_bus.connect(PortalService, path, Request, QStringLiteral("Response"), this,
                      SLOT(onResponse(uint, QVariantMap, QDBusMessage))))
        m_requestPaths.append(path);
    else
        qCDebug(lcGnome) << "portal: watching the request's Response failed:" << m_bus.lastError().name();
}

void PortalKeys::stopWatchingRequests()
{
    for (const QString& path : std::as_const(m_requestPaths))
        m_bus.disconnect(PortalService, path, Request, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    m_requestPaths.clear();
}

void PortalKeys::closeSession()
{
    if (m_session.isEmpty())
        return;
    m_bus.disconnect(PortalService, m_session, Session, QStringLiteral("Closed"), this,
                     SLOT(onSessionClosed(QVariantMap, QDBusMessage)));
    m_bus.send(QDBusMessage::createMethodCall(PortalService, m_session, Session, QStringLiteral("Close")));
    m_session.clear();
}

void PortalKeys::fail(Access access)
{
    stopWatchingRequests();
    ++m_call;
    m_step = Step::None;
    closeSession();
    setAccess(access);
}

void PortalKeys::setAccess(Access access)
{
    if (m_access == access)
        return;
    m_access = access;
    emit accessChanged(access);
}

SendResult PortalKeys::sendKey(WindowHandle target, const KeyStroke& key, DeliveryPath path)
{
    if (path != DeliveryPath::Injected)
        return SendResult::PathChanged;
    if (m_access != Access::Granted) {
        qCDebug(lcGnome) << "no key sent: the portal's keyboard is not granted";
        return SendResult::Failed;
    }
    if (!m_focus.exists(target))
        return SendResult::Gone;
    if (!m_focus.hasFocus(target))
        return SendResult::NotFocused;
    const xkb_keysym_t keysym
        = key.kind == KeyStroke::Kind::End ? XKB_KEY_End : xkb_utf32_to_keysym(static_cast<uint32_t>(key.character));
    if (keysym == XKB_KEY_NoSymbol) {
        qCDebug(lcGnome) << "no key sent: xkb_utf32_to_keysym has no keysym for the character";
        return SendResult::Failed;
    }
    const QDBusError pressError = notifyKey(keysym, true);
    if (pressError.isValid()) {
        // Without an answer the press may have gone in: a key left down would repeat.
        if (pressError.type() == QDBusError::NoReply || pressError.type() == QDBusError::Timeout)
            releaseUnwaited(keysym);
        return SendResult::Failed;
    }
    if (notifyKey(keysym, false).isValid()) {
        releaseUnwaited(keysym);
        return SendResult::Failed;
    }
    return SendResult::Sent;
}

DeliveryPath PortalKeys::deliveryPath(WindowHandle target)
{
    Q_UNUSED(target);
    return DeliveryPath::Injected;
}

QDBusError PortalKeys::notifyKey(quint32 keysym, bool pressed)
{
    QDBusMessage message = QDBusMessage::createMethodCall(PortalService, PortalPath, RemoteDesktop,
                                                          QStringLiteral("NotifyKeyboardKeysym"));
    message << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap() << static_cast<qint32>(keysym)
            << (pressed ? KeyPressed : KeyReleased);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, KeyTimeoutMs);
    if (reply.type() != QDBusMessage::ErrorMessage)
        return {};
    qCDebug(lcGnome) << "portal: NotifyKeyboardKeysym" << (pressed ? "press" : "release")
                     << "failed:" << reply.errorName();
    return QDBusError(reply);
}

void PortalKeys::releaseUnwaited(quint32 keysym)
{
    QDBusMessage message = QDBusMessage::createMethodCall(PortalService, PortalPath, RemoteDesktop,
                                                          QStringLiteral("NotifyKeyboardKeysym"));
    message << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap() << static_cast<qint32>(keysym)
            << KeyReleased;
    if (!m_bus.send(message))
        qCDebug(lcGnome) << "portal: NotifyKeyboardKeysym release again failed:" << m_bus.lastError().name();
}

} // namespace platform::gnome
