// The Win32 backend against real windows: titles as the keypad reads them, handles that keep naming
// one window, activation, the topmost band, the task list, and keys that reach the focused control of another
// program in the order sent, by the path the keypad showed, or not at all.
#include "platform/windows/delivery.h"
#include "platform/windows/windowswindowsystem.h"
#include "winkit.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

using platform::DeliveryPath;
using platform::KeyStroke;
using platform::windows::WindowsWindowSystem;
using winkit::Target;
using winkit::TestWindow;

namespace {

QString repeated(QChar c, int n)
{
    return QString(n, c);
}

// A character outside the basic plane: two UTF-16 units.
const QString Clef = QString::fromUcs4(U"\U0001D11E");

// The handle that a poll would record for `hwnd`: the foreground window's.
quint64 recorded(WindowsWindowSystem& ws, HWND hwnd)
{
    if (!winkit::bringToFront(hwnd))
        return 0;
    return ws.foregroundWindow();
}

} // namespace

class WindowsWindowSystemTest : public QObject
{
    Q_OBJECT

private slots:
    void windowText_data();
    void windowText();
    void windowTextOfNoWindow();
    void foregroundHandleIsStable();
    void goneWindowStaysGone();
    void foregroundChangesAreAnnounced();
    void everyChangeIsAnnouncedOnlyWhileTheHookTells();
    void activateBringsTheRecordedWindow();
    void activateRestoresMinimisedWindow();
    void ownWindows();
    void instanceClaimRaisesThePublishedWindow();
    void topmostKeepsPlaceAndFocus();
    void taskListButtonGoesAndComesBack();
    void keysReachTheFocusedControlInOrder_data();
    void keysReachTheFocusedControlInOrder();
    void keyNeedsTheFocusInsideTheTarget();
    void keyByAnotherPathIsNotSent();
    void deliveryPathForClasses_data();
    void deliveryPathForClasses();
    void deliveryPathFollowsTheWindowClass();
    void busyTargetGetsNoKey();
};

void WindowsWindowSystemTest::windowText_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short title whole") << QStringLiteral("Editor - notes.txt") << 254 << QStringLiteral("Editor - notes.txt");
    QTest::newRow("untitled") << QString() << 254 << QString();
    QTest::newRow("long title cut to 254") << repeated(QLatin1Char('a'), 300) << 254 << repeated(QLatin1Char('a'), 254);
    QTest::newRow("exactly 254 kept") << repeated(QLatin1Char('b'), 254) << 254 << repeated(QLatin1Char('b'), 254);
    QTest::newRow("pair at the cut dropped whole")
        << repeated(QLatin1Char('c'), 253) + Clef + QStringLiteral("d") << 254 << repeated(QLatin1Char('c'), 253);
    QTest::newRow("pair before the cut kept")
        << repeated(QLatin1Char('c'), 252) + Clef + QStringLiteral("d") << 254 << repeated(QLatin1Char('c'), 252) + Clef;
    QTest::newRow("non-Latin letters") << QStringLiteral("Пароль — Ω") << 254 << QStringLiteral("Пароль — Ω");
    QTest::newRow("maxChars 0") << QStringLiteral("title") << 0 << QString();
}

void WindowsWindowSystemTest::windowText()
{
    QFETCH(QString, title);
    QFETCH(int, maxChars);
    QFETCH(QString, expected);
    TestWindow window(title);
    WindowsWindowSystem ws;
    QCOMPARE(ws.windowText(recorded(ws, window.hwnd()), maxChars), expected);
}

void WindowsWindowSystemTest::windowTextOfNoWindow()
{
    WindowsWindowSystem ws;
    QCOMPARE(ws.windowText(0, 254), QString());
    TestWindow window(QStringLiteral("soon gone"));
    const quint64 gone = recorded(ws, window.hwnd());
    QVERIFY(gone);
    window.destroy();
    QCOMPARE(ws.windowText(gone, 254), QString());
}

void WindowsWindowSystemTest::foregroundHandleIsStable()
{
    TestWindow first(QStringLiteral("quil test first"));
    TestWindow second(QStringLiteral("quil test second"));
    WindowsWindowSystem ws;
    const quint64 a = recorded(ws, first.hwnd());
    const quint64 b = recorded(ws, second.hwnd());
    QVERIFY(a && b && a != b);
    QCOMPARE(WindowsWindowSystem::windowOf(a), first.hwnd());
    QCOMPARE(WindowsWindowSystem::windowOf(b), second.hwnd());
    // The same window in front again: the same handle, also after its title changed.
    SetWindowTextW(first.hwnd(), L"quil test first, renamed");
    QCOMPARE(recorded(ws, first.hwnd()), a);
}

