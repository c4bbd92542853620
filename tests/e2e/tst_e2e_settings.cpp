// The real program's settings file when its end is not a plain close: killed while it closes,
// asked to end by a signal, cut off from its X server; and what a killed save left behind.
#include "desktop.h"
#include "quilprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>

using testsupport::ClientWindow;
using testsupport::Desktop;
using testsupport::QuilProcess;

namespace {

// Every key of the keypad is in the file, each with a value that its close writes differently.
const QByteArray OldSettings = "[QuilConfig]\nlanguage=en\n[QuilPad]\nAlwaysOnTop=1\nSetOverActiveWnd=1\n"
                               "timExec=250.5\ntimScanWnd=1500.5\ntimKbStrk=2999.5\nClipboardClear=29.5\n";
const QByteArray NewSettings = "[QuilConfig]\nlanguage=en\n[QuilPad]\nAlwaysOnTop=0\nSetOverActiveWnd=0\n"
                               "timExec=250\ntimScanWnd=1500\ntimKbStrk=3000\nClipboardClear=30\n";

QString shown(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toPercentEncoding(" []=;.-"));
}

// Starts quil with the old settings and waits for its keypad; id 0 when none showed.
quint32 startWithOldSettings(QuilProcess& quil, Desktop& desktop)
{
    quil.writeConfig(OldSettings);
    quil.start();
    const quint32 pad = desktop.waitForWindow(quil.pid(), QStringLiteral("Quil"), 20000).id;
    if (!pad)
        qWarning("quil showed no keypad");
    return pad;
}

void setAge(const QString& path, int seconds)
{
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

} // namespace

class SettingsE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void signalDuringClose_data();
    void signalDuringClose();
    void endRequestSavesSettings_data();
    void endRequestSavesSettings();
    void brokenXConnectionSavesSettings();
    void leftoverRemovedAtStart();
    void helpWithPipeForPageClosesNormally();
};

void SettingsE2ETest::signalDuringClose_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGKILL") << int(SIGKILL);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// A kill leaves the old settings or the new ones; a request to end waits for the save or makes it.
void SettingsE2ETest::signalDuringClose()
{
    QFETCH(int, signalNumber);
    Desktop desktop;
    // How long a close takes until the file holds the new settings: the signals fall around it.
    qint64 saveMs = 0;
    {
        QuilProcess quil;
        const quint32 pad = startWithOldSettings(quil, desktop);
        QVERIFY(pad);
        QElapsedTimer clock;
        clock.start();
        desktop.closeWindow(pad);
        QVERIFY(testsupport::waitUntil([&] { return quil.readConfig() == NewSettings; }, 10000));
        saveMs = clock.elapsed();
        QVERIFY(quil.waitForExit());
    }

    const int trials
        = qEnvironmentVariableIsSet("QUIL_SIGNAL_TRIALS") ? qEnvironmentVariableIntValue("QUIL_SIGNAL_TRIALS") : 8;
    const bool kill = signalNumber == SIGKILL;
    int old = 0;
    int whole = 0;
    for (int trial = 0; trial < trials; ++trial) {
        QuilProcess quil;
        const quint32 pad = startWithOldSettings(quil, desktop);
        QVERIFY(pad);
        const auto delayUs = QRandomGenerator::global()->bounded(qint64(saveMs * 1500) + 1);
        desktop.closeWindow(pad);
        QThread::usleep(quint64(delayUs));
        ::kill(pid_t(quil.pid()), signalNumber);
        QVERIFY(quil.waitForExit());
        if (!kill) {
            QCOMPARE(quil.process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(quil.process().exitCode(), 0);
        }
        const QByteArray now = quil.readConfig();
        QVERIFY2(
            now == NewSettings || (kill && now == OldSettings),
            qPrintable(QStringLiteral("signal %1 %2 us after the close request; the file holds \"%3\", expected %4")
                           .arg(signalNumber)
                           .arg(delayUs)
                           .arg(shown(now),
                                kill ? QStringLiteral("all old or all new") : QStringLiteral("the new settings"))));
        (now == OldSettings ? old : whole) += 1;
    }
    qInfo("signal %d: a save took %lld ms; of %d signals within 1.5 times that after the close request, %d left the "
          "old settings and %d the new ones",
          signalNumber, saveMs, trials, old, whole);
}

void SettingsE2ETest::endRequestSavesSettings_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void SettingsE2ETest::endRequestSavesSettings()
{
    QFETCH(int, signalNumber);
    Desktop desktop;
    QuilProcess quil;
    const quint32 pad = startWithOldSettings(quil, desktop);
    QVERIFY(pad);
    ::kill(pid_t(quil.pid()), signalNumber);
    QVERIFY2(quil.waitForExit(), "quil is still running after the signal");
    QCOMPARE(quil.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(quil.process().exitCode(), 0);
    QVERIFY2(quil.readConfig() == NewSettings,
             qPrintable(QStringLiteral("the file holds \"%1\", expected \"%2\"")
                            .arg(shown(quil.readConfig()), shown(NewSettings))));
}

// Qt ends the process with exit(1) when the X server goes; the keypad's settings are saved first.
void SettingsE2ETest::brokenXConnectionSavesSettings()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString fifo = runtime.filePath(QStringLiteral("display"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::MergedChannels);
    xvfb.start(QStringLiteral("sh"),
               {QStringLiteral("-c"),
                QStringLiteral("exec Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 640x480x24 3>\"$0\""), fifo});
    QVERIFY(xvfb.waitForStarted());
    QFile displayFile(fifo);
    QVERIFY(displayFile.open(QIODevice::ReadOnly));
    const QByteArray number = displayFile.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), "the private X server gave no display number");
    const QString display = QStringLiteral(":") + QString::fromLatin1(number);

    QuilProcess quil;
    quil.writeConfig(OldSettings);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    // exit() skips the application's own teardown: what it still holds is no leak of ours.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    quil.process().setProcessEnvironment(env);
    quil.start();
    const bool shown = testsupport::waitUntil(
        [&] {
            QProcess tree;
            tree.setProcessEnvironment(env);
            // By the window class too: Qt's hidden group leader window carries the name "Quil" as well.
            tree.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--classname"), QStringLiteral("^quil$")});
            tree.waitForFinished();
            return !tree.readAllStandardOutput().trimmed().isEmpty();
        },
        15000);
    QVERIFY2(shown, "the keypad never showed on the private X server");

    xvfb.terminate();
    QVERIFY(xvfb.waitForFinished(5000));
    QVERIFY2(quil.waitForExit(), "quil is still running after its X server ended");
    QCOMPARE(quil.process().exitCode(), 1);
    QVERIFY2(quil.readConfig() == NewSettings,
             qPrintable(QStringLiteral("the file holds \"%1\", expected \"%2\"")
                            .arg(::shown(quil.readConfig()), ::shown(NewSettings))));
}

