// What `cmake --install` puts on a machine: the program, its languages and help pages in
// share/quil, a desktop file and AppStream metadata that the desktop's own validators accept, icons
// of the sizes their folders name, a manual page without warnings, and the GNOME Shell extension
// in the folder that its id names.
#include "desktopentry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString AppId = QStringLiteral(QUIL_APP_ID);

struct Run
{
    int exitCode = -1;
    QByteArray output;
};

Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = {})
{
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

} // namespace

class InstallTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void desktopFile();
    void execNamesInstalledProgram_data();
    void execNamesInstalledProgram();
    void appStream();
    void iconSizes();
    void manualPage();
    void gnomeShellExtension();
    void installedProgramAnswers();

private:
    QString path(const QString& relative) const { return m_prefix + u'/' + relative; }

    QTemporaryDir m_root;
    QString m_prefix;
};

void InstallTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_prefix = m_root.path() + QStringLiteral("/usr");
    const Run install
        = run(QStringLiteral(QUIL_CMAKE),
              {QStringLiteral("--install"), QStringLiteral(QUIL_BUILD_DIR), QStringLiteral("--prefix"), m_prefix});
    QVERIFY2(install.exitCode == 0, install.output.constData());
}

void InstallTest::layout_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("program") << "bin/quil";
    QTest::newRow("English") << "share/quil/locale/en";
    QTest::newRow("Spanish") << "share/quil/locale/es";
    for (int page = 1; page <= 5; ++page)
        QTest::newRow(qPrintable(QStringLiteral("help page %1").arg(page)))
            << QStringLiteral("share/quil/docs/%1").arg(page);
    QTest::newRow("desktop file") << "share/applications/" + AppId + ".desktop";
    QTest::newRow("AppStream") << "share/metainfo/" + AppId + ".metainfo.xml";
    QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/" + AppId + ".svg";
    QTest::newRow("manual page") << "share/man/man1/quil.1.gz";
    QTest::newRow("copyright") << "share/doc/quil/copyright";
    QTest::newRow("changelog") << "share/doc/quil/changelog.gz";
    const QString extension = QStringLiteral("share/gnome-shell/extensions/quil@") + AppId;
    QTest::newRow("GNOME Shell extension") << extension + "/extension.js";
    QTest::newRow("GNOME Shell extension's metadata") << extension + "/metadata.json";
}

void InstallTest::layout()
{
    QFETCH(QString, file);
    QVERIFY2(QFileInfo(path(file)).isFile(), qPrintable(QStringLiteral("%1 is not installed").arg(file)));
    if (file == QLatin1String("bin/quil"))
        QVERIFY(QFileInfo(path(file)).isExecutable());
}

void InstallTest::desktopFile()
{
    const QString file = path(QStringLiteral("share/applications/") + AppId + QStringLiteral(".desktop"));
    const Run validate = run(QStringLiteral("desktop-file-validate"), {file});
    QVERIFY2(validate.exitCode == 0 && validate.output.isEmpty(), validate.output.constData());

    QSettings entry(file, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    // The window manager matches the launcher to the window by this class.
    QCOMPARE(entry.value(QStringLiteral("StartupWMClass")).toString(), QStringLiteral("Quil"));
    QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), AppId);
}

// KWin grants its window list and fake input only to a client whose executable is the program that
// a desktop file's Exec names as a path, relative to KWin's own folder: a bare "quil" never matches.
void InstallTest::execNamesInstalledProgram_data()
{
    QTest::addColumn<QString>("prefix"); // below a folder of the test's own; empty: the prefix of initTestCase
    QTest::newRow("the installed prefix") << QString();
    QTest::newRow("a prefix with a space, a quote and a dollar") << QStringLiteral("my \"apps\" $HOME/usr");
}

