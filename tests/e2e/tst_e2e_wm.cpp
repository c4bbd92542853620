// Direct mode and the keypad's windows under one window manager, named by QUIL_TEST_WM: the test
// command runs this test under several. The real quil types into real targets, clicked as a user
// clicks; what each target received is compared with what was clicked.
#include "desktop.h"
#include "directquil.h"
#include "keypadview.h"
#include "quilprocess.h"
#include "targetapp.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <algorithm>

using testsupport::ClientWindow;
using testsupport::Desktop;
using testsupport::DirectQuil;
using testsupport::KeypadView;
using testsupport::QuilProcess;
using Target = testsupport::TargetApp;

namespace {

QString windowManager()
{
    return qEnvironmentVariable("QUIL_TEST_WM", QStringLiteral("openbox"));
}

// Moves a window as the user drags it; a tiling manager leaves it where it is.
void moveWindow(quint32 id, int x, int y)
{
    testsupport::run(QStringLiteral("xdotool"),
                     {QStringLiteral("windowmove"), QString::number(id), QString::number(x), QString::number(y)});
}

QString describe(const QStringList& keys)
{
    return keys.isEmpty() ? QStringLiteral("nothing") : keys.join(u' ');
}

} // namespace

class WindowManagerE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameTitleWindowsGetTheirOwnDigits();
    void countingTitleGetsEveryDigit();
    void closedTargetIsReported();
    void managersChoiceAfterCloseGetsNothing();
    void clickIntoAnotherWindowThenDigit_data();
    void clickIntoAnotherWindowThenDigit();
    void helpViewerIsNeverTheTarget();
    void dialogsOpenAboveKeypad();
    void secondStartRaisesKeypadUnderItsMessage();
    void keypadOnEveryWorkspace();
    void keypadMinimisesAndComesBack();
};

void WindowManagerE2ETest::initTestCase()
{
    qInfo("window manager: %s", qPrintable(windowManager()));
}

void WindowManagerE2ETest::sameTitleWindowsGetTheirOwnDigits()
{
    // Two terminals titled "user@host: ~", two browser windows on one page: the digits go to the
    // window the user was in, not to whichever of the twins the window manager stacks higher.
    DirectQuil quil;
    QVERIFY(quil.window.id);
    Target a(Target::Gtk, QStringLiteral("Twin"));
    QVERIFY(a.waitReady(quil.desktop));
    Target b(Target::Gtk, QStringLiteral("Twin"));
    const quint32 bWindow = b.waitReady(quil.desktop);
    QVERIFY(bWindow && bWindow != a.window());

    QStringList expectedA;
    QStringList expectedB;
    for (const auto& [intoA, digit] : {std::pair{true, 4}, {false, 7}, {true, 1}, {false, 2}}) {
        QVERIFY(quil.aimAt(intoA ? a.window() : b.window()));
        QVERIFY2(quil.clickDigit(digit), "a key was not recognised on the screen");
        (intoA ? expectedA : expectedB) << QStringLiteral("End") << QString::number(digit);
        QVERIFY2(testsupport::waitUntil(
                     [&] { return a.received().size() + b.received().size() >= expectedA.size() + expectedB.size(); },
                     testsupport::StateMs),
                 qPrintable(QStringLiteral("after %1: A got %2, B got %3")
                                .arg(digit)
                                .arg(describe(a.received()), describe(b.received()))));
    }
    // No key more: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(a.received(), expectedA);
    QCOMPARE(b.received(), expectedB);
}

void WindowManagerE2ETest::countingTitleGetsEveryDigit()
{
    // An editor that marks a changed document, a title that counts the characters: the title
    // changes with every digit, and every digit still arrives.
    DirectQuil quil;
    Target target(Target::Qt, QStringLiteral("Counting"), Target::CountingTitle);
    QVERIFY(target.waitReady(quil.desktop));
    QVERIFY(quil.aimAt(target.window()));
    QStringList expected;
    for (const int digit : {5, 6, 8}) {
        QVERIFY2(quil.clickDigit(digit), "a key was not recognised on the screen");
        expected << QStringLiteral("End") << QString::number(digit);
        QVERIFY2(
            testsupport::waitUntil([&] { return target.received().size() >= expected.size(); }, testsupport::StateMs),
            qPrintable(
                QStringLiteral("received %1, expected %2").arg(describe(target.received()), describe(expected))));
    }
    QCOMPARE(target.received(), expected);
    // The target reports a key before its new title has reached the X server.
    QVERIFY2(testsupport::waitUntil(
                 [&] { return quil.desktop.window(target.window()).title == QStringLiteral("Counting (4)"); },
                 testsupport::StateMs),
             qPrintable(QStringLiteral("the title is \"%1\"").arg(quil.desktop.window(target.window()).title)));
}

