// Target tracking and direct delivery over a fake window system.
#include "padfixture.h"
#include "wait.h"

#include "forms/controls/clicklabel.h"
#include "forms/controls/timer.h"
#include "forms/pad/keytyper.h"
#include "forms/pad/maskedit.h"
#include "store/language.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTest>
#include <QToolTip>

using platform::KeyStroke;
using testsupport::english;
using testsupport::PadFixture;
using testsupport::verifyNotice;

namespace {

constexpr platform::WindowHandle Editor = 101;
constexpr platform::WindowHandle Chat = 102;

int keyShowing(frmPad* pad, int digit)
{
    for (int i = 0; i < 10; ++i) {
        if (pad->ui().btnBtn[i]->text() == QString::number(digit))
            return i;
    }
    return -1;
}

void clickDigit(frmPad* pad, int digit)
{
    forms::ClickLabel* key = pad->ui().btnBtn[keyShowing(pad, digit)];
    QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center());
}

void poll(frmPad* pad)
{
    emit pad->ui().timScanWnd->tick();
}

// The English text of a language key, as the keypad shows it.
// A keypad in direct mode whose target is the editor.
struct DirectFixture : PadFixture
{
    DirectFixture()
    {
        writeConfig("[QuilPad]\nSetOverActiveWnd=-1\n");
        fake->addWindow(Editor, QStringLiteral("Editor"));
        fake->addWindow(Chat, QStringLiteral("Chat"));
        start();
        fake->setForeground(Editor);
        poll(pad);
        fake->clearCalls();
    }
};

} // namespace

Q_DECLARE_METATYPE(QList<KeyStroke>)

class DirectTest : public QObject
{
    Q_OBJECT

private slots:
    void pollRecordsTarget_data();
    void pollRecordsTarget();

    void clickActivatesThenTimerTypes();
    void timerFiresAfterInterval();
    void queueTypesEveryDigitInOrder_data();
    void queueTypesEveryDigitInOrder();
    void queueStopsAtFirstFailure_data();
    void queueStopsAtFirstFailure();
    void keypadClickBetweenEndAndDigit_data();
    void keypadClickBetweenEndAndDigit();
    void closedTargetsSuccessorIsNotAdopted_data();
    void closedTargetsSuccessorIsNotAdopted();
    void closedTargetsSuccessorNeedsAPress_data();
    void closedTargetsSuccessorNeedsAPress();
    void bufferModeStripFollowsAfterClose();
    void queueKeepsNoDigit();
    void missingTargetTypesNothing();
    void emptyTargetActivatesNothing_data();
    void emptyTargetActivatesNothing();
    void undeliveredDigitIsReported_data();
    void undeliveredDigitIsReported();
    void pollBeforeTimerKeepsClickedTarget();
    void pollWhileClickActivatesKeepsTarget_data();
    void pollWhileClickActivatesKeepsTarget();
    void targetIsTheWindowNotItsTitle();
    void titleChangeKeepsTarget();
    void refusedPathStaysRefused_data();
    void refusedPathStaysRefused();
    void announcedForegroundIsTargetAtOnce_data();
    void announcedForegroundIsTargetAtOnce();
    void pollRestsWhileNothingChanges_data();
    void pollRestsWhileNothingChanges();
    void restingPollMissesNoChange_data();
    void restingPollMissesNoChange();
    void directModeHidesBufferPanel();
    void withoutWindowListOnlyBufferMode();
    void noticeOutlivesNoWindow();
    void keystrokeTimerNeverStarts();

    void markerShowsInjectedTargets();
    void keyStringParses_data();
    void keyStringParses();
    void typeIntoChecksBeforeEveryKey_data();
    void typeIntoChecksBeforeEveryKey();
};

void DirectTest::pollRecordsTarget_data()
{
    QTest::addColumn<QStringList>("foregrounds"); // one per poll; "<none>" for no window, "own:" for a window of ours
    QTest::addColumn<QString>("target");

    const QString longTitle = QString(300, QLatin1Char('t'));
    QTest::newRow("editor") << QStringList{QStringLiteral("Editor")} << QStringLiteral("Editor");
    QTest::newRow("keypad leaves target")
        << QStringList{QStringLiteral("Editor"), QStringLiteral("Quil")} << QStringLiteral("Editor");
    QTest::newRow("keypad first") << QStringList{QStringLiteral("Quil")} << QString();
    QTest::newRow("other case recorded") << QStringList{QStringLiteral("Editor"), QStringLiteral("quil")}
                                         << QStringLiteral("quil");
    // The focus passes through no window between two: one such poll is a moment, two are a state.
    QTest::newRow("one poll without a window keeps")
        << QStringList{QStringLiteral("Editor"), QStringLiteral("<none>")} << QStringLiteral("Editor");
    QTest::newRow("no window empties") << QStringList{QStringLiteral("Editor"), QStringLiteral("<none>"),
                                                      QStringLiteral("<none>")}
                                       << QString();
    QTest::newRow("untitled empties") << QStringList{QStringLiteral("Editor"), QString(), QString()} << QString();
    QTest::newRow("untitled and no window empty")
        << QStringList{QStringLiteral("Editor"), QString(), QStringLiteral("<none>")} << QString();
    QTest::newRow("moments between titled polls keep")
        << QStringList{QStringLiteral("Editor"), QString(), QStringLiteral("Quil"), QStringLiteral("<none>")}
        << QStringLiteral("Editor");
    QTest::newRow("another program's Opciones recorded")
        << QStringList{QStringLiteral("Opciones")} << QStringLiteral("Opciones");
    QTest::newRow("own options dialog never")
        << QStringList{QStringLiteral("Editor"), QStringLiteral("own:Opciones")} << QStringLiteral("Editor");
    QTest::newRow("own help viewer never") << QStringList{QStringLiteral("own:Help")} << QString();
    QTest::newRow("long title cut") << QStringList{longTitle} << longTitle.left(254);
}

void DirectTest::pollRecordsTarget()
{
    QFETCH(QStringList, foregrounds);
    QFETCH(QString, target);
    PadFixture fixture;
    frmPad* pad = fixture.start();
    platform::WindowHandle handle = 500;
    for (const QString& title : foregrounds) {
        if (title == QLatin1String("<none>")) {
            fixture.fake->setForeground(0);
        } else {
            const bool own = title.startsWith(QLatin1String("own:"));
            fixture.fake->addWindow(++handle, own ? title.mid(4) : title);
            if (own)
                fixture.fake->addOwnWindow(handle);
            fixture.fake->setForeground(handle);
        }
        poll(pad);
    }
    QCOMPARE(pad->state().varActiveWnd, target);
    // The strip keeps the beginning of a title that does not fit, and shows it whole as its tip.
    const QString shown = pad->ui().lblActiveWindow->text();
    QVERIFY2(shown == target || (shown.endsWith(QChar(0x2026)) && target.startsWith(shown.chopped(1))),
             qPrintable(shown));
    QCOMPARE(pad->ui().lblActiveWindow->toolTip(), target);
}