void WindowsWindowSystemTest::goneWindowStaysGone()
{
    Target target(Target::Edit, QStringLiteral("quil test short-lived"));
    QVERIFY(target.waitReady());
    WindowsWindowSystem ws;
    const quint64 handle = recorded(ws, target.window());
    QVERIFY(handle);
    // A handle of another generation is another window, although the HWND is the same.
    const quint64 otherGeneration = handle + (quint64(1) << 32);
    QCOMPARE(ws.sendKey(otherGeneration, KeyStroke::end(), DeliveryPath::Private), platform::SendResult::Gone);
    QVERIFY(!ws.activate(otherGeneration));

    target.close();
    QVERIFY(winkit::waitUntil([&] { return !IsWindow(target.window()); }));
    QCOMPARE(ws.windowText(handle, 254), QString());
    QVERIFY(!ws.activate(handle));
    QCOMPARE(ws.sendKey(handle, KeyStroke::text(U'1'), DeliveryPath::Private), platform::SendResult::Gone);
    QCOMPARE(ws.sendKey(0, KeyStroke::text(U'1'), DeliveryPath::Private), platform::SendResult::Gone);
    QVERIFY(!ws.activate(0));
}

void WindowsWindowSystemTest::foregroundChangesAreAnnounced()
{
    // Windows raises EVENT_SYSTEM_FOREGROUND for every new foreground window, another program's as
    // much as ours; Wine 8 raises none (seen: a hook over every event saw nothing while another
    // program's window came forward), so the test raises it as the system would. What it checks is
    // ours: the hook is there, and each event reaches the listener from the event loop.
    TestWindow own(QStringLiteral("quil test own"));
    WindowsWindowSystem ws;
    int calls = 0;
    ws.setForegroundListener([&] { ++calls; });
    QVERIFY(winkit::bringToFront(own.hwnd()));

    calls = 0;
    NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, own.hwnd(), OBJID_WINDOW, CHILDID_SELF);
    QVERIFY2(winkit::waitUntil([&] { return calls > 0; }), "a new foreground window: no announcement");

    // A second listener replaces the first; without one nothing is called any more.
    int second = 0;
    calls = 0;
    ws.setForegroundListener([&] { ++second; });
    NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, own.hwnd(), OBJID_WINDOW, CHILDID_SELF);
    QVERIFY2(winkit::waitUntil([&] { return second > 0; }), "the new listener was not called");
    QCOMPARE(calls, 0);

    ws.setForegroundListener({});
    second = 0;
    NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, own.hwnd(), OBJID_WINDOW, CHILDID_SELF);
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(second, 0);
}

void WindowsWindowSystemTest::everyChangeIsAnnouncedOnlyWhileTheHookTells()
{
    // The keypad stops its poll only while the foreground hook tells of each new window in front
    // before a poll finds it, and a title change of the window in front is announced. Wine raises
    // no foreground events (above): the test raises them as the system would, and leaves one out
    // to see what a missed one does.
    TestWindow front(QStringLiteral("quil test front"));
    TestWindow other(QStringLiteral("quil test other"));
    WindowsWindowSystem ws;
    int calls = 0;
    ws.setForegroundListener([&] { ++calls; });
    QVERIFY(winkit::bringToFront(front.hwnd()));
    ws.foregroundWindow();
    QVERIFY2(!ws.announcesEveryChange(), "a new window in front that nothing told of");

    QVERIFY(winkit::bringToFront(other.hwnd()));
    NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, other.hwnd(), OBJID_WINDOW, CHILDID_SELF);
    QVERIFY2(winkit::waitUntil([&] { return calls > 0; }), "a new foreground window: no announcement");
    QCOMPARE(ws.windowText(ws.foregroundWindow(), 254), QStringLiteral("quil test other"));
    QVERIFY2(ws.announcesEveryChange(), "told of first, and still the hook is not trusted");

    // Nor does Wine raise the name change that Windows raises for a new title.
    calls = 0;
    SetWindowTextW(other.hwnd(), L"quil test other (2)");
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, other.hwnd(), OBJID_WINDOW, CHILDID_SELF);
    QVERIFY2(winkit::waitUntil([&] { return calls > 0; }), "a new title in front: no announcement");
    QCOMPARE(ws.windowText(ws.foregroundWindow(), 254), QStringLiteral("quil test other (2)"));

    // Back to the first window without a word of the hook: from now on the poll is needed.
    QVERIFY(winkit::bringToFront(front.hwnd()));
    ws.foregroundWindow();
    QVERIFY(!ws.announcesEveryChange());
}

