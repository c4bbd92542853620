// The single-instance claim under attack: a program that owns it before Quil starts, one that takes
// it from the running Quil (once, or again and again), and one that rewrites the window it names,
// each with a look-alike keypad titled "Quil". No look-alike is ever brought forward, the running
// Quil says what happened, and a genuine second start still raises the real keypad where the claim
// is Quil's again.
#include "desktop.h"
#include "quilprocess.h"
#include "targetapp.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using testsupport::ClientWindow;
using testsupport::Desktop;
using testsupport::QuilProcess;
using testsupport::TargetApp;

namespace {

// The hostile client of tests/support/claimthief.cpp and what it has printed so far.
class Thief
{
public:
    explicit Thief(const QString& mode)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(CLAIM_THIEF), {mode});
        m_process.waitForStarted(10000);
    }
    ~Thief()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString output()
    {
        m_output += QString::fromLatin1(m_process.readAllStandardOutput());
        return m_output;
    }
    // The look-alike's window id once the thief has struck; 0 when it failed.
    quint32 waitReady()
    {
        testsupport::waitUntil([&] { return output().contains(QLatin1Char('\n')) || !running(); });
        const QString first = output().section(QLatin1Char('\n'), 0, 0);
        return first.startsWith(QLatin1String("ready ")) ? first.mid(6).toUInt() : 0;
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
    QString m_output;
};

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// A window of `pid` titled "Quil": its keypad, or its message box.
ClientWindow waitForQuil(Desktop& desktop, qint64 pid, bool message)
{
    return desktop.waitForWindow([&](const ClientWindow& w) {
        return w.pid == pid && w.title == QLatin1String("Quil")
            && w.types.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")) == message;
    });
}

void pressOk(Desktop& desktop, quint32 box)
{
    desktop.activate(box);
    QVERIFY(testsupport::waitUntil([&] { return desktop.activeWindow() == box; }, 5000));
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
}

} // namespace

class ClaimE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void hostileClaim_data();
    void hostileClaim();
};

void ClaimE2ETest::hostileClaim_data()
{
    QTest::addColumn<QString>("attack"); // a claimthief mode, or empty for none
    QTest::addColumn<QString>("ownerSays"); // on the running Quil's standard error; empty: nothing
    QTest::addColumn<bool>("keypadRaised"); // by the genuine second start
    QTest::addColumn<QString>("secondSays"); // on the second start's standard error; empty: nothing of the claim

    QTest::newRow("no thief: the second start raises the keypad") << ""
                                                                  << "" << true << "";
    QTest::newRow("squatter owns the claim first: Quil says so, starts and takes it over")
        << "squat"
        << "another program holds the instance claim" << true << "";
    QTest::newRow("thief takes the claim from the running Quil: taken back")
        << "steal"
        << "another program took the instance claim: taken back" << true << "";
    QTest::newRow("rewritten window property naming a look-alike: put back")
        << "rewrite"
        << "another program rewrote the instance claim's window: put back" << true << "";
    QTest::newRow("thief that keeps taking the claim: left to it, and nothing raised")
        << "fight"
        << "another program keeps taking the instance claim" << false
        << "the instance claim is held by another program";
}

void ClaimE2ETest::hostileClaim()
{
    QFETCH(QString, attack);
    QFETCH(QString, ownerSays);
    QFETCH(bool, keypadRaised);
    QFETCH(QString, secondSays);
    Desktop desktop;
    QTemporaryDir logs;
    const QString firstErrors = logs.filePath(QStringLiteral("first"));
    const QString secondErrors = logs.filePath(QStringLiteral("second"));

    std::unique_ptr<Thief> thief;
    quint32 lookAlike = 0;
    if (attack == QLatin1String("squat")) {
        thief = std::make_unique<Thief>(attack);
        lookAlike = thief->waitReady();
        QVERIFY2(lookAlike, qPrintable(thief->output()));
    }
    QuilProcess first;
    // Not kept on top: a keypad brought forward shows in the stacking order.
    first.writeConfig("[QuilPad]\nAlwaysOnTop=0\n");
    first.setStandardErrorFile(firstErrors);
    first.start();
    if (thief) {
        // The message comes before the keypad; OK lets it start.
        const ClientWindow box = waitForQuil(desktop, first.pid(), true);
        QVERIFY2(box.id, "the start past a squatter showed no message");
        pressOk(desktop, box.id);
    }
    const ClientWindow pad = waitForQuil(desktop, first.pid(), false);
    QVERIFY2(pad.id, qPrintable(QStringLiteral("no keypad: %1").arg(readFile(firstErrors))));
    if (!attack.isEmpty() && !thief) {
        thief = std::make_unique<Thief>(attack);
        lookAlike = thief->waitReady();
        QVERIFY2(lookAlike, qPrintable(thief->output()));
    }
    if (!ownerSays.isEmpty())
        QVERIFY2(
            testsupport::waitUntil([&] { return readFile(firstErrors).contains(ownerSays); }),
            qPrintable(
                QStringLiteral("the running Quil said \"%1\", expected \"%2\"").arg(readFile(firstErrors), ownerSays)));
    else
        QVERIFY2(!readFile(firstErrors).contains(QLatin1String("claim")), qPrintable(readFile(firstErrors)));
    if (attack == QLatin1String("steal"))
        QVERIFY2(testsupport::waitUntil([&] { return thief->output().contains(QLatin1String("lost")); }),
                 "the thief kept the claim");

    // Another window in front, so that a window brought forward shows in the stacking order.
    TargetApp other(TargetApp::Qt, QStringLiteral("In front"));
    QVERIFY(other.waitReady(desktop));
    QVERIFY2(testsupport::waitUntil([&] { return desktop.stackedAbove(other.window(), pad.id); }),
             "the other window did not come above the keypad");
    if (lookAlike)
        QVERIFY(testsupport::waitUntil([&] { return desktop.stackedAbove(other.window(), lookAlike); }));
    const qsizetype before = thief ? thief->output().size() : 0;

    QuilProcess second;
    second.setStandardErrorFile(secondErrors);
    second.start();
    const ClientWindow box = waitForQuil(desktop, second.pid(), true);
    QVERIFY2(box.id, "the second start showed no message");
    if (keypadRaised) {
        QVERIFY2(testsupport::waitUntil([&] { return desktop.stackedAbove(pad.id, other.window()); }),
                 "the running keypad was not brought forward");
    }
    if (!secondSays.isEmpty())
        QVERIFY2(testsupport::waitUntil([&] { return readFile(secondErrors).contains(secondSays); }),
                 qPrintable(QStringLiteral("the second start said \"%1\", expected \"%2\"")
                                .arg(readFile(secondErrors), secondSays)));
    else
        QVERIFY2(!readFile(secondErrors).contains(QLatin1String("claim")), qPrintable(readFile(secondErrors)));
    if (lookAlike) {
        QVERIFY2(!thief->output().mid(before).contains(QLatin1String("focused")), "the look-alike got the focus");
        QVERIFY2(!desktop.stackedAbove(lookAlike, other.window()), "the look-alike was brought forward");
        QVERIFY(desktop.activeWindow() != lookAlike);
    }
    pressOk(desktop, box.id);
    QVERIFY2(second.waitForExit(10000), "the second start did not end after OK");
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(first.process().state(), QProcess::Running);
    if (lookAlike)
        QVERIFY2(!thief->output().mid(before).contains(QLatin1String("focused")), "the look-alike got the focus");
}

QTEST_MAIN(ClaimE2ETest)
#include "tst_e2e_claim.moc"
