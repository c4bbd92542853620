// Where the program's files lie: data beside the executable or in the installed share/quil, the
// settings beside it in portable mode or in the per-user folder, the user's own languages.
#include "files.h"

#include "store/appfolder.h"
#include "store/config.h"
#include "store/locations.h"
#include "store/profilebatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(store::Locations)

using testsupport::writeBytes;

namespace {

// The executable's folder and a file system of `existing` entries (folders with a trailing "/"), of
// which `writable` may be written.
store::HostFacts fileSystem(const QString& exe, const QStringList& existing, const QStringList& writable)
{
    store::HostFacts facts;
    facts.executableFolder = exe;
    facts.exists
        = [existing](const QString& path) { return existing.contains(path) || existing.contains(path + u'/'); };
    facts.isFolder = [existing](const QString& path) { return existing.contains(path + u'/'); };
    facts.writable = [writable](const QString& path) { return writable.contains(path); };
    return facts;
}

QString shown(const store::Locations& at)
{
    return QStringLiteral("data %1, settings %2, user data %3, %4, per-user settings %5")
        .arg(at.dataFolder, at.settingsFolder, at.userDataFolder,
             at.portable ? QStringLiteral("portable") : QStringLiteral("per user"), at.userSettingsFolder);
}

int modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What `run` says in the settings' log, a line per message.
QStringList storeLogOf(const std::function<void()>& run)
{
    static QStringList* said = nullptr;
    QStringList lines;
    said = &lines;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context,
                                                                const QString& message) {
        if (said && context.category == QLatin1String("quil.store"))
            *said << message;
    });
    run();
    qInstallMessageHandler(previous);
    said = nullptr;
    return lines;
}

} // namespace

class LocationsTest : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void windowsRule_data();
    void windowsRule();
    void pathsOfTheFiles();
    void firstWriteMakesPrivateFolders();
    void settingsWithoutHome();
    void settingsThatCannotBeWritten_data();
    void settingsThatCannotBeWritten();
    void cleanup();
};

