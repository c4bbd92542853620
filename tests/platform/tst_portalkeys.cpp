// The keys through the remote desktop portal, against a fake portal on a session bus of the test's
// own (dbus-run-session, no services to start): the access flow and its refusals, the restore
// token, and the checks before each key.
#include "platform/gnome/portalkeys.h"
#include "wait.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <memory>

using platform::DeliveryPath;
using platform::KeyStroke;
using platform::SendResult;
using platform::WindowHandle;
using platform::gnome::PortalKeys;
using Access = PortalKeys::Access;

Q_DECLARE_METATYPE(DeliveryPath)
Q_DECLARE_METATYPE(SendResult)

namespace {
const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString FakeConnection = QStringLiteral("fake-portal");
constexpr WindowHandle Target = 42;
// Longer than the bound that PortalKeys gives one key call.
constexpr unsigned long SlowKeyMs = 1300;

QString keyText(int keysym, uint state)
{
    return QStringLiteral("%1 0x%2")
        .arg(state == 1 ? QStringLiteral("press") : QStringLiteral("release"))
        .arg(keysym, 0, 16);
}

QStringList pressAndRelease(int keysym)
{
    return {keyText(keysym, 1), keyText(keysym, 0)};
}

QString senderElement(const QString& uniqueName)
{
    QString sender = uniqueName;
    return sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
}
} // namespace

class FakeFocus final : public platform::gnome::FocusCheck
{
public:
    bool exists(WindowHandle window) override { return window == Target && targetExists; }
    bool hasFocus(WindowHandle window) override { return exists(window) && focused; }

    bool targetExists = true;
    bool focused = true;
};

/**
 * org.freedesktop.portal.RemoteDesktop as the portal offers it, answering each request with a
 * scripted Response. Lives in a thread of its own: PortalKeys waits for its key calls.
 */
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableDeviceTypes READ availableDeviceTypes)

public:
    struct Script
    {
        uint version = 2;
        uint deviceTypes = 7; // keyboard, pointer, touchscreen
        QString refuseAt; // the method whose Response carries `code`; the others grant
        uint code = 0;
        QString failMethod; // answered with `failError` instead
        QString failError = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
        uint grantedDevices = 1;
        QString startToken;
        bool early = false; // each Response before its method's reply
        QString failKey; // "press" or "release": the first such call fails; "slowPress": is answered late
    };

    explicit FakePortal(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    void setScript(const Script& script)
    {
        QMutexLocker lock(&m_mutex);
        m_script = script;
        m_keyFailed = false;
    }
    // What the portal's thread writes, read by the test's.
    uint version() { return locked(m_script.version); }
    uint availableDeviceTypes() { return locked(m_script.deviceTypes); }
    int sessionsCreated() { return locked(m_sessionsCreated); }
    QVariantMap selectOptions() { return locked(m_selectOptions); }
    QStringList keys() { return locked(m_keys); }
    QStringList sessionErrors() { return locked(m_sessionErrors); }

    /** Ends the session as the portal does when the user stops it. */
    bool closeSession()
    {
        QMutexLocker lock(&m_mutex);
        QDBusMessage closed = QDBusMessage::createSignal(m_session, QStringLiteral("org.freedesktop.portal.Session"),
                                                         QStringLiteral("Closed"));
        closed << QVariantMap();
        return m_bus.send(closed);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        QMutexLocker lock(&m_mutex);
        ++m_sessionsCreated;
        if (failing(QStringLiteral("CreateSession")))
            return {};
        m_session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                        .arg(senderElement(message().service()),
                             options.value(QStringLiteral("session_handle_token")).toString());
        // As xdg-desktop-portal sends it: a string, not an object path.
        return respond(QStringLiteral("CreateSession"), options, {{QStringLiteral("session_handle"), m_session}});
    }

    QDBusObjectPath SelectDevices(const QDBusObjectPath& session, const QVariantMap& options)
    {
        QMutexLocker lock(&m_mutex);
        checkSession(session, QStringLiteral("SelectDevices"));
        m_selectOptions = options;
        if (failing(QStringLiteral("SelectDevices")))
            return {};
        return respond(QStringLiteral("SelectDevices"), options, {});
    }

    QDBusObjectPath Start(const QDBusObjectPath& session, const QString& parentWindow, const QVariantMap& options)
    {
        Q_UNUSED(parentWindow);
        QMutexLocker lock(&m_mutex);
        checkSession(session, QStringLiteral("Start"));
        if (failing(QStringLiteral("Start")))
            return {};
        QVariantMap results{{QStringLiteral("devices"), m_script.grantedDevices}};
        if (!m_script.startToken.isEmpty())
            results.insert(QStringLiteral("restore_token"), m_script.startToken);
        return respond(QStringLiteral("Start"), options, results);
    }

    void NotifyKeyboardKeysym(const QDBusObjectPath& session, const QVariantMap& options, int keysym, uint state)
    {
        Q_UNUSED(options);
        QMutexLocker lock(&m_mutex);
        if (!checkSession(session, QStringLiteral("NotifyKeyboardKeysym")))
            return;
        const QString fail = m_script.failKey;
        if (!m_keyFailed
            && ((fail == QLatin1String("press") && state == 1) || (fail == QLatin1String("release") && state == 0))) {
            m_keyFailed = true;
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("scripted"));
            return;
        }
        m_keys.append(keyText(keysym, state));
        if (!m_keyFailed && fail == QLatin1String("slowPress") && state == 1) {
            m_keyFailed = true;
            lock.unlock();
            QThread::msleep(SlowKeyMs);
        }
    }

