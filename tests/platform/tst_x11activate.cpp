// The foreground window and its activation under openbox, with real windows of the test's own.
#include "platform/x11/titles.h"
#include "platform/x11/x11windowsystem.h"

#include "desktop.h"
#include "x11testkit.h"

#include <QTest>

#include <xcb/xcb.h>

#include <atomic>
#include <thread>

using platform::x11::X11WindowSystem;

class X11ActivateTest : public QObject
{
    Q_OBJECT

private slots:
    void foregroundIsTheActiveWindow();
    void foregroundIsZeroWithoutActiveWindow();
    void lastOfQuickChangesIsTheForeground();
    void pollFollowsTitleOfWindowInFront_data();
    void pollFollowsTitleOfWindowInFront();
    void activatesTheWindowNotItsTitle_data();
    void activatesTheWindowNotItsTitle();
    void refusesGoneWindow_data();
    void refusesGoneWindow();
    void restoresMinimisedWindow();

private:
    /** Makes `window` active, as the user would by clicking it. */
    void bringToFront(uint32_t window);
    /** The active window stays `window` for a while. */
    void staysActive(uint32_t window);

    /** The window in front as the keypad records it: its handle, whose window is `expected`. */
    platform::WindowHandle record(uint32_t expected);

    X11WindowSystem m_host;
};

platform::WindowHandle X11ActivateTest::record(uint32_t expected)
{
    // Openbox names no window active for a moment when another one maps or the focus moves.
    platform::WindowHandle handle = 0;
    testsupport::waitUntil([&] {
        handle = m_host.foregroundWindow();
        return X11WindowSystem::windowOf(handle) == expected;
    });
    if (X11WindowSystem::windowOf(handle) != expected)
        qWarning("in front: 0x%x, expected 0x%x", X11WindowSystem::windowOf(handle), expected);
    return X11WindowSystem::windowOf(handle) == expected ? handle : 0;
}

void X11ActivateTest::bringToFront(uint32_t window)
{
    x11testkit::Windows w;
    w.activate(window);
    QVERIFY2(w.waitActive(window), qPrintable(QStringLiteral("0x%1 did not become active").arg(window, 0, 16)));
    // The backend learns of the change from an event on its own connection, a moment later on a busy machine.
    testsupport::waitUntil([&] { return X11WindowSystem::windowOf(m_host.foregroundWindow()) == window; });
}

void X11ActivateTest::staysActive(uint32_t window)
{
    x11testkit::Windows w;
    // Nothing takes the activation away: a check that something does not happen watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(w.activeWindow(), window);
}

void X11ActivateTest::foregroundIsTheActiveWindow()
{
    x11testkit::Windows windows;
    // Openbox does not always give a new window the focus: the test activates each one itself.
    const uint32_t first = windows.show(QStringLiteral("First"));
    bringToFront(first);
    const uint32_t second = windows.show(QStringLiteral("Second"));
    bringToFront(second);
    QCOMPARE(X11WindowSystem::windowOf(m_host.foregroundWindow()), second);
    QCOMPARE(m_host.windowText(m_host.foregroundWindow(), 254), QStringLiteral("Second"));
    bringToFront(first);
    QCOMPARE(X11WindowSystem::windowOf(m_host.foregroundWindow()), first);
    QCOMPARE(m_host.windowText(m_host.foregroundWindow(), 254), QStringLiteral("First"));
}

void X11ActivateTest::pollFollowsTitleOfWindowInFront_data()
{
    QTest::addColumn<bool>("netWmName");
    QTest::newRow("_NET_WM_NAME") << true;
    QTest::newRow("WM_NAME only") << false;
}

void X11ActivateTest::pollFollowsTitleOfWindowInFront()
{
    // The title of the window in front is read once and then followed by its change events; a
    // title changed since the last poll must come out new at the next one.
    QFETCH(bool, netWmName);
    x11testkit::Windows windows;
    const uint32_t window = windows.create();
    auto setTitle = [&](const QString& title) {
        if (netWmName)
            windows.setTitle(window, title);
        else
            windows.setText(window, "WM_NAME", "STRING", title.toLatin1());
    };
    setTitle(QStringLiteral("Before"));
    windows.map(window);
    QVERIFY(testsupport::waitUntil([&] { return windows.wmState(window) == 1; }));
    bringToFront(window);
    for (const QString& title : {QStringLiteral("Before"), QStringLiteral("Before"), QStringLiteral("After"),
                                 QStringLiteral("After"), QStringLiteral("Again")}) {
        setTitle(title);
        platform::WindowHandle front = 0;
        QString read;
        // The change event may reach the keypad's connection a moment after the test's request returns.
        testsupport::waitUntil([&] {
            front = m_host.foregroundWindow();
            read = m_host.windowText(front, 254);
            return read == title;
        });
        QCOMPARE(X11WindowSystem::windowOf(front), window);
        QCOMPARE(read, title);
    }
}

void X11ActivateTest::foregroundIsZeroWithoutActiveWindow()
{
    uint32_t only = 0;
    {
        x11testkit::Windows windows;
        only = windows.show(QStringLiteral("Only"));
        bringToFront(only);
        QCOMPARE(X11WindowSystem::windowOf(m_host.foregroundWindow()), only);
    }
    // Openbox may go on naming the destroyed window as the active one; it is gone all the same.
    x11testkit::Windows observer;
    QVERIFY(testsupport::waitUntil([&] { return !observer.stacking().contains(only); }));
    QCOMPARE(m_host.foregroundWindow(), platform::WindowHandle(0));
    QCOMPARE(m_host.windowText(m_host.foregroundWindow(), 254), QString());
}

