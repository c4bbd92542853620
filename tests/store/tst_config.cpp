// Config against real files: defaults, the cut, rewrites that keep every other byte, and writes that
// cannot be stored.
#include "files.h"

#include "store/appfolder.h"
#include "store/config.h"
#include "platform/files.h"
#include "store/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::writeBytes;

namespace {

const QString ConfigFile = QStringLiteral("\\config.ini");

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(cannot open)";
    return file.readAll();
}

QString shown(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toPercentEncoding(" []=;"));
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct WriteResult
{
    bool ok = false;
    QString error;
};

WriteResult writeIni(const QString& section, const QString& key, const QString& value)
{
    Config config;
    WriteResult result;
    result.ok = config.writeIni(section, key, value, ConfigFile);
    result.error = config.errorMessage();
    return result;
}

// Root writes through permission bits: a permission test runs its write in a child process that has
// given up root. nullopt when this process cannot do that.
std::optional<WriteResult> writeIniUnprivileged(const QString& section, const QString& key, const QString& value)
{
    if (::geteuid() != 0)
        return writeIni(section, key, value);
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        ::close(channel[0]);
        const gid_t nogroup = 65534;
        if (::setgroups(1, &nogroup) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::geteuid() == 0)
            ::_exit(2);
        const WriteResult result = writeIni(section, key, value);
        const QByteArray message = result.error.toUtf8();
        (void)!::write(channel[1], message.constData(), size_t(message.size()));
        ::_exit(result.ok ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray message;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            message.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2)
        return std::nullopt;
    return WriteResult{WEXITSTATUS(status) == 0, QString::fromUtf8(message)};
}

} // namespace

class ConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void readWithoutFile();
    void read_data();
    void read();
    void writeCreatesFile();
    void rewriteKeepsOtherBytes_data();
    void rewriteKeepsOtherBytes();
    void writeKeepsPermissionsAndLink();
    void linkThatLeadsNowhere_data();
    void linkThatLeadsNowhere();
    void writeThatCannotBeStored_data();
    void writeThatCannotBeStored();
    void writeToFullDisk();
    void writeToReadOnlyFile();
    void writeToReadOnlyFolder_data();
    void writeToReadOnlyFolder();
    void killedWriteInPlaceLeavesWholeFile();
    void errorMessageStaysAfterLaterSuccess();
    void settingsReadBack_data();
    void settingsReadBack();
    void doubledSeparator();
    void backslashInFolderName();

private:
    QString path() const { return m_folder->path() + QStringLiteral("/config.ini"); }
    void checkUnchanged(const QString& folder, const QStringList& entriesBefore, const QString& file,
                        const QByteArray& bytesBefore, const WriteResult& result);

    std::unique_ptr<QTemporaryDir> m_folder;
};

// Every test runs with new files that start unnamed and with new files named at once.
void ConfigTest::initTestCase_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("unnamed new file") << true;
    QTest::newRow("named new file") << false;
}

void ConfigTest::init()
{
    QFETCH_GLOBAL(bool, unnamed);
    platform::files::setUnnamedNewFiles(unnamed);
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    store::setAppFolder(m_folder->path());
}

void ConfigTest::cleanup()
{
    store::setAppFolder(QString());
    platform::files::setUnnamedNewFiles(true);
    if (m_folder) {
        // Restore what the permission tests took away, so that the folder can be removed.
        ::chmod(QFile::encodeName(m_folder->path()).constData(), 0700);
        ::chmod(QFile::encodeName(path()).constData(), 0600);
    }
    m_folder.reset();
}

void ConfigTest::readWithoutFile()
{
    Config config;
    QCOMPARE(config.readIni(QStringLiteral("QuilConfig"), QStringLiteral("language"), QStringLiteral("en"), ConfigFile),
             QStringLiteral("en"));
    QVERIFY(!QFile::exists(path()));
    QCOMPARE(config.errorMessage(), QString());
}

