// The profile files' reads and replacements through Win32: a replacement leaves the old bytes or the
// new ones whole and no new file behind, refuses what it must not replace, and the leftovers of a
// killed save are removed when they are old enough, and only they.
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

using namespace platform::files;

namespace {

bool writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readRaw(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Sets the file's last write time `secondsAgo` seconds back.
bool age(const QString& path, int secondsAgo)
{
    HANDLE file = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= ULONGLONG(secondsAgo) * 10'000'000ULL;
    FILETIME then{t.LowPart, t.HighPart};
    const bool ok = SetFileTime(file, nullptr, nullptr, &then);
    CloseHandle(file);
    return ok;
}

} // namespace

class WinProfileFileTest : public QObject
{
    Q_OBJECT

private slots:
    void replaceWritesWhole_data();
    void replaceWritesWhole();
    void replaceRefuses_data();
    void replaceRefuses();
    void readFile_data();
    void readFile();
    void leftoversOldEnoughAndOursRemoved();
};

void WinProfileFileTest::replaceWritesWhole_data()
{
    QTest::addColumn<QByteArray>("before"); // "<none>" for no file
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("new file") << QByteArray("<none>") << QByteArray("[QuilPad]\r\ntimExec=250\r\n");
    QTest::newRow("longer than before") << QByteArray("a=1\r\n") << QByteArray(100000, 'k');
    QTest::newRow("shorter than before") << QByteArray(100000, 'k') << QByteArray("a=1\r\n");
    QTest::newRow("emptied") << QByteArray("a=1\r\n") << QByteArray();
}

void WinProfileFileTest::replaceWritesWhole()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    if (before != "<none>")
        QVERIFY(writeRaw(path, before));
    QString error;
    QVERIFY2(replaceFile(path, content, &error), qPrintable(error));
    QCOMPARE(readRaw(path), content);
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("config.ini")});
}

void WinProfileFileTest::replaceRefuses_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("read-only file") << QStringLiteral("readonly");
    QTest::newRow("folder in the file's place") << QStringLiteral("folder");
    QTest::newRow("missing folder") << QStringLiteral("nofolder");
}

void WinProfileFileTest::replaceRefuses()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("config.ini"));
    const QByteArray old("a=1\r\n");
    if (what == QLatin1String("readonly")) {
        QVERIFY(writeRaw(path, old));
        QVERIFY(SetFileAttributesW(QDir::toNativeSeparators(path).toStdWString().c_str(), FILE_ATTRIBUTE_READONLY));
    } else if (what == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("config.ini")));
    } else {
        path = dir.filePath(QStringLiteral("gone/config.ini"));
    }
    QString error;
    QVERIFY2(!replaceFile(path, QByteArray("b=2\r\n"), &error), "the replacement was made");
    QVERIFY2(!error.isEmpty(), "a refused replacement gives no reason");
    if (what == QLatin1String("readonly")) {
        QCOMPARE(readRaw(path), old);
        SetFileAttributesW(QDir::toNativeSeparators(path).toStdWString().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // A refused replacement leaves no new file behind.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QVERIFY2(left.isEmpty() || left == QStringList{QStringLiteral("config.ini")},
             qPrintable(QStringLiteral("left behind: %1").arg(left.join(QLatin1String(", ")))));
}

void WinProfileFileTest::readFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("file") << QStringLiteral("file") << true << QByteArray("[QuilConfig]\r\nLanguage=English\r\n");
    QTest::newRow("missing file is empty") << QStringLiteral("missing") << true << QByteArray();
    QTest::newRow("missing folder is empty") << QStringLiteral("nofolder") << true << QByteArray();
    QTest::newRow("folder is refused") << QStringLiteral("folder") << false << QByteArray();
    QTest::newRow("over the size limit is refused") << QStringLiteral("large") << false << QByteArray();
}

void WinProfileFileTest::readFile()
{
    QFETCH(QString, what);
    QFETCH(bool, readable);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("config.ini"));
    qint64 limit = MaxFileSize;
    if (what == QLatin1String("file"))
        QVERIFY(writeRaw(path, expected));
    else if (what == QLatin1String("nofolder"))
        path = dir.filePath(QStringLiteral("gone/config.ini"));
    else if (what == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("config.ini")));
    else if (what == QLatin1String("large")) {
        QVERIFY(writeRaw(path, QByteArray(101, 'x')));
        limit = 100;
    }
    QString error;
    const std::optional<QByteArray> bytes = platform::files::readFile(path, &error, limit);
    QCOMPARE(bytes.has_value(), readable);
    if (readable)
        QCOMPARE(*bytes, expected);
    else
        QVERIFY2(!error.isEmpty(), "a refused read gives no reason");
}

void WinProfileFileTest::leftoversOldEnoughAndOursRemoved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QVERIFY(writeRaw(path, "a=1\r\n"));
    struct Entry
    {
        QString name;
        int secondsAgo;
        bool removed;
    };
    const QList<Entry> entries{
        {QStringLiteral(".config.ini.tmp-1f3a"), 3600, true},
        {QStringLiteral(".config.ini.tmp-deadbeef"), 120, true},
        {QStringLiteral(".config.ini.tmp-77"), 5, false}, // may belong to a save going on
        {QStringLiteral(".config.ini.tmp-xyz"), 3600, false}, // not a number of ours
        {QStringLiteral(".config.ini.tmp-123456789"), 3600, false}, // longer than ours
        {QStringLiteral(".other.ini.tmp-1f3a"), 3600, false},
        {QStringLiteral("config.ini.tmp-1f3a"), 3600, false},
    };
    for (const Entry& e : entries) {
        QVERIFY(writeRaw(dir.filePath(e.name), "partial"));
        QVERIFY(age(dir.filePath(e.name), e.secondsAgo));
    }
    QCOMPARE(removeLeftovers(path, 60), 2);
    for (const Entry& e : entries)
        QVERIFY2(QFile::exists(dir.filePath(e.name)) != e.removed,
                 qPrintable(QStringLiteral("%1 %2").arg(e.name, e.removed ? QStringLiteral("stayed") : QStringLiteral("was removed"))));
    QCOMPARE(readRaw(path), QByteArray("a=1\r\n"));
}

QTEST_GUILESS_MAIN(WinProfileFileTest)
#include "tst_winprofilefile.moc"
