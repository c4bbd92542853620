// Writes gathered into one replacement of the file, the leftovers of a killed write, and reads that
// refuse what is not a small regular file before reading any of it.
#include "files.h"

#include "store/appfolder.h"
#include "store/profilebatch.h"
#include "platform/files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::bytesRead;
using testsupport::writeBytes;

namespace {

const QString ConfigFile = QStringLiteral("\\config.ini");

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot open)");
}

// Counts the files that are renamed or moved into a folder: each replacement of config.ini is one.
class RenameCounter
{
public:
    explicit RenameCounter(const QString& folder)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO);
    }
    ~RenameCounter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }

    /** The names moved into the folder since the last call. */
    QStringList take()
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                names.append(QString::fromLocal8Bit(event->name));
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd = -1;
};

void setAge(const QString& path, int seconds)
{
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

} // namespace

class ProfileFileTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void batchReplacesFileOnce();
    void batchWritesNothingWhenUnchanged();
    void batchRefusesWhatTheFormatCannotHold();
    void failedCommitKeepsValuesForAnotherFile();
    void leftoversRemoved_data();
    void leftoversRemoved();
    void oversizeRefusedBeforeAnyRead();
    void specialFilesRefusedWithoutWaiting_data();
    void specialFilesRefusedWithoutWaiting();

private:
    QString path() const { return m_folder->filePath(QStringLiteral("config.ini")); }

    std::unique_ptr<QTemporaryDir> m_folder;
};

void ProfileFileTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    store::setAppFolder(m_folder->path());
}

void ProfileFileTest::cleanup()
{
    store::setAppFolder(QString());
    m_folder.reset();
}

void ProfileFileTest::batchReplacesFileOnce()
{
    writeBytes(path(), "; mine\r\n[QuilConfig]\r\nlanguage=es\r\n[QuilPad]\r\ntimExec=9\r\n");
    RenameCounter renames(m_folder->path());
    QVERIFY(renames.valid());

    store::ProfileBatch batch;
    QVERIFY(batch.set(QStringLiteral("QuilPad"), QStringLiteral("AlwaysOnTop"), QStringLiteral("-1")));
    QVERIFY(batch.set(QStringLiteral("QuilPad"), QStringLiteral("SetOverActiveWnd"), QStringLiteral("0")));
    QVERIFY(batch.set(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("250")));
    QVERIFY(batch.set(QStringLiteral("QuilPad"), QStringLiteral("timScanWnd"), QStringLiteral("1000")));
    QVERIFY(batch.set(QStringLiteral("QuilPad"), QStringLiteral("timKbStrk"), QStringLiteral("3000")));
    QVERIFY(batch.set(QStringLiteral("QuilPad"), QStringLiteral("timKbStrk"), QStringLiteral("4000")));
    QVERIFY2(batch.commit(ConfigFile), qPrintable(batch.errorMessage()));

    QCOMPARE(readBytes(path()),
             QByteArray("; mine\r\n[QuilConfig]\r\nlanguage=es\r\n[QuilPad]\r\ntimExec=250\r\n"
                        "AlwaysOnTop=-1\r\nSetOverActiveWnd=0\r\ntimScanWnd=1000\r\n"
                        "timKbStrk=4000\r\n"));
    const QStringList moved = renames.take();
    QVERIFY2(moved == QStringList{QStringLiteral("config.ini")},
             qPrintable(QStringLiteral("files moved into the folder: \"%1\", expected config.ini once")
                            .arg(moved.join(QStringLiteral("\", \"")))));
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("config.ini")});
}

void ProfileFileTest::batchWritesNothingWhenUnchanged()
{
    const QByteArray file = "[QuilPad]\nAlwaysOnTop=-1\ntimExec = 250\n";
    writeBytes(path(), file);
    RenameCounter renames(m_folder->path());
    QVERIFY(renames.valid());

    store::ProfileBatch empty;
    QVERIFY(empty.isEmpty());
    QVERIFY(empty.commit(ConfigFile));
    store::ProfileBatch same;
    QVERIFY(same.set(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("250")));
    QVERIFY(same.set(QStringLiteral("quilpad"), QStringLiteral("ALWAYSONTOP"), QStringLiteral("-1")));
    QVERIFY(same.commit(ConfigFile));

    QCOMPARE(readBytes(path()), file);
    QCOMPARE(renames.take(), QStringList());
}

void ProfileFileTest::batchRefusesWhatTheFormatCannotHold()
{
    store::ProfileBatch batch;
    QVERIFY(batch.set(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("250")));
    QVERIFY(!batch.set(QStringLiteral("QuilPad"), QStringLiteral("timScanWnd"), QStringLiteral("1\n[Evil]")));
    QVERIFY(!batch.errorMessage().isEmpty());
    QVERIFY(!batch.set(QStringLiteral("Quil]Pad"), QStringLiteral("x"), QStringLiteral("1")));
    QVERIFY(batch.commit(ConfigFile));
    // The refused values are not written; the good one is.
    QCOMPARE(readBytes(path()), QByteArray("[QuilPad]\ntimExec=250\n"));
}

