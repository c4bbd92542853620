#pragma once

// Keys for GNOME on Wayland through the desktop portal's remote desktop session: the user grants
// a keyboard once (or the portal restores an earlier grant), and each key then goes in by keysym.

#include "platform/desktop.h"
#include "platform/gnome/focuscheck.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusError;
class QDBusMessage;

namespace platform::gnome {

/**
 * A KeyDelivery over org.freedesktop.portal.RemoteDesktop. Keys go through the seat like real
 * typing: the compositor, input methods and any client that watches the keyboard see them.
 */
class PortalKeys final : public QObject, public KeyDelivery
{
    Q_OBJECT

public:
    /** Where the grant of the portal's keyboard stands. */
    enum class Access {
        NotAsked, // never asked, or the session ended
        Asking, // the portal's flow runs (its dialog may be up)
        Granted,
        Refused, // the user cancelled, or the portal turned it down
        Unavailable, // no portal, or one without the remote desktop keyboard
    };
    Q_ENUM(Access)

    /** Asks `focus` about the target right before each key; talks to the portal on `bus`. */
    explicit PortalKeys(FocusCheck& focus, QDBusConnection bus = QDBusConnection::sessionBus(),
                        QObject* parent = nullptr);
    /** Closes the portal's session, if one is open. */
    ~PortalKeys() override;

    Access access() const { return m_access; }

    /**
     * Starts the portal's flow without waiting for it; accessChanged() tells how it ends. Does
     * nothing while it runs, once access is granted, or where the portal is unavailable; after a
     * refusal or the end of a session it asks again.
     */
    void requestAccess();

    /**
     * The token that lets the portal restore this grant without asking the user (portal version 2
     * and later); empty when there is none. It changes when access is granted: keep the new one.
     */
    QString restoreToken() const { return m_restoreToken; }
    /** The token that the next requestAccess() hands the portal. */
    void setRestoreToken(const QString& token) { m_restoreToken = token; }

    SendResult sendKey(WindowHandle target, const KeyStroke& key, DeliveryPath path) override;
    /** Always DeliveryPath::Injected. */
    DeliveryPath deliveryPath(WindowHandle target) override;

signals:
    void accessChanged(platform::gnome::PortalKeys::Access access);

private slots:
    void onResponse(uint code, const QVariantMap& results, const QDBusMessage& message);
    void onSessionClosed(const QVariantMap& details, const QDBusMessage& message);

private:
    enum class Step { None, CreateSession, SelectDevices, Start };

    static const char* stepName(Step step);
    void probe();
    void createSession();
    void selectDevices();
    void start();
    void callPortal(Step step, const QString& token, const QVariantList& arguments);
    QString requestPath(const QString& token) const;
    QString newToken();
    void watchRequest(const QString& path);
    void stopWatchingRequests();
    void closeSession();
    void fail(Access access);
    void setAccess(Access access);
    QDBusError notifyKey(quint32 keysym, bool pressed);
    void releaseUnwaited(quint32 keysym);

    FocusCheck& m_focus;
    QDBusConnection m_bus;
    Access m_access = Access::NotAsked;
    Step m_step = Step::None;
    quint64 m_call = 0; // the portal call whose reply and Response count; older ones are stale
    quint64 m_tokens = 0;
    uint m_version = 1;
    QStringList m_requestPaths; // where the current call's Response may come from
    QString m_session;
    QString m_restoreToken;
};

} // namespace platform::gnome