void ConfigTest::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("expected");

    const QString en = QStringLiteral("en");
    QTest::newRow("value") << QByteArray("[QuilConfig]\nlanguage=fr\n") << en << QStringLiteral("fr");
    QTest::newRow("empty value") << QByteArray("[QuilConfig]\nlanguage=\n") << en << en;
    QTest::newRow("blank value") << QByteArray("[QuilConfig]\nlanguage=   \r\n") << en << en;
    QTest::newRow("missing key") << QByteArray("[QuilConfig]\nlang=fr\n") << en << en;
    QTest::newRow("missing section") << QByteArray("[QuilPad]\nlanguage=fr\n") << en << en;
    QTest::newRow("default exactly as passed")
        << QByteArray("[QuilConfig]\nlanguage=\n") << QStringLiteral("  x  ") << QStringLiteral("  x  ");
    QTest::newRow("long default not cut") << QByteArray("") << QString(300, u'd') << QString(300, u'd');
    QTest::newRow("250 characters") << QByteArray("[QuilConfig]\nlanguage=" + QByteArray(250, 'a') + "\n") << en
                                    << QString(199, u'a');
    QTest::newRow("250 multi-byte characters")
        << QByteArray("[QuilConfig]\nlanguage=" + QString(250, u'ñ').toUtf8() + "\n") << en << QString(199, u'ñ');
    QTest::newRow("250 characters beyond the BMP")
        << QByteArray("[QuilConfig]\nlanguage=" + QString::fromUtf8("😀").repeated(250).toUtf8() + "\n") << en
        << QString::fromUtf8("😀").repeated(199);
    QTest::newRow("not UTF-8: Windows-1252")
        << QByteArray("[QuilConfig]\nlanguage=espa\xF1ol \x80\x9F\n") << en << QStringLiteral("español €Ÿ");
    QTest::newRow("not UTF-8: undefined Windows-1252 bytes")
        << QByteArray("[QuilConfig]\nlanguage=\x81\x8D\x8F\x90\x9D\n") << en
        << QStringLiteral("\u0081\u008D\u008F\u0090\u009D");
    QTest::newRow("Windows-1252 elsewhere in the file")
        << QByteArray("[QuilPad]\nodd=\xE9\n[QuilConfig]\nlanguage=\xC3\xA9\n") << en << QStringLiteral("Ã©");
    QTest::newRow("UTF-8 with a byte order mark stays UTF-8")
        << QByteArray("\xEF\xBB\xBF[QuilConfig]\nlanguage=\xC3\xA9\xFF\n") << en << QStringLiteral("é\uFFFD");
    QTest::newRow("overlong UTF-8 is Windows-1252")
        << QByteArray("[QuilConfig]\nlanguage=\xC0\xAF\n") << en << QStringLiteral("À¯");
    QTest::newRow("CR alone ends lines") << QByteArray("[QuilPad]\rlanguage=x\r[QuilConfig]\rlanguage=fr\rnext=1\r")
                                         << en << QStringLiteral("fr");
    QTest::newRow("CRLF and letter case")
        << QByteArray("[QUILCONFIG]\r\nLanguage = es \r\n") << en << QStringLiteral("es");
}

void ConfigTest::read()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, defaultText);
    QFETCH(QString, expected);
    writeBytes(path(), file);
    Config config;
    const QString actual
        = config.readIni(QStringLiteral("QuilConfig"), QStringLiteral("language"), defaultText, ConfigFile);
    QVERIFY2(actual == expected,
             qPrintable(QStringLiteral("read \"%1\" (%2 units), expected \"%3\" (%4 units)")
                            .arg(actual.left(20))
                            .arg(actual.size())
                            .arg(expected.left(20))
                            .arg(expected.size())));
}

