// The Wayland backend against a real headless compositor (sway or KWin, started by
// scripts/with-wayland.sh): the window list, activation by our own handles, and End and digits that
// reach GTK 3 and Qt 6 fields whole, in order, in the window that was chosen and in no other.
#include "platform/wayland/keystrokes.h"
#include "platform/wayland/waylandwindowsystem.h"
#include "wait.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using platform::DeliveryPath;
using platform::KeyStroke;
using platform::SendResult;
using platform::WindowHandle;
using platform::wayland::WaylandWindowSystem;

namespace {

// A target application on Wayland with a log of what reached its field (the shared target programs).
class Target
{
public:
    enum Kind { Qt, Gtk };

    Target(Kind kind, const QString& title)
        : m_title(title)
        , m_log(m_dir.filePath(QStringLiteral("received")))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        if (kind == Qt)
            m_process.start(QStringLiteral(QT_TARGET_EXECUTABLE), {title, m_log});
        else
            m_process.start(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral(QUIL_TARGETS_DIR "/gtktarget.py"), title, m_log});
        m_process.waitForStarted(10000);
    }
    ~Target() { close(); }

    void close()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QStringList received() const
    {
        QFile file(m_log);
        QStringList keys;
        if (!file.open(QIODevice::ReadOnly))
            return keys;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                keys << QString::fromUtf8(line.left(line.lastIndexOf(' ')));
        }
        return keys;
    }

    const QString& title() const { return m_title; }

private:
    QString m_title;
    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_process;
};

// The user's own keyboard in the user's layout. On wlroots a client holds the map of the keyboard
// that typed last: a key pressed here gives the focused target the user's map, which our keys must
// then override.
class UserKeyboard
{
public:
    UserKeyboard(wl_display* display, const QByteArray& layout)
        : m_display(display)
    {
        static constexpr wl_registry_listener listener{
            [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                auto* self = static_cast<UserKeyboard*>(data);
                if (qstrcmp(interface, "wl_seat") == 0)
                    self->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
                else if (qstrcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
                    self->m_manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
            },
            [](void*, wl_registry*, uint32_t) {}};
        m_registry = wl_display_get_registry(display);
        wl_registry_add_listener(m_registry, &listener, this);
        wl_display_roundtrip(display);
        if (!m_manager || !m_seat)
            return;
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names{"evdev", "pc105", layout.constData(), "", ""};
        xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        const QByteArray bytes(text, qstrlen(text) + 1);
        free(text);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        const int fd = memfd_create("user-keymap", MFD_CLOEXEC);
        if (write(fd, bytes.constData(), bytes.size()) != bytes.size())
            return;
        m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_manager, m_seat);
        zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, bytes.size());
        ::close(fd);
        wl_display_roundtrip(display);
    }

    ~UserKeyboard()
    {
        if (m_keyboard)
            zwp_virtual_keyboard_v1_destroy(m_keyboard);
        if (m_manager)
            zwp_virtual_keyboard_manager_v1_destroy(m_manager);
        if (m_seat)
            wl_seat_destroy(m_seat);
        wl_registry_destroy(m_registry);
        wl_display_roundtrip(m_display);
    }

    bool usable() const { return m_keyboard != nullptr; }

    // Shift alone: it types nothing, and makes this keyboard the one that typed last.
    void pressShift()
    {
        constexpr uint32_t leftShift = 42;
        zwp_virtual_keyboard_v1_key(m_keyboard, platform::wayland::eventTime(), leftShift, 1);
        zwp_virtual_keyboard_v1_key(m_keyboard, platform::wayland::eventTime(), leftShift, 0);
        wl_display_roundtrip(m_display);
    }

private:
    wl_display* m_display;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    zwp_virtual_keyboard_manager_v1* m_manager = nullptr;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
};

} // namespace

class WaylandTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void listsWindowsAndFollowsActivation();
    void typesEndAndDigits_data();
    void typesEndAndDigits();
    void sameTitleWindowsGetTheirOwnDigits();
    void keysNeedTheFocusInTheTarget();
    void closedTargetIsGone();