void WindowsWindowSystemTest::activateBringsTheRecordedWindow()
{
    TestWindow target(QStringLiteral("quil test twin"));
    TestWindow twin(QStringLiteral("quil test twin"));
    TestWindow other(QStringLiteral("quil test other"));
    WindowsWindowSystem ws;
    const quint64 handle = recorded(ws, target.hwnd());
    // Neither its title nor a window of the same title above it matters.
    SetWindowTextW(target.hwnd(), L"quil test twin, renamed");
    QVERIFY(winkit::bringToFront(twin.hwnd()));
    QVERIFY(winkit::bringToFront(other.hwnd()));

    QVERIFY(ws.activate(handle));
    QVERIFY2(winkit::waitUntil([&] { return GetForegroundWindow() == target.hwnd(); }, testsupport::StateMs),
             qPrintable(QStringLiteral("foreground is \"%1\"")
                            .arg(ws.windowText(ws.foregroundWindow(), 40))));
}

void WindowsWindowSystemTest::activateRestoresMinimisedWindow()
{
    TestWindow target(QStringLiteral("quil test minimised"));
    TestWindow other(QStringLiteral("quil test other"));
    WindowsWindowSystem ws;
    const quint64 handle = recorded(ws, target.hwnd());
    ShowWindow(target.hwnd(), SW_MINIMIZE);
    QVERIFY(winkit::waitUntil([&] { return IsIconic(target.hwnd()) != FALSE; }));
    QVERIFY(winkit::bringToFront(other.hwnd()));

    QVERIFY(ws.activate(handle));
    QVERIFY(winkit::waitUntil([&] { return GetForegroundWindow() == target.hwnd(); }, testsupport::StateMs));
    QVERIFY(!IsIconic(target.hwnd()));
}

void WindowsWindowSystemTest::ownWindows()
{
    TestWindow mine(QStringLiteral("quil test mine"));
    Target theirs(Target::Edit, QStringLiteral("quil test theirs"));
    QVERIFY(theirs.waitReady());
    WindowsWindowSystem ws;
    QVERIFY(ws.isOwnWindow(recorded(ws, mine.hwnd())));
    QVERIFY(!ws.isOwnWindow(recorded(ws, theirs.window())));
    QVERIFY(!ws.isOwnWindow(0));
}

void WindowsWindowSystemTest::instanceClaimRaisesThePublishedWindow()
{
    TestWindow pad(QStringLiteral("quil test claimed pad"));
    TestWindow other(QStringLiteral("quil test other window"));
    auto first = std::make_unique<WindowsWindowSystem>();
    QVERIFY2(first->claimInstance(), "the first claim of the session is refused");
    first->publishInstanceWindow(reinterpret_cast<WId>(pad.hwnd()));
    {
        // A second start finds the claim taken and brings the published window forward, also from
        // the minimised state.
        WindowsWindowSystem second;
        QVERIFY2(!second.claimInstance(), "a second claim in the same session is granted");
        ShowWindow(pad.hwnd(), SW_MINIMIZE);
        QVERIFY(winkit::bringToFront(other.hwnd()));
        second.raiseInstanceWindow({});
        QVERIFY2(winkit::waitUntil([&] { return GetForegroundWindow() == pad.hwnd(); }, testsupport::StateMs),
                 "the published window did not come to the front");
        QVERIFY(!IsIconic(pad.hwnd()));
    }
    // The claim ends with its holder: the next start may claim again.
    first.reset();
    WindowsWindowSystem later;
    QVERIFY2(later.claimInstance(), "the claim outlives its holder");
}