void WindowManagerE2ETest::closedTargetIsReported()
{
    DirectQuil quil;
    Target bystander(Target::Qt, QStringLiteral("Bystander"));
    QVERIFY(bystander.waitReady(quil.desktop));
    quint32 gone = 0;
    {
        Target target(Target::Qt, QStringLiteral("Bystander")); // the same title as the one left
        gone = target.waitReady(quil.desktop);
        QVERIFY(gone);
        QVERIFY(quil.aimAt(gone));
        QVERIFY(quil.focusKeypad());
        target.close();
    }
    QVERIFY(testsupport::waitUntil([&] { return quil.desktop.window(gone).id == 0; }, testsupport::StateMs));
    QVERIFY(quil.clickDigit(3));
    // Nothing typed anywhere, and the strip says so, plainly.
    // The notice stays for seconds: a late look on a busy machine still sees it.
    QVERIFY2(testsupport::waitUntil([&] { return quil.view().stripPixelsOf(KeypadView::noticeColour()) > 200; },
                                    testsupport::StateMs),
             "the keypad does not show that the digit was not typed");
    // Nothing typed: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(bystander.received(), QStringList());
    QCOMPARE(quil.quil.process().state(), QProcess::Running);
}

void WindowManagerE2ETest::managersChoiceAfterCloseGetsNothing()
{
    // The target closes in front; the manager hands the focus to another window by itself. The
    // rest of the PIN must not go there: a window becomes the target when the user turns to it.
    DirectQuil quil;
    Target chat(Target::Qt, QStringLiteral("Chat"));
    QVERIFY(chat.waitReady(quil.desktop));
    quint32 gone = 0;
    {
        Target target(Target::Qt, QStringLiteral("Target"));
        gone = target.waitReady(quil.desktop);
        QVERIFY(gone);
        QVERIFY(quil.aimAt(gone));
        QVERIFY(quil.clickDigit(1));
        QVERIFY(testsupport::waitUntil([&] { return target.received().size() >= 2; }, testsupport::StateMs));
        // Typing brought the target forward again: it closes in front.
        QVERIFY(testsupport::waitUntil([&] { return quil.desktop.activeWindow() == gone; }));
        target.close();
    }
    QVERIFY(testsupport::waitUntil([&] { return quil.desktop.window(gone).id == 0; }, testsupport::StateMs));
    // The strip says that the target closed, and keeps saying it.
    QVERIFY2(testsupport::waitUntil([&] { return quil.view().stripPixelsOf(KeypadView::noticeColour()) > 200; },
                                    testsupport::StateMs),
             "the keypad does not show that the target closed");
    QVERIFY(quil.clickDigit(3));
    QVERIFY(quil.clickDigit(4));
    // Nothing typed: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(chat.received(), QStringList());
    QVERIFY(quil.view().stripPixelsOf(KeypadView::noticeColour()) > 200);
    // A program's window comes forward by itself after the user clicked the keypad: no choice of
    // the user's either (where the manager does not bring it forward, the test does, as a pager would).
    Target popup(Target::Qt, QStringLiteral("Popup"));
    QVERIFY(popup.waitReady(quil.desktop));
    QVERIFY(quil.clickDigit(6));
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(popup.received(), QStringList());
    QCOMPARE(chat.received(), QStringList());
    QVERIFY(quil.view().stripPixelsOf(KeypadView::noticeColour()) > 200);
    // The popup goes (managers place it over the chat); the user clicks into the chat: from then on
    // it is the target.
    const quint32 popupWindow = popup.window();
    popup.close();
    QVERIFY(testsupport::waitUntil([&] { return quil.desktop.window(popupWindow).id == 0; }, testsupport::StateMs));
    QVERIFY(quil.clickInto(chat.window()));
    QVERIFY(quil.clickDigit(5));
    QVERIFY(testsupport::waitUntil([&] { return chat.received().size() >= 2; }, testsupport::StateMs));
    QCOMPARE(chat.received(), QStringList({QStringLiteral("End"), QStringLiteral("5")}));
}