void X11ActivateTest::lastOfQuickChangesIsTheForeground()
{
    // A manager names no window, then the new one, a moment apart. A notice of the second that
    // xcb reads along with the reply to a question asked before it must not leave the first
    // answer standing: the keypad would see no window in front until the next change.
    x11testkit::Windows windows;
    const uint32_t front = windows.show(QStringLiteral("Front"));
    bringToFront(front);
    const uint32_t activeAtom = windows.atom("_NET_ACTIVE_WINDOW");
    const uint32_t root = windows.root();
    std::atomic<int> pairsAsked{0};
    std::atomic<int> pairsWritten{0};
    constexpr int Pairs = 200;
    std::thread manager([&] {
        xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
        for (int pair = 1; pair <= Pairs; ++pair) {
            while (pairsAsked >= 0 && pairsAsked < pair)
                std::this_thread::yield();
            if (pairsAsked < 0)
                break;
            for (const uint32_t value : {uint32_t(XCB_NONE), front}) {
                xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, activeAtom, XCB_ATOM_WINDOW, 32, 1, &value);
                std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
            }
            pairsWritten = pair;
        }
        xcb_disconnect(conn);
    });
    int stale = 0;
    for (int pair = 1; pair <= Pairs && !stale; ++pair) {
        pairsAsked = pair;
        while (pairsWritten < pair)
            m_host.foregroundWindow();
        if (!testsupport::waitUntil([&] { return X11WindowSystem::windowOf(m_host.foregroundWindow()) == front; }))
            stale = pair;
    }
    if (stale)
        pairsAsked = -1;
    manager.join();
    QVERIFY2(!stale, qPrintable(QStringLiteral("change %1: no window in front after it").arg(stale)));
}

void X11ActivateTest::activatesTheWindowNotItsTitle_data()
{
    QTest::addColumn<int>("chosen");
    QTest::newRow("older twin, lower") << 0;
    QTest::newRow("newer twin, lower") << 1;
}

void X11ActivateTest::activatesTheWindowNotItsTitle()
{
    QFETCH(int, chosen);
    x11testkit::Windows windows;
    const uint32_t twins[] = {windows.show(QStringLiteral("Twin")), windows.show(QStringLiteral("Twin"))};
    const uint32_t other = windows.show(QStringLiteral("Other"));
    bringToFront(twins[chosen]);
    const platform::WindowHandle handle = record(twins[chosen]);
    QVERIFY(handle);
    // The other twin goes above it, and the title changes: neither matters.
    bringToFront(twins[1 - chosen]);
    bringToFront(other);
    windows.setTitle(twins[chosen], QStringLiteral("Twin *"));
    QVERIFY(windows.stacking().indexOf(twins[1 - chosen]) > windows.stacking().indexOf(twins[chosen]));

    QVERIFY(m_host.activate(handle));
    QVERIFY2(windows.waitActive(twins[chosen]),
             qPrintable(QStringLiteral("active 0x%1, expected the recorded twin 0x%2")
                            .arg(windows.activeWindow(), 0, 16)
                            .arg(twins[chosen], 0, 16)));
    QCOMPARE(m_host.foregroundWindow(), handle);
}

void X11ActivateTest::refusesGoneWindow_data()
{
    QTest::addColumn<bool>("idReused");
    QTest::newRow("closed") << false;
    QTest::newRow("closed, its id given to a new window") << true;
}

void X11ActivateTest::refusesGoneWindow()
{
    QFETCH(bool, idReused);
    x11testkit::Windows windows;
    const uint32_t target = windows.show(QStringLiteral("Target"));
    const uint32_t other = windows.show(QStringLiteral("Other"));
    bringToFront(target);
    const platform::WindowHandle handle = record(target);
    QVERIFY(handle);
    bringToFront(other);
    QCOMPARE(X11WindowSystem::windowOf(m_host.foregroundWindow()), other);
    windows.destroy(target);
    if (idReused) {
        // A new window with the old one's id and title, not yet seen in front.
        QCOMPARE(windows.show(QStringLiteral("Target"), target), target);
        bringToFront(other);
    }

    QVERIFY(!m_host.activate(handle));
    QVERIFY(!m_host.activate(0));
    staysActive(other);
    if (idReused) {
        // In front, it is a window of its own.
        bringToFront(target);
        const platform::WindowHandle renewed = m_host.foregroundWindow();
        QCOMPARE(X11WindowSystem::windowOf(renewed), target);
        QVERIFY(renewed != handle);
    }
}

void X11ActivateTest::restoresMinimisedWindow()
{
    x11testkit::Windows windows;
    const uint32_t minimised = windows.show(QStringLiteral("Minimised"));
    const uint32_t other = windows.show(QStringLiteral("Other"));
    bringToFront(minimised);
    const platform::WindowHandle handle = record(minimised);
    QVERIFY(handle);
    bringToFront(other);
    windows.iconify(minimised);
    QVERIFY(testsupport::waitUntil([&] { return windows.wmState(minimised) == 3; }));

    QVERIFY(m_host.activate(handle));
    QVERIFY(windows.waitActive(minimised));
    QVERIFY(testsupport::waitUntil([&] { return windows.wmState(minimised) == 1; }));
}

QTEST_GUILESS_MAIN(X11ActivateTest)
#include "tst_x11activate.moc"
