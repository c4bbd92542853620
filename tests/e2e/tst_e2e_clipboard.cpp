// The real keypad owns the clipboard after a copy while a hostile client asks for it in malformed,
// forged and racing ways: quil refuses what is malformed, stays alive and still hands the digits
// to the next client that asks properly.
#include "desktop.h"
#include "keypadview.h"
#include "quilprocess.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using testsupport::ClientWindow;
using testsupport::Desktop;
using testsupport::KeypadView;
using testsupport::QuilProcess;

namespace {

// The hostile requester's report: one line per attack, "name: outcome"; anything else it printed
// under the key "output".
QMap<QString, QString> attack(const QStringList& arguments, int timeoutMs = 120000)
{
    QProcess requester;
    requester.setProcessChannelMode(QProcess::MergedChannels);
    requester.start(QStringLiteral(HOSTILE_REQUESTER), arguments);
    requester.waitForFinished(timeoutMs);
    QMap<QString, QString> outcomes;
    for (const QByteArray& line : requester.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(": ");
        if (colon > 0)
            outcomes.insert(QString::fromLatin1(line.left(colon)), QString::fromLatin1(line.mid(colon + 2)));
        else if (!line.isEmpty())
            outcomes[QStringLiteral("output")] += QString::fromLocal8Bit(line) + u' ';
    }
    return outcomes;
}

} // namespace

class ClipboardE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void malformedRequestsRefused_data();
    void malformedRequestsRefused();
    void burstOfRandomTargetsAnswered();
    void racingPropertyCannotSlipThrough();
    void floodLeavesOthersResponsive_data();
    void floodLeavesOthersResponsive();
    void stillCopiesAfterwards();

private:
    bool quilAlive() { return m_quil->process().state() == QProcess::Running; }

    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<QuilProcess> m_quil;
    quint32 m_pad = 0;
    QString m_digits;
    QMap<QString, QString> m_outcomes;
};

// One keypad for the whole test, holding the clipboard with clicked digits.
void ClipboardE2ETest::initTestCase()
{
    m_desktop = std::make_unique<Desktop>();
    m_quil = std::make_unique<QuilProcess>();
    m_quil->start();
    const ClientWindow pad = m_desktop->waitForWindow(m_quil->pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);
    m_pad = pad.id;
    const KeypadView view(pad.geometry);
    const std::array<QString, 10> shown = view.waitForDigits();
    for (int k : {7, 1, 9, 3, 0, 5}) {
        QVERIFY2(shown[k] != QLatin1String("?"), "a key's digit was not recognised");
        testsupport::clickAt(view.keyCentre(k));
        m_digits += shown[k];
    }
    QApplication::clipboard()->setText(QStringLiteral("before"));
    m_desktop->activate(pad.id);
    QVERIFY(testsupport::waitUntil([&] { return m_desktop->activeWindow() == pad.id; }, testsupport::StateMs));
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+c")});
    QVERIFY(
        testsupport::waitUntil([&] { return QApplication::clipboard()->text() == m_digits; }, testsupport::StateMs));

    // Three rounds of every malformed and forged request, each round after the last.
    for (int round = 0; round < 3; ++round) {
        const QMap<QString, QString> outcomes = attack({QStringLiteral("all"), QStringLiteral("300")});
        QVERIFY2(
            outcomes.contains(QStringLiteral("odd-multiple")),
            qPrintable(
                QStringLiteral("the hostile requester said \"%1\"").arg(outcomes.value(QStringLiteral("output")))));
        for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it) {
            const QString seen = m_outcomes.value(it.key());
            if (seen.isEmpty() || seen == it.value())
                m_outcomes.insert(it.key(), it.value());
            else
                m_outcomes.insert(it.key(), seen + QStringLiteral(" / ") + it.value());
        }
        // A proper request right after: quil lives and still hands out the digits.
        const QMap<QString, QString> reply = attack({QStringLiteral("read"), m_digits});
        const QString read = reply.value(QStringLiteral("read"), reply.value(QStringLiteral("output")));
        QVERIFY2(read == QLatin1String("matches") && quilAlive(),
                 qPrintable(QStringLiteral("after round %1 of the attacks quil is %2 and a read of the clipboard "
                                           "said \"%3\", expected a running quil and the digits")
                                .arg(round + 1)
                                .arg(quilAlive() ? QStringLiteral("running") : QStringLiteral("gone"), read)));
    }
}

void ClipboardE2ETest::cleanupTestCase()
{
    if (!m_quil)
        return;
    if (quilAlive()) {
        m_desktop->closeWindow(m_pad);
        QVERIFY(m_quil->waitForExit());
    }
    // A sanitizer finding ends the process with its own exit code.
    QCOMPARE(m_quil->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_quil->process().exitCode(), 0);
}