void LocationsTest::rule_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("writable");
    QTest::addColumn<QString>("xdgConfig");
    QTest::addColumn<QString>("xdgData");
    QTest::addColumn<QString>("home");
    QTest::addColumn<store::Locations>("expected");

    const QString home = QStringLiteral("/home/u");
    const QString config = QStringLiteral("/home/u/.config/quil");
    const QString userData = QStringLiteral("/home/u/.local/share/quil");
    const QString shared = QStringLiteral("/usr/share/quil");
    const QString sharedFolder = shared + u'/';
    using L = store::Locations;
    using SL = QStringList;

    QTest::newRow("installed: data in share, settings in ~/.config")
        << "/usr/bin" << SL{sharedFolder} << SL{} << ""
        << "" << home << L{shared, config, userData, false, config};
    QTest::newRow("installed, run by root: the bin folder is never portable")
        << "/usr/bin" << SL{sharedFolder, "/usr/bin/config.ini", "/usr/bin/.portable"}
        << SL{"/usr/bin", "/usr/bin/config.ini"} << ""
        << ""
        << "/root" << L{shared, "/root/.config/quil", "/root/.local/share/quil", false, "/root/.config/quil"};
    QTest::newRow("installed: /usr/bin/locale is a program, not a folder")
        << "/usr/bin" << SL{sharedFolder, "/usr/bin/locale", "/usr/bin/docs"} << SL{} << ""
        << "" << home << L{shared, config, userData, false, config};
    QTest::newRow("XDG_CONFIG_HOME and XDG_DATA_HOME")
        << "/usr/bin" << SL{sharedFolder} << SL{} << "/x/conf/"
        << "/x/data" << home << L{shared, "/x/conf/quil", "/x/data/quil", false, "/x/conf/quil"};
    QTest::newRow("relative XDG paths are ignored") << "/usr/bin" << SL{sharedFolder} << SL{} << "conf"
                                                    << "./data" << home << L{shared, config, userData, false, config};
    QTest::newRow("moved prefix: share/quil beside bin")
        << "/opt/quil/bin" << SL{"/opt/quil/share/quil/", sharedFolder} << SL{} << ""
        << "" << home << L{"/opt/quil/share/quil", config, userData, false, config};
    QTest::newRow("program alone in a bin folder: the installed data")
        << "/home/u/bin" << SL{sharedFolder} << SL{"/home/u/bin"} << ""
        << "" << home << L{shared, config, userData, false, config};
    QTest::newRow("a file where share/quil belongs is no data folder")
        << "/opt/quil/bin" << SL{"/opt/quil/share/quil", sharedFolder} << SL{} << ""
        << "" << home << L{shared, config, userData, false, config};
    QTest::newRow("program alone and nothing installed: beside it")
        << "/home/u/bin" << SL{} << SL{"/home/u/bin"} << ""
        << "" << home << L{"/home/u/bin", config, userData, false, config};
    QTest::newRow("build folder: data beside it, settings per user")
        << "/src/build/quil" << SL{"/src/build/quil/locale/", "/src/build/quil/docs/", sharedFolder}
        << SL{"/src/build/quil"} << ""
        << "" << home << L{"/src/build/quil", config, userData, false, config};
    QTest::newRow("portable by the marker file")
        << "/media/stick/quil" << SL{"/media/stick/quil/locale/", "/media/stick/quil/.portable"}
        << SL{"/media/stick/quil"} << ""
        << "" << home << L{"/media/stick/quil", "/media/stick/quil", userData, true, config};
    QTest::newRow("portable by config.ini")
        << "/media/stick/quil" << SL{"/media/stick/quil/docs/", "/media/stick/quil/config.ini"}
        << SL{"/media/stick/quil", "/media/stick/quil/config.ini"} << "/x/conf"
        << "" << home << L{"/media/stick/quil", "/media/stick/quil", userData, true, "/x/conf/quil"};
    QTest::newRow("marker in a read-only folder: per user")
        << "/opt/quil" << SL{"/opt/quil/locale/", "/opt/quil/.portable"} << SL{} << ""
        << "" << home << L{"/opt/quil", config, userData, false, config};
    QTest::newRow("read-only config.ini in a read-only folder: per user")
        << "/opt/quil" << SL{"/opt/quil/locale/", "/opt/quil/config.ini"} << SL{} << ""
        << "" << home << L{"/opt/quil", config, userData, false, config};
    QTest::newRow("writable config.ini in a read-only folder: portable")
        << "/opt/quil" << SL{"/opt/quil/locale/", "/opt/quil/config.ini"} << SL{"/opt/quil/config.ini"} << ""
        << "" << home << L{"/opt/quil", "/opt/quil", userData, true, config};
    QTest::newRow("read-only config.ini in a writable folder: per user")
        << "/home/u/quil" << SL{"/home/u/quil/locale/", "/home/u/quil/config.ini"} << SL{"/home/u/quil"} << ""
        << "" << home << L{"/home/u/quil", config, userData, false, config};
    QTest::newRow("read-only config.ini beside the marker in a writable folder: per user")
        << "/home/u/quil" << SL{"/home/u/quil/locale/", "/home/u/quil/config.ini", "/home/u/quil/.portable"}
        << SL{"/home/u/quil"} << ""
        << "" << home << L{"/home/u/quil", config, userData, false, config};
    QTest::newRow("portable without a home: no per-user folder")
        << "/media/stick/quil" << SL{"/media/stick/quil/locale/", "/media/stick/quil/.portable"}
        << SL{"/media/stick/quil"} << ""
        << ""
        << "" << L{"/media/stick/quil", "/media/stick/quil", "", true, ""};
    QTest::newRow("writable folder without config.ini or marker: per user")
        << "/home/u/quil" << SL{"/home/u/quil/locale/"} << SL{"/home/u/quil"} << ""
        << "" << home << L{"/home/u/quil", config, userData, false, config};
    QTest::newRow("no home and no XDG: no settings folder") << "/usr/bin" << SL{sharedFolder} << SL{} << ""
                                                            << ""
                                                            << "" << L{shared, "", "", false, ""};
    QTest::newRow("no home, XDG set") << "/usr/bin" << SL{sharedFolder} << SL{} << "/x/conf"
                                      << "/x/data"
                                      << "" << L{shared, "/x/conf/quil", "/x/data/quil", false, "/x/conf/quil"};
}