private:
    bool failing(const QString& method)
    {
        if (m_script.failMethod != method)
            return false;
        sendErrorReply(m_script.failError, QStringLiteral("scripted"));
        return true;
    }

    bool checkSession(const QDBusObjectPath& session, const QString& method)
    {
        if (!m_session.isEmpty() && session.path() == m_session)
            return true;
        m_sessionErrors.append(method);
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("no such session"));
        return false;
    }

    QDBusObjectPath respond(const QString& method, const QVariantMap& options, const QVariantMap& results)
    {
        const QString path
            = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                  .arg(senderElement(message().service()), options.value(QStringLiteral("handle_token")).toString());
        QDBusMessage response = QDBusMessage::createTargetedSignal(
            message().service(), path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << (m_script.refuseAt == method ? m_script.code : 0u) << results;
        if (m_script.early)
            m_bus.send(response);
        else
            QTimer::singleShot(0, this, [bus = m_bus, response]() mutable { bus.send(response); });
        return QDBusObjectPath(path);
    }

    template <typename T> T locked(const T& value)
    {
        QMutexLocker lock(&m_mutex);
        return value;
    }

    QDBusConnection m_bus;
    QMutex m_mutex;
    Script m_script;
    bool m_keyFailed = false;
    int m_sessionsCreated = 0;
    QString m_session;
    QVariantMap m_selectOptions;
    QStringList m_keys;
    QStringList m_sessionErrors;
};

/** The fake portal on the test's second connection, for one test. */
class PortalHost
{
public:
    explicit PortalHost(const FakePortal::Script& script, bool ownName = true)
        : m_bus(FakeConnection)
        , m_fake(std::make_unique<FakePortal>(m_bus))
    {
        m_fake->setScript(script);
        m_fake->moveToThread(&m_thread);
        m_thread.start();
        m_registered = m_bus.registerObject(PortalPath, m_fake.get(),
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
            && (!ownName || m_bus.registerService(PortalService));
    }
    ~PortalHost()
    {
        m_bus.unregisterService(PortalService);
        m_bus.unregisterObject(PortalPath);
        m_thread.quit();
        m_thread.wait();
    }

    bool registered() const { return m_registered; }
    FakePortal& fake() { return *m_fake; }

private:
    QDBusConnection m_bus;
    QThread m_thread;
    std::unique_ptr<FakePortal> m_fake;
    bool m_registered = false;
};

class PortalKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void access_data();
    void access();
    void restoreToken_data();
    void restoreToken();
    void sendKey_data();
    void sendKey();
    void requestAgain_data();
    void requestAgain();
    void failureLogsNoKey_data();
    void failureLogsNoKey();

private:
    static QList<Access> changes(const QSignalSpy& spy);
};

QList<Access> PortalKeysTest::changes(const QSignalSpy& spy)
{
    QList<Access> seen;
    for (const QList<QVariant>& arguments : spy)
        seen.append(arguments.at(0).value<Access>());
    return seen;
}

void PortalKeysTest::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus: run the test under dbus-run-session");
    QVERIFY(QDBusConnection::connectToBus(QDBusConnection::SessionBus, FakeConnection).isConnected());
}