void WindowManagerE2ETest::clickIntoAnotherWindowThenDigit_data()
{
    QTest::addColumn<int>("gapMs"); // from the click into the new window to the click on a key
    for (const int gap : {100, 300, 600})
        QTest::addRow("%d ms", gap) << gap;
}

void WindowManagerE2ETest::clickIntoAnotherWindowThenDigit()
{
    // The user types into A, clicks into B and soon clicks a digit: it goes to B or is reported,
    // never to A, and A is not brought forward again.
    QFETCH(int, gapMs);
    // No poll within the test: the target follows the news of each click into a window.
    DirectQuil quil({}, 60000);
    Target a(Target::Qt, QStringLiteral("Before"));
    QVERIFY(a.waitReady(quil.desktop));
    Target b(Target::Qt, QStringLiteral("After"));
    QVERIFY(b.waitReady(quil.desktop));
    // Apart where the manager lets them be moved (a tiling one has them apart already).
    moveWindow(a.window(), 40, 60);
    moveWindow(b.window(), 520, 60);
    moveWindow(quil.window.id, 1000, 720);
    // Each click lands in the window meant: its point lies in no other window, frames included.
    // The keypad stays above the others.
    auto apart = [&] {
        const QRect pad = quil.desktop.window(quil.window.id).geometry;
        const QRect ra = quil.desktop.window(a.window()).geometry;
        const QRect rb = quil.desktop.window(b.window()).geometry;
        auto outer = [](const QRect& r) { return r.adjusted(-10, -40, 10, 10); };
        return !outer(rb).contains(ra.center()) && !outer(pad).contains(ra.center()) && !outer(ra).contains(rb.center())
            && !outer(pad).contains(rb.center());
    };
    auto rect = [&](quint32 id) {
        const QRect r = quil.desktop.window(id).geometry;
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QVERIFY2(testsupport::waitUntil(apart),
             qPrintable(QStringLiteral("the windows overlap: A %1, B %2, keypad %3")
                            .arg(rect(a.window()), rect(b.window()), rect(quil.window.id))));
    auto clickInto = [&](const Target& t) { testsupport::clickAt(quil.desktop.window(t.window()).geometry.center()); };
    // A click that reaches a window the manager has not finished taking in is not seen as a turn to
    // it (once under openbox on a loaded machine): the user clicks again, as the test does.
    auto turnTo = [&](const Target& t) {
        for (int click = 1; click <= 3; ++click) {
            clickInto(t);
            if (testsupport::waitUntil([&] { return quil.desktop.activeWindow() == t.window(); }, 10000)) {
                if (click > 1)
                    qInfo("the window became active at click %d", click);
                return true;
            }
        }
        return false;
    };
    auto received
        = [&] { return QStringLiteral("A got %1, B got %2").arg(describe(a.received()), describe(b.received())); };

    QVERIFY2(turnTo(a), "A did not become active");
    QVERIFY(quil.clickDigit(2));
    // A digit typed arrives whole (End and the digit); one not typed is reported.
    auto settled = [&](int before) {
        return testsupport::waitUntil(
            [&] {
                return a.received().size() + b.received().size() >= before + 2
                    || quil.view().stripPixelsOf(KeypadView::noticeColour()) > 200;
            },
            testsupport::StateMs);
    };
    QVERIFY2(settled(0), qPrintable(QStringLiteral("the digit was neither typed nor reported: ") + received()));
    QVERIFY2(a.received() == QStringList({QStringLiteral("End"), QStringLiteral("2")}), qPrintable(received()));
    // Typing brought A forward again: the next click goes from A into B.
    QVERIFY(testsupport::waitUntil([&] { return quil.desktop.activeWindow() == a.window(); }));

    // The keys are read before the click into B: reading the screen must not lengthen the gap.
    const KeypadView pad = quil.view();
    const std::array<QString, 10> shown = pad.readDigits();
    const auto seven = std::find(shown.cbegin(), shown.cend(), QStringLiteral("7"));
    QVERIFY2(seven != shown.cend(), "a key was not recognised on the screen");
    clickInto(b);
    // The gap is the user's, not a wait for a state: this is how quickly a user goes on.
    QTest::qWait(gapMs);
    testsupport::clickAt(pad.keyCentre(int(seven - shown.cbegin())));
    QVERIFY2(settled(2), qPrintable(QStringLiteral("the digit was neither typed nor reported: ") + received()));
    // Nothing more to come: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    if (a.received().size() == 2)
        qInfo("%s", b.received().isEmpty() ? "the digit was reported, not typed" : "the digit reached B");
    QCOMPARE(a.received(), QStringList({QStringLiteral("End"), QStringLiteral("2")}));
    if (!b.received().isEmpty())
        QCOMPARE(b.received(), QStringList({QStringLiteral("End"), QStringLiteral("7")}));
    QVERIFY2(quil.desktop.activeWindow() != a.window(), "the digit brought the previous window forward");
}

void WindowManagerE2ETest::helpViewerIsNeverTheTarget()
{
    DirectQuil quil;
    Target target(Target::Qt, QStringLiteral("Before help"));
    QVERIFY(target.waitReady(quil.desktop));
    QVERIFY(quil.aimAt(target.window()));
    QVERIFY(quil.focusKeypad());
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F1")});
    const ClientWindow help = quil.desktop.waitForWindow(quil.quil.pid(), QStringLiteral("Help"));
    QVERIFY2(help.id, "F1 opened no help viewer");
    QVERIFY(quil.aimAt(help.id)); // in front for longer than a poll
    // Apart, as the user would put them to reach the keys: the help viewer stays above its keypad,
    // and KWin keeps a window inside the screen.
    moveWindow(help.id, 0, 0);
    moveWindow(quil.window.id, 1000, 720);
    const QRect helpArea = quil.desktop.window(help.id).geometry;
    QVERIFY2(testsupport::waitUntil([&] {
                 return !quil.desktop.window(quil.window.id).geometry.intersects(helpArea.adjusted(-8, -40, 8, 8));
             }),
             "the keypad did not move out from under the help viewer");
    // Clicked once the keypad is drawn at its new place.
    QVERIFY2(testsupport::waitUntil([&] { return quil.clickDigit(9); }, testsupport::StateMs),
             "a key was not recognised on the screen");
    QVERIFY2(testsupport::waitUntil([&] { return target.received().size() >= 2; }, testsupport::StateMs),
             qPrintable(QStringLiteral("the target received %1").arg(describe(target.received()))));
    QCOMPARE(target.received(), QStringList({QStringLiteral("End"), QStringLiteral("9")}));
}

void WindowManagerE2ETest::dialogsOpenAboveKeypad()
{
    // "Stay on top" is on by default: every dialog opens above the keypad, none under it.
    Desktop desktop;
    QuilProcess quil;
    quil.start();
    const ClientWindow pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);
    QVERIFY(pad.states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")) || windowManager() == QLatin1String("i3"));
    auto keys = [&](const QString& sequence) {
        desktop.activate(pad.id);
        QVERIFY(testsupport::waitUntil([&] { return desktop.activeWindow() == pad.id; }, testsupport::StateMs));
        testsupport::run(QStringLiteral("xdotool"),
                         {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), sequence});
    };
    auto verifyAbove = [&](const ClientWindow& dialog, const char* what) {
        QVERIFY2(dialog.id, qPrintable(QStringLiteral("no %1 appeared").arg(QLatin1String(what))));
        QVERIFY2(testsupport::waitUntil([&] { return desktop.stackedAbove(dialog.id, pad.id); }, testsupport::StateMs),
                 qPrintable(QStringLiteral("the %1 is under the keypad").arg(QLatin1String(what))));
    };

    keys(QStringLiteral("alt+o"));
    const ClientWindow options = desktop.waitForWindow(quil.pid(), QStringLiteral("Opciones"));
    verifyAbove(options, "options dialog");
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    const ClientWindow message = desktop.waitForWindow([&](const ClientWindow& w) {
        return w.pid == quil.pid() && w.title == QLatin1String("Opciones") && w.id != options.id;
    });
    verifyAbove(message, "options message");
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY(testsupport::waitUntil(
        [&] { return desktop.window(message.id).id == 0 || !desktop.window(message.id).viewable; }));

    // Down goes to the Help menu once it is on screen; before, a busy keypad may take it for itself.
    auto shownWindows = [&] {
        return testsupport::run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(quil.pid())})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    };
    const int beforeMenu = shownWindows();
    keys(QStringLiteral("alt+h"));
    QVERIFY2(testsupport::waitUntil([&] { return shownWindows() > beforeMenu; }, testsupport::StateMs),
             "the Help menu did not open");
    testsupport::run(QStringLiteral("xdotool"),
                     {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("Down"),
                      QStringLiteral("Return")});
    const ClientWindow about = desktop.waitForWindow(quil.pid(), QStringLiteral("About"));
    verifyAbove(about, "about box");
}