void LocationsTest::rule()
{
    QFETCH(QString, exe);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, writable);
    QFETCH(QString, xdgConfig);
    QFETCH(QString, xdgData);
    QFETCH(QString, home);
    QFETCH(store::Locations, expected);

    store::HostFacts facts = fileSystem(exe, existing, writable);
    facts.installBinFolder = QStringLiteral("/usr/bin");
    facts.installDataFolder = QStringLiteral("/usr/share/quil");
    facts.binToData = QStringLiteral("../share/quil");
    facts.xdgConfigHome = xdgConfig;
    facts.xdgDataHome = xdgData;
    facts.home = home;
    const store::Locations actual = store::chooseLocations(facts);
    QVERIFY2(actual == expected,
             qPrintable(QStringLiteral("chose %1\nexpected %2").arg(shown(actual), shown(expected))));
}

void LocationsTest::windowsRule_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("writable");
    QTest::addColumn<QString>("appData");
    QTest::addColumn<store::Locations>("expected");
    using L = store::Locations;
    using SL = QStringList;
    // "C:/" on Windows, "/" elsewhere: the rule takes absolute paths only.
    const QString root = QDir::rootPath();
    const QString roaming = root + QStringLiteral("Users/u/AppData/Roaming");
    const QString own = roaming + QStringLiteral("/Quil");
    const QString tools = root + QStringLiteral("Tools/Quil");
    const QString programs = root + QStringLiteral("Program Files/Quil");

    QTest::newRow("writable folder, no config.ini yet: beside the program")
        << tools << SL{tools + "/locale/"} << SL{tools} << roaming << L{tools, tools, own, true, own};
    QTest::newRow("read-only Program Files: per user")
        << programs << SL{programs + "/locale/"} << SL{} << roaming << L{programs, own, own, false, own};
    QTest::newRow("read-only config.ini in a writable folder: per user")
        << tools << SL{tools + "/locale/", tools + "/config.ini"} << SL{tools} << roaming
        << L{tools, own, own, false, own};
    QTest::newRow("read-only folder, no APPDATA: no settings folder")
        << programs << SL{programs + "/locale/"} << SL{} << "" << L{programs, "", "", false, ""};
}

void LocationsTest::windowsRule()
{
    QFETCH(QString, exe);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, writable);
    QFETCH(QString, appData);
    QFETCH(store::Locations, expected);

    store::HostFacts facts = fileSystem(exe, existing, writable);
    facts.appData = appData;
    facts.portableByDefault = true;
    const store::Locations actual = store::chooseLocations(facts);
    QVERIFY2(actual == expected,
             qPrintable(QStringLiteral("chose %1\nexpected %2").arg(shown(actual), shown(expected))));
}

