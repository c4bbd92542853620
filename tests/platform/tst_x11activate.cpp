// The foreground window and activation by title under openbox, with real windows of the test's own.
#include "platform/x11/titles.h"
#include "platform/x11/x11windowsystem.h"

#include "desktop.h"
#include "x11testkit.h"

#include <QTest>

using platform::x11::X11WindowSystem;

class X11ActivateTest : public QObject
{
    Q_OBJECT

private slots:
    void foregroundIsTheActiveWindow();
    void foregroundIsZeroWithoutActiveWindow();
    void pollFollowsTitleOfWindowInFront_data();
    void pollFollowsTitleOfWindowInFront();
    void picksHighestOfSameTitle_data();
    void picksHighestOfSameTitle();
    void refusesWithoutExactTitle_data();
    void refusesWithoutExactTitle();
    void restoresMinimisedWindow();
    void findsLongTitleByItsCut();

private:
    /** Makes `window` active, as the user would by clicking it. */
    void bringToFront(uint32_t window);
    /** The active window stays `window` for a while. */
    void staysActive(uint32_t window);

    X11WindowSystem m_host;
};

void X11ActivateTest::bringToFront(uint32_t window)
{
    x11testkit::Windows w;
    w.activate(window);
    QVERIFY2(w.waitActive(window), qPrintable(QStringLiteral("0x%1 did not become active").arg(window, 0, 16)));
}

void X11ActivateTest::staysActive(uint32_t window)
{
    x11testkit::Windows w;
    QTest::qWait(300);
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
    QCOMPARE(m_host.foregroundWindow(), second);
    QCOMPARE(m_host.windowText(m_host.foregroundWindow(), 254), QStringLiteral("Second"));
    bringToFront(first);
    QCOMPARE(m_host.foregroundWindow(), first);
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
    // A poll reads the title of the window that was in front last time along with the foreground
    // query; a title changed since the last poll must still come out new.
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
    QVERIFY(testsupport::waitUntil([&] { return windows.wmState(window) == 1; }, 5000));
    bringToFront(window);
    for (const QString& title : {QStringLiteral("Before"), QStringLiteral("Before"), QStringLiteral("After"),
                                 QStringLiteral("After"), QStringLiteral("Again")}) {
        setTitle(title);
        const platform::WindowHandle front = m_host.foregroundWindow();
        QCOMPARE(front, window);
        QCOMPARE(m_host.windowText(front, 254), title);
    }
}

void X11ActivateTest::foregroundIsZeroWithoutActiveWindow()
{
    uint32_t only = 0;
    {
        x11testkit::Windows windows;
        only = windows.show(QStringLiteral("Only"));
        bringToFront(only);
        QCOMPARE(m_host.foregroundWindow(), only);
    }
    // Openbox may go on naming the destroyed window as the active one; it is gone all the same.
    x11testkit::Windows observer;
    QVERIFY(testsupport::waitUntil([&] { return !observer.stacking().contains(only); }));
    QCOMPARE(m_host.foregroundWindow(), 0u);
    QCOMPARE(m_host.windowText(m_host.foregroundWindow(), 254), QString());
}

void X11ActivateTest::picksHighestOfSameTitle_data()
{
    QTest::addColumn<int>("raised");
    QTest::newRow("older twin raised") << 0;
    QTest::newRow("newer twin raised") << 1;
}

void X11ActivateTest::picksHighestOfSameTitle()
{
    QFETCH(int, raised);
    x11testkit::Windows windows;
    const uint32_t twins[] = {windows.show(QStringLiteral("Twin")), windows.show(QStringLiteral("Twin"))};
    const uint32_t other = windows.show(QStringLiteral("Other"));
    bringToFront(twins[raised]);
    bringToFront(other);
    const QList<uint32_t> stacking = windows.stacking();
    QVERIFY(stacking.indexOf(twins[raised]) > stacking.indexOf(twins[1 - raised]));

    QVERIFY(m_host.activate(QStringLiteral("Twin")));
    QVERIFY2(windows.waitActive(twins[raised]),
             qPrintable(QStringLiteral("active 0x%1, expected the raised twin 0x%2")
                            .arg(windows.activeWindow(), 0, 16)
                            .arg(twins[raised], 0, 16)));
    QCOMPARE(m_host.foregroundWindow(), twins[raised]);
}

void X11ActivateTest::refusesWithoutExactTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("other letter case") << QStringLiteral("target");
    QTest::newRow("title nobody has") << QStringLiteral("Nobody");
    QTest::newRow("beginning of a title") << QStringLiteral("Targ");
    QTest::newRow("empty title, untitled window present") << QString();
}

void X11ActivateTest::refusesWithoutExactTitle()
{
    QFETCH(QString, title);
    x11testkit::Windows windows;
    windows.show(QStringLiteral("Target"));
    windows.map(windows.create()); // untitled
    const uint32_t other = windows.show(QStringLiteral("Other"));
    bringToFront(other);

    QVERIFY(!m_host.activate(title));
    staysActive(other);
}

void X11ActivateTest::restoresMinimisedWindow()
{
    x11testkit::Windows windows;
    const uint32_t minimised = windows.show(QStringLiteral("Minimised"));
    const uint32_t other = windows.show(QStringLiteral("Other"));
    bringToFront(other);
    windows.iconify(minimised);
    QVERIFY(testsupport::waitUntil([&] { return windows.wmState(minimised) == 3; }, 5000));

    QVERIFY(m_host.activate(QStringLiteral("Minimised")));
    QVERIFY(windows.waitActive(minimised));
    QVERIFY(testsupport::waitUntil([&] { return windows.wmState(minimised) == 1; }, 5000));
}

void X11ActivateTest::findsLongTitleByItsCut()
{
    x11testkit::Windows windows;
    const QString title = QString(150, QLatin1Char('a')) + QString(150, QChar(0xe9));
    const uint32_t longTitled = windows.show(title);
    const uint32_t other = windows.show(QStringLiteral("Other"));
    bringToFront(other);

    const QString cut = m_host.windowText(longTitled, 254);
    QCOMPARE(cut, title.left(254));
    QVERIFY(m_host.activate(cut));
    QVERIFY(windows.waitActive(longTitled));
}

QTEST_GUILESS_MAIN(X11ActivateTest)
#include "tst_x11activate.moc"