void SettingsE2ETest::leftoverRemovedAtStart()
{
    Desktop desktop;
    QuilProcess quil;
    const QString leftover = quil.folder() + QStringLiteral("/.config.ini.tmp-5eed1e55");
    const QString young = quil.folder() + QStringLiteral("/.config.ini.tmp-0a");
    const QString notOurs = quil.folder() + QStringLiteral("/.config.ini.tmp-notes");
    const QString other = quil.folder() + QStringLiteral("/.other.ini.tmp-5eed1e55");
    for (const QString& path : {leftover, young, notOurs, other}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[QuilPad]\nAlwaysOnT");
    }
    setAge(leftover, 3600);
    setAge(notOurs, 3600);
    setAge(other, 3600);

    const quint32 pad = startWithOldSettings(quil, desktop);
    QVERIFY(pad);
    QVERIFY2(!QFileInfo::exists(leftover), "the unfinished settings file of an earlier run is still there");
    QVERIFY2(QFileInfo::exists(young), "a new file that may belong to a save going on was removed");
    QVERIFY2(QFileInfo::exists(notOurs), "a file whose name only starts like ours was removed");
    QVERIFY2(QFileInfo::exists(other), "another file's leftover was removed");
    QCOMPARE(quil.readConfig(), OldSettings);
    desktop.closeWindow(pad);
    QVERIFY(quil.waitForExit());
}

// A FIFO in a help page's place once froze the program for good when Help opened.
void SettingsE2ETest::helpWithPipeForPageClosesNormally()
{
    Desktop desktop;
    QuilProcess quil;
    const QString page = quil.folder() + QStringLiteral("/docs/1");
    QFile::remove(page);
    QVERIFY(::mkfifo(QFile::encodeName(page).constData(), 0600) == 0);
    const quint32 pad = startWithOldSettings(quil, desktop);
    QVERIFY(pad);
    desktop.activate(pad);
    QVERIFY(testsupport::waitUntil([&] { return desktop.activeWindow() == pad; }, testsupport::StateMs));
    // On a busy machine the manager may name the keypad active before the keyboard focus is
    // there, and the key goes elsewhere: it is pressed again until the viewer opens.
    ClientWindow help;
    testsupport::waitUntil([&] {
        testsupport::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F1")});
        help = desktop.waitForWindow(quil.pid(), QStringLiteral("Help"), 3000);
        return help.id != 0;
    });
    QVERIFY2(help.id, "the help viewer did not open");
    desktop.closeWindow(help.id);
    QVERIFY(testsupport::waitUntil([&] { return desktop.window(help.id).id == 0; }, testsupport::StateMs));
    desktop.closeWindow(pad);
    QVERIFY2(quil.waitForExit(), "quil did not end after its keypad was closed");
    QCOMPARE(quil.process().exitCode(), 0);
    QCOMPARE(quil.readConfig(), NewSettings);
}

QTEST_MAIN(SettingsE2ETest)
#include "tst_e2e_settings.moc"