// Settings in the per-user folder, languages from both folders, the user's own first.
void LocationsTest::pathsOfTheFiles()
{
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("share/quil"));
    const QString user = root.filePath(QStringLiteral("home/.local/share/quil"));
    const QString settings = root.filePath(QStringLiteral("home/.config/quil"));
    writeBytes(data + QStringLiteral("/locale/en"), "[QuilAbout]\nMe=About\n");
    writeBytes(data + QStringLiteral("/locale/es"), "[QuilAbout]\nMe=Acerca de\n");
    writeBytes(user + QStringLiteral("/locale/es"), "[QuilAbout]\nMe=Mine\n");
    writeBytes(user + QStringLiteral("/locale/fr"), "[QuilAbout]\nMe=Propos\n");
    store::setLocations({data, settings, user, false});

    QCOMPARE(store::resolvePath(QStringLiteral("\\config.ini")), settings + QStringLiteral("/config.ini"));
    QCOMPARE(store::resolvePath(QStringLiteral("\\locale\\en")), data + QStringLiteral("/locale/en"));
    QCOMPARE(store::resolvePath(QStringLiteral("\\locale\\es")), user + QStringLiteral("/locale/es"));
    QCOMPARE(store::resolvePath(QStringLiteral("\\locale\\fr")), user + QStringLiteral("/locale/fr"));
    QCOMPARE(store::resolvePath(QStringLiteral("\\locale\\de")), data + QStringLiteral("/locale/de"));
    QCOMPARE(store::resolvePath(QStringLiteral("\\docs\\1")), data + QStringLiteral("/docs/1"));
    QCOMPARE(store::languageFolders(),
             (QStringList{data + QStringLiteral("/locale/"), user + QStringLiteral("/locale/")}));

    Config config;
    QCOMPARE(config.readIni(QStringLiteral("QuilAbout"), QStringLiteral("Me"), QStringLiteral("Valor!"),
                            QStringLiteral("\\locale\\es")),
             QStringLiteral("Mine"));
    // Reading makes nothing.
    QCOMPARE(config.readIni(QStringLiteral("QuilConfig"), QStringLiteral("language"), QStringLiteral("en"),
                            QStringLiteral("\\config.ini")),
             QStringLiteral("en"));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("home/.config"))));
}

// The per-user folder and the missing ones above it come into being at the first write, for the
// user alone; folders that exist keep their permissions.
void LocationsTest::firstWriteMakesPrivateFolders()
{
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(home));
    QVERIFY(::chmod(QFile::encodeName(home).constData(), 0755) == 0);
    const QString settings = home + QStringLiteral("/.config/quil");
    store::setLocations({root.path(), settings, QString(), false});

    Config config;
    QVERIFY2(config.writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("300"),
                             QStringLiteral("\\config.ini")),
             qPrintable(config.errorMessage()));
    QFile file(settings + QStringLiteral("/config.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[QuilPad]\ntimExec=300\n"));
    QCOMPARE(modeOf(home), 0755);
    QCOMPARE(modeOf(home + QStringLiteral("/.config")), 0700);
    QCOMPARE(modeOf(settings), 0700);
    QCOMPARE(modeOf(settings + QStringLiteral("/config.ini")), 0600);

    // A folder that cannot be made: a file stands in its place.
    const QString blocked = root.filePath(QStringLiteral("blocked"));
    writeBytes(blocked, "not a folder");
    store::setLocations({root.path(), blocked + QStringLiteral("/quil"), QString(), false});
    Config other;
    QVERIFY(!other.writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("300"),
                            QStringLiteral("\\config.ini")));
    QVERIFY2(other.errorMessage().contains(QStringLiteral("blocked")), qPrintable(other.errorMessage()));
}

void LocationsTest::settingsWithoutHome()
{
    QTemporaryDir root;
    store::setLocations({root.path(), QString(), QString(), false});
    Config config;
    QCOMPARE(config.readIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("250"),
                            QStringLiteral("\\config.ini")),
             QStringLiteral("250"));
    QVERIFY(!config.writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("300"),
                             QStringLiteral("\\config.ini")));
    QVERIFY(!config.errorMessage().isEmpty());
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// The settings beside the program that cannot be written go to the per-user file, with a word on
// standard error; settings that cannot be written anywhere are told there too. Never a value.
void LocationsTest::settingsThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("portable");
    QTest::addColumn<QString>("besideFault"); // "", "folder": config.ini is a folder, "gone": no program folder
    QTest::addColumn<bool>("userBlocked"); // a file stands where the per-user folder belongs
    QTest::addColumn<QString>("storedIn"); // "beside", "user" or "" (nowhere)
    QTest::addColumn<QString>("told"); // what the settings' log says; empty: nothing

    QTest::newRow("portable: beside the program, no word") << true << "" << false << "beside"
                                                           << "";
    QTest::newRow("portable, config.ini is a folder: per-user file, told") << true << "folder" << false << "user"
                                                                           << "the settings are saved in @user instead";
    QTest::newRow("portable, the folder is gone: per-user file, told") << true << "gone" << false << "user"
                                                                       << "the settings are saved in @user instead";
    QTest::newRow("portable, per-user folder cannot be made either: nowhere, told") << true << "folder" << true << ""
                                                                                    << "the settings are not saved";
    QTest::newRow("per user: no word") << false << "" << false << "user"
                                       << "";
    QTest::newRow("per user, folder cannot be made: nowhere, told") << false << "" << true << ""
                                                                    << "the settings are not saved";
}