void DirectTest::clickActivatesThenTimerTypes()
{
    DirectFixture f;
    f.fake->setForeground(Chat); // the user is elsewhere; the click brings the editor forward
    clickDigit(f.pad, 7);
    QCOMPARE(f.fake->deliveries(), QStringList{QStringLiteral("activate 101")});
    QVERIFY(f.pad->ui().timExec->enabled());
    emit f.pad->ui().timExec->tick();
    QCOMPARE(
        f.fake->deliveries(),
        QStringList({QStringLiteral("activate 101"), QStringLiteral("key 101 {END}"), QStringLiteral("key 101 7")}));
    QVERIFY(!f.pad->showsNotice());
    QVERIFY(!f.pad->ui().timExec->enabled());
    QCOMPARE(f.pad->ui().txtMask->text(), QString());
}

void DirectTest::timerFiresAfterInterval()
{
    DirectFixture f;
    f.pad->ui().timExec->setInterval(30);
    clickDigit(f.pad, 3);
    QTRY_COMPARE_WITH_TIMEOUT(f.fake->deliveries().size(), 3, 2000);
    QCOMPARE(f.fake->deliveries().last(), QStringLiteral("key 101 3"));
    QVERIFY(!f.pad->ui().timExec->enabled());
}

void DirectTest::queueTypesEveryDigitInOrder_data()
{
    QTest::addColumn<QList<int>>("digits");
    QTest::addColumn<int>("gapMs"); // between two clicks; the wait before typing is 200 ms
    QTest::addColumn<bool>("terminal");
    QTest::newRow("same digit twice at once") << QList<int>{1, 1} << 0 << false;
    QTest::newRow("same digit twice 50 ms apart") << QList<int>{1, 1} << 50 << false;
    QTest::newRow("two digits 50 ms apart") << QList<int>{1, 2} << 50 << false;
    QTest::newRow("same digit twice 150 ms apart") << QList<int>{7, 7} << 150 << false;
    QTest::newRow("two digits 240 ms apart") << QList<int>{7, 3} << 240 << false;
    QTest::newRow("PIN with a double") << QList<int>{1, 1, 2, 3} << 60 << false;
    QTest::newRow("ten digits 100 ms apart") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 100 << false;
    QTest::newRow("terminal gets digits alone") << QList<int>{4, 4, 2} << 50 << true;
}

void DirectTest::queueTypesEveryDigitInOrder()
{
    QFETCH(QList<int>, digits);
    QFETCH(int, gapMs);
    QFETCH(bool, terminal);
    PadFixture fixture;
    fixture.writeConfig("[QuilPad]\nSetOverActiveWnd=-1\ntimExec=200\n");
    fixture.fake->addWindow(Editor, QStringLiteral("Editor"));
    fixture.fake->addWindow(1, QStringLiteral("Quil"));
    fixture.fake->addOwnWindow(1);
    fixture.fake->setTerminal(Editor, terminal);
    frmPad* pad = fixture.start();
    fixture.fake->setForeground(Editor);
    poll(pad);
    QCOMPARE(pad->targetIsTerminal(), terminal);
    fixture.fake->clearCalls();

    QStringList expected;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0)
            QTest::qWait(gapMs);
        fixture.fake->setForeground(1); // the click brings the keypad forward; the keypad hands it back
        clickDigit(pad, digits[i]);
        if (!terminal)
            expected << QStringLiteral("key 101 {END}");
        expected << QStringLiteral("key 101 %1").arg(digits[i]);
    }
    QCOMPARE(fixture.fake->deliveries().filter(QStringLiteral("activate")).size(), digits.size());
    QVERIFY2(testsupport::waitUntil([&] { return pad->queuedDigits() == 0; }, 10000),
             qPrintable(QStringLiteral("%1 digits still wait").arg(pad->queuedDigits())));
    // Once the queue is empty nothing is left to type: the list is final.
    QCOMPARE(fixture.fake->deliveries().filter(QStringLiteral("key")), expected);
    QVERIFY2(!pad->showsNotice(), qPrintable(pad->ui().lblActiveWindow->text()));
}

void DirectTest::queueStopsAtFirstFailure_data()
{
    enum Failure { FocusLeaves, FocusLeavesAfterEnd, KeysRefused, TargetClosed, PathChanged, TargetLost, DesktopLost };
    QTest::addColumn<int>("failure");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("notTyped");
    QTest::newRow("focus leaves before the third")
        << int(FocusLeaves)
        << QStringList{QStringLiteral("key 101 {END}"), QStringLiteral("key 101 1"), QStringLiteral("key 101 {END}"),
                       QStringLiteral("key 101 2")}
        << QStringLiteral("msgFocusMoved") << 2;
    // The second digit's End went, its digit did not: it is not typed again, nor anything after it.
    QTest::newRow("focus leaves between End and digit")
        << int(FocusLeavesAfterEnd)
        << QStringList{QStringLiteral("key 101 {END}"), QStringLiteral("key 101 1"), QStringLiteral("key 101 {END}")}
        << QStringLiteral("msgFocusMoved") << 3;
    QTest::newRow("keys refused") << int(KeysRefused) << QStringList{} << QStringLiteral("msgKeyRefused") << 4;
    QTest::newRow("target closed") << int(TargetClosed) << QStringList{} << QStringLiteral("msgTargetGone") << 4;
    QTest::newRow("path changed") << int(PathChanged) << QStringList{} << QStringLiteral("msgPathChanged") << 4;
    // The third and fourth clicks found no target (no window in front); the two before them are typed.
    QTest::newRow("no target from the third click")
        << int(TargetLost)
        << QStringList{QStringLiteral("key 101 {END}"), QStringLiteral("key 101 1"), QStringLiteral("key 101 {END}"),
                       QStringLiteral("key 101 2")}
        << QStringLiteral("msgNoWindowInFront") << 2;
    // The desktop's connection went (a compositor that ended): no window list, no keys any more.
    QTest::newRow("desktop lost") << int(DesktopLost) << QStringList{} << QStringLiteral("msgKeyRefused") << 4;
}