void ProfileFileTest::failedCommitKeepsValuesForAnotherFile()
{
    store::ProfileBatch batch;
    QVERIFY(batch.set(QStringLiteral("QuilPad"), QStringLiteral("timExec"), QStringLiteral("17")));
    QVERIFY(batch.set(QStringLiteral("QuilPad"), QStringLiteral("AlwaysOnTop"), QStringLiteral("0")));
    QVERIFY(!batch.commit(QStringLiteral("\\missing\\config.ini")));
    QVERIFY2(batch.errorMessage().contains(QStringLiteral("missing")), qPrintable(batch.errorMessage()));
    QVERIFY(!QFileInfo::exists(m_folder->filePath(QStringLiteral("missing"))));

    QVERIFY2(batch.commit(ConfigFile), qPrintable(batch.errorMessage()));
    QCOMPARE(readBytes(path()), QByteArray("[QuilPad]\ntimExec=17\nAlwaysOnTop=0\n"));
}

void ProfileFileTest::leftoversRemoved_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // file, link or folder
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("removed");

    QTest::newRow("old new file of ours") << QStringLiteral(".config.ini.tmp-1a2b3c4d") << "file" << 3600 << true;
    QTest::newRow("short hex suffix") << QStringLiteral(".config.ini.tmp-f") << "file" << 120 << true;
    QTest::newRow("young one may be a write going on")
        << QStringLiteral(".config.ini.tmp-1a2b3c4d") << "file" << 5 << false;
    QTest::newRow("suffix not hex") << QStringLiteral(".config.ini.tmp-notes") << "file" << 3600 << false;
    QTest::newRow("suffix too long") << QStringLiteral(".config.ini.tmp-123456789") << "file" << 3600 << false;
    QTest::newRow("no suffix") << QStringLiteral(".config.ini.tmp-") << "file" << 3600 << false;
    QTest::newRow("another file's") << QStringLiteral(".other.ini.tmp-1a2b") << "file" << 3600 << false;
    QTest::newRow("not hidden") << QStringLiteral("config.ini.tmp-1a2b") << "file" << 3600 << false;
    QTest::newRow("symbolic link") << QStringLiteral(".config.ini.tmp-1a2b") << "link" << 3600 << false;
    QTest::newRow("folder") << QStringLiteral(".config.ini.tmp-1a2b") << "folder" << 3600 << false;
}

void ProfileFileTest::leftoversRemoved()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, ageSeconds);
    QFETCH(bool, removed);

    writeBytes(path(), "[QuilPad]\ntimExec=250\n");
    const QString target = m_folder->filePath(QStringLiteral("target"));
    writeBytes(target, "kept");
    const QString leftover = m_folder->filePath(name);
    if (kind == QLatin1String("file"))
        writeBytes(leftover, "[QuilPad]\ntimE");
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(target, leftover));
    else
        QVERIFY(QDir().mkdir(leftover));
    setAge(leftover, ageSeconds);

    const int count = platform::files::removeLeftovers(path());
    QCOMPARE(count, removed ? 1 : 0);
    QCOMPARE(QFileInfo(leftover).exists() || QFileInfo(leftover).isSymLink(), !removed);
    QCOMPARE(readBytes(path()), QByteArray("[QuilPad]\ntimExec=250\n"));
    QCOMPARE(readBytes(target), QByteArray("kept"));
}

void ProfileFileTest::oversizeRefusedBeforeAnyRead()
{
    // Sparse: 100 MB on paper, no disk space.
    const QString big = m_folder->filePath(QStringLiteral("big"));
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(100'000'000));
    }
    const qint64 before = bytesRead();
    QVERIFY(before >= 0);
    QString error;
    const std::optional<QByteArray> bytes = platform::files::readFile(big, &error);
    const qint64 cost = bytesRead() - before;
    QVERIFY(!bytes);
    QVERIFY2(error.contains(QStringLiteral("larger than")), qPrintable(error));
    // /proc/self/io itself is the only read in between.
    QVERIFY2(cost < 4096, qPrintable(QStringLiteral("%1 bytes read to refuse the file").arg(cost)));

    // The limit itself is allowed, one byte more is not.
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(platform::files::MaxFileSize));
    }
    QCOMPARE(platform::files::readFile(big).value_or(QByteArray()).size(), platform::files::MaxFileSize);
    QVERIFY(!platform::files::readFile(big, nullptr, platform::files::MaxFileSize - 1));
}

void ProfileFileTest::specialFilesRefusedWithoutWaiting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO without writer") << QStringLiteral("fifo");
    QTest::newRow("link to a character device") << QStringLiteral("device");
    QTest::newRow("folder") << QStringLiteral("folder");
}

void ProfileFileTest::specialFilesRefusedWithoutWaiting()
{
    QFETCH(QString, kind);
    const QString special = m_folder->filePath(QStringLiteral("special"));
    if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(special).constData(), 0600) == 0);
    else if (kind == QLatin1String("device"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), special));
    else
        QVERIFY(QDir().mkdir(special));

    QElapsedTimer clock;
    clock.start();
    QString error;
    const std::optional<QByteArray> bytes = platform::files::readFile(special, &error);
    QVERIFY(!bytes);
    QVERIFY2(!error.isEmpty(), "refused without a reason");
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
}

QTEST_GUILESS_MAIN(ProfileFileTest)
#include "tst_profilefile.moc"