private:
    WindowHandle waitForWindow(const QString& title);
    WindowHandle soleActive();
    bool aimAt(WindowHandle window);
    QStringList typeInto(WindowHandle window, const QString& digits);

    // One for the whole run: its virtual keyboard must exist before the targets start.
    std::unique_ptr<WaylandWindowSystem> m_ws;
    wl_display* m_userDisplay = nullptr;
    std::unique_ptr<UserKeyboard> m_user;
    QByteArray m_compositor;
};

void WaylandTest::initTestCase()
{
    m_compositor = qgetenv("QUIL_TEST_COMPOSITOR");
    if (m_compositor.isEmpty())
        QSKIP("needs a compositor from scripts/with-wayland.sh");
    m_ws = std::make_unique<WaylandWindowSystem>();
    QVERIFY2(m_ws->connected(), "no connection to the compositor");
    QVERIFY2(m_ws->typesIntoTargets(), "the compositor offers no window list or no keys to this client");
    if (m_compositor == "sway") {
        m_userDisplay = wl_display_connect(nullptr);
        m_user = std::make_unique<UserKeyboard>(m_userDisplay, qgetenv("QUIL_TEST_XKB_LAYOUT"));
        QVERIFY(m_user->usable());
    }
}

void WaylandTest::cleanupTestCase()
{
    m_user.reset();
    if (m_userDisplay)
        wl_display_disconnect(m_userDisplay);
    m_ws.reset();
}

WindowHandle WaylandTest::waitForWindow(const QString& title)
{
    WindowHandle found = 0;
    testsupport::waitUntil(
        [&] {
            m_ws->roundTrip();
            for (auto it = m_ws->toplevels().cbegin(); it != m_ws->toplevels().cend(); ++it) {
                if (it->title == title)
                    found = it.key();
            }
            return found != 0;
        },
        testsupport::StateMs);
    // Compositors activate a new window once it has drawn, which on a busy machine comes well
    // after it is listed; an aim taken before that would be undone by it. Targets therefore start
    // one at a time.
    if (found)
        testsupport::waitUntil([&] { return soleActive() == found; }, testsupport::StateMs);
    return found;
}

WindowHandle WaylandTest::soleActive()
{
    m_ws->roundTrip();
    WindowHandle active = 0;
    for (auto it = m_ws->toplevels().cbegin(); it != m_ws->toplevels().cend(); ++it) {
        if (it->active) {
            if (active)
                return 0;
            active = it.key();
        }
    }
    return active;
}

bool WaylandTest::aimAt(WindowHandle window)
{
    // The aim counts once the window alone has held the activation for the time the toolkit takes
    // to put the focus into its field.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!m_ws->activate(window))
            return false;
        if (!testsupport::waitUntil([&] { return soleActive() == window; }, testsupport::StateMs))
            continue;
        QElapsedTimer held;
        held.start();
        bool kept = true;
        while (kept && held.elapsed() < 300) {
            QTest::qWait(20);
            kept = soleActive() == window;
        }
        if (!kept)
            continue;
        if (m_user)
            m_user->pressShift();
        return true;
    }
    return false;
}

QStringList WaylandTest::typeInto(WindowHandle window, const QString& digits)
{
    QStringList expected;
    for (QChar digit : digits) {
        for (const KeyStroke& key : {KeyStroke::end(), KeyStroke::text(digit.unicode())}) {
            const SendResult result = m_ws->sendKey(window, key, m_ws->deliveryPath(window));
            if (result != SendResult::Sent)
                return {QStringLiteral("send failed: %1").arg(int(result))};
        }
        expected << QStringLiteral("End") << QString(digit);
    }
    return expected;
}

void WaylandTest::listsWindowsAndFollowsActivation()
{
    Target alpha(Target::Qt, QStringLiteral("Alpha"));
    const WindowHandle a = waitForWindow(alpha.title());
    Target beta(Target::Gtk, QStringLiteral("Beta"));
    const WindowHandle b = waitForWindow(beta.title());
    QVERIFY(a && b && a != b);
    QCOMPARE(m_ws->windowText(a, platform::TitleCapacity), QStringLiteral("Alpha"));
    QCOMPARE(m_ws->windowText(a, 3), QStringLiteral("Alp"));
    QVERIFY(!m_ws->isOwnWindow(a));
    QVERIFY(!m_ws->isOwnWindow(b));
    QVERIFY(aimAt(a));
    QVERIFY(aimAt(b));
    QVERIFY(aimAt(a));
    QVERIFY(!m_ws->activate(0));
}