void DirectTest::queueStopsAtFirstFailure()
{
    enum Failure { FocusLeaves, FocusLeavesAfterEnd, KeysRefused, TargetClosed, PathChanged, TargetLost, DesktopLost };
    QFETCH(int, failure);
    QFETCH(QStringList, sent);
    QFETCH(QString, notice);
    QFETCH(int, notTyped);
    DirectFixture f;
    f.pad->ui().timScanWnd->setEnabled(false); // the foregrounds below are the keys' checks alone
    f.fake->addWindow(9, QString());
    for (int digit = 1; digit <= 4; ++digit) {
        if (digit == 3 && failure == TargetLost) {
            f.fake->setForeground(9);
            poll(f.pad);
            poll(f.pad);
            f.fake->setForeground(Editor);
        }
        clickDigit(f.pad, digit);
    }
    switch (Failure(failure)) {
    case FocusLeaves:
        f.fake->queueForeground({Editor, Editor, Editor, Editor});
        f.fake->setForeground(Chat);
        break;
    case FocusLeavesAfterEnd:
        f.fake->queueForeground({Editor, Editor, Editor});
        f.fake->setForeground(Chat);
        break;
    case KeysRefused:
        f.fake->setKeysFail(true);
        break;
    case TargetClosed:
        f.fake->removeWindow(Editor);
        break;
    case PathChanged:
        f.fake->setDeliveryPath(Editor, platform::DeliveryPath::Injected);
        break;
    case TargetLost:
        break;
    case DesktopLost:
        f.fake->setDirectModeAvailable(false);
        break;
    }
    emit f.pad->ui().timExec->tick();
    QVERIFY(testsupport::waitUntil([&] { return f.pad->queuedDigits() == 0; }, 5000));
    QCOMPARE(f.fake->deliveries().filter(QStringLiteral("key")), sent);
    QVERIFY2(f.pad->showsNotice(), "the strip does not tell that digits were not typed");
    const QString reason = english(notice.toLatin1().constData());
    const QString count = english("msgNotTypedCount").arg(notTyped);
    QCOMPARE(f.pad->ui().lblActiveWindow->text(), count);
    QCOMPARE(f.pad->ui().lblActiveWindow->toolTip(), count + QLatin1Char('\n') + reason);
    // A later click starts anew.
    f.fake->setKeysFail(false);
    f.fake->setDirectModeAvailable(true);
    f.fake->addWindow(Editor, QStringLiteral("Editor"));
    f.fake->setDeliveryPath(Editor, platform::DeliveryPath::Private);
    f.fake->setForeground(Editor);
    poll(f.pad);
    if (failure == PathChanged) {
        QVERIFY(f.pad->targetRefused());
        return;
    }
    f.fake->clearCalls();
    clickDigit(f.pad, 5);
    emit f.pad->ui().timExec->tick();
    QCOMPARE(f.fake->deliveries().filter(QStringLiteral("key")),
             QStringList({QStringLiteral("key 101 {END}"), QStringLiteral("key 101 5")}));
}

void DirectTest::keypadClickBetweenEndAndDigit_data()
{
    QTest::addColumn<bool>("clickFollows");
    QTest::addColumn<QStringList>("sent");
    // The click that took the focus brings the target forward again: the interrupted digit goes
    // again whole, then the click's own digit.
    QTest::newRow("the click is a digit")
        << true
        << QStringList{QStringLiteral("key 101 {END}"), QStringLiteral("key 101 1"), QStringLiteral("key 101 {END}"),
                       QStringLiteral("key 101 {END}"), QStringLiteral("key 101 2"), QStringLiteral("key 101 {END}"),
                       QStringLiteral("key 101 3")};
    // A press on the keypad that is no digit (or a window of ours that took the focus) brings
    // nothing forward: the digit is reported, not typed later.
    QTest::newRow("no click follows") << false
                                      << QStringList{QStringLiteral("key 101 {END}"), QStringLiteral("key 101 1"),
                                                     QStringLiteral("key 101 {END}")};
}

void DirectTest::keypadClickBetweenEndAndDigit()
{
    // The user clicks the next digit while the one before is being typed: the press hands the
    // focus to the keypad between the digit's End and the digit itself.
    QFETCH(bool, clickFollows);
    QFETCH(QStringList, sent);
    DirectFixture f;
    f.pad->ui().timScanWnd->setEnabled(false); // the foregrounds below are the keys' checks alone
    constexpr platform::WindowHandle Keypad = 1;
    f.fake->addWindow(Keypad, QStringLiteral("Quil"));
    f.fake->addOwnWindow(Keypad);
    clickDigit(f.pad, 1);
    clickDigit(f.pad, 2);
    f.fake->queueForeground({Editor, Editor, Editor});
    f.fake->setForeground(Keypad);
    emit f.pad->ui().timExec->tick();
    QCOMPARE(f.pad->queuedDigits(), 1);
    if (clickFollows)
        clickDigit(f.pad, 3);
    QVERIFY(testsupport::waitUntil([&] { return f.pad->queuedDigits() == 0; }, 5000));
    QCOMPARE(f.fake->deliveries().filter(QStringLiteral("key")), sent);
    if (clickFollows)
        QVERIFY2(!f.pad->showsNotice(), qPrintable(f.pad->ui().lblActiveWindow->text()));
    else
        verifyNotice(f.pad, "msgFocusMoved");
}

void DirectTest::closedTargetsSuccessorIsNotAdopted_data()
{
    // What was in front when the target closed, and the windows in front after it, one scan each.
    QTest::addColumn<platform::WindowHandle>("frontAtClose");
    QTest::addColumn<QList<platform::WindowHandle>>("after");
    QTest::addColumn<bool>("adopted"); // the chat is the target at the end
    QTest::addColumn<bool>("typedBeforeClose"); // a digit brought the target forward, unseen by any scan
    QTest::addColumn<bool>("clickAtKeypad"); // the user clicks the keypad while it is in front
    constexpr platform::WindowHandle Keypad = 1;
    constexpr platform::WindowHandle Mail = 103;
    // The manager hands the closed target's focus to the chat, by itself.
    QTest::newRow("manager's choice") << Editor << QList<platform::WindowHandle>{Chat} << false << false << false;
    QTest::newRow("manager's choice after a moment of nothing")
        << Editor << QList<platform::WindowHandle>{0, 0, Chat, Chat} << false << false << false;
    // The user turns to the keypad, clicks it, and from there into the chat.
    QTest::newRow("user turned via the keypad")
        << Editor << QList<platform::WindowHandle>{Chat, Keypad, Chat} << true << false << true;
    // xfwm4 passes the focus through the keypad on its way to the chat: no click of the user.
    QTest::newRow("manager passed through the keypad")
        << Editor << QList<platform::WindowHandle>{0, Keypad, Chat} << false << false << false;
    QTest::newRow("user turned via another window")
        << Editor << QList<platform::WindowHandle>{Chat, Mail, Chat} << true << false << false;
    // It closed while the user was at the keypad: the manager moves no focus, the next window is the user's.
    QTest::newRow("closed behind the keypad")
        << Keypad << QList<platform::WindowHandle>{Chat} << true << false << false;
    // A busy machine: the close comes before any scan saw the click's activation of the target.
    QTest::newRow("closed before its activation was seen")
        << Keypad << QList<platform::WindowHandle>{Chat} << false << true << false;
}

