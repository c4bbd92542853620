// Direct mode end to end: the real quil types into real target applications of two toolkits,
// under several keyboard layouts, and types nothing where the user did not aim.
#include "desktop.h"
#include "directquil.h"
#include "keypadview.h"
#include "quilprocess.h"
#include "targetapp.h"

#include "forms/pad/frmpad.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using testsupport::ClientWindow;
using testsupport::Desktop;
using testsupport::DirectQuil;
using testsupport::KeypadView;
using testsupport::QuilProcess;
using Target = testsupport::TargetApp;

namespace {

// The test server's keyboard layout and lock state for one test, reset afterwards.
class KeyboardGuard
{
public:
    KeyboardGuard(const QString& layout, bool numLock, bool capsLock)
    {
        testsupport::run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout});
        setLock(QStringLiteral("Num_Lock"), QStringLiteral("Num Lock"), numLock);
        setLock(QStringLiteral("Caps_Lock"), QStringLiteral("Caps Lock"), capsLock);
    }
    ~KeyboardGuard()
    {
        setLock(QStringLiteral("Num_Lock"), QStringLiteral("Num Lock"), false);
        setLock(QStringLiteral("Caps_Lock"), QStringLiteral("Caps Lock"), false);
        testsupport::run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")});
    }

    static bool lockOn(const QString& name)
    {
        const QString q = testsupport::run(QStringLiteral("xset"), {QStringLiteral("q")});
        return q.simplified().contains(name + QStringLiteral(": on"));
    }

private:
    static void setLock(const QString& key, const QString& name, bool on)
    {
        if (lockOn(name) != on)
            testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    }
};

} // namespace

class DirectE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void everyKeyArrivesAfterEnd_data();
    void everyKeyArrivesAfterEnd();
    void closedTargetGetsNothing();
    void quickClicksTypeEveryDigit_data();
    void quickClicksTypeEveryDigit();
    void terminalPromptReadsTheDigits();
    void focusMovedBeforeTimerTypesNothing();
};

void DirectE2ETest::everyKeyArrivesAfterEnd_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("numLock");
    QTest::addColumn<bool>("capsLock");
    QTest::newRow("qt us") << int(Target::Qt) << QStringLiteral("us") << false << false;
    QTest::newRow("qt fr") << int(Target::Qt) << QStringLiteral("fr") << false << false;
    QTest::newRow("qt us numlock") << int(Target::Qt) << QStringLiteral("us") << true << false;
    QTest::newRow("qt fr capslock") << int(Target::Qt) << QStringLiteral("fr") << false << true;
    QTest::newRow("xterm us") << int(Target::Xterm) << QStringLiteral("us") << false << false;
    QTest::newRow("xterm fr numlock") << int(Target::Xterm) << QStringLiteral("fr") << true << false;
}

void DirectE2ETest::everyKeyArrivesAfterEnd()
{
    QFETCH(int, kind);
    QFETCH(QString, layout);
    QFETCH(bool, numLock);
    QFETCH(bool, capsLock);

    KeyboardGuard keyboard(layout, numLock, capsLock);
    QCOMPARE(KeyboardGuard::lockOn(QStringLiteral("Num Lock")), numLock);
    DirectQuil quil;
    QVERIFY(quil.window.id);
    Target target(Target::Kind(kind), QStringLiteral("Target of %1").arg(QTest::currentDataTag()));
    QVERIFY(target.waitReady(quil.desktop));
    QVERIFY(quil.aimAt(target.window()));

    const KeypadView view(quil.window.geometry, true);
    const std::array<QString, 10> shown = view.readDigits();
    QStringList expected;
    for (int k = 0; k < 10; ++k) {
        QVERIFY2(shown[k].size() == 1 && shown[k][0].isDigit(), "a key was not recognised on the screen");
        testsupport::clickAt(view.keyCentre(k));
        // A terminal gets the digit alone: End would be bytes of its input.
        if (kind != Target::Xterm)
            expected << QStringLiteral("End");
        expected << shown[k];
        QVERIFY2(testsupport::waitUntil([&] { return target.received().size() >= expected.size(); }, testsupport::StateMs),
                 qPrintable(QStringLiteral("after key %1: received %2, expected %3")
                                .arg(k)
                                .arg(target.received().join(u' '), expected.join(u' '))));
    }
    // No key more: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(target.received(), expected);
    QCOMPARE(quil.quil.process().state(), QProcess::Running);
}

void DirectE2ETest::closedTargetGetsNothing()
{
    DirectQuil quil;
    Target bystander(Target::Qt, QStringLiteral("Bystander"));
    QVERIFY(bystander.waitReady(quil.desktop));
    quint32 gone = 0;
    {
        Target target(Target::Qt, QStringLiteral("Short-lived"));
        gone = target.waitReady(quil.desktop);
        QVERIFY(gone);
        QVERIFY(quil.aimAt(gone));
        // The user turns to the keypad, then the target goes: the focus stays on the keypad, so
        // no poll can record another window meanwhile.
        quil.desktop.activate(quil.window.id);
        QVERIFY(testsupport::waitUntil([&] { return quil.desktop.activeWindow() == quil.window.id; }));
        target.close();
    }
    QVERIFY(testsupport::waitUntil([&] { return quil.desktop.window(gone).id == 0; }));
    const KeypadView view(quil.window.geometry, true);
    testsupport::clickAt(view.keyCentre(5));
    // Nothing typed: a check that something does not come watches for a while (and the digit
    // typed below arrives alone).
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(bystander.received(), QStringList());
    // No message, nothing new on the desktop from quil, and the keypad still answers.
    int quilWindows = 0;
    for (const ClientWindow& w : quil.desktop.clients())
        quilWindows += w.pid == quil.quil.pid();
    QCOMPARE(quilWindows, 1);
    QVERIFY(quil.clickInto(bystander.window()));
    testsupport::clickAt(view.keyCentre(5));
    QVERIFY(testsupport::waitUntil([&] { return bystander.received().size() >= 2; }));
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(bystander.received().size(), 2);
    QCOMPARE(bystander.received().first(), QStringLiteral("End"));
}