void ConfigTest::writeCreatesFile()
{
    Config config;
    QVERIFY(config.writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("300"), ConfigFile));
    QCOMPARE(readBytes(path()), QByteArray("[QuilPad]\ntimExec=300\n"));
    QCOMPARE(config.readIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("250"), ConfigFile),
             QStringLiteral("300"));

    QVERIFY(
        config.writeIni(QStringLiteral("QuilPad"), QStringLiteral("timScanWnd"), QStringLiteral("1000"), ConfigFile));
    QVERIFY(config.writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("250"), ConfigFile));
    QCOMPARE(readBytes(path()), QByteArray("[QuilPad]\ntimExec=250\ntimScanWnd=1000\n"));
    QCOMPARE(config.errorMessage(), QString());
    QCOMPARE(folderEntries(m_folder->path()), QStringList{QStringLiteral("config.ini")});
}

void ConfigTest::rewriteKeepsOtherBytes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    const QByteArray handMade = "\xEF\xBB\xBF; settings, edited by hand\r\n"
                                "\r\n"
                                "  [ quilpad ]   ; the keypad\r\n"
                                "AlwaysOnTop   =   -1\r\n"
                                "\tTIMEXEC=250\t\r\n"
                                "what is this line\r\n"
                                "odd=\xFF\xC3\x28\xE2\x82\r\n"
                                "; closing comment\r\n"
                                "\r\n"
                                "[QuilConfig]\n"
                                "language=es";
    QTest::newRow("replace in a hand-made CRLF file")
        << handMade << QStringLiteral("QuilPad") << QStringLiteral("timExec") << QStringLiteral("300")
        << QByteArray(handMade).replace("\tTIMEXEC=250\t", "\tTIMEXEC=300\t");
    QTest::newRow("new key in a hand-made CRLF file")
        << handMade << QStringLiteral("QuilPad") << QStringLiteral("timKbStrk") << QStringLiteral("3000")
        << QByteArray(handMade).replace("\xE2\x82\r\n", "\xE2\x82\r\ntimKbStrk=3000\r\n");
    QTest::newRow("new section after a last line without line end")
        << handMade << QStringLiteral("Other") << QStringLiteral("k") << QStringLiteral("v")
        << handMade + "\r\n[Other]\r\nk=v\r\n";
    const QByteArray windows1252 = "[QuilConfig]\r\nlanguage=es\r\n; espa\xF1ol \x80 \x81\r\n";
    QTest::newRow("Windows-1252 file stays Windows-1252")
        << windows1252 << QStringLiteral("QuilConfig") << QStringLiteral("language") << QString::fromUtf8("español")
        << QByteArray(windows1252).replace("language=es", "language=espa\xF1ol");
    QTest::newRow("Windows-1252 file that cannot hold the value becomes UTF-8")
        << windows1252 << QStringLiteral("QuilConfig") << QStringLiteral("language") << QString::fromUtf8("日本語")
        << QByteArray("[QuilConfig]\r\nlanguage=日本語\r\n; español € \xC2\x81\r\n");
    const QByteArray oldMac = "[QuilPad]\rtimExec=250\r; end\r";
    QTest::newRow("new key in a file of lone CRs")
        << oldMac << QStringLiteral("QuilPad") << QStringLiteral("timKbStrk") << QStringLiteral("3000")
        << QByteArray("[QuilPad]\rtimExec=250\rtimKbStrk=3000\r; end\r");
    QTest::newRow("new section in a file of lone CRs")
        << oldMac << QStringLiteral("QuilConfig") << QStringLiteral("language") << QStringLiteral("fr")
        << oldMac + "[QuilConfig]\rlanguage=fr\r";
    QTest::newRow("value of the last line")
        << handMade << QStringLiteral("QuilConfig") << QStringLiteral("language") << QString::fromUtf8("español")
        << QByteArray(handMade).replace("language=es", QString::fromUtf8("language=español").toUtf8());
}

void ConfigTest::rewriteKeepsOtherBytes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    writeBytes(path(), before);
    Config config;
    QVERIFY(config.writeIni(section, key, value, ConfigFile));
    const QByteArray actual = readBytes(path());
    QVERIFY2(actual == after,
             qPrintable(QStringLiteral("file holds\n%1\nexpected\n%2").arg(shown(actual), shown(after))));
    QCOMPARE(config.readIni(section, key, QString(), ConfigFile), value);
}