void DirectTest::closedTargetsSuccessorIsNotAdopted()
{
    QFETCH(platform::WindowHandle, frontAtClose);
    QFETCH(QList<platform::WindowHandle>, after);
    QFETCH(bool, adopted);
    QFETCH(bool, typedBeforeClose);
    DirectFixture f;
    f.fake->addWindow(1, QStringLiteral("Quil"));
    f.fake->addOwnWindow(1);
    f.fake->addWindow(103, QStringLiteral("Mail"));
    f.fake->setForeground(frontAtClose);
    poll(f.pad);
    if (typedBeforeClose) {
        clickDigit(f.pad, 9);
        emit f.pad->ui().timExec->tick();
        QCOMPARE(f.fake->deliveries().filter(QStringLiteral("key")).size(), 2);
    }
    f.fake->removeWindow(Editor);
    QFETCH(bool, clickAtKeypad);
    for (platform::WindowHandle w : after) {
        f.fake->setForeground(w);
        poll(f.pad);
        if (w == 1 && clickAtKeypad)
            QTest::mouseClick(f.pad->ui().lblActiveWindow, Qt::LeftButton);
    }
    f.fake->clearCalls();
    clickDigit(f.pad, 4);
    emit f.pad->ui().timExec->tick();
    QVERIFY(testsupport::waitUntil([&] { return f.pad->queuedDigits() == 0; }));
    if (adopted) {
        QCOMPARE(f.pad->state().varActiveWnd, QStringLiteral("Chat"));
        QCOMPARE(f.fake->deliveries().filter(QStringLiteral("key")),
                 QStringList({QStringLiteral("key 102 {END}"), QStringLiteral("key 102 4")}));
        return;
    }
    // Nothing reaches the chat, nothing is brought forward, and the strip says why.
    QCOMPARE(f.fake->deliveries(), QStringList());
    verifyNotice(f.pad, "msgTargetGone");
    // The notice stays while nothing is recorded.
    poll(f.pad);
    verifyNotice(f.pad, "msgTargetGone");
}

void DirectTest::closedTargetsSuccessorNeedsAPress_data()
{
    // On a desktop that tells where the user pressed (X11), what happens after the target closed
    // in front: "front W" is a scan that finds W in front, "press W" a press of the user into W.
    QTest::addColumn<QStringList>("before"); // before the close
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<platform::WindowHandle>("adopted"); // the window that gets the next digit; 0 for none
    constexpr platform::WindowHandle Mail = 103;
    QTest::newRow("manager's choice") << QStringList() << QStringList{"front 102"} << platform::WindowHandle(0);
    // A program's window that comes forward by itself after the manager's choice: the old rule took
    // every window after the first for the user's.
    QTest::newRow("a second window by itself")
        << QStringList() << QStringList{"front 102", "front 103"} << platform::WindowHandle(0);
    QTest::newRow("user presses into the manager's choice")
        << QStringList() << QStringList{"front 102", "press 102"} << Chat;
    QTest::newRow("user presses into another window")
        << QStringList() << QStringList{"front 102", "press 103", "front 103"} << Mail;
    // The press into the closed window (its close button) chooses nothing.
    QTest::newRow("the press that closed the target")
        << QStringList{"press 101"} << QStringList{"front 102"} << platform::WindowHandle(0);
    // A press lands in one window, and another comes forward.
    QTest::newRow("pressed elsewhere") << QStringList() << QStringList{"press 103", "front 102"}
                                       << platform::WindowHandle(0);
    // The user clicks the keypad (it comes forward), and a program's window comes forward: still no choice.
    QTest::newRow("a window by itself after a click on the keypad")
        << QStringList() << QStringList{"press 1", "front 1", "front 103"} << platform::WindowHandle(0);
    // It closed behind the keypad, where the manager moves no focus; a program's window comes forward.
    QTest::newRow("closed behind the keypad, a window by itself")
        << QStringList{"front 1"} << QStringList{"front 103"} << platform::WindowHandle(0);
    QTest::newRow("closed behind the keypad, the user presses into a window")
        << QStringList{"front 1"} << QStringList{"press 103", "front 103"} << Mail;
}

void DirectTest::closedTargetsSuccessorNeedsAPress()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(platform::WindowHandle, adopted);
    DirectFixture f;
    f.fake->setTellsPresses(true);
    f.fake->addWindow(1, QStringLiteral("Quil"));
    f.fake->addOwnWindow(1);
    f.fake->addWindow(103, QStringLiteral("Mail"));
    f.fake->setForeground(Editor);
    poll(f.pad);
    auto play = [&](const QStringList& steps) {
        for (const QString& step : steps) {
            const platform::WindowHandle w = step.section(u' ', 1).toULongLong();
            f.fake->clearCalls();
            if (step.startsWith(QLatin1String("front"))) {
                f.fake->setForeground(w);
                poll(f.pad);
                continue;
            }
            // A press is announced as a new foreground is: the keypad looks again at once.
            f.fake->press(w);
            QVERIFY(testsupport::waitUntil([&] { return f.fake->calls().contains(QStringLiteral("foreground")); }));
        }
    };
    play(before);
    f.fake->removeWindow(Editor);
    poll(f.pad);
    play(after);
    f.fake->clearCalls();
    clickDigit(f.pad, 4);
    emit f.pad->ui().timExec->tick();
    QVERIFY(testsupport::waitUntil([&] { return f.pad->queuedDigits() == 0; }));
    if (adopted) {
        QCOMPARE(f.fake->deliveries().filter(QStringLiteral("key")),
                 QStringList({QStringLiteral("key %1 {END}").arg(adopted), QStringLiteral("key %1 4").arg(adopted)}));
        return;
    }
    QCOMPARE(f.fake->deliveries(), QStringList());
    verifyNotice(f.pad, "msgTargetGone");
}

void DirectTest::bufferModeStripFollowsAfterClose()
{
    // Nothing is typed in buffer mode: a closed window is no news, and the strip goes on showing
    // the window in front.
    PadFixture f;
    f.fake->addWindow(Editor, QStringLiteral("Editor"));
    f.fake->addWindow(Chat, QStringLiteral("Chat"));
    f.start();
    f.fake->setForeground(Editor);
    poll(f.pad);
    f.fake->removeWindow(Editor);
    f.fake->setForeground(Chat);
    poll(f.pad);
    QVERIFY(!f.pad->showsNotice());
    QCOMPARE(f.pad->ui().lblActiveWindow->text(), QStringLiteral("Chat"));
}

void DirectTest::queueKeepsNoDigit()
{
    // A click that finds no target is told at once, and nothing of it waits.
    DirectFixture f;
    f.fake->removeWindow(Editor);
    clickDigit(f.pad, 6);
    QCOMPARE(f.pad->queuedDigits(), 0);
    QVERIFY(!f.pad->ui().timExec->enabled());
    verifyNotice(f.pad, "msgTargetGone");
    // Typed digits leave the queue as they go, and the last one empties it.
    f.fake->addWindow(Editor, QStringLiteral("Editor"));
    clickDigit(f.pad, 6);
    clickDigit(f.pad, 8);
    QCOMPARE(f.pad->queuedDigits(), 2);
    emit f.pad->ui().timExec->tick();
    QCOMPARE(f.pad->queuedDigits(), 0);
    QVERIFY(!f.pad->ui().timExec->enabled());
    QCOMPARE(f.fake->deliveries().filter(QStringLiteral("key")).size(), 4);
}

