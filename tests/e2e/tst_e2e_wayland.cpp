// The real quil on a Wayland compositor (sway, KWin or GNOME Shell, started by
// scripts/with-wayland.sh in the user layout QUIL_TEST_XKB_LAYOUT), driven with a pointer of the
// test's own: the copy of buffer mode reaches other clients and is gone after its delay, direct
// mode types into GTK 3 and Qt 6 fields in click order and into the window that was in front, not
// into another of its title, and a digit with nowhere to go is told on the strip. GNOME gives no
// window list and no keys to programs: there only buffer mode is tested. Which digit each key
// shows is learned in buffer mode: every key clicked once, the field copied and read back with
// wl-paste.
#include "keypadview.h"
#include "quilprocess.h"
#include "targetapp.h"
#include "waylanddesktop.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QSet>
#include <QTest>

using testsupport::KeypadView;
using testsupport::QuilProcess;
using testsupport::WaylandDesktop;
using testsupport::WaylandWindow;
using Target = testsupport::TargetApp;

namespace {

bool onSway()
{
    return qgetenv("QUIL_TEST_COMPOSITOR") == "sway";
}

bool onKwin()
{
    return qgetenv("QUIL_TEST_COMPOSITOR") == "kwin";
}

bool onGnome()
{
    return qgetenv("QUIL_TEST_COMPOSITOR") == "gnome";
}

#define SKIP_WITHOUT_DIRECT_MODE()                                                                                     \
    do {                                                                                                               \
        if (onGnome())                                                                                                 \
            QSKIP("GNOME gives programs no window list and no keys: buffer mode only");                                \
    } while (false)

QString describe(const QStringList& keys)
{
    return keys.isEmpty() ? QStringLiteral("nothing") : keys.join(u' ');
}

QString pasted()
{
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    if (!paste.waitForFinished(10000) || paste.exitCode() != 0)
        return {};
    return QString::fromUtf8(paste.readAllStandardOutput());
}

// Whether the clipboard offers text, whatever the text.
bool offersText(WaylandDesktop& desktop)
{
    return !desktop.clipboardTypes().filter(QStringLiteral("text/plain")).isEmpty();
}

// The built quil in the folder that KWin grants its protocols to, or with QUIL_INSTALLED the
// installed program, which the package's own desktop file must get the grant for.
std::unique_ptr<QuilProcess> makeQuil()
{
    const QString installed = qEnvironmentVariable("QUIL_INSTALLED");
    if (!installed.isEmpty())
        return QuilProcess::installed(installed);
    return std::make_unique<QuilProcess>(true, QStringLiteral(QUIL_WAYLAND_APP_DIR));
}

// A running quil with quick polls.
struct WaylandQuil
{
    explicit WaylandQuil(const QByteArray& moreSettings = {})
        : process(makeQuil())
        , quil(*process)
    {
        quil.writeConfig("[QuilPad]\nSetOverActiveWnd=0\ntimScanWnd=500\n" + moreSettings);
        quil.start();
        window = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"), testsupport::StateMs);
        testsupport::waitUntil([&] { return desktop.focusedWindow() == window.id; }, testsupport::StateMs);
    }

    KeypadView view() { return KeypadView(desktop.window(window.id).client, direct); }

    // Buffer mode: clicks every key once, copies the field and reads the copy back. The digits
    // shown on the keys, by index; empty when the copy is not ten different digits.
    QString learnDigits()
    {
        QString copy;
        digits.clear();
        // The window is listed before a slow start has drawn it, and sway may still move it once
        // it is listed: the clicks that come first are lost, so the field is cleared and the keys
        // clicked again where the window now stands, until one copy holds them all.
        for (int attempt = 0; attempt < 3 && digits.isEmpty(); ++attempt) {
            const KeypadView v = view();
            const QString before = pasted();
            desktop.click(v.clearCentre());
            for (int k = 0; k < 10; ++k)
                desktop.click(v.keyCentre(k));
            desktop.click(v.copyCentre());
            testsupport::waitUntil(
                [&] {
                    copy = pasted();
                    return !copy.isEmpty() && copy != before;
                },
                testsupport::StateMs);
            if (copy.size() == 10 && QSet<QChar>(copy.cbegin(), copy.cend()).size() == 10)
                digits = copy;
            else if (copy.size() > 10)
                break; // more digits than clicks: no second try hides that
        }
        return copy;
    }