void ConfigTest::writeKeepsPermissionsAndLink()
{
    const QString real = m_folder->path() + QStringLiteral("/real.ini");
    writeBytes(real, "[QuilPad]\ntimExec=250\n");
    QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
    // Root replaces another user's file with one of the same owner.
    const bool root = ::geteuid() == 0;
    if (root)
        QVERIFY(::chown(QFile::encodeName(real).constData(), 65534, 65534) == 0);
    QVERIFY(QFile::link(real, path()));
    QVERIFY(writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("300")).ok);

    QVERIFY2(QFileInfo(path()).isSymLink(), "the link was replaced by a file");
    QCOMPARE(readBytes(real), QByteArray("[QuilPad]\ntimExec=300\n"));
    struct stat st
    {
    };
    QVERIFY(::stat(QFile::encodeName(real).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(st.st_uid, root ? uid_t(65534) : ::geteuid());
    QCOMPARE(st.st_gid, root ? gid_t(65534) : ::getegid());
    QCOMPARE(folderEntries(m_folder->path()), (QStringList{QStringLiteral("config.ini"), QStringLiteral("real.ini")}));
}

// A config.ini that is a link to a file not made yet: the write makes that file, the link stays.
void ConfigTest::linkThatLeadsNowhere_data()
{
    QTest::addColumn<QString>("link"); // what config.ini points to; "@" stands for the test's folder
    QTest::addColumn<QString>("made"); // the file the write makes, relative to the folder; empty: none

    QTest::newRow("file beside it") << "real.ini"
                                    << "real.ini";
    QTest::newRow("relative, into another folder") << "sub/../other/real.ini"
                                                   << "other/real.ini";
    QTest::newRow("absolute") << "@/other/real.ini"
                              << "other/real.ini";
    QTest::newRow("chain of links") << "next"
                                    << "last.ini";
    QTest::newRow("into a missing folder: nothing") << "missing/real.ini"
                                                    << "";
    QTest::newRow("loop: nothing") << "loop"
                                   << "";
}

void ConfigTest::linkThatLeadsNowhere()
{
    QFETCH(QString, link);
    QFETCH(QString, made);
    const QString folder = m_folder->path();
    QVERIFY(QDir(folder).mkpath(QStringLiteral("sub")));
    QVERIFY(QDir(folder).mkpath(QStringLiteral("other")));
    QVERIFY(QFile::link(QStringLiteral("last.ini"), folder + QStringLiteral("/next")));
    QVERIFY(QFile::link(QStringLiteral("config.ini"), folder + QStringLiteral("/loop")));
    QVERIFY(::symlink(QFile::encodeName(QString(link).replace(u'@', folder)).constData(),
                      QFile::encodeName(path()).constData())
            == 0);
    const QStringList before = folderEntries(folder);

    const WriteResult result = writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("300"));
    QVERIFY2(QFileInfo(path()).isSymLink(), "the link was replaced by a file");
    if (made.isEmpty()) {
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(folderEntries(folder), before);
        QCOMPARE(folderEntries(folder + QStringLiteral("/other")), QStringList());
        return;
    }
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(readBytes(folder + u'/' + made), QByteArray("[QuilPad]\ntimExec=300\n"));
    struct stat st
    {
    };
    QVERIFY(::stat(QFile::encodeName(folder + u'/' + made).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    Config config;
    QCOMPARE(config.readIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QString(), ConfigFile),
             QStringLiteral("300"));
}

void ConfigTest::checkUnchanged(const QString& folder, const QStringList& entriesBefore, const QString& file,
                                const QByteArray& bytesBefore, const WriteResult& result)
{
    QVERIFY2(!result.ok, "WriteINI reported success");
    QVERIFY2(!result.error.isEmpty(), "ErrorMessage is empty");
    if (!bytesBefore.isNull())
        QCOMPARE(readBytes(file), bytesBefore);
    QCOMPARE(folderEntries(folder), entriesBefore);
}

// Failures that hold for root too.
void ConfigTest::writeThatCannotBeStored_data()
{
    QTest::addColumn<QString>("appFolder");
    QTest::addColumn<QString>("value");

    QTest::newRow("missing folder") << QStringLiteral("/missing") << QStringLiteral("300");
    QTest::newRow("folder is a regular file") << QStringLiteral("/file") << QStringLiteral("300");
    QTest::newRow("file is a folder") << QStringLiteral("/holder") << QStringLiteral("300");
    QTest::newRow("file is a pipe") << QStringLiteral("/pipe") << QStringLiteral("300");
    QTest::newRow("folder under /proc") << QStringLiteral("proc") << QStringLiteral("300");
    QTest::newRow("value with a line break") << QString() << QStringLiteral("300\n[Evil]");
}

void ConfigTest::writeThatCannotBeStored()
{
    QFETCH(QString, appFolder);
    QFETCH(QString, value);
    const QString base = m_folder->path();
    writeBytes(base + QStringLiteral("/file"), "[QuilPad]\ntimExec=1\n");
    QVERIFY(QDir(base).mkpath(QStringLiteral("holder/config.ini")));
    QVERIFY(QDir(base).mkpath(QStringLiteral("pipe")));
    QVERIFY(::mkfifo(QFile::encodeName(base + QStringLiteral("/pipe/config.ini")).constData(), 0600) == 0);
    writeBytes(path(), "[QuilPad]\ntimExec=250\n");

    const QString folder = appFolder == QLatin1String("proc") ? QStringLiteral("/proc/self") : base + appFolder;
    store::setAppFolder(folder);
    const QString file = folder + QStringLiteral("/config.ini");
    const QStringList before = folderEntries(appFolder.startsWith(u'/') ? base : folder);
    const QByteArray bytesBefore = QFileInfo(file).isFile() ? readBytes(file) : QByteArray();

    WriteResult result;
    try {
        result = writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), value);
    } catch (...) {
        QFAIL("WriteINI threw");
    }
    checkUnchanged(appFolder.startsWith(u'/') ? base : folder, before, file, bytesBefore, result);
    QVERIFY(QFileInfo(base + QStringLiteral("/holder/config.ini")).isDir());
    QCOMPARE(readBytes(path()), QByteArray("[QuilPad]\ntimExec=250\n"));
}