void WindowManagerE2ETest::secondStartRaisesKeypadUnderItsMessage()
{
    Desktop desktop;
    QuilProcess first;
    first.start();
    const ClientWindow pad = desktop.waitForWindow(first.pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);
    Target other(Target::Qt, QStringLiteral("In front"));
    QVERIFY(other.waitReady(desktop));

    // Started by another name of the same display: still the same desktop.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"),
               QStringLiteral("unix") + env.value(QStringLiteral("DISPLAY")) + QStringLiteral(".0"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(QUIL_EXECUTABLE), {});
    QVERIFY(second.waitForStarted());
    const ClientWindow box = desktop.waitForWindow(second.processId(), QStringLiteral("Quil"));
    QVERIFY2(box.id, "the second start showed no message");
    QVERIFY2(testsupport::waitUntil([&] { return desktop.stackedAbove(box.id, pad.id); }, testsupport::StateMs),
             "the message is under the keypad");
    QVERIFY2(testsupport::waitUntil([&] { return desktop.stackedAbove(pad.id, other.window()); }, testsupport::StateMs),
             "the running keypad was not brought forward");
    int keypads = 0;
    for (const ClientWindow& w : desktop.clients())
        keypads += w.title == QLatin1String("Quil") && w.id != box.id;
    QCOMPARE(keypads, 1);
    desktop.activate(box.id);
    QVERIFY(testsupport::waitUntil([&] { return desktop.activeWindow() == box.id; }, testsupport::StateMs));
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.process().state(), QProcess::Running);
}