void PortalKeysTest::access_data()
{
    QTest::addColumn<FakePortal::Script>("script");
    QTest::addColumn<bool>("ownName");
    QTest::addColumn<Access>("outcome");

    const FakePortal::Script grant;
    auto with = [](auto change) {
        FakePortal::Script script;
        change(script);
        return script;
    };
    // A Response with `code` to `method`.
    auto refusing = [](const QString& method, uint code) {
        FakePortal::Script script;
        script.refuseAt = method;
        script.code = code;
        return script;
    };
    // The error `error` instead of `method`'s reply.
    auto failing = [](const QString& method, const QString& error) {
        FakePortal::Script script;
        script.failMethod = method;
        script.failError = error;
        return script;
    };
    const QString createSession = QStringLiteral("CreateSession");
    QTest::newRow("granted") << grant << true << Access::Granted;
    QTest::newRow("granted, each Response before its reply")
        << with([](auto& s) { s.early = true; }) << true << Access::Granted;
    QTest::newRow("granted by version 1") << with([](auto& s) { s.version = 1; }) << true << Access::Granted;
    QTest::newRow("user cancels the dialog") << refusing(QStringLiteral("Start"), 1) << true << Access::Refused;
    QTest::newRow("portal ends the dialog otherwise")
        << refusing(QStringLiteral("Start"), 2) << true << Access::Refused;
    QTest::newRow("CreateSession cancelled") << refusing(createSession, 1) << true << Access::Refused;
    QTest::newRow("SelectDevices refused") << refusing(QStringLiteral("SelectDevices"), 2) << true << Access::Refused;
    QTest::newRow("user grants the pointer alone")
        << with([](auto& s) { s.grantedDevices = 2; }) << true << Access::Refused;
    QTest::newRow("CreateSession denied")
        << failing(createSession, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied")) << true << Access::Refused;
    QTest::newRow("Start fails") << failing(QStringLiteral("Start"),
                                            QStringLiteral("org.freedesktop.DBus.Error.Failed"))
                                 << true << Access::Refused;
    QTest::newRow("no portal") << grant << false << Access::Unavailable;
    QTest::newRow("portal without a keyboard")
        << with([](auto& s) { s.deviceTypes = 6; }) << true << Access::Unavailable;
    QTest::newRow("portal without CreateSession")
        << failing(createSession, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) << true
        << Access::Unavailable;
}

void PortalKeysTest::access()
{
    QFETCH(FakePortal::Script, script);
    QFETCH(bool, ownName);
    QFETCH(Access, outcome);

    PortalHost host(script, ownName);
    QVERIFY(host.registered());
    FakeFocus focus;
    PortalKeys keys(focus);
    QSignalSpy spy(&keys, &PortalKeys::accessChanged);
    QCOMPARE(keys.access(), Access::NotAsked);

    keys.requestAccess();
    QCOMPARE(keys.access(), Access::Asking);
    QTRY_COMPARE_WITH_TIMEOUT(keys.access(), outcome, testsupport::StateMs);
    QCOMPARE(changes(spy), QList<Access>({Access::Asking, outcome}));
    QCOMPARE(host.fake().sessionErrors(), QStringList());

    const bool granted = outcome == Access::Granted;
    QCOMPARE(keys.sendKey(Target, KeyStroke::end(), DeliveryPath::Injected),
             granted ? SendResult::Sent : SendResult::Failed);
    QCOMPARE(host.fake().keys(), granted ? pressAndRelease(XKB_KEY_End) : QStringList());
}

void PortalKeysTest::restoreToken_data()
{
    QTest::addColumn<uint>("version");
    QTest::addColumn<QString>("known");
    QTest::addColumn<QString>("fromStart");
    QTest::addColumn<QVariant>("persistMode");
    QTest::addColumn<QVariant>("sentToken");
    QTest::addColumn<QString>("keptToken");

    const QVariant none;
    const QVariant untilRevoked = QVariant::fromValue(2u);
    const QString oldToken = QStringLiteral("token-of-last-time");
    const QString newToken = QStringLiteral("token-for-next-time");
    QTest::newRow("version 2 with a token")
        << 2u << oldToken << newToken << untilRevoked << QVariant(oldToken) << newToken;
    QTest::newRow("version 2 without a token") << 2u << QString() << newToken << untilRevoked << none << newToken;
    // The portal takes a token once: one that it does not replace is spent.
    QTest::newRow("version 2, nothing kept")
        << 2u << oldToken << QString() << untilRevoked << QVariant(oldToken) << QString();
    QTest::newRow("version 1") << 1u << oldToken << newToken << none << none << oldToken;
}

void PortalKeysTest::restoreToken()
{
    QFETCH(uint, version);
    QFETCH(QString, known);
    QFETCH(QString, fromStart);
    QFETCH(QVariant, persistMode);
    QFETCH(QVariant, sentToken);
    QFETCH(QString, keptToken);

    FakePortal::Script script;
    script.version = version;
    script.startToken = fromStart;
    PortalHost host(script);
    QVERIFY(host.registered());
    FakeFocus focus;
    PortalKeys keys(focus);
    keys.setRestoreToken(known);
    keys.requestAccess();
    QTRY_COMPARE_WITH_TIMEOUT(keys.access(), Access::Granted, testsupport::StateMs);

    const QVariantMap options = host.fake().selectOptions();
    QCOMPARE(options.value(QStringLiteral("types")), QVariant::fromValue(1u));
    QCOMPARE(options.value(QStringLiteral("persist_mode")), persistMode);
    QCOMPARE(options.value(QStringLiteral("restore_token")), sentToken);
    QCOMPARE(keys.restoreToken(), keptToken);
}

void PortalKeysTest::sendKey_data()
{
    QTest::addColumn<uint>("character");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<DeliveryPath>("path");
    QTest::addColumn<bool>("sessionCloses");
    QTest::addColumn<QString>("failKey");
    QTest::addColumn<SendResult>("endResult");
    QTest::addColumn<SendResult>("characterResult");
    QTest::addColumn<QStringList>("sent");

    const DeliveryPath injected = DeliveryPath::Injected;
    const SendResult sent = SendResult::Sent;
    const SendResult failed = SendResult::Failed;
    const QStringList both = pressAndRelease(XKB_KEY_End) + pressAndRelease(XKB_KEY_4);
    QTest::newRow("End and a digit") << uint('4') << true << true << injected << false << QString() << sent << sent
                                     << both;
    QTest::newRow("a letter") << uint('x') << true << true << injected << false << QString() << sent << sent
                              << pressAndRelease(XKB_KEY_End) + pressAndRelease(XKB_KEY_x);
    // Past what xkb_utf32_to_keysym encodes: no keysym.
    QTest::newRow("no keysym for the character") << 0x1000000u << true << true << injected << false << QString() << sent
                                                 << failed << pressAndRelease(XKB_KEY_End);
    QTest::newRow("target gone") << uint('4') << false << false << injected << false << QString() << SendResult::Gone
                                 << SendResult::Gone << QStringList();
    QTest::newRow("focus elsewhere") << uint('4') << true << false << injected << false << QString()
                                     << SendResult::NotFocused << SendResult::NotFocused << QStringList();
    QTest::newRow("private path asked") << uint('4') << true << true << DeliveryPath::Private << false << QString()
                                        << SendResult::PathChanged << SendResult::PathChanged << QStringList();
    QTest::newRow("session closed") << uint('4') << true << true << injected << true << QString() << failed << failed
                                    << QStringList();
    QTest::newRow("press refused") << uint('4') << true << true << injected << false << QStringLiteral("press")
                                   << failed << sent << pressAndRelease(XKB_KEY_4);
    // The press went in: the key is let go again rather than left down.
    QTest::newRow("release refused") << uint('4') << true << true << injected << false << QStringLiteral("release")
                                     << failed << sent << both;
    QTest::newRow("press unanswered") << uint('4') << true << true << injected << false << QStringLiteral("slowPress")
                                      << failed << sent << both;
}

void PortalKeysTest::sendKey()
{
    QFETCH(uint, character);
    QFETCH(bool, targetExists);
    QFETCH(bool, focused);
    QFETCH(DeliveryPath, path);
    QFETCH(bool, sessionCloses);
    QFETCH(QString, failKey);
    QFETCH(SendResult, endResult);
    QFETCH(SendResult, characterResult);
    QFETCH(QStringList, sent);

    FakePortal::Script script;
    script.failKey = failKey;
    PortalHost host(script);
    QVERIFY(host.registered());
    FakeFocus focus;
    PortalKeys keys(focus);
    QCOMPARE(keys.deliveryPath(Target), DeliveryPath::Injected);
    keys.requestAccess();
    QTRY_COMPARE_WITH_TIMEOUT(keys.access(), Access::Granted, testsupport::StateMs);
    if (sessionCloses) {
        QSignalSpy spy(&keys, &PortalKeys::accessChanged);
        QVERIFY(host.fake().closeSession());
        QTRY_COMPARE_WITH_TIMEOUT(keys.access(), Access::NotAsked, testsupport::StateMs);
        QCOMPARE(changes(spy), QList<Access>({Access::NotAsked}));
    }
    focus.targetExists = targetExists;
    focus.focused = focused;

    QCOMPARE(keys.sendKey(Target, KeyStroke::end(), path), endResult);
    QCOMPARE(keys.sendKey(Target, KeyStroke::text(char32_t(character)), path), characterResult);
    QTRY_COMPARE_WITH_TIMEOUT(host.fake().keys(), sent, testsupport::StateMs);
    QCOMPARE(host.fake().sessionErrors(), QStringList());
}

void PortalKeysTest::requestAgain_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("asksAgain");

    QTest::newRow("after a refusal") << QStringLiteral("refuse") << true;
    QTest::newRow("after the session closed") << QStringLiteral("close") << true;
    QTest::newRow("while granted") << QStringLiteral("grant") << false;
}

