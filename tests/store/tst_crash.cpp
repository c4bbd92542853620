// A writer killed with SIGKILL at random moments leaves config.ini whole: the old bytes or the new,
// and a batch of keys all old or all new. The helper forks the writer for each kill, so that hundreds
// of kills fit in a few seconds.
#include "store/profile.h"
#include "writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot open)");
}
} // namespace

class CrashTest : public QObject
{
    Q_OBJECT

private slots:
    void killedWriterLeavesWholeFile_data();
    void killedWriterLeavesWholeFile();
};

void CrashTest::killedWriterLeavesWholeFile_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("unnamed new file") << QStringLiteral("unnamed");
    QTest::newRow("named new file") << QStringLiteral("named");
    QTest::newRow("five keys in one batch") << QStringLiteral("batch");
}

void CrashTest::killedWriterLeavesWholeFile()
{
    QFETCH(QString, mode);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.path() + QStringLiteral("/config.ini");

    // Big enough that a write takes a while; CRLF, comments and invalid UTF-8 that must survive.
    QByteArray original = "; kept by hand\r\n[QuilConfig]\r\nlanguage=es\r\n\r\n[QuilPad]\r\n"
                          "AlwaysOnTop=-1\r\ntimExec=250\r\nodd=\xFF\xFE\r\n";
    for (int i = 0; i < 400; ++i)
        original += "; filler line " + QByteArray::number(i) + " .................................\r\n";
    original += "[Other]\r\nlast=1";
    QByteArray stateOne = QByteArray(original).replace("timExec=250", "timExec=1");
    // The invalid UTF-8 makes it a Windows-1252 file, where é is one byte.
    QByteArray stateLong = QByteArray(original).replace("timExec=250", "timExec=" + QByteArray(180, '\xE9'));
    if (mode == QLatin1String("batch")) {
        // Every key differs between the two sets: a file with some keys of each is none of the states.
        // The file stays in Windows-1252, which holds these values in their Latin-1 bytes.
        stateOne = stateLong = original;
        for (const auto& [key, value] : storewriter::BatchValues(0))
            stateOne = store::profile::withValue(stateOne, "QuilPad", key.toLatin1(), value.toLatin1());
        for (const auto& [key, value] : storewriter::BatchValues(1))
            stateLong = store::profile::withValue(stateLong, "QuilPad", key.toLatin1(), value.toLatin1());
    }
    const QList<QByteArray> states = {original, stateOne, stateLong};
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(original), original.size());
    }

    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QStringLiteral(QUIL_STORE_WRITER), {folder.path(), mode});
    QVERIFY2(writer.waitForStarted(5000), qPrintable(writer.errorString()));

    QElapsedTimer clock;
    clock.start();
    int kills = 0;
    int seen[3] = {};
    // At least 100 kills and 12 s of them (300 kills are plenty); a busy machine kills more slowly,
    // so the count, not the time, ends the loop, within a bound far above an idle machine's 12 s.
    const auto enough = [&] { return kills >= 300 || (kills >= 100 && clock.elapsed() >= 12000); };
    while (!enough() && clock.elapsed() < 100000) {
        // A write takes a few milliseconds, most of it in fsync: kill anywhere in the next few writes.
        writer.write("kill " + QByteArray::number(QRandomGenerator::global()->bounded(4000)) + "\n");
        while (!writer.canReadLine() && writer.waitForReadyRead(10000)) { }
        const QByteArray answer = writer.readLine().trimmed();
        QVERIFY2(answer == "killed",
                 qPrintable(QStringLiteral("the writer answered \"%1\"").arg(QString::fromLatin1(answer))));
        ++kills;

        const QByteArray now = readBytes(path);
        const qsizetype state = states.indexOf(now);
        QVERIFY2(state >= 0,
                 qPrintable(QStringLiteral("after kill %1 the file holds %2 bytes (whole files hold %3, "
                                           "%4 or %5), starting \"%6\"")
                                .arg(kills)
                                .arg(now.size())
                                .arg(original.size())
                                .arg(stateOne.size())
                                .arg(stateLong.size())
                                .arg(QString::fromLatin1(now.left(40).toPercentEncoding(" ;[]=")))));
        ++seen[state];
    }
    writer.closeWriteChannel();
    QVERIFY(writer.waitForFinished(5000));
    const QStringList leftovers
        = QDir(folder.path()).entryList({QStringLiteral(".config.ini.tmp-*")}, QDir::Hidden | QDir::Files);
    qInfo("%d kills in %lld ms; file held the old value %d times, \"1\" %d times, the long value %d times; "
          "%lld unfinished new files left beside it",
          kills, clock.elapsed(), seen[0], seen[1], seen[2], leftovers.size());
    QVERIFY2(kills >= 100, qPrintable(QStringLiteral("only %1 kills in the time allowed").arg(kills)));
    QVERIFY2(seen[1] > 0 && seen[2] > 0, "the kills never found one of the two written values");
}

QTEST_GUILESS_MAIN(CrashTest)
#include "tst_crash.moc"
