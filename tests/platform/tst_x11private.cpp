// Keys sent to one client: real applications of three toolkits take the End key and the digits
// from synthetic key events under several layouts, groups, lock and modifier states; the keyboard
// itself is never touched; a character that no key types is refused instead of lent a key.
#include "platform/x11/delivery.h"
#include "platform/x11/x11windowsystem.h"

#include "desktop.h"
#include "targetapp.h"
#include "x11testkit.h"

#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using platform::DeliveryPath;
using platform::KeyStroke;
using platform::SendResult;
using platform::x11::X11WindowSystem;
using testsupport::TargetApp;

Q_DECLARE_METATYPE(DeliveryPath)

class X11PrivateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void pathFollowsClass_data();
    void pathFollowsClass();
    void pathOfRunningClients_data();
    void pathOfRunningClients();
    void toolkitsTakeSentKeys_data();
    void toolkitsTakeSentKeys();
    void endWithoutKeyIsLentSpare_data();
    void endWithoutKeyIsLentSpare();
    void characterWithoutKeyIsRefused();
    void keyTakesOnlyTheShownPath_data();
    void keyTakesOnlyTheShownPath();
    void focusOutsideTargetSendsNothing_data();
    void focusOutsideTargetSendsNothing();
    void eventGoesToCreatorAlone();

private:
    std::unique_ptr<TargetApp> start(TargetApp::Kind kind, const QString& title);

    std::unique_ptr<x11testkit::LayoutGuard> m_layout;
    std::unique_ptr<x11testkit::Windows> m_windows;
    std::unique_ptr<testsupport::Desktop> m_desktop;
    QStringList m_held;
};

namespace {
const QString Xdotool = QStringLiteral("xdotool");

QList<KeyStroke> endDigitsEnd()
{
    QList<KeyStroke> strokes{KeyStroke::end()};
    for (char32_t digit = U'0'; digit <= U'9'; ++digit)
        strokes << KeyStroke::text(digit);
    return strokes << KeyStroke::end();
}

const QStringList EndDigitsEnd{"End", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "End"};
} // namespace

void X11PrivateTest::initTestCase()
{
    m_layout = std::make_unique<x11testkit::LayoutGuard>();
    m_windows = std::make_unique<x11testkit::Windows>();
    m_desktop = std::make_unique<testsupport::Desktop>();
}

void X11PrivateTest::cleanupTestCase()
{
    x11testkit::resetLocks(m_windows->connection());
    m_layout.reset();
}

void X11PrivateTest::cleanup()
{
    for (const QString& key : std::as_const(m_held))
        x11testkit::run(Xdotool, {QStringLiteral("keyup"), key});
    m_held.clear();
    x11testkit::resetLocks(m_windows->connection());
}

std::unique_ptr<TargetApp> X11PrivateTest::start(TargetApp::Kind kind, const QString& title)
{
    auto target = std::make_unique<TargetApp>(kind, title);
    return target->waitReady(*m_desktop) ? std::move(target) : nullptr;
}

void X11PrivateTest::pathFollowsClass_data()
{
    QTest::addColumn<QByteArray>("wmClass");
    QTest::addColumn<DeliveryPath>("path");
    QTest::newRow("xterm") << QByteArray("xterm\0XTerm\0", 12) << DeliveryPath::Injected;
    QTest::newRow("uxterm") << QByteArray("uxterm\0UXTerm\0", 14) << DeliveryPath::Injected;
    QTest::newRow("xterm renamed by -name") << QByteArray("pin\0XTerm\0", 10) << DeliveryPath::Injected;
    QTest::newRow("xterm renamed by -class") << QByteArray("xterm\0Secure\0", 13) << DeliveryPath::Injected;
    QTest::newRow("instance without its zero byte") << QByteArray("xterm") << DeliveryPath::Injected;
    QTest::newRow("letter case counts") << QByteArray("XTerm\0xterm\0", 12) << DeliveryPath::Private;
    QTest::newRow("name that begins like xterm") << QByteArray("xterminal\0Xterminal\0", 20) << DeliveryPath::Private;
    QTest::newRow("Qt") << QByteArray("qttarget\0qttarget\0", 18) << DeliveryPath::Private;
    QTest::newRow("GTK") << QByteArray("gtktarget.py\0Gtktarget.py\0", 26) << DeliveryPath::Private;
    QTest::newRow("no class") << QByteArray() << DeliveryPath::Private;
}