    void switchToDirectMode()
    {
        // The keypad takes the pointer's events in order: the next click comes after the new layout.
        desktop.click(view().directBoxCentre());
        direct = true;
    }

    void clickDigit(QChar digit) { desktop.click(view().keyCentre(int(digits.indexOf(digit)))); }

    // The keys by index, one after the other at the user's pace.
    void clickKeys(const QList<int>& keys, int gapMs)
    {
        const KeypadView v = view();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i > 0)
                QTest::qWait(gapMs);
            desktop.click(v.keyCentre(keys[i]));
        }
    }

    // Brings `id` to the front for longer than one poll, so that it becomes the target; the user's
    // keyboard typed last.
    bool aimAt(const QString& id)
    {
        desktop.activate(id);
        if (!testsupport::waitUntil([&] { return desktop.focusedWindow() == id; }, testsupport::StateMs))
            return false;
        desktop.userTouchesKeyboard();
        // Longer than a poll (500 ms): KWin gives a test no picture of the strip that shows the
        // recorded window, so the time is all there is to wait for.
        QTest::qWait(1500);
        return true;
    }

    QImage grab() { return desktop.grab(desktop.window(window.id).client); }

    // Where the windows stand and which one has the focus, for a failure's message.
    QString scene(const QString& targetId)
    {
        auto place = [](const QRect& r) {
            return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
        };
        const QString focused = desktop.focusedWindow();
        QString focus = QStringLiteral("\"%1\"").arg(desktop.window(focused).title);
        if (focused == window.id)
            focus = QStringLiteral("the keypad");
        else if (focused == targetId)
            focus = QStringLiteral("the target");
        return QStringLiteral("keypad at %1, target at %2, the focus on %3")
            .arg(place(desktop.window(window.id).client), place(desktop.window(targetId).client), focus);
    }

    WaylandDesktop desktop;
    std::unique_ptr<QuilProcess> process;
    QuilProcess& quil;
    WaylandWindow window;
    QString digits; // the digit on each key, by index
    bool direct = false;
};

} // namespace

class WaylandE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bufferCopyReachesOtherClients();
    void copyIsGoneAfterDelay();
    void copyIsGoneWhileTheUserIsElsewhere();
    void typesIntoFieldsInClickOrder_data();
    void typesIntoFieldsInClickOrder();
    void quickClicksTypeEveryDigit_data();
    void quickClicksTypeEveryDigit();
    void sameTitleWindowsGetTheirOwnDigits();
    void terminalPromptReadsTheDigits();
    void closedTargetIsReported();
    void helpUnderXwaylandIsNeverTheTarget();

private:
    // Held for the whole run, so that the seat never loses its last pointer: without it sway 1.7
    // crashed in about half of the runs with Xwayland, in wlroots' handling of a client's request
    // (its relative-pointer code, by the addresses; Xwayland is the client here that asks for one).
    std::unique_ptr<WaylandDesktop> m_seat;
};

void WaylandE2ETest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("QUIL_TEST_COMPOSITOR"))
        QSKIP("needs a compositor from scripts/with-wayland.sh");
    // The test draws its references offscreen; quil and the targets that it starts run on the compositor.
    qputenv("QT_QPA_PLATFORM", "wayland");
    // GNOME draws no title bars for Wayland clients, and Qt then draws its own inside the window's
    // place, where the test would miss the keys: without it the place is the keypad's.
    if (onGnome())
        qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    m_seat = std::make_unique<WaylandDesktop>();
    QVERIFY2(m_seat->unusable().isEmpty(), qPrintable(m_seat->unusable()));
    if (!qEnvironmentVariableIsEmpty("QUIL_INSTALLED"))
        qInfo("the installed program %s", qgetenv("QUIL_INSTALLED").constData());
    qInfo("compositor %s, layout %s", qgetenv("QUIL_TEST_COMPOSITOR").constData(),
          qgetenv("QUIL_TEST_XKB_LAYOUT").constData());
}

