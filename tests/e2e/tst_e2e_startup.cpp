// The real program under the test X server and window manager: start-up, the single instance,
// the keypad's window on the desktop, and the end of the program.
#include "desktop.h"
#include "quilprocess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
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
    void commandLine_data();
    void commandLine();
    void settingsLocation_data();
    void settingsLocation();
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
    // The class that the desktop file's StartupWMClass names, whatever the random title.
    const QString wmClass = testsupport::run(
        QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(pad.id), QStringLiteral("WM_CLASS")});
    QCOMPARE(wmClass.trimmed(), QStringLiteral("WM_CLASS(STRING) = \"quil\", \"Quil\""));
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
    // Only the message: no keypad of its own (a check that something does not come watches for a while).
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(windowsOf(desktop, second.pid()).size(), 1);
    QCOMPARE(second.process().state(), QProcess::Running);

    // OK closes it and the process ends; the first instance is left as it was.
    desktop.activate(box.id);
    QVERIFY(testsupport::waitUntil([&] { return desktop.activeWindow() == box.id; }, testsupport::StateMs));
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
    QVERIFY2(quil.waitForExit(), "the program went on after its last window closed");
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
    QVERIFY(testsupport::waitUntil([&] { return desktop.activeWindow() == pad.id; }, testsupport::StateMs));
    // Help menu, then its last item, "About Quil".
    testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"),
                                                 QStringLiteral("alt+h"), QStringLiteral("Up"), QStringLiteral("Return")});
    const ClientWindow about = desktop.waitForWindow(quil.pid(), QStringLiteral("About"));
    QVERIFY2(about.id, "the about box did not open");

    desktop.closeWindow(pad.id);
    QVERIFY(testsupport::waitUntil([&] { return desktop.window(pad.id).id == 0 || !desktop.window(pad.id).viewable; }));
    // The program goes on: a check that something does not happen watches for a while.
    QTest::qWait(testsupport::QuietMs);
    QCOMPARE(quil.process().state(), QProcess::Running);
    QVERIFY(quil.readConfig().contains("[QuilPad]"));

    desktop.closeWindow(about.id);
    QVERIFY2(quil.waitForExit(), "the program went on after the about box closed");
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

// Arguments are answered before anything needs a display; a refused one starts nothing.
void StartupE2ETest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("Quil " QUIL_VERSION "\n")
                               << QByteArray();
    QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage: quil [options]\n") << QByteArray();
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << QByteArray()
                                    << QByteArray("quil: Unknown option 'bogus'. Try 'quil --help'.\n");
    QTest::newRow("Qt's own option") << QStringList{"-display", ":0"} << 2 << QByteArray()
                                     << QByteArray("quil: Unknown option 'display'. Try 'quil --help'.\n");
}

void StartupE2ETest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);
    QuilProcess quil;
    for (const bool withDisplay : {false, true}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!withDisplay)
            env.remove(QStringLiteral("DISPLAY"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(quil.folder() + QStringLiteral("/quil"), arguments);
        QVERIFY2(process.waitForFinished(10000), "the program started instead of answering");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        QVERIFY2(process.readAllStandardOutput().startsWith(output), qPrintable(arguments.join(u' ')));
        QCOMPARE(process.readAllStandardError(), error);
    }
    QVERIFY(!QFileInfo::exists(quil.configPath()));
}

// Where the real program keeps its settings: beside it when the folder holds the marker file or a
// config.ini, else in the per-user folder; settings that cannot be written beside it go to the
// per-user folder, and standard error says so.
void StartupE2ETest::settingsLocation_data()
{
    QTest::addColumn<QString>("beside"); // "marker", "config", "link" (to a file not made yet), "folder", ""
    QTest::addColumn<bool>("xdgConfigHome");
    QTest::addColumn<QString>("expected"); // relative to the program's folder, the XDG folder or home
    QTest::addColumn<QString>("told"); // on standard error; empty: nothing about the settings

    QTest::newRow("marker file: beside the program") << "marker" << true << "folder/config.ini" << "";
    QTest::newRow("config.ini beside the program") << "config" << true << "folder/config.ini" << "";
    QTest::newRow("config.ini a link that leads nowhere: its file is made")
        << "link" << true << "folder/real.ini" << "";
    QTest::newRow("config.ini a folder: XDG_CONFIG_HOME, told")
        << "folder" << true << "xdg/quil/config.ini" << "the settings are saved in @ instead";
    QTest::newRow("neither: XDG_CONFIG_HOME") << "" << true << "xdg/quil/config.ini" << "";
    QTest::newRow("neither, no XDG_CONFIG_HOME: ~/.config") << "" << false << "home/.config/quil/config.ini" << "";
}

void StartupE2ETest::settingsLocation()
{
    QFETCH(QString, beside);
    QFETCH(bool, xdgConfigHome);
    QFETCH(QString, expected);
    QFETCH(QString, told);
    QTemporaryDir places;
    QVERIFY(QDir(places.path()).mkpath(QStringLiteral("home")));
    QuilProcess quil(true, {}, beside == QLatin1String("marker"));
    if (beside == QLatin1String("config"))
        quil.writeConfig("; mine\n");
    else if (beside == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("real.ini"), quil.configPath()));
    else if (beside == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(quil.configPath()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), places.filePath(QStringLiteral("home")));
    if (xdgConfigHome)
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), places.filePath(QStringLiteral("xdg")));
    else
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    quil.setEnvironment(env);
    const QString errors = places.filePath(QStringLiteral("stderr"));
    quil.setStandardErrorFile(errors);

    Desktop desktop;
    quil.start();
    const ClientWindow pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"));
    QVERIFY(pad.id);
    desktop.closeWindow(pad.id);
    QVERIFY(quil.waitForExit());

    auto where = [&](const QString& relative) {
        return relative.startsWith(QLatin1String("folder/")) ? quil.folder() + relative.mid(6)
                                                             : places.filePath(relative);
    };
    QFile file(where(expected));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(QStringLiteral("no %1").arg(file.fileName())));
    QVERIFY(file.readAll().contains("[QuilPad]"));
    for (const QString& other : {QStringLiteral("folder/config.ini"), QStringLiteral("xdg/quil/config.ini"),
                                 QStringLiteral("home/.config/quil/config.ini")}) {
        if (other != expected && beside != QLatin1String("link"))
            QVERIFY2(!QFileInfo(where(other)).isFile(), qPrintable(QStringLiteral("also %1").arg(where(other))));
    }
    if (beside == QLatin1String("link"))
        QVERIFY2(QFileInfo(quil.configPath()).isSymLink(), "the link was replaced by a file");

    QFile errorFile(errors);
    QVERIFY(errorFile.open(QIODevice::ReadOnly));
    const QString said = QString::fromLocal8Bit(errorFile.readAll());
    if (told.isEmpty()) {
        QVERIFY2(!said.contains(QLatin1String("settings")), qPrintable(said));
    } else {
        const QString line = QString(told).replace(u'@', where(expected));
        QVERIFY2(said.contains(line),
                 qPrintable(QStringLiteral("standard error says \"%1\", expected \"%2\"").arg(said, line)));
    }
}

QTEST_MAIN(StartupE2ETest)
#include "tst_e2e_startup.moc"