void DirectTest::missingTargetTypesNothing()
{
    DirectFixture f;
    f.fake->addWindow(Chat + 1, QStringLiteral("Editor")); // same title, another window
    f.fake->removeWindow(Editor);
    clickDigit(f.pad, 4);
    QVERIFY(!f.pad->ui().timExec->enabled());
    QCOMPARE(f.pad->queuedDigits(), 0);
    QCOMPARE(f.fake->deliveries(), QStringList{QStringLiteral("activate 101")});
    verifyNotice(f.pad, "msgTargetGone");
    // Nothing waits to be typed later.
    emit f.pad->ui().timExec->tick();
    QVERIFY(f.fake->deliveries().filter(QStringLiteral("key")).isEmpty());
    // After its time the notice gives way to the closed state, which stays while no window is
    // recorded: the closed window's title would read as a target.
    f.fake->addOwnWindow(1);
    f.fake->setForeground(1);
    poll(f.pad);
    QCOMPARE(f.pad->ui().lblActiveWindow->text(), english("msgTargetGone"));
    // The notice's timer is coarse, and late on a busy machine: its end is waited for, not timed.
    QVERIFY(testsupport::waitUntil([&] { return f.pad->ui().lblActiveWindow->text() == english("msgTargetClosed"); },
                                   frmPad::NoticeMs + testsupport::StateMs));
    poll(f.pad);
    verifyNotice(f.pad, "msgTargetClosed");
    QVERIFY(f.pad->state().varActiveWnd.isEmpty());
}

void DirectTest::emptyTargetActivatesNothing_data()
{
    QTest::addColumn<QList<platform::WindowHandle>>("fronts"); // one per poll; 0 for none
    QTest::addColumn<QString>("notice");
    const platform::WindowHandle untitled = 9;
    QTest::newRow("before any poll") << QList<platform::WindowHandle>{} << QStringLiteral("msgNoTarget");
    QTest::newRow("untitled window in front")
        << QList<platform::WindowHandle>{untitled, untitled} << QStringLiteral("msgNoTarget");
    // The user went to another workspace, or to the desktop: the strip says what happened.
    QTest::newRow("a target, then no window in front")
        << QList<platform::WindowHandle>{Editor, 0, 0} << QStringLiteral("msgNoWindowInFront");
    QTest::newRow("a target, then an untitled window in front")
        << QList<platform::WindowHandle>{Editor, untitled, untitled} << QStringLiteral("msgNoWindowInFront");
}

void DirectTest::emptyTargetActivatesNothing()
{
    QFETCH(QList<platform::WindowHandle>, fronts);
    QFETCH(QString, notice);
    PadFixture fixture;
    fixture.writeConfig("[QuilPad]\nSetOverActiveWnd=-1\n");
    fixture.fake->addWindow(9, QString());
    fixture.fake->addWindow(Editor, QStringLiteral("Editor"));
    frmPad* pad = fixture.start();
    for (const platform::WindowHandle front : fronts) {
        fixture.fake->setForeground(front);
        poll(pad);
    }
    QCOMPARE(pad->state().varActiveWnd, QString());
    clickDigit(pad, 0);
    QVERIFY(!pad->ui().timExec->enabled());
    QCOMPARE(fixture.fake->deliveries(), QStringList());
    verifyNotice(pad, notice.toLatin1().constData());
}

void DirectTest::undeliveredDigitIsReported_data()
{
    QTest::addColumn<QList<platform::WindowHandle>>("foregrounds"); // at each key's check
    QTest::addColumn<bool>("keysFail");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("notice");

    QTest::newRow("focus moved before the timer")
        << QList<platform::WindowHandle>{Chat} << false << QStringList{} << QStringLiteral("msgFocusMoved");
    QTest::newRow("focus moved after End")
        << QList<platform::WindowHandle>{Editor, Chat} << false << QStringList{QStringLiteral("key 101 {END}")}
        << QStringLiteral("msgFocusMoved");
    QTest::newRow("nothing in front") << QList<platform::WindowHandle>{0} << false << QStringList{}
                                      << QStringLiteral("msgFocusMoved");
    QTest::newRow("key refused") << QList<platform::WindowHandle>{Editor} << true << QStringList{}
                                 << QStringLiteral("msgKeyRefused");
    // A busy window manager hands the activated target the focus a little after the timer.
    QTest::newRow("focus arrives late") << QList<platform::WindowHandle>{Chat, Chat, Editor, Editor} << false
                                        << QStringList{QStringLiteral("key 101 {END}"), QStringLiteral("key 101 8")}
                                        << QString();
}

void DirectTest::undeliveredDigitIsReported()
{
    QFETCH(QList<platform::WindowHandle>, foregrounds);
    QFETCH(bool, keysFail);
    QFETCH(QStringList, sent);
    QFETCH(QString, notice);
    DirectFixture f;
    clickDigit(f.pad, 8);
    f.fake->setForeground(foregrounds.last());
    for (platform::WindowHandle w : foregrounds)
        f.fake->queueForeground({w});
    f.fake->setKeysFail(keysFail);
    emit f.pad->ui().timExec->tick();
    QVERIFY(!f.pad->ui().timExec->enabled());
    // Settled once the digit is typed or the strip tells that it was not.
    QVERIFY(testsupport::waitUntil(
        [&] { return f.pad->showsNotice() || f.fake->deliveries().filter(QStringLiteral("key")).size() == 2; }));
    QCOMPARE(f.fake->deliveries().filter(QStringLiteral("key")), sent);
    if (notice.isEmpty())
        QVERIFY2(!f.pad->showsNotice(), qPrintable(f.pad->ui().lblActiveWindow->text()));
    else
        verifyNotice(f.pad, notice.toLatin1().constData());
}

void DirectTest::pollBeforeTimerKeepsClickedTarget()
{
    DirectFixture f;
    clickDigit(f.pad, 2);
    f.fake->setForeground(Chat);
    poll(f.pad);
    QCOMPARE(f.pad->state().varActiveWnd, QStringLiteral("Chat"));
    emit f.pad->ui().timExec->tick();
    QVERIFY(f.fake->deliveries().filter(QStringLiteral("key")).isEmpty());
}

void DirectTest::pollWhileClickActivatesKeepsTarget_data()
{
    QTest::addColumn<platform::WindowHandle>("between"); // in front at the poll; 0 for none
    QTest::newRow("no window") << platform::WindowHandle(0);
    QTest::newRow("untitled window") << platform::WindowHandle(103);
}