void X11PrivateTest::pathFollowsClass()
{
    QFETCH(QByteArray, wmClass);
    QFETCH(DeliveryPath, path);
    QCOMPARE(platform::x11::deliveryPathForClass(wmClass), path);
}

void X11PrivateTest::pathOfRunningClients_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<DeliveryPath>("path");
    QTest::newRow("Qt") << int(TargetApp::Qt) << DeliveryPath::Private;
    QTest::newRow("GTK") << int(TargetApp::Gtk) << DeliveryPath::Private;
    QTest::newRow("Tk") << int(TargetApp::Tk) << DeliveryPath::Private;
    QTest::newRow("xterm") << int(TargetApp::Xterm) << DeliveryPath::Injected;
}

void X11PrivateTest::pathOfRunningClients()
{
    QFETCH(int, kind);
    QFETCH(DeliveryPath, path);
    auto target = start(TargetApp::Kind(kind), QStringLiteral("path %1").arg(QTest::currentDataTag()));
    QVERIFY2(target, "the target did not come up");
    X11WindowSystem host;
    QCOMPARE(X11WindowSystem::windowOf(host.foregroundWindow()), target->window());
    QCOMPARE(host.deliveryPath(target->window()), path);
    host.setPathOverride(DeliveryPath::Private);
    QCOMPARE(host.deliveryPath(target->window()), DeliveryPath::Private);
}

void X11PrivateTest::toolkitsTakeSentKeys_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QStringList>("lockKeys"); // tapped with xdotool before typing
    QTest::addColumn<uint>("group");
    QTest::addColumn<QStringList>("heldKeys"); // held down with xdotool while typing

    const QStringList us{"-layout", "us"};
    const QStringList fr{"-layout", "fr"};
    const QStringList none;
    for (const TargetApp::Kind kind : {TargetApp::Qt, TargetApp::Gtk, TargetApp::Tk}) {
        const QByteArray name = TargetApp::kindName(kind).toUtf8();
        QTest::newRow(name + " us") << int(kind) << us << none << 0u << none;
        QTest::newRow(name + " fr") << int(kind) << fr << none << 0u << none;
        QTest::newRow(name + " us,fr in the French group")
            << int(kind) << QStringList{"-layout", "us,fr"} << none << 1u << none;
        QTest::newRow(name + " fr with Caps Lock and NumLock")
            << int(kind) << fr << QStringList{"Caps_Lock", "Num_Lock"} << 0u << none;
        QTest::newRow(name + " us with Shift held") << int(kind) << us << none << 0u << QStringList{"Shift_L"};
    }
}

void X11PrivateTest::toolkitsTakeSentKeys()
{
    QFETCH(int, kind);
    QFETCH(QStringList, layout);
    QFETCH(QStringList, lockKeys);
    QFETCH(uint, group);
    QFETCH(QStringList, heldKeys);

    xcb_connection_t* conn = m_windows->connection();
    QVERIFY(m_layout->set(layout));
    for (const QString& key : lockKeys)
        QVERIFY(x11testkit::run(Xdotool, {QStringLiteral("key"), key}));
    if (group)
        x11testkit::lockGroup(conn, static_cast<uint8_t>(group));
    QCOMPARE(uint(x11testkit::modifierState(conn).group), group);

    auto target = start(TargetApp::Kind(kind), QStringLiteral("sent %1").arg(QTest::currentDataTag()));
    QVERIFY2(target, "the target did not come up");
    for (const QString& key : heldKeys) {
        QVERIFY(x11testkit::run(Xdotool, {QStringLiteral("keydown"), key}));
        m_held << key;
    }
    const x11testkit::ModifierState before = x11testkit::modifierState(conn);

    X11WindowSystem host;
    QCOMPARE(host.deliveryPath(target->window()), DeliveryPath::Private);
    for (const KeyStroke& stroke : endDigitsEnd())
        QVERIFY2(host.sendKey(target->window(), stroke, DeliveryPath::Private) == SendResult::Sent,
                 stroke.kind == KeyStroke::Kind::End ? "End refused" : "digit refused");

    QVERIFY2(
        testsupport::waitUntil([&] { return target->received().size() >= EndDigitsEnd.size(); }, testsupport::StateMs),
        qPrintable(QStringLiteral("received %1").arg(target->received().join(u' '))));
    QCOMPARE(target->received(), EndDigitsEnd);
    // Nothing was pressed, locked or lent on the keyboard.
    const x11testkit::ModifierState after = x11testkit::modifierState(conn);
    QCOMPARE(x11testkit::modifierNames(after.base), x11testkit::modifierNames(before.base));
    QCOMPARE(x11testkit::modifierNames(after.locked), x11testkit::modifierNames(before.locked));
    QCOMPARE(after.group, before.group);
    QVERIFY(host.keyboard().mappedSpareKeys().empty());
}

