// Direct mode end to end: the real quil types into real target applications of two toolkits,
// under several keyboard layouts, and types nothing where the user did not aim.
#include "desktop.h"
#include "keypadview.h"
#include "quilprocess.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testsupport::ClientWindow;
using testsupport::Desktop;
using testsupport::KeypadView;
using testsupport::QuilProcess;

namespace {

// A target application with a log of what reached it.
class Target
{
public:
    enum Kind { Qt, Xterm };

    Target(Kind kind, const QString& title)
        : m_kind(kind)
        , m_title(title)
        , m_log(m_dir.filePath(QStringLiteral("received")))
    {
        if (kind == Qt)
            m_process.start(QStringLiteral(QT_TARGET_EXECUTABLE), {title, m_log});
        else
            m_process.start(QStringLiteral("xterm"), {QStringLiteral("-T"), title, QStringLiteral("-e"), QStringLiteral("sh"),
                                                      QStringLiteral("-c"), QStringLiteral("stty raw -echo; exec cat > '%1'").arg(m_log)});
        m_process.waitForStarted(10000);
    }

    ~Target() { close(); }

    void close()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    ClientWindow waitShown(Desktop& desktop)
    {
        m_window = desktop.waitForWindow([&](const ClientWindow& w) { return w.title == m_title; });
        return m_window;
    }

    const QString& title() const { return m_title; }
    quint32 window() const { return m_window.id; }

    // The keys that arrived, as "End" and the characters typed, in order.
    QStringList received() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray raw = file.readAll();
        QStringList keys;
        if (m_kind == Qt) {
            for (const QByteArray& line : raw.split('\n')) {
                if (!line.isEmpty())
                    keys << QString::fromUtf8(line.split(' ').first());
            }
            return keys;
        }
        // xterm hands cat the End key as an escape sequence: CSI F, or SS3 F in application mode.
        static const QRegularExpression token(QStringLiteral("\\x1b(?:\\[|O)F|."),
                                              QRegularExpression::DotMatchesEverythingOption);
        auto it = token.globalMatch(QString::fromLatin1(raw));
        while (it.hasNext()) {
            const QString t = it.next().captured();
            keys << (t.startsWith(QLatin1Char('\x1b')) ? QStringLiteral("End") : t);
        }
        return keys;
    }

private:
    Kind m_kind;
    QString m_title;
    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_process;
    ClientWindow m_window;
};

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

// A running quil in direct mode with quick polls.
struct DirectQuil
{
    explicit DirectQuil(const QByteArray& extraSettings = {})
    {
        quil.writeConfig("[QuilPad]\nSetOverActiveWnd=-1\ntimScanWnd=500\n" + extraSettings);
        quil.start();
        window = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    }

    // Brings `target` to the front for longer than one poll, so that it becomes the target.
    bool aimAt(const Target& target)
    {
        desktop.activate(target.window());
        if (!testsupport::waitUntil([&] { return desktop.activeWindow() == target.window(); }, 5000))
            return false;
        QTest::qWait(800);
        return true;
    }

    Desktop desktop;
    QuilProcess quil;
    ClientWindow window;
};

} // namespace

class DirectE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void everyKeyArrivesAfterEnd_data();
    void everyKeyArrivesAfterEnd();
    void closedTargetGetsNothing();
    void twoClicksWithinIntervalTypeOnlySecond();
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
    QVERIFY(target.waitShown(quil.desktop).id);
    QVERIFY(quil.aimAt(target));

    const KeypadView view(quil.window.geometry, true);
    const std::array<QString, 10> shown = view.readDigits();
    QStringList expected;
    for (int k = 0; k < 10; ++k) {
        QVERIFY2(shown[k].size() == 1 && shown[k][0].isDigit(), "a key was not recognised on the screen");
        testsupport::clickAt(view.keyCentre(k));
        expected << QStringLiteral("End") << shown[k];
        QVERIFY2(testsupport::waitUntil([&] { return target.received().size() >= expected.size(); }, 3000),
                 qPrintable(QStringLiteral("after key %1: received %2, expected %3")
                                .arg(k)
                                .arg(target.received().join(u' '), expected.join(u' '))));
    }
    QTest::qWait(300);
    QCOMPARE(target.received(), expected);
    QCOMPARE(quil.quil.process().state(), QProcess::Running);
}

void DirectE2ETest::closedTargetGetsNothing()
{
    DirectQuil quil;
    Target bystander(Target::Qt, QStringLiteral("Bystander"));
    QVERIFY(bystander.waitShown(quil.desktop).id);
    {
        Target target(Target::Qt, QStringLiteral("Short-lived"));
        QVERIFY(target.waitShown(quil.desktop).id);
        QVERIFY(quil.aimAt(target));
        // The user turns to the keypad, then the target goes: the focus stays on the keypad, so
        // no poll can record another window meanwhile.
        quil.desktop.activate(quil.window.id);
        QVERIFY(testsupport::waitUntil([&] { return quil.desktop.activeWindow() == quil.window.id; }, 5000));
        target.close();
    }
    QTest::qWait(600);
    const KeypadView view(quil.window.geometry, true);
    testsupport::clickAt(view.keyCentre(5));
    QTest::qWait(800);
    QCOMPARE(bystander.received(), QStringList());
    // No message, nothing new on the desktop from quil, and the keypad still answers.
    int quilWindows = 0;
    for (const ClientWindow& w : quil.desktop.clients())
        quilWindows += w.pid == quil.quil.pid();
    QCOMPARE(quilWindows, 1);
    QVERIFY(quil.aimAt(bystander));
    testsupport::clickAt(view.keyCentre(5));
    QVERIFY(testsupport::waitUntil([&] { return bystander.received().size() == 2; }, 3000));
    QCOMPARE(bystander.received().first(), QStringLiteral("End"));
}

void DirectE2ETest::twoClicksWithinIntervalTypeOnlySecond()
{
    DirectQuil quil("timExec=500\n");
    Target target(Target::Qt, QStringLiteral("Twice"));
    QVERIFY(target.waitShown(quil.desktop).id);
    QVERIFY(quil.aimAt(target));
    const KeypadView view(quil.window.geometry, true);
    const std::array<QString, 10> shown = view.readDigits();
    testsupport::clickAt(view.keyCentre(1));
    testsupport::clickAt(view.keyCentre(2));
    QVERIFY(testsupport::waitUntil([&] { return !target.received().isEmpty(); }, 3000));
    QTest::qWait(900);
    QCOMPARE(target.received(), QStringList({QStringLiteral("End"), shown[2]}));
}

void DirectE2ETest::focusMovedBeforeTimerTypesNothing()
{
    DirectQuil quil("timExec=500\n");
    Target target(Target::Qt, QStringLiteral("Aimed at"));
    Target other(Target::Qt, QStringLiteral("Chat"));
    QVERIFY(target.waitShown(quil.desktop).id);
    QVERIFY(other.waitShown(quil.desktop).id);
    QVERIFY(quil.aimAt(target));
    const KeypadView view(quil.window.geometry, true);
    testsupport::clickAt(view.keyCentre(3));
    QVERIFY(testsupport::waitUntil([&] { return quil.desktop.activeWindow() == target.window(); }, 1000));
    quil.desktop.activate(other.window());
    QTest::qWait(1000);
    QCOMPARE(other.received(), QStringList());
    QCOMPARE(target.received(), QStringList());
}

QTEST_MAIN(DirectE2ETest)
#include "tst_e2e_direct.moc"