void WaylandE2ETest::bufferCopyReachesOtherClients()
{
    WaylandQuil quil;
    QVERIFY2(!quil.window.id.isEmpty(), "no keypad window appeared");
    const QString copy = quil.learnDigits();
    QVERIFY2(!quil.digits.isEmpty(),
             qPrintable(QStringLiteral("wl-paste read \"%1\", expected each digit once").arg(copy)));
    if (!onSway())
        return;
    // The copy holds what the keys show, in click order. The pointer, drawn into the screen, goes
    // out of the way first.
    quil.desktop.click(QPoint(1270, 1014));
    const std::array<QString, 10> shown = quil.view().readDigits(quil.grab());
    QString onScreen;
    for (const QString& d : shown)
        onScreen += d;
    QCOMPARE(copy, onScreen);
}

void WaylandE2ETest::copyIsGoneAfterDelay()
{
    // GNOME's compositor keeps a copy of the text that a program puts on the clipboard, and puts it
    // back when that program lets the clipboard go: quil's copy stayed there for good. The keypad
    // keeps the focus here, as when the user is at it; copyIsGoneWhileTheUserIsElsewhere is the
    // other case. (When the copy goes is tested to the millisecond on X11; here, that it goes and
    // stays gone.)
    constexpr int delayMs = 2000;
    WaylandQuil quil("ClipboardClear=2\n");
    QVERIFY2(!quil.window.id.isEmpty(), "no keypad window appeared");
    QVERIFY2(!quil.learnDigits().isEmpty(), "no copy reached the clipboard");
    QVERIFY2(testsupport::waitUntil([&] { return !offersText(quil.desktop); }, delayMs + testsupport::StateMs),
             "the copy is still on the clipboard after its delay");
    // Nobody puts it back.
    QTest::qWait(testsupport::QuietMs);
    QVERIFY2(!offersText(quil.desktop), "the copy came back after it was taken off the clipboard");
}

void WaylandE2ETest::copyIsGoneWhileTheUserIsElsewhere()
{
    // The delay ends while the user is in another program, as it does after a paste there. GNOME
    // took no change of the clipboard from quil then, and put back its own copy of the text once
    // quil's went: the digits stayed on the clipboard, for good.
    constexpr int delayMs = 2000;
    WaylandQuil quil("ClipboardClear=2\n");
    QVERIFY2(!quil.window.id.isEmpty(), "no keypad window appeared");
    QVERIFY2(!quil.learnDigits().isEmpty(), "no copy reached the clipboard");
    Target elsewhere(Target::Gtk, QStringLiteral("Elsewhere"));
    const QString id = elsewhere.waitReady(quil.desktop);
    QVERIFY2(!id.isEmpty(), "the other program did not come to the front");
    // What a program that pastes now gets: nothing, while the user is still elsewhere.
    QVERIFY2(testsupport::waitUntil([] { return pasted().isEmpty(); }, delayMs + testsupport::StateMs),
             "the digits can still be pasted after the delay");
    QTest::qWait(testsupport::QuietMs);
    QVERIFY2(pasted().isEmpty(), "the digits came back while the user was elsewhere");
    QCOMPARE(quil.desktop.focusedWindow(), id);
    // Back at the keypad: the clipboard goes empty for good.
    quil.desktop.activate(quil.window.id);
    QVERIFY(testsupport::waitUntil([&] { return quil.desktop.focusedWindow() == quil.window.id; }));
    QVERIFY2(testsupport::waitUntil([&] { return !offersText(quil.desktop); }), "the clipboard still offers text");
    QTest::qWait(testsupport::QuietMs);
    QVERIFY2(!offersText(quil.desktop), "text came back on the clipboard");
}

void WaylandE2ETest::typesIntoFieldsInClickOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("Qt 6") << int(Target::Qt);
    QTest::newRow("GTK 3") << int(Target::Gtk);
}