void WindowManagerE2ETest::keypadOnEveryWorkspace()
{
    Desktop desktop;
    QuilProcess quil;
    quil.start();
    const ClientWindow pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);
    const QString desktopNumber = testsupport::run(
        QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(pad.id), QStringLiteral("_NET_WM_DESKTOP")});
    const bool everyDesktop = desktopNumber.contains(QLatin1String("4294967295"))
        || desktop.window(pad.id).states.contains(QStringLiteral("_NET_WM_STATE_STICKY"));
    QVERIFY2(everyDesktop, qPrintable(desktopNumber + desktop.window(pad.id).states.join(u' ')));
}

void WindowManagerE2ETest::keypadMinimisesAndComesBack()
{
    if (windowManager() == QLatin1String("i3"))
        QSKIP("i3 minimises no window");
    Desktop desktop;
    QuilProcess quil;
    quil.start();
    const ClientWindow pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);
    // A manager that refuses to minimise a window out of the task list gets the keypad listed.
    auto minimisable = [&] {
        const QString allowed = testsupport::run(
            QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(pad.id), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
        return allowed.contains(QLatin1String("_NET_WM_ACTION_MINIMIZE"))
            || !desktop.window(pad.id).states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"));
    };
    QVERIFY2(testsupport::waitUntil(minimisable, testsupport::StateMs),
             "the keypad is out of the task list and not minimisable");
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(pad.id)});
    // Mutter keeps a minimised window mapped for its previews and marks it hidden.
    auto minimised = [&] {
        const ClientWindow w = desktop.window(pad.id);
        return !w.viewable || w.states.contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
    };
    QVERIFY2(testsupport::waitUntil(minimised), "the keypad did not minimise");
    // Back in the task list while minimised, so that a task bar can bring it back.
    QVERIFY(testsupport::waitUntil(
        [&] { return !desktop.window(pad.id).states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")); }));
    desktop.activate(pad.id);
    QVERIFY2(testsupport::waitUntil([&] { return !minimised(); }), "the keypad did not come back");
}

QTEST_MAIN(WindowManagerE2ETest)
#include "tst_e2e_wm.moc"