void X11PrivateTest::endWithoutKeyIsLentSpare_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("Qt") << int(TargetApp::Qt);
    QTest::newRow("GTK") << int(TargetApp::Gtk);
    QTest::newRow("Tk") << int(TargetApp::Tk);
}

void X11PrivateTest::endWithoutKeyIsLentSpare()
{
    QFETCH(int, kind);
    QVERIFY(m_layout->set({"-layout", "us"}));
    QVERIFY(x11testkit::run(QStringLiteral("xmodmap"), {QStringLiteral("-e"), QStringLiteral("keycode 115 =")}));
    auto target = start(TargetApp::Kind(kind), QStringLiteral("spare %1").arg(QTest::currentDataTag()));
    QVERIFY2(target, "the target did not come up");

    X11WindowSystem host;
    // The client learns the lent key from the MappingNotify that reaches it before the key event.
    QCOMPARE(host.sendKey(target->window(), KeyStroke::end(), DeliveryPath::Private), SendResult::Sent);
    QCOMPARE(host.keyboard().mappedSpareKeys().size(), size_t(1));
    QCOMPARE(host.sendKey(target->window(), KeyStroke::text(U'4'), DeliveryPath::Private), SendResult::Sent);
    const QStringList expected{"End", "4"};
    QVERIFY2(testsupport::waitUntil([&] { return target->received().size() >= expected.size(); }, testsupport::StateMs),
             qPrintable(QStringLiteral("received %1").arg(target->received().join(u' '))));
    QCOMPARE(target->received(), expected);
    QVERIFY(testsupport::waitUntil([&] { return host.keyboard().mappedSpareKeys().empty(); }, testsupport::StateMs));
}

void X11PrivateTest::characterWithoutKeyIsRefused()
{
    // A spare key's new keysym would reach every client with MappingNotify: the digit itself.
    QVERIFY(m_layout->set({"-layout", "us"}));
    QVERIFY(x11testkit::run(QStringLiteral("xmodmap"), {QStringLiteral("-e"), QStringLiteral("keycode 10 =")}));
    auto target = start(TargetApp::Qt, QStringLiteral("refused"));
    QVERIFY2(target, "the target did not come up");

    X11WindowSystem host;
    QCOMPARE(host.sendKey(target->window(), KeyStroke::text(U'1'), DeliveryPath::Private), SendResult::Failed);
    QVERIFY(host.keyboard().mappedSpareKeys().empty());
    QCOMPARE(host.sendKey(target->window(), KeyStroke::text(U'2'), DeliveryPath::Private), SendResult::Sent);
    QVERIFY(testsupport::waitUntil([&] { return !target->received().isEmpty(); }, testsupport::StateMs));
    // No key more: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(target->received(), QStringList{"2"});
    // No keysym at all.
    QCOMPARE(host.sendKey(target->window(), KeyStroke::text(0x10FFFF), DeliveryPath::Private), SendResult::Failed);
}

void X11PrivateTest::keyTakesOnlyTheShownPath_data()
{
    QTest::addColumn<QByteArray>("wmClass");
    QTest::addColumn<int>("result");
    QTest::newRow("class unchanged") << QByteArray() << int(SendResult::Sent);
    QTest::newRow("rewritten to xterm") << QByteArray("xterm\0XTerm\0", 12) << int(SendResult::PathChanged);
    QTest::newRow("rewritten to uxterm's class alone")
        << QByteArray("any\0UXTerm\0", 11) << int(SendResult::PathChanged);
}

