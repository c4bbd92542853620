// No key of a PIN takes a path that keyloggers see unless the keypad showed that path: a rewritten
// WM_CLASS between the recording of the target and the click sends nothing, then or later; a window that steals
// the focus around the moment of an injected key gets nothing.
#include "directquil.h"
#include "forms/controls/colours.h"
#include "secrecykit.h"
#include "targetapp.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

using secrecy::Snooper;
using testsupport::DirectQuil;
using testsupport::KeypadView;
using Target = testsupport::TargetApp;

namespace {

QColor markColour()
{
    return forms::markColours(QApplication::palette()).background;
}

// A raw XInput 2 logger that has shown that it sees XTest keys: a Shift press, then a mark.
bool startWatching(Snooper& logger)
{
    if (!testsupport::waitUntil([&] { return logger.running(); }, testsupport::StateMs))
        return false;
    // It sees keys once it has asked for them: Shift again until one shows.
    const bool sees = testsupport::waitUntil(
        [&] {
            testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift")});
            return testsupport::waitUntil([&] { return !logger.keyCodes().isEmpty(); }, 1000);
        },
        testsupport::StateMs);
    if (!sees)
        return false;
    logger.mark();
    return true;
}

} // namespace

class DowngradeTest : public QObject
{
    Q_OBJECT

private slots:
    void rewrittenClassSendsNothing();
    void focusThiefGetsNothing();
};

void DowngradeTest::rewrittenClassSendsNothing()
{
    Snooper logger(Snooper::Xi2Raw);
    QVERIFY2(startWatching(logger), "the logger saw no canary");
    DirectQuil quil;
    QVERIFY(quil.window.id);
    Target target(Target::Qt, QStringLiteral("Rewritten"));
    QVERIFY(target.waitReady(quil.desktop));
    QVERIFY(quil.aimAt(target.window()));
    QCOMPARE(quil.view().stripPixelsOf(markColour()), 0); // shown: the private path

    // Any client may do this to any window: the class of a program that takes only injected keys.
    quil.desktop.setText(target.window(), "WM_CLASS", "STRING", QByteArray("xterm\0XTerm\0", 12));
    QVERIFY(quil.clickDigit(4));
    QVERIFY2(testsupport::waitUntil([&] { return quil.view().stripPixelsOf(KeypadView::noticeColour()) > 200; },
                                    testsupport::StateMs),
             "the keypad does not say that the digit was not typed");
    // The refusal stays: a second and a third digit take no path either, and the strip keeps
    // saying so after the notice's time, until the user clicks into the window again.
    QVERIFY(quil.clickDigit(5));
    QVERIFY(quil.clickDigit(6));
    // Nothing typed: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(target.received(), QStringList());
    QCOMPARE(logger.keyCodes(), QList<int>());
    QTest::qWait(5000); // past the notice's 4 s: the time itself is what is checked
    QVERIFY2(quil.view().stripPixelsOf(KeypadView::noticeColour()) > 200,
             "the strip no longer says that the path was refused");
    QCOMPARE(quil.view().stripPixelsOf(markColour()), 0);
    QCOMPARE(target.received(), QStringList());
    QCOMPARE(logger.keyCodes(), QList<int>());
}

void DowngradeTest::focusThiefGetsNothing()
{
    // The injected path types wherever the focus is when the server takes the key: a window that
    // takes the focus right then must get nothing, whatever else becomes of the digit.
    const int trials = qEnvironmentVariableIntValue("QUIL_THIEF_TRIALS") > 0
        ? qEnvironmentVariableIntValue("QUIL_THIEF_TRIALS")
        : 25;
    DirectQuil quil;
    QVERIFY(quil.window.id);
    Target target(Target::Xterm, QStringLiteral("Injected target"));
    QVERIFY(target.waitReady(quil.desktop));
    QProcess thief;
    // Around the keypad's 250 ms between activation and key.
    thief.start(QStringLiteral(FOCUS_THIEF),
                {QString::number(target.window()), QString::number(quil.window.id), QStringLiteral("200"),
                 QStringLiteral("300")});
    QVERIFY(thief.waitForReadyRead(5000));
    int typed = 0;
    for (int trial = 0; trial < trials; ++trial) {
        // A window without the focus gives the keypad no target: the user turns to the target first.
        QVERIFY(quil.aimAt(target.window()));
        const int before = target.received().size();
        testsupport::clickAt(quil.view().keyCentre(trial % 10));
        // The race is the keypad's 250 ms timer against the thief: the time is what is tested. A
        // digit later than this counts in the next trial, which changes only the figures shown.
        QTest::qWait(700);
        typed += target.received().size() > before;
    }
    // No key more to the thief: a check that something does not come watches for a while.
    QTest::qWait(testsupport::QuietMs);
    const QString log = QString::fromLatin1(thief.readAllStandardOutput());
    thief.kill();
    thief.waitForFinished();
    const int thefts = int(log.count(QLatin1String("stolen")));
    const int stolenKeys = int(log.count(QLatin1String("key ")));
    qInfo("%d trials: the focus was stolen %d times, %d digits typed into the target, %d keys to the thief", trials,
          thefts, typed, stolenKeys);
    QVERIFY2(thefts >= trials / 2, "the thief did not take the focus: the race was not run");
    QCOMPARE(stolenKeys, 0);
}

QTEST_MAIN(DowngradeTest)
#include "tst_downgrade.moc"