void DirectTest::pollWhileClickActivatesKeepsTarget()
{
    // The click brings the editor forward; a poll in the moment the focus is on its way finds no
    // titled window. The digit still goes to the editor, and the next click has its target.
    QFETCH(platform::WindowHandle, between);
    DirectFixture f;
    f.fake->addWindow(103, QString());
    for (int digit : {2, 5}) {
        f.fake->setForeground(1); // the keypad, clicked
        clickDigit(f.pad, digit);
        f.fake->setForeground(between);
        poll(f.pad);
        QCOMPARE(f.pad->state().varActiveWnd, QStringLiteral("Editor"));
        f.fake->setForeground(Editor);
        emit f.pad->ui().timExec->tick();
        poll(f.pad);
    }
    QCOMPARE(f.fake->deliveries().filter(QStringLiteral("key")),
             QStringList({QStringLiteral("key 101 {END}"), QStringLiteral("key 101 2"), QStringLiteral("key 101 {END}"),
                          QStringLiteral("key 101 5")}));
    QVERIFY(!f.pad->showsNotice());
}

void DirectTest::targetIsTheWindowNotItsTitle()
{
    // Two windows with one title: each digit goes to the window that was in front, in turn.
    PadFixture fixture;
    fixture.writeConfig("[QuilPad]\nSetOverActiveWnd=-1\n");
    fixture.fake->addWindow(Editor, QStringLiteral("Twin"));
    fixture.fake->addWindow(Chat, QStringLiteral("Twin"));
    frmPad* pad = fixture.start();
    for (const auto& [window, digit] : {std::pair{Editor, 4}, {Chat, 7}, {Editor, 1}, {Chat, 2}}) {
        fixture.fake->setForeground(window);
        poll(pad);
        fixture.fake->setForeground(1); // the keypad, clicked
        clickDigit(pad, digit);
        emit pad->ui().timExec->tick();
    }
    QCOMPARE(fixture.fake->deliveries().filter(QStringLiteral("key")),
             QStringList({QStringLiteral("key 101 {END}"), QStringLiteral("key 101 4"), QStringLiteral("key 102 {END}"),
                          QStringLiteral("key 102 7"), QStringLiteral("key 101 {END}"), QStringLiteral("key 101 1"),
                          QStringLiteral("key 102 {END}"), QStringLiteral("key 102 2")}));
}

void DirectTest::titleChangeKeepsTarget()
{
    // An editor that marks itself changed after the first key, a title that counts the characters:
    // every digit still arrives.
    DirectFixture f;
    for (const auto& [digit, title] : {std::pair{5, "Editor *"}, {6, "Editor (2)"}, {8, "Editor (3)"}}) {
        clickDigit(f.pad, digit);
        f.fake->addWindow(Editor, QString::fromLatin1(title));
        emit f.pad->ui().timExec->tick();
    }
    QCOMPARE(f.fake->deliveries().filter(QStringLiteral("key 101")).size(), 6);
    QVERIFY(!f.pad->showsNotice());
    QCOMPARE(f.pad->state().varActiveWnd, QStringLiteral("Editor")); // the keypad in front does not follow it
}

void DirectTest::refusedPathStaysRefused_data()
{
    enum Turn { Nothing, ClassBack, KeypadAndBackAtOnce, KeypadAndBackLater, OtherWindowAndBack };
    QTest::addColumn<int>("turn"); // what happens after the refusal, before the next click
    QTest::addColumn<bool>("typed");
    QTest::newRow("next click") << int(Nothing) << false;
    QTest::newRow("class changed back") << int(ClassBack) << false;
    // The keypad's own activation brought the target back then: nothing tells it from the user.
    QTest::newRow("keypad and back at once") << int(KeypadAndBackAtOnce) << false;
    QTest::newRow("user turns to the keypad and back") << int(KeypadAndBackLater) << true;
    QTest::newRow("user turns to another window and back") << int(OtherWindowAndBack) << true;
}

void DirectTest::refusedPathStaysRefused()
{
    // Decided when the target is recorded and shown by the mark; a key that would take another
    // path is not sent, and no later one either, until the user records the target again.
    enum Turn { Nothing, ClassBack, KeypadAndBackAtOnce, KeypadAndBackLater, OtherWindowAndBack };
    QFETCH(int, turn);
    QFETCH(bool, typed);
    DirectFixture f;
    f.pad->ui().timScanWnd->setEnabled(false);
    f.fake->addWindow(1, QStringLiteral("Quil"));
    f.fake->addOwnWindow(1);
    f.pad->window()->show();
    QVERIFY(!f.pad->ui().picInjected->isVisible());
    f.fake->setDeliveryPath(Editor, platform::DeliveryPath::Injected);
    clickDigit(f.pad, 3);
    emit f.pad->ui().timExec->tick();
    QCOMPARE(f.fake->deliveries().filter(QStringLiteral("key")), QStringList());
    verifyNotice(f.pad, "msgPathChanged");
    QVERIFY(f.pad->targetRefused());
    QCOMPARE(f.pad->targetPath(), platform::DeliveryPath::Private);

    auto announce = [&](platform::WindowHandle window) {
        f.fake->announceForeground(window);
        QCoreApplication::processEvents();
    };
    switch (Turn(turn)) {
    case Nothing:
        break;
    case ClassBack:
        f.fake->setDeliveryPath(Editor, platform::DeliveryPath::Private);
        break;
    case KeypadAndBackAtOnce:
        announce(1);
        announce(Editor);
        break;
    case KeypadAndBackLater:
        QTest::qWait(frmPad::ActivationSettleMs + 100); // the user's pace, not a condition
        announce(1);
        announce(Editor);
        break;
    case OtherWindowAndBack:
        announce(Chat);
        announce(Editor);
        break;
    }
    f.fake->setForeground(1);
    f.fake->clearCalls();
    clickDigit(f.pad, 3);
    emit f.pad->ui().timExec->tick();
    if (typed) {
        // Recorded again: the path it has now, shown by the mark, and taken.
        QVERIFY(!f.pad->targetRefused());
        QCOMPARE(f.pad->targetPath(), platform::DeliveryPath::Injected);
        QCOMPARE(f.fake->deliveries(),
                 QStringList(
                     {QStringLiteral("activate 101"), QStringLiteral("key 101 {END}"), QStringLiteral("key 101 3")}));
        // Once the refusal's notice is over.
        QVERIFY(testsupport::waitUntil([&] { return f.pad->ui().picInjected->isVisible(); }, frmPad::NoticeMs + 2000));
    } else {
        // Not even brought forward, and the strip says why, also once the notice's time is up.
        QCOMPARE(f.fake->deliveries(), QStringList());
        verifyNotice(f.pad, "msgPathChanged");
        QTest::qWait(frmPad::NoticeMs + 200);
        poll(f.pad);
        verifyNotice(f.pad, "msgPathChanged");
    }
}

