// What an assistive-technology client sees of the entry field: a listener on the accessibility
// bus (AT-SPI) records every text-changed event while quil runs with accessibility on.
#include "desktop.h"
#include "keypadview.h"
#include "quilprocess.h"

#include "forms/controls/twips.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using testsupport::ClientWindow;
using testsupport::Desktop;
using testsupport::KeypadView;
using testsupport::QuilProcess;

namespace {

// A private session bus with the listener on it; both go when the listener is killed.
class Listener
{
public:
    Listener()
    {
        m_process.setProgram(QStringLiteral("dbus-run-session"));
        m_process.setArguments({QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec /usr/bin/python3 '%1'")
                                    .arg(QStringLiteral(QUIL_SOURCE_DIR "/tests/e2e/atspi/listen.py"))});
        m_process.start();
    }
    ~Listener()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool waitReady()
    {
        return testsupport::waitUntil(
            [&] {
                m_output += m_process.readAllStandardOutput();
                return m_output.contains("ready\n");
            },
            20000);
    }

    QString busAddress() const { return QString::fromUtf8(m_output.left(m_output.indexOf('\n'))); }

    // The text of every event since the last call.
    QStringList takeTexts()
    {
        m_output += m_process.readAllStandardOutput();
        QStringList texts;
        static const QRegularExpression line(QStringLiteral("^object:text-changed:\\S+ \\d+ \\d+ '(.*)'$"));
        const QList<QByteArray> lines = m_output.split('\n');
        for (qsizetype i = m_consumed; i < lines.size() - 1; ++i) {
            const auto match = line.match(QString::fromUtf8(lines[i]));
            if (match.hasMatch())
                texts << match.captured(1);
        }
        m_consumed = lines.size() - 1;
        return texts;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    qsizetype m_consumed = 2; // the address and "ready"
};

bool onlyMask(const QStringList& texts)
{
    for (const QString& t : texts) {
        for (QChar c : t) {
            if (c != QLatin1Char('*'))
                return false;
        }
    }
    return true;
}

} // namespace

class AtspiE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void maskedFieldReportsNoDigits();
};

void AtspiE2ETest::maskedFieldReportsNoDigits()
{
    Listener listener;
    QVERIFY2(listener.waitReady(), "the accessibility listener did not start");

    Desktop desktop;
    QuilProcess quil;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), listener.busAddress());
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    quil.process().setProcessEnvironment(env);
    quil.start();
    const ClientWindow pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);
    const KeypadView view(pad.geometry);
    QTest::qWait(1500); // the bridge registers with the bus

    // Clicked digits, a typed digit, clearing, clicking again and copying, all while masked.
    for (int k : {3, 7, 0})
        testsupport::clickAt(view.keyCentre(k));
    const QPoint field = pad.geometry.topLeft() + QPoint(0, pad.geometry.height() - 239) + forms::twipRect(150, 75, 2640, 360).center();
    testsupport::clickAt(field);
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("5")});
    testsupport::clickAt(pad.geometry.topLeft() + QPoint(0, pad.geometry.height() - 239) + forms::twipRect(2925, 150, 240, 240).center());
    testsupport::clickAt(view.keyCentre(9));
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+c")});
    QTest::qWait(1000);
    const QStringList whileMasked = listener.takeTexts();
    QVERIFY2(whileMasked.size() >= 4, qPrintable(QStringLiteral("only %1 events seen").arg(whileMasked.size())));
    QVERIFY2(onlyMask(whileMasked), qPrintable(whileMasked.join(u'|')));

    // Shown in clear, the field's text is reported like any visible text: the listener does hear quil.
    const QPoint maskBox = pad.geometry.topLeft() + QPoint(0, pad.geometry.height() - 239) + forms::twipRect(150, 450, 315, 315).center();
    testsupport::clickAt(maskBox);
    const std::array<QString, 10> shown = view.readDigits();
    testsupport::clickAt(view.keyCentre(4));
    QVERIFY(testsupport::waitUntil([&] { return !listener.takeTexts().filter(shown[4]).isEmpty(); }, 5000));
}

QTEST_MAIN(AtspiE2ETest)
#include "tst_e2e_atspi.moc"