void X11PrivateTest::keyTakesOnlyTheShownPath()
{
    // Any client may rewrite another's WM_CLASS: a key that would then be injected, which every
    // keylogger sees, is not sent at all.
    QFETCH(QByteArray, wmClass);
    QFETCH(int, result);
    QVERIFY(m_layout->set({"-layout", "us"}));
    auto target = start(TargetApp::Qt, QStringLiteral("class %1").arg(QTest::currentDataTag()));
    QVERIFY2(target, "the target did not come up");
    X11WindowSystem host;
    const DeliveryPath shown = host.deliveryPath(host.foregroundWindow());
    QCOMPARE(shown, DeliveryPath::Private);
    if (!wmClass.isEmpty())
        m_windows->setText(target->window(), "WM_CLASS", "STRING", wmClass);
    QCOMPARE(int(host.sendKey(target->window(), KeyStroke::text(U'6'), shown)), result);
    const QStringList expected = result == int(SendResult::Sent) ? QStringList{"6"} : QStringList();
    testsupport::waitUntil([&] { return target->received().size() >= expected.size(); }, testsupport::StateMs);
    // No key more: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(target->received(), expected);
}

void X11PrivateTest::focusOutsideTargetSendsNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("Qt") << int(TargetApp::Qt);
    QTest::newRow("GTK") << int(TargetApp::Gtk);
    QTest::newRow("Tk") << int(TargetApp::Tk);
}

void X11PrivateTest::focusOutsideTargetSendsNothing()
{
    QFETCH(int, kind);
    QVERIFY(m_layout->set({"-layout", "us"}));
    auto target = start(TargetApp::Kind(kind), QStringLiteral("unfocused %1").arg(QTest::currentDataTag()));
    QVERIFY2(target, "the target did not come up");
    auto other = start(TargetApp::Qt, QStringLiteral("focused"));
    QVERIFY2(other, "the other window did not come up");
    QCOMPARE(m_windows->activeWindow(), other->window());

    X11WindowSystem host;
    QCOMPARE(host.sendKey(target->window(), KeyStroke::text(U'7'), DeliveryPath::Private), SendResult::NotFocused);
    // No key more: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(target->received(), QStringList());
    QCOMPARE(other->received(), QStringList());
}

void X11PrivateTest::eventGoesToCreatorAlone()
{
    QVERIFY(m_layout->set({"-layout", "fr"}));
    // The test's own window: its connection, the creator, is the one that must get the keys.
    const uint32_t window = m_windows->show(QStringLiteral("creator"));
    QVERIFY(m_windows->waitActive(window));
    xcb_connection_t* own = m_windows->connection();
    // Another client that asks for the window's key events.
    xcb_connection_t* spy = xcb_connect(nullptr, nullptr);
    const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_change_window_attributes(spy, window, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(spy, xcb_get_input_focus(spy), nullptr));

    X11WindowSystem host;
    QCOMPARE(host.sendKey(window, KeyStroke::text(U'5'), DeliveryPath::Private), SendResult::Sent);

    QList<xcb_key_press_event_t> got;
    testsupport::waitUntil(
        [&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(own)) {
                const uint8_t type = event->response_type & 0x7F;
                if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
                    got << *reinterpret_cast<xcb_key_press_event_t*>(event);
                std::free(event);
            }
            return got.size() >= 2;
        },
        testsupport::StateMs);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].response_type, uint8_t(XCB_KEY_PRESS | 0x80)); // marked as sent by a client
    QCOMPARE(got[1].response_type, uint8_t(XCB_KEY_RELEASE | 0x80));
    for (const xcb_key_press_event_t& e : got) {
        QCOMPARE(e.detail, xcb_keycode_t(14)); // AE05: "5" on its second level in the French layout
        QCOMPARE(e.state, uint16_t(XCB_MOD_MASK_SHIFT));
        QCOMPARE(e.event, window);
        QCOMPARE(e.root, m_windows->root());
        QCOMPARE(e.child, xcb_window_t(XCB_NONE));
        QCOMPARE(e.same_screen, uint8_t(1));
        QVERIFY(e.time != XCB_CURRENT_TIME);
    }

    std::free(xcb_get_input_focus_reply(spy, xcb_get_input_focus(spy), nullptr));
    int spied = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(spy)) {
        const uint8_t type = event->response_type & 0x7F;
        spied += type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE;
        std::free(event);
    }
    xcb_disconnect(spy);
    QCOMPARE(spied, 0);
}

QTEST_GUILESS_MAIN(X11PrivateTest)
#include "tst_x11private.moc"