// A file size limit makes writes fail as a full disk does, for root as well.
void ConfigTest::writeToFullDisk()
{
    const QByteArray before = "[QuilPad]\ntimExec=250\n; " + QByteArray(4000, 'x') + "\n";
    writeBytes(path(), before);
    const QStringList entries = folderEntries(m_folder->path());

    struct rlimit old
    {
    };
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1024;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    const WriteResult result = writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("300"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    checkUnchanged(m_folder->path(), entries, path(), before, result);
}

void ConfigTest::writeToReadOnlyFile()
{
    writeBytes(path(), "[QuilPad]\ntimExec=250\n");
    QVERIFY(::chmod(QFile::encodeName(m_folder->path()).constData(), 0777) == 0);
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0444) == 0);
    const QStringList entries = folderEntries(m_folder->path());
    const std::optional<WriteResult> result
        = writeIniUnprivileged(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("300"));
    if (!result)
        QSKIP("running as root and cannot give up root for the write");
    checkUnchanged(m_folder->path(), entries, path(), "[QuilPad]\ntimExec=250\n", *result);
}

// A folder that takes no new file: a writable config.ini in it is written in place, keeping its
// inode (and so its hard links); a missing one cannot be made.
void ConfigTest::writeToReadOnlyFolder_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after"); // null: the write fails

    QTest::newRow("longer value") << QByteArray("[QuilPad]\ntimExec=250\n") << "300000"
                                  << QByteArray("[QuilPad]\ntimExec=300000\n");
    QTest::newRow("shorter value, no padding left")
        << QByteArray("[QuilPad]\ntimExec=250\n; kept\n") << "1" << QByteArray("[QuilPad]\ntimExec=1\n; kept\n");
    QTest::newRow("new key") << QByteArray("[QuilPad]\r\ntimExec=250\r\n") << "7"
                             << QByteArray("[QuilPad]\r\ntimExec=7\r\n");
    QTest::newRow("missing file") << QByteArray() << "300" << QByteArray();
}