void DirectTest::announcedForegroundIsTargetAtOnce_data()
{
    QTest::addColumn<platform::WindowHandle>("front");
    QTest::addColumn<QString>("target");
    QTest::newRow("another window") << Chat << QStringLiteral("Chat");
    QTest::newRow("the keypad keeps the target") << platform::WindowHandle(1) << QStringLiteral("Editor");
}

void DirectTest::announcedForegroundIsTargetAtOnce()
{
    // The poll is an hour away: only the backend's announcement can move the target.
    DirectFixture f;
    f.pad->ui().timScanWnd->setInterval(3600000);
    f.fake->addWindow(1, QStringLiteral("Quil"));
    f.fake->addOwnWindow(1);
    QFETCH(platform::WindowHandle, front);
    QFETCH(QString, target);
    f.fake->announceForeground(front);
    QVERIFY(testsupport::waitUntil([&] { return f.fake->calls().contains(QStringLiteral("foreground")); }, 2000));
    QCOMPARE(f.pad->state().varActiveWnd, target);
    QCOMPARE(f.pad->ui().lblActiveWindow->text(), target);
    f.fake->clearCalls();
    clickDigit(f.pad, 9);
    QCOMPARE(f.fake->deliveries(),
             QStringList{QStringLiteral("activate %1").arg(target == QLatin1String("Chat") ? Chat : Editor)});
}

void DirectTest::pollRestsWhileNothingChanges_data()
{
    QTest::addColumn<bool>("windowList"); // the desktop gives one
    QTest::addColumn<bool>("announces"); // the desktop announces every change
    QTest::addColumn<QString>("front"); // the title in front
    QTest::addColumn<QList<bool>>("polling"); // whether the poll still runs after each tick
    QTest::newRow("desktop that must be asked")
        << true << false << QStringLiteral("Chat") << QList<bool>{true, true, true};
    QTest::newRow("desktop that announces") << true << true << QStringLiteral("Chat") << QList<bool>{false};
    // The second poll without a titled window empties the target: that one is still needed.
    QTest::newRow("untitled window in front") << true << true << QString() << QList<bool>{true, false};
    QTest::newRow("no window list") << false << false << QStringLiteral("Chat") << QList<bool>{false};
}

void DirectTest::pollRestsWhileNothingChanges()
{
    QFETCH(bool, windowList);
    QFETCH(bool, announces);
    QFETCH(QString, front);
    QFETCH(QList<bool>, polling);
    DirectFixture f;
    f.fake->setAnnouncesEveryChange(announces);
    constexpr platform::WindowHandle Front = 7;
    f.fake->addWindow(Front, front);
    if (windowList) {
        f.fake->announceForeground(Front);
        QVERIFY(testsupport::waitUntil([&] { return f.fake->calls().contains(QStringLiteral("foreground")); }, 2000));
    } else {
        f.fake->setDirectModeAvailable(false);
    }
    for (qsizetype tick = 0; tick < polling.size(); ++tick) {
        QVERIFY2(f.pad->ui().timScanWnd->isRunning(), qPrintable(QStringLiteral("before tick %1").arg(tick + 1)));
        poll(f.pad);
        QCOMPARE(f.pad->ui().timScanWnd->isRunning(), polling[tick]);
    }
    if (windowList)
        QCOMPARE(f.pad->state().varActiveWnd, front);
}

namespace {
// What changes on the desktop while the keypad's poll rests.
enum RestingChange { NewFront, NewTitle, TargetClosed };
} // namespace

void DirectTest::restingPollMissesNoChange_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("strip");
    QTest::newRow("another window in front") << int(NewFront) << QStringLiteral("Chat");
    QTest::newRow("the target's new title") << int(NewTitle) << QStringLiteral("Editor (2)");
    QTest::newRow("the target closed") << int(TargetClosed) << QString();
}

void DirectTest::restingPollMissesNoChange()
{
    // While the poll rests, the desktop's announcements alone bring the strip up to date, and the
    // poll looks once more after them.
    QFETCH(int, change);
    QFETCH(QString, strip);
    DirectFixture f;
    f.fake->setAnnouncesEveryChange(true);
    poll(f.pad);
    QVERIFY(!f.pad->ui().timScanWnd->isRunning());
    switch (RestingChange(change)) {
    case NewFront:
        f.fake->announceForeground(Chat);
        break;
    case NewTitle:
        f.fake->announceTitle(Editor, QStringLiteral("Editor (2)"));
        break;
    case TargetClosed:
        f.fake->announceClosed(Editor);
        break;
    }
    QVERIFY(testsupport::waitUntil([&] { return f.pad->ui().timScanWnd->isRunning(); }, testsupport::StateMs));
    if (strip.isEmpty()) {
        verifyNotice(f.pad, "msgTargetClosed");
    } else {
        QCOMPARE(f.pad->ui().lblActiveWindow->text(), strip);
    }
    // The look after the change settles it (a second one where no titled window is in front, as
    // after the close): the poll rests again.
    poll(f.pad);
    poll(f.pad);
    QVERIFY(!f.pad->ui().timScanWnd->isRunning());
}

void DirectTest::noticeOutlivesNoWindow()
{
    // The keypad closes while the strip tells that a digit was not typed; the other windows keep
    // the program running past the notice's end.
    PadFixture fixture;
    fixture.writeConfig("[QuilPad]\nSetOverActiveWnd=-1\n");
    frmPad* pad = fixture.start();
    clickDigit(pad, 4);
    QVERIFY(pad->showsNotice());
    pad->window()->close();
    QVERIFY(testsupport::waitUntil([&] { return !pad->showsNotice(); }, frmPad::NoticeMs + testsupport::StateMs));
    QVERIFY(!pad->isLoaded());
}

void DirectTest::directModeHidesBufferPanel()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    c.txtMask->setText(QStringLiteral("12"));
    const int padTop = c.picPad->y();
    QVERIFY(padTop > 0);
    c.chkSetOver->setChecked(true);
    QCOMPARE(pad->state().varOver, store::settings::Switch::On);
    QVERIFY(!c.picMask->isVisible());
    QCOMPARE(c.picPad->y(), 0);
    QCOMPARE(c.picPad->geometry().bottom() + 1, c.picWnd->y());
    clickDigit(pad, 6);
    QCOMPARE(c.txtMask->text(), QStringLiteral("12"));
    c.mnuCopy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("12"));
    c.chkSetOver->setChecked(false);
    QVERIFY(c.picMask->isVisible());
    QCOMPARE(c.picPad->y(), padTop);
    QCOMPARE(c.txtMask->text(), QStringLiteral("12"));
    QVERIFY(c.txtMask->isMasked());
}