void WaylandTest::typesEndAndDigits_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("Qt 6") << int(Target::Qt);
    QTest::newRow("GTK 3") << int(Target::Gtk);
}

void WaylandTest::typesEndAndDigits()
{
    QFETCH(int, kind);
    Target target(Target::Kind(kind), QStringLiteral("Field of %1").arg(QTest::currentDataTag()));
    const WindowHandle window = waitForWindow(target.title());
    QVERIFY(window);
    QVERIFY(aimAt(window));
    const QStringList expected = typeInto(window, QStringLiteral("4719250386"));
    testsupport::waitUntil([&] { return target.received().size() >= expected.size(); }, testsupport::StateMs);
    // No key more: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(target.received(), expected);
}

void WaylandTest::sameTitleWindowsGetTheirOwnDigits()
{
    Target first(Target::Qt, QStringLiteral("Twin"));
    const WindowHandle a = waitForWindow(QStringLiteral("Twin"));
    Target second(Target::Qt, QStringLiteral("Twin"));
    WindowHandle b = 0;
    QVERIFY(testsupport::waitUntil(
        [&] {
            m_ws->roundTrip();
            for (auto it = m_ws->toplevels().cbegin(); it != m_ws->toplevels().cend(); ++it) {
                // KWin tells twins apart by a number after the title: "Twin <2>".
                if (it->title.startsWith(QLatin1String("Twin")) && it.key() != a)
                    b = it.key();
            }
            return b != 0;
        },
        testsupport::StateMs));
    testsupport::waitUntil([&] { return soleActive() == b; }, testsupport::StateMs);
    QStringList expectedA, expectedB;
    for (const auto& [window, digit] : {std::pair{a, "4"}, {b, "7"}, {a, "1"}, {b, "2"}}) {
        QVERIFY(aimAt(window));
        (window == a ? expectedA : expectedB) << typeInto(window, QString::fromLatin1(digit));
    }
    testsupport::waitUntil([&] { return first.received().size() >= 4 && second.received().size() >= 4; },
                           testsupport::StateMs);
    // No key more: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(first.received(), expectedA);
    QCOMPARE(second.received(), expectedB);
}

void WaylandTest::keysNeedTheFocusInTheTarget()
{
    Target aimed(Target::Qt, QStringLiteral("Aimed"));
    const WindowHandle a = waitForWindow(aimed.title());
    Target other(Target::Gtk, QStringLiteral("Other"));
    const WindowHandle o = waitForWindow(other.title());
    QVERIFY(a && o);
    QVERIFY(aimAt(o));
    QCOMPARE(m_ws->sendKey(a, KeyStroke::text(U'5'), m_ws->deliveryPath(a)), SendResult::NotFocused);
    // No key more: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(aimed.received(), QStringList());
    QCOMPARE(other.received(), QStringList());
}

void WaylandTest::closedTargetIsGone()
{
    Target bystander(Target::Qt, QStringLiteral("Bystander"));
    const WindowHandle b = waitForWindow(bystander.title());
    WindowHandle gone = 0;
    {
        Target target(Target::Qt, QStringLiteral("Short-lived"));
        gone = waitForWindow(target.title());
        QVERIFY(gone);
        QVERIFY(aimAt(gone));
        target.close();
    }
    QVERIFY(testsupport::waitUntil(
        [&] {
            m_ws->roundTrip();
            return !m_ws->toplevels().contains(gone);
        },
        testsupport::StateMs));
    QVERIFY(aimAt(b));
    QVERIFY(!m_ws->activate(gone));
    QCOMPARE(m_ws->sendKey(gone, KeyStroke::text(U'5'), m_ws->deliveryPath(gone)), SendResult::Gone);
    // No key more: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(bystander.received(), QStringList());
}

QTEST_GUILESS_MAIN(WaylandTest)
#include "tst_wayland.moc"