void ClipboardE2ETest::malformedRequestsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString refused = QStringLiteral("refused");
    const QString sent = QStringLiteral("sent");
    QTest::newRow("MULTIPLE with an odd number of atoms") << QStringLiteral("odd-multiple") << refused;
    QTest::newRow("MULTIPLE without a property") << QStringLiteral("multiple-no-property") << refused;
    QTest::newRow("MULTIPLE on a property that is not set") << QStringLiteral("multiple-unset") << refused;
    QTest::newRow("MULTIPLE on text") << QStringLiteral("multiple-wrong-type") << refused;
    QTest::newRow("MULTIPLE in 16 bits") << QStringLiteral("multiple-format16") << refused;
    QTest::newRow("MULTIPLE of no pair") << QStringLiteral("multiple-empty") << refused;
    QTest::newRow("MULTIPLE of a million pairs") << QStringLiteral("multiple-huge") << refused;
    // Qt offers an odd number of targets: the innocent mistake is refused as well.
    QTest::newRow("TARGETS written, then MULTIPLE on it") << QStringLiteral("targets-then-multiple") << refused;
    // The server itself refuses this one: no request reaches quil.
    QTest::newRow("requestor that does not exist") << QStringLiteral("forged-missing") << sent;
    QTest::newRow("requestor gone before the answer") << QStringLiteral("forged-vanishing") << sent;
    QTest::newRow("root window as requestor") << QStringLiteral("forged-root") << sent;
    QTest::newRow("quil's own window as requestor") << QStringLiteral("forged-owner") << sent;
}

void ClipboardE2ETest::malformedRequestsRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QVERIFY2(
        m_outcomes.value(name) == expected,
        qPrintable(
            QStringLiteral("%1: \"%2\" in three rounds, expected \"%3\"").arg(name, m_outcomes.value(name), expected)));
}

void ClipboardE2ETest::burstOfRandomTargetsAnswered()
{
    // "A of N answered, E refused by the X server": every request that reached quil got an answer.
    static const QRegularExpression report(
        QStringLiteral("^(\\d+) of (\\d+) answered, (\\d+) refused by the X server$"));
    for (const QString& outcome : m_outcomes.value(QStringLiteral("burst")).split(QStringLiteral(" / "))) {
        const QRegularExpressionMatch m = report.match(outcome);
        QVERIFY2(m.hasMatch(), qPrintable(QStringLiteral("burst: \"%1\"").arg(outcome)));
        QVERIFY2(m.captured(1).toInt() + m.captured(3).toInt() == m.captured(2).toInt(),
                 qPrintable(QStringLiteral("burst: %1; expected every request answered").arg(outcome)));
        QVERIFY2(m.captured(1).toInt() > 0, "no request of the burst reached quil");
    }
}

// Another connection switches the property between an even and an odd length while the requests
// come: the property must not change between the check and Qt's own read.
void ClipboardE2ETest::racingPropertyCannotSlipThrough()
{
    const QMap<QString, QString> outcomes = attack({QStringLiteral("multiple-race"), QStringLiteral("400")});
    static const QRegularExpression report(QStringLiteral("^(\\d+) answered, (\\d+) refused, 0 without answer$"));
    const QString outcome = outcomes.value(QStringLiteral("multiple-race"));
    QVERIFY2(report.match(outcome).hasMatch(),
             qPrintable(QStringLiteral("multiple-race: \"%1\", expected every request answered").arg(outcome)));
    QVERIFY2(quilAlive(), "quil ended during the race");
}

// What another program stands still for while four clients each send 2000 requests at once: quil
// answers each request on its own and never holds the server for the whole flood.
void ClipboardE2ETest::floodLeavesOthersResponsive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("TARGETS") << QStringLiteral("targets");
    QTest::newRow("MULTIPLE") << QStringLiteral("multiple");
}

void ClipboardE2ETest::floodLeavesOthersResponsive()
{
    QFETCH(QString, kind);
    const QString name = QStringLiteral("flood-") + kind;
    const QString outcome
        = attack({QStringLiteral("flood"), kind, QStringLiteral("4"), QStringLiteral("2000")}).value(name);
    static const QRegularExpression report(QStringLiteral("^stall (\\d+) ms, (\\d+) of 8000 answered$"));
    const QRegularExpressionMatch m = report.match(outcome);
    QVERIFY2(m.hasMatch(), qPrintable(QStringLiteral("%1: \"%2\"").arg(name, outcome)));
    qInfo("%s", qPrintable(QStringLiteral("%1: %2").arg(name, outcome)));
    QCOMPARE(m.captured(2).toInt(), 8000);
    // The goal is 200 ms; the bound leaves room for a busy machine and the sanitizers.
    QVERIFY2(m.captured(1).toInt() < 1000, qPrintable(QStringLiteral("%1: %2").arg(name, outcome)));
    QVERIFY(quilAlive());
}

void ClipboardE2ETest::stillCopiesAfterwards()
{
    QVERIFY(quilAlive());
    QCOMPARE(attack({QStringLiteral("read"), m_digits}).value(QStringLiteral("read")), QStringLiteral("matches"));
    QCOMPARE(attack({QStringLiteral("good-multiple"), m_digits}).value(QStringLiteral("good-multiple")),
             QStringLiteral("text matches, hint secret, targets complete"));
    // And Qt, as a client of its own.
    QVERIFY(QApplication::clipboard()->text() == m_digits);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
}

QTEST_MAIN(ClipboardE2ETest)
#include "tst_e2e_clipboard.moc"