void DirectTest::withoutWindowListOnlyBufferMode()
{
    // A desktop that hides which window is in front (GNOME on Wayland): a stored direct mode does
    // not come back, the switch cannot be ticked, the strip says why, and digits go to the buffer.
    PadFixture fixture;
    fixture.writeConfig("[QuilPad]\nSetOverActiveWnd=-1\n");
    fixture.fake->setDirectModeAvailable(false);
    fixture.fake->addWindow(Editor, QStringLiteral("Editor"));
    fixture.fake->setForeground(Editor);
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    QCOMPARE(pad->state().varOver, store::settings::Switch::Off);
    QVERIFY(!c.chkSetOver->isEnabled());
    QVERIFY(c.picMask->isVisible());
    poll(pad);
    QCOMPARE(c.lblActiveWindow->text(), english("msgNoWindowList"));
    QTest::mouseClick(c.chkSetOver, Qt::LeftButton);
    QCOMPARE(pad->state().varOver, store::settings::Switch::Off);
    clickDigit(pad, 4);
    QCOMPARE(c.txtMask->text(), QStringLiteral("4"));
    QCOMPARE(fixture.fake->deliveries(), QStringList());
    // The choice made on a desktop where it works is kept for the next start there.
    pad->window()->close();
    QVERIFY2(fixture.readConfig().contains("SetOverActiveWnd=-1"), fixture.readConfig().constData());
}

void DirectTest::keystrokeTimerNeverStarts()
{
    DirectFixture f;
    for (int d = 0; d < 10; ++d) {
        clickDigit(f.pad, d);
        emit f.pad->ui().timExec->tick();
    }
    QVERIFY(!f.pad->ui().timKbStrk->enabled());
    QVERIFY(!f.pad->ui().timKbStrk->isRunning());
}

void DirectTest::markerShowsInjectedTargets()
{
    PadFixture fixture;
    fixture.fake->addWindow(Editor, QStringLiteral("Editor"));
    fixture.fake->addWindow(Chat, QStringLiteral("Terminal"));
    fixture.fake->setDeliveryPath(Chat, platform::DeliveryPath::Injected);
    frmPad* pad = fixture.start();
    const frmPad::Controls& c = pad->ui();
    pad->window()->show();

    fixture.fake->setForeground(Chat);
    poll(pad);
    poll(pad);
    QVERIFY(c.picInjected->isVisible());
    QCOMPARE(c.picInjected->toolTip(), english("picInjected"));
    QCOMPARE(c.lblActiveWindow->text(), QStringLiteral("Terminal"));
    // The user looks at the keypad while another window is active: the mark's tip shows. Under
    // Wine the test's hover over an inactive window brings no tip at all (its text stays empty),
    // so this is checked on X11 and offscreen only.
    if (QGuiApplication::platformName() != QLatin1String("windows")) {
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        QVERIFY(!pad->window()->isActiveWindow());
        QTest::mouseMove(c.picInjected);
        QTRY_COMPARE(QToolTip::text(), english("picInjected"));
        QToolTip::hideText();
    }

    // The keypad itself in front keeps the target and its marker.
    fixture.fake->addWindow(1, QStringLiteral("Quil"));
    fixture.fake->setForeground(1);
    poll(pad);
    QVERIFY(c.picInjected->isVisible());

    fixture.fake->setForeground(Editor);
    poll(pad);
    poll(pad);
    QVERIFY(!c.picInjected->isVisible());
    // Asked once per new target, not at every poll.
    QCOMPARE(fixture.fake->calls().filter(QStringLiteral("path ")),
             QStringList({QStringLiteral("path 102"), QStringLiteral("path 101")}));
}

void DirectTest::keyStringParses_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<KeyStroke>>("strokes");
    QTest::newRow("end and digit") << QStringLiteral("{END}7")
                                   << QList<KeyStroke>{KeyStroke::end(), KeyStroke::text(U'7')};
    QTest::newRow("lower case name") << QStringLiteral("{end}0")
                                     << QList<KeyStroke>{KeyStroke::end(), KeyStroke::text(U'0')};
    QTest::newRow("plain") << QStringLiteral("42") << QList<KeyStroke>{KeyStroke::text(U'4'), KeyStroke::text(U'2')};
    QTest::newRow("brace alone") << QStringLiteral("{") << QList<KeyStroke>{KeyStroke::text(U'{')};
    QTest::newRow("astral character") << QString::fromUcs4(U"\U0001F600")
                                      << QList<KeyStroke>{KeyStroke::text(U'\U0001F600')};
}

void DirectTest::keyStringParses()
{
    QFETCH(QString, keys);
    QFETCH(QList<KeyStroke>, strokes);
    QCOMPARE(keytyper::parseKeyString(keys), strokes);
}

void DirectTest::typeIntoChecksBeforeEveryKey_data()
{
    QTest::addColumn<QList<platform::WindowHandle>>("foregrounds");
    QTest::addColumn<bool>("keysFail");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("sent");

    using O = keytyper::Outcome;
    const QString editor = QStringLiteral("Editor");
    QTest::newRow("target in front") << QList<platform::WindowHandle>{Editor, Editor} << false << editor
                                     << int(O::Typed)
                                     << QStringList{QStringLiteral("key 101 {END}"), QStringLiteral("key 101 3")};
    QTest::newRow("other in front") << QList<platform::WindowHandle>{Chat} << false << editor << int(O::NotInFront)
                                    << QStringList{};
    QTest::newRow("nothing in front") << QList<platform::WindowHandle>{0} << false << editor << int(O::NotInFront)
                                      << QStringList{};
    QTest::newRow("lost after end") << QList<platform::WindowHandle>{Editor, Chat} << false << editor
                                    << int(O::LostFocus) << QStringList{QStringLiteral("key 101 {END}")};
    QTest::newRow("send refused") << QList<platform::WindowHandle>{Editor} << true << editor << int(O::SendFailed)
                                  << QStringList{};
    QTest::newRow("no target never types")
        << QList<platform::WindowHandle>{200} << false << QString() << int(O::Gone) << QStringList{};
}

void DirectTest::typeIntoChecksBeforeEveryKey()
{
    QFETCH(QList<platform::WindowHandle>, foregrounds);
    QFETCH(bool, keysFail);
    QFETCH(QString, target);
    QFETCH(int, outcome);
    QFETCH(QStringList, sent);

    platform::fake::FakeWindowSystem fake;
    fake.addWindow(Editor, QStringLiteral("Editor"));
    fake.addWindow(Chat, QStringLiteral("Chat"));
    fake.addWindow(200, QString());
    fake.setForeground(foregrounds.last());
    for (platform::WindowHandle w : foregrounds)
        fake.queueForeground({w});
    fake.setKeysFail(keysFail);
    const platform::WindowHandle handle = target == QLatin1String("Editor") ? Editor : 0;
    QCOMPARE(int(keytyper::typeInto(fake, handle, platform::DeliveryPath::Private, QStringLiteral("{END}3"))), outcome);
    QCOMPARE(fake.deliveries(), sent);
}

QTEST_MAIN(DirectTest)
#include "tst_direct.moc"