// The wait before typing in the focus test: long enough that a click and a move of the focus come
// within it on a busy machine.
constexpr int SlotMs = 4000;

namespace {

// Clicks the keys one after the other, `gapMs` apart, in one run of xdotool, so that the gaps are
// the user's and not the test's start-up times.
void clickQuickly(const KeypadView& view, const QList<int>& keys, int gapMs)
{
    QStringList args;
    for (int key : keys) {
        if (!args.isEmpty())
            args << QStringLiteral("sleep") << QString::number(gapMs / 1000.0, 'f', 3);
        const QPoint at = view.keyCentre(key);
        args << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
             << QStringLiteral("click") << QStringLiteral("1");
    }
    testsupport::run(QStringLiteral("xdotool"), args);
}

} // namespace

void DirectE2ETest::quickClicksTypeEveryDigit_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("sameKey");
    for (int gap : {50, 150, 240, 300}) {
        QTest::addRow("same digit %d ms apart", gap) << gap << true;
        QTest::addRow("different digits %d ms apart", gap) << gap << false;
    }
}

void DirectE2ETest::quickClicksTypeEveryDigit()
{
    // Each click is a digit of the PIN, however soon it follows the one before (the wait before
    // typing is 250 ms): none is lost, none comes twice, and they arrive in click order.
    QFETCH(int, gapMs);
    QFETCH(bool, sameKey);
    DirectQuil quil;
    Target target(Target::Qt, QStringLiteral("Quick %1").arg(QTest::currentDataTag()));
    QVERIFY(target.waitReady(quil.desktop));
    QVERIFY(quil.aimAt(target.window()));
    const KeypadView view(quil.window.geometry, true);
    const std::array<QString, 10> shown = view.readDigits();
    const QList<int> keys = sameKey ? QList<int>{4, 4, 4, 4} : QList<int>{4, 7, 1, 0};
    QStringList expected;
    for (int k : keys) {
        QVERIFY2(shown[k].size() == 1 && shown[k][0].isDigit(), "a key was not recognised on the screen");
        expected << QStringLiteral("End") << shown[k];
    }
    clickQuickly(view, keys, gapMs);
    QVERIFY2(testsupport::waitUntil([&] { return target.typed().size() >= expected.size(); }, testsupport::StateMs),
             qPrintable(QStringLiteral("received %1, expected %2")
                            .arg(target.typed().join(u' '), expected.join(u' '))));
    // Longer than the wait before typing: a digit typed twice would be there by now.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(target.typed(), expected);
}

void DirectE2ETest::terminalPromptReadsTheDigits()
{
    // A password prompt in xterm (`read -s`, as sudo and ssh read): the secret it reads is the
    // digits clicked, with no escape sequence of an End key in it.
    DirectQuil quil;
    Target target(Target::Xterm, QStringLiteral("Password prompt"), Target::Password);
    QVERIFY(target.waitReady(quil.desktop));
    QVERIFY(quil.aimAt(target.window()));
    const KeypadView view(quil.window.geometry, true);
    const std::array<QString, 10> shown = view.readDigits();
    const QList<int> keys{2, 9, 2, 5};
    QByteArray pin;
    for (int k : keys) {
        QVERIFY2(shown[k].size() == 1 && shown[k][0].isDigit(), "a key was not recognised on the screen");
        pin += shown[k].toLatin1();
    }
    clickQuickly(view, keys, 150);
    // Four bytes end the read: an End key's ESC [ F would be three of them.
    QVERIFY(testsupport::waitUntil([&] { return !target.secretHash().isEmpty(); }, testsupport::StateMs));
    QCOMPARE(target.secretHash(), QString::fromLatin1(QCryptographicHash::hash(pin, QCryptographicHash::Sha256).toHex()));
}

void DirectE2ETest::focusMovedBeforeTimerTypesNothing()
{
    DirectQuil quil(QStringLiteral("timExec=%1\n").arg(SlotMs).toUtf8());
    // One after the other: each must have come to the front once before the next starts.
    Target target(Target::Qt, QStringLiteral("Aimed at"));
    QVERIFY(target.waitReady(quil.desktop));
    Target other(Target::Qt, QStringLiteral("Chat"));
    QVERIFY(other.waitReady(quil.desktop));
    QVERIFY(quil.aimAt(target.window()));
    const KeypadView view(quil.window.geometry, true);
    QElapsedTimer sinceClick;
    sinceClick.start();
    testsupport::clickAt(view.keyCentre(3));
    QVERIFY(testsupport::waitUntil([&] { return quil.desktop.activeWindow() == target.window(); }));
    quil.desktop.activate(other.window());
    QVERIFY(testsupport::waitUntil([&] { return quil.desktop.activeWindow() == other.window(); }));
    QVERIFY2(sinceClick.elapsed() < SlotMs, "the focus moved after the timer: nothing tested");
    // The timer and the pending digit's looks for the focus run out: the time is what is tested.
    QTest::qWait(SlotMs + frmPad::FocusWaits * frmPad::FocusWaitMs + testsupport::QuietMs);
    QCOMPARE(other.received(), QStringList());
    QCOMPARE(target.received(), QStringList());
}

QTEST_MAIN(DirectE2ETest)
#include "tst_e2e_direct.moc"
