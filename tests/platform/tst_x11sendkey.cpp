// Typing through XTest into a real X client: xterm running `cat` in raw mode writes every byte it
// receives to a file, under several layouts and lock states; the digits must arrive as digits, End
// as End, and the keyboard's modifiers must be as the user left them.
#include "platform/x11/x11windowsystem.h"

#include "desktop.h"
#include "x11testkit.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

using platform::KeyStroke;
using platform::x11::X11WindowSystem;

class X11SendKeyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void typesDigitsAndEnd_data();
    void typesDigitsAndEnd();
    void spareKeyIsGivenBack();
    void refusesWithoutKeysymOrTarget();

private:
    /** Starts xterm with `cat` writing to a file; the window is active when this returns. */
    bool startCat(const QString& title);
    QByteArray received() const;

    std::unique_ptr<x11testkit::LayoutGuard> m_layout;
    std::unique_ptr<x11testkit::Windows> m_windows;
    QTemporaryDir m_dir;
    QProcess m_xterm;
    QStringList m_held;
    int m_run = 0;
};

namespace {
const QByteArray EndSequence = "\x1b[F"; // what xterm sends for End
const QString Xdotool = QStringLiteral("xdotool");
} // namespace

void X11SendKeyTest::initTestCase()
{
    m_layout = std::make_unique<x11testkit::LayoutGuard>();
    m_windows = std::make_unique<x11testkit::Windows>();
    QVERIFY(m_dir.isValid());
}

void X11SendKeyTest::cleanupTestCase()
{
    x11testkit::resetLocks(m_windows->connection());
    m_layout.reset();
}

void X11SendKeyTest::cleanup()
{
    for (const QString& key : std::as_const(m_held))
        x11testkit::run(Xdotool, {QStringLiteral("keyup"), key});
    m_held.clear();
    if (m_xterm.state() != QProcess::NotRunning) {
        m_xterm.kill();
        m_xterm.waitForFinished();
    }
    x11testkit::resetLocks(m_windows->connection());
}

