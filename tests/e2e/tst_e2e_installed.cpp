// The installed program (the Debian package's /usr/bin/quil) as an ordinary user on the test
// desktop: English captions from the installed languages, a setting changed in the keypad that
// survives a restart in ~/.config/quil/config.ini, and nothing written under /usr.
// scripts/test.sh installs the package and runs this with QUIL_INSTALLED=/usr/bin/quil; without it
// the test skips.
#include "desktop.h"
#include "desktopentry.h"
#include "keypadview.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::ClientWindow;
using testsupport::Desktop;
using testsupport::KeypadView;

namespace {

// The account that root's test runs the program as: nobody, who owns nothing under /usr.
constexpr uid_t UserId = 65534;
constexpr gid_t GroupId = 65534;

struct FileStatus
{
    int mode = -1;
    uid_t owner = 0;
};

FileStatus statusOf(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {int(st.st_mode & 07777), st.st_uid};
}

} // namespace

class InstalledE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionIsPrinted();
    void desktopFileNamesInstalledProgram();
    void captionsAndSettingsOfAnOrdinaryUser();

private:
    /** The installed program as the ordinary user, with a home of the test's own. */
    void prepare(QProcess& process, const QStringList& arguments);
    ClientWindow startKeypad(Desktop& desktop, QProcess& process);

    QString m_program;
    uid_t m_user = 0;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_runtime;
};

void InstalledE2ETest::initTestCase()
{
    m_program = qEnvironmentVariable("QUIL_INSTALLED");
    if (m_program.isEmpty())
        QSKIP("runs from scripts/test.sh once the package is installed (QUIL_INSTALLED=/usr/bin/quil)");
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
    m_user = ::geteuid() == 0 ? UserId : ::geteuid();
    m_home = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/quil-home-XXXXXX"));
    m_runtime = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/quil-runtime-XXXXXX"));
    QVERIFY(m_home->isValid() && m_runtime->isValid());
    for (const QString& folder : {m_home->path(), m_runtime->path()}) {
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        if (::geteuid() == 0)
            QVERIFY(::chown(QFile::encodeName(folder).constData(), UserId, GroupId) == 0);
    }
}

void InstalledE2ETest::prepare(QProcess& process, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), m_home->path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (::geteuid() == 0) {
        // setpriv runs the program in its own place, so the window's process id is the one started.
        process.setProgram(QStringLiteral("setpriv"));
        process.setArguments(QStringList{QStringLiteral("--reuid=%1").arg(UserId),
                                         QStringLiteral("--regid=%1").arg(GroupId), QStringLiteral("--clear-groups"),
                                         m_program}
                             + arguments);
    } else {
        process.setProgram(m_program);
        process.setArguments(arguments);
    }
}

ClientWindow InstalledE2ETest::startKeypad(Desktop& desktop, QProcess& process)
{
    prepare(process, {});
    process.start();
    if (!process.waitForStarted(10000))
        return {};
    return desktop.waitForWindow(process.processId(), QStringLiteral("Quil"));
}

void InstalledE2ETest::versionIsPrinted()
{
    QProcess process;
    prepare(process, {QStringLiteral("--version")});
    process.start();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray("Quil " QUIL_VERSION "\n"));
}

// KWin's grant of its window list and fake input goes to the desktop file whose Exec, as a path, is
// the client's executable; the package's own desktop file must name the installed program so.
void InstalledE2ETest::desktopFileNamesInstalledProgram()
{
    const QString file
        = QFileInfo(m_program).absolutePath() + QStringLiteral("/../share/applications/" QUIL_APP_ID ".desktop");
    const QString program = testsupport::desktopExecProgram(file);
    QVERIFY2(QFileInfo(program).isAbsolute(), qPrintable(QStringLiteral("Exec of %1 names \"%2\"").arg(file, program)));
    QCOMPARE(QFileInfo(program).canonicalFilePath(), QFileInfo(m_program).canonicalFilePath());
}

