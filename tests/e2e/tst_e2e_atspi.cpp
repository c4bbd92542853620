// What an assistive-technology client sees of the keypad: a client on the accessibility bus
// (AT-SPI) records every event while quil runs with accessibility on, reads the accessible tree
// and presses keys through their actions, as a screen reader or switch access does.
#include "desktop.h"
#include "keypadview.h"
#include "quilprocess.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using testsupport::ClientWindow;
using testsupport::Desktop;
using testsupport::KeypadView;
using testsupport::QuilProcess;

namespace {

// A private session bus with the client on it; both go when the client ends.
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
        // The client ends when its input closes, and the session bus with it; a signal would reach
        // dbus-run-session alone and leave the client and the buses behind.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool waitReady()
    {
        return testsupport::waitUntil(
            [&] {
                read();
                return m_ready;
            },
            20000);
    }

    QString busAddress() const { return m_address; }

    /** Every event since the last call. */
    QList<QJsonObject> takeEvents()
    {
        read();
        return std::exchange(m_events, {});
    }

    /** The text of every text-changed event since the last call. */
    QStringList takeTexts()
    {
        QStringList texts;
        for (const QJsonObject& e : takeEvents()) {
            if (e.value(QLatin1String("event")).toString().startsWith(QLatin1String("object:text-changed")))
                texts << e.value(QLatin1String("data")).toString();
        }
        return texts;
    }

    /** Sends a command and waits for the answer that carries `key`. */
    QJsonObject ask(const QByteArray& command, const char* key)
    {
        m_process.write(command + '\n');
        QJsonObject answer;
        testsupport::waitUntil(
            [&] {
                read();
                for (qsizetype i = 0; i < m_answers.size(); ++i) {
                    if (m_answers[i].contains(QLatin1String(key))) {
                        answer = m_answers.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            20000);
        return answer;
    }

private:
    void read()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            if (m_address.isEmpty()) {
                m_address = QString::fromUtf8(line);
                continue;
            }
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.contains(QLatin1String("ready")))
                m_ready = true;
            else if (o.contains(QLatin1String("event")))
                m_events << o;
            else
                m_answers << o;
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QString m_address;
    bool m_ready = false;
    QList<QJsonObject> m_events;
    QList<QJsonObject> m_answers;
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

bool hasDigit(const QString& text)
{
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    return text.contains(digit);
}

bool isKeyLabel(const QString& role, const QString& name)
{
    static const QRegularExpression oneDigit(QStringLiteral("^[0-9]$"));
    return role == QLatin1String("push button") && oneDigit.match(name).hasMatch();
}

// The events that carry a digit anywhere but in a digit key's own name, which the key shows on screen.
QStringList digitsOffTheKeys(const QList<QJsonObject>& events)
{
    QStringList leaks;
    for (const QJsonObject& e : events) {
        const QString role = e.value(QLatin1String("role")).toString();
        const QString name = e.value(QLatin1String("name")).toString();
        const QString data = e.value(QLatin1String("data")).toString();
        const QString dataRole = e.value(QLatin1String("dataRole")).toString();
        const QString dataName = e.value(QLatin1String("dataName")).toString();
        const bool sourceIsKey = isKeyLabel(role, name);
        if ((hasDigit(name) && !sourceIsKey) || (hasDigit(data) && !(sourceIsKey && data == name))
            || (hasDigit(dataName) && !isKeyLabel(dataRole, dataName)))
            leaks << QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
    }
    return leaks;
}

struct RunningQuil
{
    explicit RunningQuil(Listener& listener)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), listener.busAddress());
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        quil.process().setProcessEnvironment(env);
        quil.start();
        pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    }

    Desktop desktop;
    QuilProcess quil;
    ClientWindow pad;
};

} // namespace

class AtspiE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void maskedFieldReportsNoDigits();
    void assistiveTechnologyPressesKeys();

private:
    // One bus for the whole test, as a desktop session has: the bus's launcher leaves its address
    // on the root window, where a program started later would find a bus that is gone.
    std::unique_ptr<Listener> m_listener;
};

void AtspiE2ETest::initTestCase()
{
    m_listener = std::make_unique<Listener>();
    QVERIFY2(m_listener->waitReady(), "the accessibility listener did not start");
}

void AtspiE2ETest::maskedFieldReportsNoDigits()
{
    Listener& listener = *m_listener;
    RunningQuil running(listener);
    QVERIFY(running.pad.id);
    const KeypadView view(running.pad.geometry);
    QTest::qWait(1500); // the bridge registers with the bus
    listener.takeEvents();

    // Clicked digits, a typed digit, clearing, clicking again and copying, all while masked.
    for (int k : {3, 7, 0})
        testsupport::clickAt(view.keyCentre(k));
    testsupport::clickAt(view.fieldCentre());
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("5")});
    testsupport::clickAt(view.clearCentre());
    testsupport::clickAt(view.keyCentre(9));
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+c")});
    QTest::qWait(1000);
    const QList<QJsonObject> events = listener.takeEvents();
    QStringList whileMasked;
    for (const QJsonObject& e : events) {
        if (e.value(QLatin1String("event")).toString().startsWith(QLatin1String("object:text-changed")))
            whileMasked << e.value(QLatin1String("data")).toString();
    }
    QVERIFY2(whileMasked.size() >= 4, qPrintable(QStringLiteral("only %1 events seen").arg(whileMasked.size())));
    QVERIFY2(onlyMask(whileMasked), qPrintable(whileMasked.join(u'|')));
    const QStringList leaks = digitsOffTheKeys(events);
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));

    // Shown in clear, the field's text is reported like any visible text: the listener does hear quil.
    testsupport::clickAt(view.maskBoxCentre());
    const std::array<QString, 10> shown = view.readDigits();
    testsupport::clickAt(view.keyCentre(4));
    QVERIFY(testsupport::waitUntil([&] { return !listener.takeTexts().filter(shown[4]).isEmpty(); }, 5000));
}