void WindowsWindowSystemTest::topmostKeepsPlaceAndFocus()
{
    TestWindow pad(QStringLiteral("quil test pad"));
    TestWindow other(QStringLiteral("quil test other"));
    QVERIFY(winkit::bringToFront(other.hwnd()));
    RECT before{};
    GetWindowRect(pad.hwnd(), &before);

    WindowsWindowSystem ws;
    for (bool on : {true, false, true}) {
        ws.setTopmost(reinterpret_cast<WId>(pad.hwnd()), on);
        const bool topmost = (GetWindowLongPtrW(pad.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        QCOMPARE(topmost, on);
        RECT after{};
        GetWindowRect(pad.hwnd(), &after);
        QCOMPARE(QRect(after.left, after.top, after.right - after.left, after.bottom - after.top),
                 QRect(before.left, before.top, before.right - before.left, before.bottom - before.top));
        QVERIFY(IsWindowVisible(pad.hwnd()));
        QCOMPARE(GetForegroundWindow(), other.hwnd());
    }
}

void WindowsWindowSystemTest::taskListButtonGoesAndComesBack()
{
    const QString title = QStringLiteral("quil test task list");
    TestWindow pad(title);
    // Under Wine the task list is the X desktop's: the button's absence is a state of the X window.
    auto states = [&] {
        return winkit::runHost(QStringLiteral("/usr/bin/xprop"), {QStringLiteral("-name"), title, QStringLiteral("_NET_WM_STATE")});
    };
    QVERIFY2(winkit::waitUntil([&] { return states().contains(QStringLiteral("_NET_WM_STATE")); }),
             "the X window of the test window cannot be read");
    WindowsWindowSystem ws;
    for (bool skip : {true, false}) {
        ws.setSkipTaskList(reinterpret_cast<WId>(pad.hwnd()), skip);
        QVERIFY2(winkit::waitUntil([&] { return states().contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) == skip; }),
                 qPrintable(QStringLiteral("after setSkipTaskList(%1) the window's states are %2").arg(skip).arg(states())));
        QVERIFY(IsWindowVisible(pad.hwnd()));
    }
}

void WindowsWindowSystemTest::keysReachTheFocusedControlInOrder_data()
{
    QTest::addColumn<DeliveryPath>("path");
    QTest::addColumn<QString>("typed");
    QTest::newRow("private: digits") << DeliveryPath::Private << QStringLiteral("4711");
    QTest::newRow("injected: digits") << DeliveryPath::Injected << QStringLiteral("4711");
}

void WindowsWindowSystemTest::keysReachTheFocusedControlInOrder()
{
    QFETCH(DeliveryPath, path);
    QFETCH(QString, typed);
    Target target(Target::Edit, QStringLiteral("quil test edit target"));
    QVERIFY(target.waitReady());
    WindowsWindowSystem ws;
    ws.setPathOverride(path);
    const quint64 handle = recorded(ws, target.window());

    QStringList expected;
    for (char32_t c : typed.toUcs4()) {
        QCOMPARE(ws.sendKey(handle, KeyStroke::end(), path), platform::SendResult::Sent);
        QCOMPARE(ws.sendKey(handle, KeyStroke::text(c), path), platform::SendResult::Sent);
        expected << QStringLiteral("End");
        for (QChar unit : QString::fromUcs4(&c, 1))
            expected << QString(unit);
    }
    // The target puts its caret at the start after every character: the characters stand in the
    // order typed only when each End arrived before its character.
    const QString expectedText = QStringLiteral("x") + typed;
    QVERIFY2(winkit::waitUntil([&] { return target.text() == expectedText; }, testsupport::StateMs),
             qPrintable(QStringLiteral("the field holds \"%1\", expected \"%2\"").arg(target.text(), expectedText)));
    QCOMPARE(target.received(), expected);
}

void WindowsWindowSystemTest::keyNeedsTheFocusInsideTheTarget()
{
    Target target(Target::Edit, QStringLiteral("quil test unfocused target"));
    QVERIFY(target.waitReady());
    WindowsWindowSystem ws;
    const quint64 handle = recorded(ws, target.window());
    QVERIFY2(handle, "the target does not come to the front");
    TestWindow other(QStringLiteral("quil test in front"));
    QVERIFY(winkit::bringToFront(other.hwnd()));
    for (DeliveryPath path : {DeliveryPath::Private, DeliveryPath::Injected}) {
        ws.setPathOverride(path);
        QCOMPARE(ws.sendKey(handle, KeyStroke::text(U'7'), path), platform::SendResult::NotFocused);
    }
    QTest::qWait(300);
    QCOMPARE(target.received(), QStringList());
    QCOMPARE(target.text(), QStringLiteral("x"));
}

void WindowsWindowSystemTest::keyByAnotherPathIsNotSent()
{
    // A window of a class that reads only the input queue, recorded when the keypad showed the
    // private path.
    Target target(Target::Edit, QStringLiteral("quil test store target"), {QStringLiteral("class=ApplicationFrameWindow")});
    QVERIFY(target.waitReady());
    WindowsWindowSystem ws;
    const quint64 handle = recorded(ws, target.window());
    QCOMPARE(ws.deliveryPath(handle), DeliveryPath::Injected);
    QCOMPARE(ws.sendKey(handle, KeyStroke::text(U'7'), DeliveryPath::Private), platform::SendResult::PathChanged);
    QTest::qWait(300);
    QCOMPARE(target.received(), QStringList());
}

void WindowsWindowSystemTest::deliveryPathForClasses_data()
{
    QTest::addColumn<QString>("topClass");
    QTest::addColumn<QString>("focusClass");
    QTest::addColumn<DeliveryPath>("expected");
    QTest::newRow("classic control") << QStringLiteral("Notepad") << QStringLiteral("Edit") << DeliveryPath::Private;
    QTest::newRow("Qt window") << QStringLiteral("Qt640QWindowIcon") << QStringLiteral("Qt640QWindowIcon")
                               << DeliveryPath::Private;
    QTest::newRow("Store application frame") << QStringLiteral("ApplicationFrameWindow")
                                             << QStringLiteral("Windows.UI.Core.CoreWindow") << DeliveryPath::Injected;
    QTest::newRow("class names ignore letter case") << QStringLiteral("applicationframewindow") << QString()
                                                    << DeliveryPath::Injected;
    QTest::newRow("XAML island focused in a plain frame")
        << QStringLiteral("SomeFrame") << QStringLiteral("Windows.UI.Input.InputSite.WindowClass") << DeliveryPath::Injected;
    QTest::newRow("Windows Terminal") << QStringLiteral("CASCADIA_HOSTING_WINDOW_CLASS") << QString()
                                      << DeliveryPath::Injected;
    QTest::newRow("a prefix of a listed class") << QStringLiteral("ApplicationFrame") << QString() << DeliveryPath::Private;
}

void WindowsWindowSystemTest::deliveryPathForClasses()
{
    QFETCH(QString, topClass);
    QFETCH(QString, focusClass);
    QFETCH(DeliveryPath, expected);
    QCOMPARE(platform::windows::deliveryPathForClasses(topClass, focusClass), expected);
}

void WindowsWindowSystemTest::deliveryPathFollowsTheWindowClass()
{
    Target plain(Target::Edit, QStringLiteral("quil test plain target"));
    QVERIFY(plain.waitReady());
    WindowsWindowSystem ws;
    QCOMPARE(ws.deliveryPath(recorded(ws, plain.window())), DeliveryPath::Private);
}

void WindowsWindowSystemTest::busyTargetGetsNoKey()
{
    Target target(Target::Edit, QStringLiteral("quil test slow target"), {QStringLiteral("slow")});
    QVERIFY(target.waitReady());
    WindowsWindowSystem ws;
    const quint64 handle = recorded(ws, target.window());
    QElapsedTimer clock;
    clock.start();
    // The End key keeps the target busy beyond the wait for a key: the keypad learns that it failed.
    QCOMPARE(ws.sendKey(handle, KeyStroke::end(), DeliveryPath::Private), platform::SendResult::Failed);
    // The digit finds the target still busy and is not sent at all.
    QCOMPARE(ws.sendKey(handle, KeyStroke::text(U'5'), DeliveryPath::Private), platform::SendResult::Failed);
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QStringLiteral("the two keys took %1 ms").arg(clock.elapsed())));
    // Once the target reads its messages again, the End key arrives, and the digit never does.
    QTest::qWait(5000);
    QCOMPARE(target.received(), QStringList{QStringLiteral("End")});
    QCOMPARE(target.text(), QStringLiteral("x"));
}

QTEST_MAIN(WindowsWindowSystemTest)
#include "tst_windowswindowsystem.moc"