void ConfigTest::writeToReadOnlyFolder()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    ino_t inode = 0;
    if (!before.isNull()) {
        writeBytes(path(), before);
        QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0666) == 0);
        struct stat st
        {
        };
        QVERIFY(::stat(QFile::encodeName(path()).constData(), &st) == 0);
        inode = st.st_ino;
    }
    QVERIFY(::chmod(QFile::encodeName(m_folder->path()).constData(), 0555) == 0);
    const QStringList entries = folderEntries(m_folder->path());
    const std::optional<WriteResult> result
        = writeIniUnprivileged(QStringLiteral("QuilPad"), QStringLiteral("timExec"), value);
    if (!result)
        QSKIP("running as root and cannot give up root for the write");
    if (after.isNull()) {
        checkUnchanged(m_folder->path(), entries, path(), before, *result);
        return;
    }
    QVERIFY2(result->ok, qPrintable(result->error));
    const QByteArray actual = readBytes(path());
    QVERIFY2(actual == after,
             qPrintable(QStringLiteral("file holds %1, expected %2").arg(shown(actual), shown(after))));
    struct stat st
    {
    };
    QVERIFY(::stat(QFile::encodeName(path()).constData(), &st) == 0);
    QCOMPARE(st.st_ino, inode);
    QCOMPARE(folderEntries(m_folder->path()), entries);
}

// A writer killed at random moments while it writes in place leaves the old file or the new one,
// perhaps followed by empty lines.
void ConfigTest::killedWriteInPlaceLeavesWholeFile()
{
    const QByteArray shortState = "; by hand\n[QuilPad]\ntimExec=1\nlast=1\n";
    const QByteArray longState = "; by hand\n[QuilPad]\ntimExec=" + QByteArray(300, '7') + "\nlast=1\n";
    writeBytes(path(), shortState);
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0666) == 0);
    QVERIFY(::chmod(QFile::encodeName(m_folder->path()).constData(), 0555) == 0);
    const QStringList entries = folderEntries(m_folder->path());

    int kills = 0;
    QElapsedTimer clock;
    clock.start();
    while (kills < 150 && clock.elapsed() < 10000) {
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            ::close(ready[0]);
            const gid_t nogroup = 65534;
            if (::geteuid() == 0 && (::setgroups(1, &nogroup) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            for (unsigned i = 0;; ++i) {
                const QString value = i % 2 ? QString(300, u'7') : QStringLiteral("1");
                if (!Config().writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), value, ConfigFile))
                    ::_exit(3);
                if (i == 0 && (::write(ready[1], "w", 1) != 1 || ::close(ready[1]) != 0))
                    ::_exit(4);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (started)
            ::usleep(QRandomGenerator::global()->bounded(3000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        QVERIFY2(started, qPrintable(QStringLiteral("the writer ended with status %1").arg(WEXITSTATUS(status))));
        ++kills;

        // Empty lines that a killed write left at the end stay, as any other line of the file does.
        const QByteArray now = readBytes(path());
        QByteArray whole = now;
        while (whole.endsWith("\n\n"))
            whole.chop(1);
        QVERIFY2(whole == shortState || whole == longState,
                 qPrintable(QStringLiteral("after kill %1 the file holds %2").arg(kills).arg(shown(now))));
    }
    QCOMPARE(folderEntries(m_folder->path()), entries);
}

void ConfigTest::errorMessageStaysAfterLaterSuccess()
{
    Config config;
    QVERIFY(!config.writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("1\n2"), ConfigFile));
    const QString message = config.errorMessage();
    QVERIFY(!message.isEmpty());
    QVERIFY(config.writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("3"), ConfigFile));
    QCOMPARE(config.errorMessage(), message);
    QCOMPARE(Config().errorMessage(), QString());
}