void WaylandE2ETest::typesIntoFieldsInClickOrder()
{
    QFETCH(int, kind);
    SKIP_WITHOUT_DIRECT_MODE();
    WaylandQuil quil;
    QVERIFY(!quil.window.id.isEmpty());
    QVERIFY2(!quil.learnDigits().isEmpty() && !quil.digits.isEmpty(), "the keys' digits could not be learned");
    quil.switchToDirectMode();
    const QString title = QStringLiteral("Field of %1").arg(QTest::currentDataTag());
    Target target(Target::Kind(kind), title);
    const QString id = target.waitReady(quil.desktop);
    QVERIFY2(!id.isEmpty(), "the target did not come to the front");
    QVERIFY(quil.aimAt(id));
    if (const QImage keypad = quil.grab(); !keypad.isNull()) {
        const QStringList candidates{title, QString(), QStringLiteral("Quil")};
        const int shown = quil.view().stripShows(keypad, candidates, true);
        QVERIFY2(shown == 0,
                 qPrintable(QStringLiteral("the strip shows %1, expected \"%2\"")
                                .arg(shown < 0 ? QStringLiteral("no title clearly")
                                               : QLatin1Char('"') + candidates[shown] + QLatin1Char('"'),
                                     title)));
    }

    QStringList expected;
    for (int k = 0; k < 10; ++k) {
        quil.desktop.click(quil.view().keyCentre(k));
        expected << QStringLiteral("End") << QString(quil.digits[k]);
        QVERIFY2(
            testsupport::waitUntil([&] { return target.received().size() >= expected.size(); }, testsupport::StateMs),
            qPrintable(QStringLiteral("after key %1: received %2, expected %3; %4")
                           .arg(k)
                           .arg(describe(target.received()), describe(expected), quil.scene(id))));
    }
    // No key more: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(target.received(), expected);
    QCOMPARE(quil.quil.process().state(), QProcess::Running);
}

void WaylandE2ETest::quickClicksTypeEveryDigit_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("sameKey");
    for (int gap : {50, 150, 240, 300}) {
        QTest::addRow("same digit %d ms apart", gap) << gap << true;
        QTest::addRow("different digits %d ms apart", gap) << gap << false;
    }
}

void WaylandE2ETest::quickClicksTypeEveryDigit()
{
    SKIP_WITHOUT_DIRECT_MODE();
    // Each click is a digit of the PIN, however soon it follows the one before (the wait before
    // typing is 250 ms): none is lost, none comes twice, and they arrive in click order.
    QFETCH(int, gapMs);
    QFETCH(bool, sameKey);
    WaylandQuil quil;
    QVERIFY(!quil.window.id.isEmpty());
    QVERIFY2(!quil.learnDigits().isEmpty() && !quil.digits.isEmpty(), "the keys' digits could not be learned");
    quil.switchToDirectMode();
    Target target(Target::Qt, QStringLiteral("Quick %1").arg(QTest::currentDataTag()));
    const QString id = target.waitReady(quil.desktop);
    QVERIFY2(!id.isEmpty(), "the target did not come to the front");
    QVERIFY(quil.aimAt(id));
    const QList<int> keys = sameKey ? QList<int>{4, 4, 4, 4} : QList<int>{4, 7, 1, 0};
    QStringList expected;
    for (int key : keys)
        expected << QStringLiteral("End") << QString(quil.digits[key]);
    quil.clickKeys(keys, gapMs);
    QVERIFY2(testsupport::waitUntil([&] { return target.typed().size() >= expected.size(); }, testsupport::StateMs),
             qPrintable(QStringLiteral("received %1, expected %2").arg(describe(target.typed()), describe(expected))));
    // A digit typed twice would come within the wait before typing: a check that something does
    // not come watches for longer.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(target.typed(), expected);
}