void AtspiE2ETest::assistiveTechnologyPressesKeys()
{
    Listener& listener = *m_listener;
    RunningQuil running(listener);
    QVERIFY(running.pad.id);
    QTest::qWait(1500);

    // The tree as a screen reader reads it, once the application has joined the bus.
    QJsonObject answer;
    QJsonArray tree;
    testsupport::waitUntil(
        [&] {
            answer = listener.ask("tree Quil", "tree");
            tree = answer.value(QLatin1String("tree")).toArray();
            return !tree.isEmpty();
        },
        15000);
    QVERIFY2(!tree.isEmpty(),
             qPrintable(QStringLiteral("no application named Quil among: ")
                        + answer.value(QLatin1String("apps")).toVariant().toStringList().join(u'|')));
    QMap<QString, QJsonObject> byName; // "role|name"
    QStringList keyDigits;
    for (const QJsonValue& v : tree) {
        const QJsonObject node = v.toObject();
        const QString role = node.value(QLatin1String("role")).toString();
        const QString name = node.value(QLatin1String("name")).toString();
        byName.insert(role + u'|' + name, node);
        if (isKeyLabel(role, name))
            keyDigits << name;
    }
    const QString treeText = QStringList(byName.keys()).join(QStringLiteral(", "));
    QCOMPARE(tree.first().toObject().value(QLatin1String("role")).toString(), QStringLiteral("application"));
    for (const char* wanted : {"frame|Quil", "password text|Entered digits", "push button|Copy", "push button|Clear",
                               "push button|Shuffle the keys", "link|Help", "check box|Hide the digits"})
        QVERIFY2(byName.contains(QLatin1String(wanted)),
                 qPrintable(QStringLiteral("%1 not in: %2").arg(wanted, treeText)));
    std::sort(keyDigits.begin(), keyDigits.end());
    QCOMPARE(keyDigits.join(QString()), QStringLiteral("0123456789"));
    for (const QString& pressable : {QStringLiteral("push button|7"), QStringLiteral("push button|Copy"),
                                     QStringLiteral("push button|Shuffle the keys"), QStringLiteral("link|Help")}) {
        const QStringList actions = byName.value(pressable).value(QLatin1String("actions")).toVariant().toStringList();
        QVERIFY2(actions.contains(QStringLiteral("Press"), Qt::CaseInsensitive),
                 qPrintable(QStringLiteral("%1 has the actions %2").arg(pressable, actions.join(u','))));
    }
    for (const QJsonValue& v : tree) {
        const QJsonObject node = v.toObject();
        const QString name = node.value(QLatin1String("name")).toString();
        QVERIFY2(!hasDigit(name) || isKeyLabel(node.value(QLatin1String("role")).toString(), name),
                 qPrintable(QStringLiteral("a digit in the name \"%1\"").arg(name)));
    }

    // Keys pressed through their actions, then the copy picture: the clipboard holds the digits.
    listener.takeEvents();
    const QString pin = QStringLiteral("3907");
    for (QChar digit : pin) {
        const QJsonObject pressed = listener.ask("press Quil|push button|" + QString(digit).toUtf8(), "pressed");
        QVERIFY2(pressed.value(QLatin1String("pressed")).toBool(),
                 qPrintable(QStringLiteral("key %1 not pressed").arg(digit)));
    }
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QVERIFY(listener.ask("press Quil|push button|Copy", "pressed").value(QLatin1String("pressed")).toBool());
    QVERIFY2(
        testsupport::waitUntil([] { return QApplication::clipboard()->text() == QLatin1String("3907"); }, 5000),
        qPrintable(QStringLiteral("the clipboard holds \"%1\", expected 3907").arg(QApplication::clipboard()->text())));
    // Shuffled by the action too: every key's new digit is its name, which the screen shows as well.
    QVERIFY(
        listener.ask("press Quil|push button|Shuffle the keys", "pressed").value(QLatin1String("pressed")).toBool());

    const QJsonObject after = listener.ask("tree Quil", "tree");
    for (const QJsonValue& v : after.value(QLatin1String("tree")).toArray()) {
        const QJsonObject node = v.toObject();
        if (node.value(QLatin1String("role")).toString() == QLatin1String("password text"))
            QVERIFY2(!hasDigit(node.value(QLatin1String("text")).toString()),
                     qPrintable(node.value(QLatin1String("text")).toString()));
    }
    QTest::qWait(500);
    const QList<QJsonObject> events = listener.takeEvents();
    int fieldEvents = 0;
    for (const QJsonObject& e : events)
        fieldEvents += e.value(QLatin1String("role")).toString() == QLatin1String("password text");
    QVERIFY2(fieldEvents >= 4, qPrintable(QStringLiteral("%1 events of the field seen").arg(fieldEvents)));
    const QStringList leaks = digitsOffTheKeys(events);
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
}

QTEST_MAIN(AtspiE2ETest)
#include "tst_e2e_atspi.moc"
