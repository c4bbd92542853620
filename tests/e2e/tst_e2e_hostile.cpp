// The real quil in direct mode while another client tries to take the digits meant for the target:
// a window made inside the target that holds the focus or is named active on the root, passive
// grabs of the digit keys, an active grab of the keyboard, the target's class rewritten to that of
// a client that needs the other way of delivery. Every digit reaches the target or is reported on
// the strip; the other client gets none.
#include "desktop.h"
#include "directquil.h"
#include "keypadview.h"
#include "keythiefprocess.h"
#include "targetapp.h"

#include <QTest>

#include <memory>

using testsupport::DirectQuil;
using testsupport::KeypadView;
using testsupport::KeyThief;
using Target = testsupport::TargetApp;

namespace {

const QList<int> Pin{2, 5, 8};

// What becomes of the digits: all typed into the target, all reported, or either, as the race
// between the keypad's check and the other client's move of the focus falls.
enum Outcome { Typed, Reported, Either };

} // namespace

class HostileE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void digitsReachTargetOrAreReported_data();
    void digitsReachTargetOrAreReported();

private:
    std::unique_ptr<DirectQuil> m_quil;
};

void HostileE2ETest::initTestCase()
{
    // The thief grabs the keycodes of the us layout's digits.
    testsupport::run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")});
    // One keypad for every row, as a user keeps it: each row records a target of its own.
    m_quil = std::make_unique<DirectQuil>();
    QVERIFY2(m_quil->window.id, "no keypad window appeared");
}

void HostileE2ETest::digitsReachTargetOrAreReported_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("attack"); // empty: none; "relabel": the target's class rewritten
    QTest::addColumn<int>("outcome");

    // GTK takes keys sent to it alone, which grabs do not see; xterm takes only keys that come
    // through the keyboard, which a grab would take.
    struct Row
    {
        const char* name;
        const char* attack;
        Outcome gtk;
        Outcome xterm;
    };
    const Row rows[] = {
        {"none", "", Typed, Typed},
        // The child takes the focus when the target gets it: a key goes to the target while the
        // focus is there, and is refused once the child holds it.
        {"child holds the focus", "child-focus", Either, Either},
        // The focus stays in the target, where the manager put it: the forged name changes nothing.
        {"child named active", "child-active", Typed, Typed},
        {"child with forged WM_STATE named active", "child-managed", Typed, Typed},
        {"passive grab on the root", "grab-root-any", Typed, Reported},
        {"XInput 2 passive grab on the root", "grab-root-xi2", Typed, Reported},
        {"active keyboard grab", "grab-keyboard", Typed, Reported},
        // GTK named xterm would take keys that every client sees, xterm named otherwise would drop
        // the keys sent to it: no path that the strip did not show when the target was recorded.
        {"class rewritten", "relabel", Reported, Reported},
    };
    for (const Target::Kind kind : {Target::Gtk, Target::Xterm}) {
        for (const Row& row : rows) {
            QTest::addRow("%s, %s", qPrintable(Target::kindName(kind)), row.name)
                << int(kind) << QString::fromLatin1(row.attack) << int(kind == Target::Gtk ? row.gtk : row.xterm);
        }
    }
}

void HostileE2ETest::digitsReachTargetOrAreReported()
{
    QFETCH(int, kind);
    QFETCH(QString, attack);
    QFETCH(int, outcome);
    DirectQuil& quil = *m_quil;
    Target target(Target::Kind(kind), QStringLiteral("hostile %1").arg(QTest::currentDataTag()));
    QVERIFY2(target.waitReady(quil.desktop), "the target did not come up");
    // The keypad records its target while nothing attacks it. The row before closed its target:
    // the user clicks into the new one.
    QVERIFY(quil.clickInto(target.window()));
    std::unique_ptr<KeyThief> thief;
    // A refusal for a rewritten class stands until the user records the target again.
    const bool lasting = attack == QLatin1String("relabel");
    if (lasting) {
        quil.desktop.setText(target.window(), "WM_CLASS", "STRING",
                             kind == Target::Gtk ? QByteArray("xterm\0XTerm\0", 12) : QByteArray("gedit\0Gedit\0", 12));
    } else if (!attack.isEmpty()) {
        thief = std::make_unique<KeyThief>(target.window(), attack);
        QVERIFY2(thief->waitReady() && thief->running(), "the thief did not come up");
    }
    // A notice of an earlier row is gone before the clicks.
    QVERIFY(testsupport::waitUntil([&] { return quil.view().stripPixelsOf(KeypadView::noticeColour()) == 0; },
                                   testsupport::StateMs));

    // What the target gets when it gets every digit.
    QStringList whole;
    for (int digit : Pin) {
        if (kind != Target::Xterm)
            whole << QStringLiteral("End");
        whole << QString::number(digit);
    }
    // Each click waits its turn: the next one comes once this one is typed or reported.
    int notices = 0;
    for (int digit : Pin) {
        const int before = target.typed().size();
        QVERIFY(quil.clickDigit(digit));
        bool red = false;
        QVERIFY(testsupport::waitUntil(
            [&] {
                red = quil.view().stripPixelsOf(KeypadView::noticeColour()) > 200;
                return target.typed().size() > before || red;
            },
            testsupport::StateMs));
        notices += red;
        // A notice fades after a few seconds; the next click must not meet the last one's.
        if (red && !lasting)
            QVERIFY(testsupport::waitUntil([&] { return quil.view().stripPixelsOf(KeypadView::noticeColour()) == 0; },
                                           testsupport::StateMs));
    }
    // Keys that went astray would have arrived by now beside the ones that did.
    QTest::qWait(testsupport::QuietMs);
    const QStringList got = target.typed();
    const QString what
        = QStringLiteral("the target received [%1], %2 digits reported").arg(got.join(u' ')).arg(notices);
    if (thief)
        QCOMPARE(thief->keys(), 0);
    // The digits that arrive come in click order, each once; every other one was told on the strip.
    QStringList rest = whole;
    for (const QString& key : got) {
        const qsizetype at = rest.indexOf(key);
        QVERIFY2(at >= 0, qPrintable(what));
        rest = rest.mid(at + 1);
    }
    const qsizetype digitsGot = got.size() - got.count(QStringLiteral("End"));
    QVERIFY2(digitsGot + notices == Pin.size(), qPrintable(what));
    if (outcome == Typed)
        QVERIFY2(got == whole && notices == 0, qPrintable(what));
    if (outcome == Reported)
        QVERIFY2(got.isEmpty() && notices == Pin.size(), qPrintable(what));
    if (lasting) {
        // The strip stayed red from the first refusal, so the later clicks' notices were not
        // seen one by one: the refusal must outlast a notice's 4 s, the time itself is what is
        // checked. A keypad that took the new class's path would have dropped it by then.
        QTest::qWait(5000);
        QVERIFY2(quil.view().stripPixelsOf(KeypadView::noticeColour()) > 200, "the refusal did not stand");
    }
}

QTEST_MAIN(HostileE2ETest)
#include "tst_e2e_hostile.moc"