void WaylandE2ETest::sameTitleWindowsGetTheirOwnDigits()
{
    SKIP_WITHOUT_DIRECT_MODE();
    WaylandQuil quil;
    QVERIFY(!quil.window.id.isEmpty());
    QVERIFY2(!quil.learnDigits().isEmpty() && !quil.digits.isEmpty(), "the keys' digits could not be learned");
    quil.switchToDirectMode();
    Target a(Target::Gtk, QStringLiteral("Twin"));
    QVERIFY(!a.waitReady(quil.desktop).isEmpty());
    Target b(Target::Gtk, QStringLiteral("Twin"));
    QVERIFY(!b.waitReady(quil.desktop).isEmpty());
    QVERIFY(a.waylandWindow().id != b.waylandWindow().id);

    QStringList expectedA;
    QStringList expectedB;
    for (const auto& [intoA, digit] : {std::pair{true, u'4'}, {false, u'7'}, {true, u'1'}, {false, u'2'}}) {
        QVERIFY(quil.aimAt(intoA ? a.waylandWindow().id : b.waylandWindow().id));
        quil.clickDigit(QChar(digit));
        (intoA ? expectedA : expectedB) << QStringLiteral("End") << QString(QChar(digit));
        QVERIFY2(testsupport::waitUntil(
                     [&] { return a.received().size() + b.received().size() >= expectedA.size() + expectedB.size(); },
                     testsupport::StateMs),
                 qPrintable(QStringLiteral("after %1: A got %2, B got %3")
                                .arg(QChar(digit))
                                .arg(describe(a.received()), describe(b.received()))));
    }
    // No key more: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(a.received(), expectedA);
    QCOMPARE(b.received(), expectedB);
}

void WaylandE2ETest::terminalPromptReadsTheDigits()
{
    SKIP_WITHOUT_DIRECT_MODE();
    if (onKwin())
        QSKIP("foot 1.13 dies of SIGFPE at its start on KWin's virtual output, inside a Wayland event");
    // A password prompt in foot (`read -s`, as sudo and ssh read): the secret it reads is the digits
    // clicked, with no escape sequence of an End key in it.
    WaylandQuil quil;
    QVERIFY(!quil.window.id.isEmpty());
    QVERIFY2(!quil.learnDigits().isEmpty() && !quil.digits.isEmpty(), "the keys' digits could not be learned");
    quil.switchToDirectMode();
    Target target(Target::Foot, QStringLiteral("Password prompt"), Target::Password);
    const QString id = target.waitReady(quil.desktop);
    QVERIFY2(!id.isEmpty(), "the terminal did not come to the front");
    QVERIFY(quil.aimAt(id));
    const QByteArray pin("2925");
    QList<int> keys;
    for (char digit : pin)
        keys << int(quil.digits.indexOf(QLatin1Char(digit)));
    quil.clickKeys(keys, 150);
    // Four bytes end the read: an End key's ESC [ F would be three of them.
    QVERIFY2(testsupport::waitUntil([&] { return !target.secretHash().isEmpty(); }, testsupport::StateMs),
             "the prompt read fewer than four bytes");
    QCOMPARE(target.secretHash(),
             QString::fromLatin1(QCryptographicHash::hash(pin, QCryptographicHash::Sha256).toHex()));
}