void LocationsTest::settingsThatCannotBeWritten()
{
    QFETCH(bool, portable);
    QFETCH(QString, besideFault);
    QFETCH(bool, userBlocked);
    QFETCH(QString, storedIn);
    QFETCH(QString, told);
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("program"));
    const QString user = root.filePath(QStringLiteral("home/.config/quil"));
    const QString beside = program + QStringLiteral("/config.ini");
    const QString userFile = user + QStringLiteral("/config.ini");
    const QByteArray besideBefore = "[QuilConfig]\nlanguage=fr\n";
    const QByteArray userBefore = "[QuilConfig]\nlanguage=es\n";
    if (besideFault != QLatin1String("gone")) {
        QVERIFY(QDir().mkpath(program));
        if (besideFault == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(beside));
        else if (portable)
            writeBytes(beside, besideBefore);
    }
    if (userBlocked)
        writeBytes(root.filePath(QStringLiteral("home/.config")), "not a folder");
    else if (portable)
        writeBytes(userFile, userBefore);
    store::setLocations({program, portable ? program : user, QString(), portable, user});

    store::ProfileBatch batch;
    QVERIFY(batch.set(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("321")));
    QVERIFY(batch.set(QStringLiteral("QuilPad"), QStringLiteral("AlwaysOnTop"), QStringLiteral("0")));
    bool stored = false;
    const QStringList lines = storeLogOf([&] { stored = batch.commit(QStringLiteral("\\config.ini")); });
    const QString said = lines.join(u'\n');

    const QByteArray values = "[QuilPad]\ntimExec=321\nAlwaysOnTop=0\n";
    QCOMPARE(stored, !storedIn.isEmpty());
    QCOMPARE(batch.errorMessage().isEmpty(), !storedIn.isEmpty());
    if (storedIn == QLatin1String("beside"))
        QCOMPARE(readBytes(beside), besideBefore + values);
    else if (portable && besideFault.isEmpty())
        QCOMPARE(readBytes(beside), besideBefore);
    if (storedIn == QLatin1String("user"))
        QCOMPARE(readBytes(userFile), (portable ? userBefore : QByteArray()) + values);
    else if (portable && !userBlocked)
        QCOMPARE(readBytes(userFile), userBefore);
    if (besideFault == QLatin1String("folder"))
        QVERIFY2(QFileInfo(beside).isDir(), "the folder in the place of config.ini is gone");
    if (userBlocked)
        QVERIFY(!QFileInfo::exists(userFile));

    if (told.isEmpty()) {
        QVERIFY2(lines.isEmpty(), qPrintable(QStringLiteral("the log says \"%1\"").arg(said)));
        return;
    }
    const QString expected = QString(told).replace(QStringLiteral("@user"), userFile);
    QVERIFY2(
        lines.size() == 1 && said.contains(expected) && !said.contains(u'\n'),
        qPrintable(QStringLiteral("the log says \"%1\", expected one line with \"%2\"").arg(said, expected)));
    // Where it failed, and never what.
    QVERIFY2(said.contains(portable ? beside : user), qPrintable(said));
    QVERIFY2(!said.contains(QLatin1String("321")), qPrintable(said));
}

void LocationsTest::cleanup()
{
    store::setAppFolder(QString());
}

QTEST_GUILESS_MAIN(LocationsTest)
#include "tst_locations.moc"
