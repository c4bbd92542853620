// The real program under the test X server and window manager: start-up, the single instance,
// the keypad's window on the desktop, and the end of the program.
#include "desktop.h"
#include "quilprocess.h"

#include <QProcess>
#include <QTest>

using testsupport::ClientWindow;
using testsupport::Desktop;
using testsupport::QuilProcess;

namespace {

QList<ClientWindow> windowsOf(Desktop& desktop, qint64 pid)
{
    QList<ClientWindow> out;
    for (const ClientWindow& w : desktop.clients()) {
        if (w.pid == pid)
            out << w;
    }
    return out;
}

} // namespace

class StartupE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void keypadWindowOnDesktop();
    void secondInstanceShowsMessageAndEnds();
    void killedInstanceDoesNotBlock();
    void minimisedKeypadStaysReachable();
    void closingKeypadEndsProgram();
    void aboutBoxOutlivesKeypad();
    void noDisplayEndsWithOneLine_data();
    void noDisplayEndsWithOneLine();
};

void StartupE2ETest::keypadWindowOnDesktop()
{
    Desktop desktop;
    QuilProcess quil;
    quil.start();
    const ClientWindow pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    QVERIFY2(pad.id, "no keypad window appeared");
    // The title on the server is exactly "Quil" in both title properties.
    const QString wmName = testsupport::run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(pad.id),
                                                                      QStringLiteral("WM_NAME")});
    QCOMPARE(wmName.trimmed(), QStringLiteral("WM_NAME(STRING) = \"Quil\""));
    QVERIFY2(pad.states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(pad.states.join(u' ')));
    QVERIFY2(pad.states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(pad.states.join(u' ')));
    QCOMPARE(windowsOf(desktop, quil.pid()).size(), 1);
}

void StartupE2ETest::secondInstanceShowsMessageAndEnds()
{
    Desktop desktop;
    QuilProcess first;
    first.start();
    const ClientWindow pad = desktop.waitForWindow(first.pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);

    QuilProcess second;
    second.start();
    const ClientWindow box = desktop.waitForWindow(second.pid(), QStringLiteral("Quil"));
    QVERIFY2(box.id, "the second process showed no window");
    QVERIFY2(box.types.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")), qPrintable(box.types.join(u' ')));
    // Only the message: no keypad of its own.
    QTest::qWait(300);
    QCOMPARE(windowsOf(desktop, second.pid()).size(), 1);
    QCOMPARE(second.process().state(), QProcess::Running);

    // OK closes it and the process ends; the first instance is left as it was.
    desktop.activate(box.id);
    QVERIFY(testsupport::waitUntil([&] { return desktop.activeWindow() == box.id; }, 5000));
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(second.waitForExit(10000), "the second process did not end after OK");
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(first.process().state(), QProcess::Running);
    QCOMPARE(desktop.window(pad.id).title, QStringLiteral("Quil"));
}

void StartupE2ETest::killedInstanceDoesNotBlock()
{
    Desktop desktop;
    {
        QuilProcess first;
        first.start();
        QVERIFY(desktop.waitForWindow(first.pid(), QStringLiteral("Quil")).id);
        first.kill();
    }
    QuilProcess next;
    next.start();
    const ClientWindow pad = desktop.waitForWindow(next.pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);
    QVERIFY2(!pad.types.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")), "a message instead of the keypad");
}

void StartupE2ETest::minimisedKeypadStaysReachable()
{
    Desktop desktop;
    QuilProcess quil;
    quil.start();
    const ClientWindow pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(pad.id)});
    QVERIFY2(testsupport::waitUntil([&] {
                 const QStringList states = desktop.window(pad.id).states;
                 return states.contains(QStringLiteral("_NET_WM_STATE_HIDDEN"))
                        && !states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"));
             }),
             qPrintable(desktop.window(pad.id).states.join(u' ')));
    desktop.activate(pad.id);
    QVERIFY2(testsupport::waitUntil([&] {
                 const ClientWindow w = desktop.window(pad.id);
                 return w.viewable && w.states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"));
             }),
             qPrintable(desktop.window(pad.id).states.join(u' ')));
}

void StartupE2ETest::closingKeypadEndsProgram()
{
    Desktop desktop;
    QuilProcess quil;
    quil.start();
    const ClientWindow pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);
    desktop.closeWindow(pad.id);
    QVERIFY2(quil.waitForExit(10000), "the program went on after its last window closed");
    QCOMPARE(quil.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(quil.process().exitCode(), 0);
    QVERIFY(quil.readConfig().contains("[QuilPad]"));
}

void StartupE2ETest::aboutBoxOutlivesKeypad()
{
    Desktop desktop;
    QuilProcess quil;
    quil.start();
    const ClientWindow pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);
    desktop.activate(pad.id);
    QVERIFY(testsupport::waitUntil([&] { return desktop.activeWindow() == pad.id; }, 5000));
    // Help menu, then its last item, "About Quil".
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"),
                                                 QStringLiteral("alt+h"), QStringLiteral("Up"), QStringLiteral("Return")});
    const ClientWindow about = desktop.waitForWindow(quil.pid(), QStringLiteral("About"));
    QVERIFY2(about.id, "the about box did not open");

    desktop.closeWindow(pad.id);
    QVERIFY(testsupport::waitUntil([&] { return desktop.window(pad.id).id == 0 || !desktop.window(pad.id).viewable; }));
    QTest::qWait(500);
    QCOMPARE(quil.process().state(), QProcess::Running);
    QVERIFY(quil.readConfig().contains("[QuilPad]"));

    desktop.closeWindow(about.id);
    QVERIFY2(quil.waitForExit(10000), "the program went on after the about box closed");
    QCOMPARE(quil.process().exitCode(), 0);
}

void StartupE2ETest::noDisplayEndsWithOneLine_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("unset") << QString();
    QTest::newRow("unreachable") << QStringLiteral(":4999");
}

void StartupE2ETest::noDisplayEndsWithOneLine()
{
    QFETCH(QString, display);
    QuilProcess quil;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), display);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(quil.folder() + QStringLiteral("/quil"), {});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit); // not a signal: no abort, no core
    QVERIFY(process.exitCode() != 0);
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.startsWith("quil: "), err.constData());
}

QTEST_MAIN(StartupE2ETest)
#include "tst_e2e_startup.moc"