void WaylandE2ETest::closedTargetIsReported()
{
    SKIP_WITHOUT_DIRECT_MODE();
    WaylandQuil quil;
    QVERIFY(!quil.window.id.isEmpty());
    QVERIFY2(!quil.learnDigits().isEmpty() && !quil.digits.isEmpty(), "the keys' digits could not be learned");
    quil.switchToDirectMode();
    Target bystander(Target::Qt, QStringLiteral("Bystander"));
    QVERIFY(!bystander.waitReady(quil.desktop).isEmpty());
    QString gone;
    {
        Target target(Target::Qt, QStringLiteral("Bystander")); // the same title as the one left
        QVERIFY(!target.waitReady(quil.desktop).isEmpty());
        gone = target.waylandWindow().id;
        QVERIFY(quil.aimAt(gone));
        // The user turns to the keypad, then the target goes: no poll can record another window.
        quil.desktop.activate(quil.window.id);
        QVERIFY(testsupport::waitUntil([&] { return quil.desktop.focusedWindow() == quil.window.id; },
                                       testsupport::StateMs));
        target.close();
    }
    QVERIFY(testsupport::waitUntil([&] { return quil.desktop.window(gone).id.isEmpty(); }, testsupport::StateMs));
    const QColor notice = KeypadView::noticeColour();
    const bool seen = !quil.grab().isNull();
    quil.clickDigit(u'3');
    // Nothing typed anywhere, and the strip says so.
    if (seen) {
        // The notice stays for seconds: a late look still sees it.
        QVERIFY2(testsupport::waitUntil([&] { return quil.view().stripPixelsOf(notice, quil.grab()) > 200; },
                                        testsupport::StateMs),
                 "the keypad does not show that the digit was not typed");
    }
    // Nothing typed: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(bystander.received(), QStringList());
    QCOMPARE(quil.quil.process().state(), QProcess::Running);
}

void WaylandE2ETest::helpUnderXwaylandIsNeverTheTarget()
{
    // Quil on Xwayland (Qt on xcb in a sway session): sway names its X windows by their X class,
    // "Quil" for all of ours, and gives the help viewer the focus when it opens. It is ours, never
    // the target: the strip keeps the window the user was in, and a digit goes there.
    if (qEnvironmentVariableIsEmpty("QUIL_TEST_XWAYLAND"))
        QSKIP("the run under sway with Xwayland: tst_e2e_xwayland_sway");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "xcb");
    WaylandQuil quil;
    qputenv("QT_QPA_PLATFORM", platform);
    QVERIFY2(!quil.window.id.isEmpty(), "no keypad window appeared");
    QVERIFY2(!quil.learnDigits().isEmpty() && !quil.digits.isEmpty(), "the keys' digits could not be learned");
    quil.switchToDirectMode();
    Target target(Target::Gtk, QStringLiteral("Before help"));
    const QString id = target.waitReady(quil.desktop);
    QVERIFY2(!id.isEmpty(), "the target did not come to the front");
    QVERIFY(quil.aimAt(id));
    quil.desktop.activate(quil.window.id);
    QVERIFY(
        testsupport::waitUntil([&] { return quil.desktop.focusedWindow() == quil.window.id; }, testsupport::StateMs));
    constexpr uint32_t f1 = 59;
    quil.desktop.pressKey(f1);
    const WaylandWindow help = quil.desktop.waitForWindow(quil.quil.pid(), QStringLiteral("Help"));
    QVERIFY2(!help.id.isEmpty(), "F1 opened no help viewer");
    QVERIFY(testsupport::waitUntil([&] { return quil.desktop.focusedWindow() == help.id; }, testsupport::StateMs));
    // Sway opens the viewer over the keypad, which stays below (sway has no "on top"): the user
    // moves them apart.
    quil.desktop.moveWindow(quil.window.id, QPoint(0, 0));
    quil.desktop.moveWindow(help.id, QPoint(400, 400));
    QVERIFY(testsupport::waitUntil(
        [&] { return !quil.desktop.window(help.id).client.intersects(quil.desktop.window(quil.window.id).client); },
        testsupport::StateMs));
    // Longer than a poll (500 ms), with the viewer in front.
    QTest::qWait(1500);
    // The pointer comes to the key as a hand moves it: Xwayland's first motion in a window that the
    // pointer jumped into still carries where the pointer was before, and a click right after it
    // lands there.
    const QPoint key = quil.view().keyCentre(int(quil.digits.indexOf(u'6')));
    quil.desktop.movePointer(key + QPoint(3, 3));
    quil.desktop.click(key);
    QVERIFY2(testsupport::waitUntil([&] { return target.typed().size() >= 2; }, testsupport::StateMs),
             qPrintable(QStringLiteral("the target received %1").arg(describe(target.typed()))));
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(target.typed(), QStringList({QStringLiteral("End"), QStringLiteral("6")}));
}

QTEST_MAIN(WaylandE2ETest)
#include "tst_e2e_wayland.moc"
