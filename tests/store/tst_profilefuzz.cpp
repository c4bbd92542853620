// Replays the fuzzer's seed corpus and its past findings through the fuzz target's entry.
#include "fuzz/profilefuzz.h"

#include <QDir>
#include <QFile>
#include <QTest>

class ProfileFuzzTest : public QObject
{
    Q_OBJECT

private slots:
    void corpus_data();
    void corpus();
};

void ProfileFuzzTest::corpus_data()
{
    QTest::addColumn<QString>("path");
    const QDir corpus(QStringLiteral(QUIL_FUZZ_CORPUS));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    QVERIFY2(names.size() >= 10, qPrintable(QStringLiteral("%1 inputs in %2").arg(names.size()).arg(corpus.path())));
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
}

void ProfileFuzzTest::corpus()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString problem = fuzzProfileOnce(file.readAll());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_GUILESS_MAIN(ProfileFuzzTest)
#include "tst_profilefuzz.moc"