void InstallTest::execNamesInstalledProgram()
{
    QFETCH(QString, prefix);
    QTemporaryDir other;
    if (!prefix.isEmpty()) {
        prefix = other.path() + u'/' + prefix;
        const Run install
            = run(QStringLiteral(QUIL_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(QUIL_BUILD_DIR), QStringLiteral("--prefix"), prefix});
        QVERIFY2(install.exitCode == 0, install.output.constData());
    } else {
        prefix = m_prefix;
    }
    const QString file = prefix + QStringLiteral("/share/applications/") + AppId + QStringLiteral(".desktop");
    const Run validate = run(QStringLiteral("desktop-file-validate"), {file});
    QVERIFY2(validate.exitCode == 0 && validate.output.isEmpty(), validate.output.constData());
    const QString program = testsupport::desktopExecProgram(file);
    QVERIFY2(QFileInfo(program).isAbsolute(), qPrintable(program));
    const QString installed = QFileInfo(prefix + QStringLiteral("/bin/quil")).canonicalFilePath();
    QVERIFY(!installed.isEmpty());
    QCOMPARE(QFileInfo(program).canonicalFilePath(), installed);
}

void InstallTest::appStream()
{
    const QString file = path(QStringLiteral("share/metainfo/") + AppId + QStringLiteral(".metainfo.xml"));
    const Run validate
        = run(QStringLiteral("appstreamcli"),
              {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"), file});
    QVERIFY2(validate.exitCode == 0, validate.output.constData());
    // The tree check also finds the desktop file that the metadata launches.
    const Run tree = run(QStringLiteral("appstreamcli"),
                         {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), m_root.path()});
    QVERIFY2(tree.exitCode == 0, tree.output.constData());
}

void InstallTest::iconSizes()
{
    const QString themes = path(QStringLiteral("share/icons/hicolor"));
    static const QRegularExpression sizeFolder(QStringLiteral("^(\\d+)x(\\d+)$"));
    int pngs = 0;
    for (QDirIterator it(themes, {AppId + QStringLiteral(".png")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        const QString folder = QFileInfo(file).dir().path().section(u'/', -2, -2);
        const QRegularExpressionMatch match = sizeFolder.match(folder);
        QVERIFY2(match.hasMatch(), qPrintable(file));
        const QSize expected(match.captured(1).toInt(), match.captured(2).toInt());
        QImageReader reader(file);
        QCOMPARE(reader.format(), QByteArray("png"));
        QVERIFY2(
            reader.size() == expected,
            qPrintable(QStringLiteral("%1 is %2x%3").arg(file).arg(reader.size().width()).arg(reader.size().height())));
        ++pngs;
    }
    QVERIFY2(pngs >= 6, qPrintable(QStringLiteral("%1 PNG sizes").arg(pngs)));
    QVERIFY(QFileInfo::exists(themes + QStringLiteral("/48x48/apps/") + AppId + QStringLiteral(".png")));
}

void InstallTest::manualPage()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    const Run man = run(QStringLiteral("man"),
                        {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                         QStringLiteral("-l"), path(QStringLiteral("share/man/man1/quil.1.gz"))},
                        env);
    QCOMPARE(man.exitCode, 0);
    // groff's warnings come on the same channel, before the page.
    QVERIFY2(man.output.startsWith("QUIL(1)"), man.output.left(400).constData());
    QVERIFY2(man.output.contains("--version"), man.output.constData());
    QVERIFY2(man.output.contains(("Quil " QUIL_VERSION)), man.output.constData());
}

// Moved anywhere, the installed program answers its options without a display.
// The shell loads an extension only from the folder named by its uuid, and only for the shell
// versions that it names.
void InstallTest::gnomeShellExtension()
{
    const QString folder = path(QStringLiteral("share/gnome-shell/extensions/quil@") + AppId);
    QFile file(folder + QStringLiteral("/metadata.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error{};
    const QJsonObject metadata = QJsonDocument::fromJson(file.readAll(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(metadata.value(QLatin1String("uuid")).toString(), QFileInfo(folder).fileName());
    QVERIFY(!metadata.value(QLatin1String("name")).toString().isEmpty());
    QVERIFY(!metadata.value(QLatin1String("description")).toString().isEmpty());
    const QVariantList versions = metadata.value(QLatin1String("shell-version")).toVariant().toList();
    QVERIFY2(versions.contains(QStringLiteral("43")), "Debian 12's shell");
}

void InstallTest::installedProgramAnswers()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    const Run version = run(path(QStringLiteral("bin/quil")), {QStringLiteral("--version")}, env);
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.output, QByteArray("Quil " QUIL_VERSION "\n"));
}

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