void PortalKeysTest::requestAgain()
{
    QFETCH(QString, first);
    QFETCH(bool, asksAgain);

    FakePortal::Script script;
    if (first == QLatin1String("refuse")) {
        script.refuseAt = QStringLiteral("Start");
        script.code = 1;
    }
    PortalHost host(script);
    QVERIFY(host.registered());
    FakeFocus focus;
    PortalKeys keys(focus);
    keys.requestAccess();
    QTRY_COMPARE_WITH_TIMEOUT(keys.access(), first == QLatin1String("refuse") ? Access::Refused : Access::Granted,
                              testsupport::StateMs);
    if (first == QLatin1String("close")) {
        QVERIFY(host.fake().closeSession());
        QTRY_COMPARE_WITH_TIMEOUT(keys.access(), Access::NotAsked, testsupport::StateMs);
    }

    host.fake().setScript({});
    QSignalSpy spy(&keys, &PortalKeys::accessChanged);
    keys.requestAccess();
    if (!asksAgain) {
        // A new flow would say Asking at once.
        QCOMPARE(changes(spy), QList<Access>());
        QCOMPARE(host.fake().sessionsCreated(), 1);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(keys.access(), Access::Granted, testsupport::StateMs);
    QCOMPARE(changes(spy), QList<Access>({Access::Asking, Access::Granted}));
    QCOMPARE(host.fake().sessionsCreated(), 2);
    // The keys go to the new session.
    QCOMPARE(keys.sendKey(Target, KeyStroke::text(U'4'), DeliveryPath::Injected), SendResult::Sent);
    QCOMPARE(host.fake().keys(), pressAndRelease(XKB_KEY_4));
    QCOMPARE(host.fake().sessionErrors(), QStringList());
}

namespace {
QStringList* gnomeMessages = nullptr;

void collectGnome(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(type);
    if (gnomeMessages && context.category && QLatin1String(context.category) == QLatin1String("quil.platform.gnome"))
        gnomeMessages->append(message);
}
} // namespace

void PortalKeysTest::failureLogsNoKey_data()
{
    QTest::addColumn<QString>("failKey");
    QTest::newRow("press refused") << QStringLiteral("press");
    QTest::newRow("release refused") << QStringLiteral("release");
}

void PortalKeysTest::failureLogsNoKey()
{
    QFETCH(QString, failKey);

    FakePortal::Script script;
    script.failKey = failKey;
    PortalHost host(script);
    QVERIFY(host.registered());
    FakeFocus focus;
    PortalKeys keys(focus);
    keys.requestAccess();
    QTRY_COMPARE_WITH_TIMEOUT(keys.access(), Access::Granted, testsupport::StateMs);

    QStringList messages;
    gnomeMessages = &messages;
    QLoggingCategory::setFilterRules(QStringLiteral("quil.platform.gnome.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(collectGnome);
    const SendResult result = keys.sendKey(Target, KeyStroke::text(U'7'), DeliveryPath::Injected);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    gnomeMessages = nullptr;

    QCOMPARE(result, SendResult::Failed);
    const QString logged = messages.join(QLatin1Char('\n'));
    QVERIFY2(logged.contains(QLatin1String("NotifyKeyboardKeysym")) && logged.contains(failKey)
                 && logged.contains(QLatin1String("org.freedesktop.DBus.Error.Failed")),
             qPrintable(logged));
    // Neither the digit, nor its keysym 0x37 (55).
    QVERIFY2(!logged.contains(QLatin1Char('7')) && !logged.contains(QLatin1String("55")), qPrintable(logged));
}

QTEST_GUILESS_MAIN(PortalKeysTest)
#include "tst_portalkeys.moc"