void InstalledE2ETest::captionsAndSettingsOfAnOrdinaryUser()
{
    // Files changed from here on are newer than the stamp.
    QTemporaryFile stamp;
    QVERIFY(stamp.open());
    QTest::qWait(20);

    Desktop desktop;
    {
        QProcess quil;
        const ClientWindow pad = startKeypad(desktop, quil);
        QVERIFY2(pad.id, "no keypad window appeared");
        const QString wmClass = testsupport::run(
            QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(pad.id), QStringLiteral("WM_CLASS")});
        QCOMPARE(wmClass.trimmed(), QStringLiteral("WM_CLASS(STRING) = \"quil\", \"Quil\""));
        QVERIFY(pad.states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")));

        // The help menu's access key and the about box's caption come from the installed English file.
        desktop.activate(pad.id);
        QVERIFY(testsupport::waitUntil([&] { return desktop.activeWindow() == pad.id; }, 5000));
        testsupport::run(QStringLiteral("xdotool"),
                         {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"),
                          QStringLiteral("alt+h"), QStringLiteral("Up"), QStringLiteral("Return")});
        const ClientWindow about = desktop.waitForWindow(
            [&](const ClientWindow& w) { return w.pid == quil.processId() && w.id != pad.id; }, 10000);
        QVERIFY2(about.id, "no about box: the help menu has no access key, so its caption is not \"&Help\"");
        QCOMPARE(about.title, QStringLiteral("About"));
        desktop.closeWindow(about.id);
        // The box stands above the keypad until it has gone: a click before that lands on the box.
        QVERIFY2(testsupport::waitUntil([&] { return !desktop.window(about.id).viewable; }),
                 "the about box did not close");

        // "Stay on top" off; closing the keypad stores it.
        const KeypadView view(pad.geometry);
        testsupport::clickAt(view.onTopBoxCentre());
        QVERIFY2(testsupport::waitUntil(
                     [&] { return !desktop.window(pad.id).states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")); }),
                 "the keypad stayed on top after its switch was clicked");
        desktop.closeWindow(pad.id);
        QVERIFY2(quil.waitForFinished(10000), "the program went on after its windows closed");
        QCOMPARE(quil.exitCode(), 0);
        QCOMPARE(quil.readAllStandardError(), QByteArray());
    }

    const QString folder = m_home->path() + QStringLiteral("/.config/quil");
    const QString file = folder + QStringLiteral("/config.ini");
    QFile config(file);
    QVERIFY2(config.open(QIODevice::ReadOnly), qPrintable(QStringLiteral("no %1").arg(file)));
    const QByteArray settings = config.readAll();
    QVERIFY2(settings.contains("\nAlwaysOnTop=0\n"), settings.constData());
    QCOMPARE(statusOf(file).mode, 0600);
    QCOMPARE(statusOf(file).owner, m_user);
    QCOMPARE(statusOf(folder).mode, 0700);
    QCOMPARE(statusOf(m_home->path() + QStringLiteral("/.config")).mode, 0700);

    {
        QProcess quil;
        const ClientWindow pad = startKeypad(desktop, quil);
        QVERIFY2(pad.id, "no keypad window appeared at the second start");
        QVERIFY2(!pad.states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), "the keypad is on top again");
        desktop.closeWindow(pad.id);
        QVERIFY(quil.waitForFinished(10000));
        QCOMPARE(quil.exitCode(), 0);
    }

    const QString written = testsupport::run(QStringLiteral("find"),
                                             {QStringLiteral("/usr"), QStringLiteral("-xdev"), QStringLiteral("-newer"),
                                              stamp.fileName(), QStringLiteral("-print")},
                                             60000);
    QVERIFY2(written.isEmpty(), qPrintable(QStringLiteral("written under /usr:\n") + written));
}

QTEST_MAIN(InstalledE2ETest)
#include "tst_e2e_installed.moc"