bool X11SendKeyTest::startCat(const QString& title)
{
    const QString out = m_dir.filePath(QStringLiteral("out%1").arg(++m_run));
    const QString ready = out + QStringLiteral(".ready");
    m_xterm.setProperty("out", out);
    const QString script = QStringLiteral("stty raw -echo; : > '%1'; exec cat > '%2'").arg(ready, out);
    m_xterm.start(
        QStringLiteral("xterm"),
        {QStringLiteral("-T"), title, QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    if (!m_xterm.waitForStarted())
        return false;
    testsupport::Desktop desktop;
    const testsupport::ClientWindow window
        = desktop.waitForWindow([&](const testsupport::ClientWindow& w) { return w.title == title; });
    return window.id && testsupport::waitUntil([&] { return QFile::exists(ready); })
        && m_windows->waitActive(window.id);
}

QByteArray X11SendKeyTest::received() const
{
    QFile file(m_xterm.property("out").toString());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void X11SendKeyTest::typesDigitsAndEnd_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QStringList>("lockKeys"); // tapped with xdotool before typing
    QTest::addColumn<uint>("locked"); // the locked modifiers that gives
    QTest::addColumn<uint>("group");
    QTest::addColumn<QStringList>("heldKeys"); // held down with xdotool while typing
    QTest::addColumn<QStringList>("xmodmap"); // changes to the map after the layout

    const QStringList us{"-layout", "us"};
    const QStringList fr{"-layout", "fr"};
    const QStringList de{"-layout", "de"};
    const QStringList none;
    QTest::newRow("us") << us << none << 0u << 0u << none << none;
    QTest::newRow("fr") << fr << none << 0u << 0u << none << none;
    QTest::newRow("de") << de << none << 0u << 0u << none << none;
    QTest::newRow("fr with NumLock") << fr << QStringList{"Num_Lock"} << 0x10u << 0u << none << none;
    QTest::newRow("fr with Caps Lock") << fr << QStringList{"Caps_Lock"} << 0x02u << 0u << none << none;
    QTest::newRow("us with Caps Lock") << us << QStringList{"Caps_Lock"} << 0x02u << 0u << none << none;
    QTest::newRow("de with NumLock and Caps Lock")
        << de << QStringList{"Num_Lock", "Caps_Lock"} << 0x12u << 0u << none << none;
    QTest::newRow("lt on level three with Caps Lock")
        << QStringList{"-layout", "lt"} << QStringList{"Caps_Lock"} << 0x02u << 0u << none << none;
    QTest::newRow("us,fr in the French group") << QStringList{"-layout", "us,fr"} << none << 0u << 1u << none << none;
    QTest::newRow("us with Shift held") << us << none << 0u << 0u << QStringList{"Shift_L"} << none;
    QTest::newRow("fr with Shift held") << fr << none << 0u << 0u << QStringList{"Shift_L"} << none;
    QTest::newRow("us with Control held") << us << none << 0u << 0u << QStringList{"Control_L"} << none;
    QTest::newRow("us with Shift Lock") << QStringList{"-layout", "us", "-option", "caps:shiftlock"}
                                        << QStringList{"Shift_Lock"} << 0x01u << 0u << none << none;
    QTest::newRow("us without an End key") << us << none << 0u << 0u << none << QStringList{"keycode 115 ="};
    QTest::newRow("us without End and digits keys")
        << us << QStringList{"Num_Lock"} << 0x10u << 0u << none
        << QStringList{"keycode 115 =", "keycode 10 =", "keycode 11 =", "keycode 19 ="};
}

void X11SendKeyTest::typesDigitsAndEnd()
{
    QFETCH(QStringList, layout);
    QFETCH(QStringList, lockKeys);
    QFETCH(uint, locked);
    QFETCH(uint, group);
    QFETCH(QStringList, heldKeys);
    QFETCH(QStringList, xmodmap);

    xcb_connection_t* conn = m_windows->connection();
    QVERIFY(m_layout->set(layout));
    for (const QString& expression : xmodmap)
        QVERIFY(x11testkit::run(QStringLiteral("xmodmap"), {QStringLiteral("-e"), expression}));
    for (const QString& key : lockKeys)
        QVERIFY(x11testkit::run(Xdotool, {QStringLiteral("key"), key}));
    if (group)
        x11testkit::lockGroup(conn, static_cast<uint8_t>(group));
    QCOMPARE(uint(x11testkit::modifierState(conn).locked), locked);
    QCOMPARE(uint(x11testkit::modifierState(conn).group), group);

    const QString title = QStringLiteral("cat %1").arg(QTest::currentDataTag());
    QVERIFY2(startCat(title), "xterm did not come up");
    for (const QString& key : heldKeys) {
        QVERIFY(x11testkit::run(Xdotool, {QStringLiteral("keydown"), key}));
        m_held << key;
    }
    const x11testkit::ModifierState before = x11testkit::modifierState(conn);

    X11WindowSystem host;
    host.setPathOverride(platform::DeliveryPath::Injected);
    const platform::WindowHandle target = host.foregroundWindow();
    QCOMPARE(host.windowText(target, 254), title);
    QList<KeyStroke> strokes{KeyStroke::end()};
    for (char32_t digit = U'0'; digit <= U'9'; ++digit)
        strokes << KeyStroke::text(digit);
    strokes << KeyStroke::end();
    for (const KeyStroke& stroke : strokes)
        QVERIFY2(host.sendKey(target, stroke, platform::DeliveryPath::Injected) == platform::SendResult::Sent,
                 stroke.kind == KeyStroke::Kind::End ? "End refused" : "digit refused");

    const QByteArray expected = EndSequence + "0123456789" + EndSequence;
    QVERIFY2(testsupport::waitUntil([&] { return received().size() >= expected.size(); }, testsupport::StateMs),
             qPrintable(QStringLiteral("received %1").arg(QString::fromLatin1(received().toPercentEncoding()))));
    QCOMPARE(received(), expected);

    const x11testkit::ModifierState after = x11testkit::modifierState(conn);
    QCOMPARE(x11testkit::modifierNames(after.base), x11testkit::modifierNames(before.base));
    QCOMPARE(x11testkit::modifierNames(after.locked), x11testkit::modifierNames(before.locked));
    QCOMPARE(after.group, before.group);
}

void X11SendKeyTest::spareKeyIsGivenBack()
{
    QVERIFY(m_layout->set({"-layout", "us"}));
    QVERIFY(x11testkit::run(QStringLiteral("xmodmap"), {QStringLiteral("-e"), QStringLiteral("keycode 115 =")}));
    QVERIFY2(startCat(QStringLiteral("cat spare")), "xterm did not come up");

    X11WindowSystem host;
    host.setPathOverride(platform::DeliveryPath::Injected);
    QCOMPARE(host.sendKey(host.foregroundWindow(), KeyStroke::end(), platform::DeliveryPath::Injected),
             platform::SendResult::Sent);
    const std::vector<xkb_keycode_t> lent = host.keyboard().mappedSpareKeys();
    QCOMPARE(lent.size(), size_t(1));
    QVERIFY(testsupport::waitUntil([&] { return received() == EndSequence; }, testsupport::StateMs));

    // Given back a moment later: the map has no End key again, and the lent key types nothing.
    QVERIFY(testsupport::waitUntil([&] { return host.keyboard().mappedSpareKeys().empty(); }, testsupport::StateMs));
    m_windows->sync();
    const platform::x11::Keymap* keymap = host.keyboard().keymap();
    QVERIFY(keymap);
    QVERIFY(keymap->combos(XKB_KEY_End, 0).empty());
    const std::vector<xkb_keycode_t> spare = keymap->spareKeycodes();
    QVERIFY(std::find(spare.begin(), spare.end(), lent.front()) != spare.end());
}

void X11SendKeyTest::refusesWithoutKeysymOrTarget()
{
    QVERIFY(m_layout->set({"-layout", "us"}));
    X11WindowSystem host;
    host.setPathOverride(platform::DeliveryPath::Injected);
    const platform::WindowHandle root = m_windows->root();
    QCOMPARE(host.sendKey(root, KeyStroke::text(0x10FFFF), platform::DeliveryPath::Injected),
             platform::SendResult::Failed); // no keysym
    QCOMPARE(host.sendKey(0, KeyStroke::text(U'1'), platform::DeliveryPath::Injected),
             platform::SendResult::Gone); // no target
    QVERIFY(host.keyboard().mappedSpareKeys().empty());
}

QTEST_GUILESS_MAIN(X11SendKeyTest)
#include "tst_x11sendkey.moc"