void ConfigTest::settingsReadBack_data()
{
    QTest::addColumn<int>("onTop");
    QTest::addColumn<int>("over");
    QTest::addColumn<int>("exec");
    QTest::addColumn<int>("scan");
    QTest::addColumn<int>("keystroke");
    QTest::newRow("defaults") << -1 << 0 << 250 << 1000 << 3000;
    QTest::newRow("switched") << 0 << -1 << 1 << 500 << 4000;
    QTest::newRow("edges") << 0 << 0 << 0 << 65535 << 1;
}

// Written as the keypad saves its state at closing, read as it sets itself up: the same state.
void ConfigTest::settingsReadBack()
{
    namespace settings = store::settings;
    QFETCH(int, onTop);
    QFETCH(int, over);
    QFETCH(int, exec);
    QFETCH(int, scan);
    QFETCH(int, keystroke);
    const QString file = QString::fromUtf16(settings::FileName);
    auto write = [&](Config& config, const settings::Key& key, qint64 value) {
        QVERIFY(config.writeIni(QString::fromUtf16(key.section), QString::fromUtf16(key.name),
                                settings::decimalText(value), file));
    };
    {
        Config config;
        write(config, settings::AlwaysOnTop, onTop);
        write(config, settings::SetOverActiveWnd, over);
        write(config, settings::TimExec, exec);
        write(config, settings::TimScanWnd, scan);
        write(config, settings::TimKbStrk, keystroke);
    }
    const QByteArray expected = "[QuilPad]\nAlwaysOnTop=" + QByteArray::number(onTop)
        + "\nSetOverActiveWnd=" + QByteArray::number(over) + "\ntimExec=" + QByteArray::number(exec)
        + "\ntimScanWnd=" + QByteArray::number(scan) + "\ntimKbStrk=" + QByteArray::number(keystroke) + "\n";
    QCOMPARE(readBytes(path()), expected);

    Config config;
    auto read = [&](const settings::Key& key) {
        return config.readIni(QString::fromUtf16(key.section), QString::fromUtf16(key.name),
                              QString::fromUtf16(key.defaultText), file);
    };
    QCOMPARE(settings::switchValue(read(settings::AlwaysOnTop), settings::AlwaysOnTop) == settings::Switch::On, onTop == -1);
    QCOMPARE(settings::switchValue(read(settings::SetOverActiveWnd), settings::SetOverActiveWnd) == settings::Switch::On, over == -1);
    QCOMPARE(read(settings::Language), QStringLiteral("en"));
    QCOMPARE(settings::intervalValue(read(settings::TimExec), settings::TimExec), exec);
    QCOMPARE(settings::intervalValue(read(settings::TimKbStrk), settings::TimKbStrk), keystroke);
    QCOMPARE(settings::intervalValue(read(settings::TimScanWnd), settings::TimScanWnd), scan);
}

void ConfigTest::doubledSeparator()
{
    store::setAppFolder(m_folder->path() + QLatin1Char('/'));
    QCOMPARE(store::resolvePath(ConfigFile), m_folder->path() + QStringLiteral("//config.ini"));
    Config config;
    QVERIFY(
        config.writeIni(QStringLiteral("QuilConfig"), QStringLiteral("language"), QStringLiteral("es"), ConfigFile));
    QCOMPARE(readBytes(path()), QByteArray("[QuilConfig]\nlanguage=es\n"));
    QCOMPARE(config.readIni(QStringLiteral("QuilConfig"), QStringLiteral("language"), QStringLiteral("en"), ConfigFile),
             QStringLiteral("es"));
}

void ConfigTest::backslashInFolderName()
{
    const QString folder = m_folder->path() + QStringLiteral("/a\\b");
    QVERIFY(QDir().mkpath(folder));
    store::setAppFolder(folder);
    QCOMPARE(store::resolvePath(QStringLiteral("\\locale\\en")), folder + QStringLiteral("/locale/en"));
    QVERIFY(writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("1")).ok);
    QVERIFY(QFile::exists(folder + QStringLiteral("/config.ini")));
}

QTEST_GUILESS_MAIN(ConfigTest)
#include "tst_config.moc"
