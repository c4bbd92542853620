// The command line: --help and --version end the program at once, every other argument is refused
// with one line and status 2, and no argument starts it.
#include "app/commandline.h"

#include <QCoreApplication>
#include <QTest>

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void arguments_data();
    void arguments();
};

void CommandLineTest::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quil"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
}

void CommandLineTest::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode"); // -1: the program starts
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");

    const QString quil = QStringLiteral("/usr/bin/quil");
    QTest::newRow("none: starts") << QStringList{quil} << -1 << ""
                                  << "";
    QTest::newRow("--version") << QStringList{quil, "--version"} << 0 << "Quil 1.0.0\n"
                               << "";
    QTest::newRow("-v") << QStringList{quil, "-v"} << 0 << "Quil 1.0.0\n"
                        << "";
    QTest::newRow("--help") << QStringList{quil, "--help"} << 0 << "Usage: quil [options]"
                            << "";
    QTest::newRow("-h with --version: help") << QStringList{quil, "-h", "--version"} << 0 << "Usage: quil"
                                             << "";
    QTest::newRow("unknown option") << QStringList{quil, "--bogus"} << 2 << ""
                                    << "quil: Unknown option 'bogus'. Try 'quil --help'.\n";
    QTest::newRow("Qt's own option") << QStringList{quil, "-platform", "offscreen"} << 2 << ""
                                     << "quil: Unknown option 'platform'. Try 'quil --help'.\n";
    QTest::newRow("Qt's full help") << QStringList{quil, "--help-all"} << 2 << ""
                                    << "quil: Unknown option 'help-all'. Try 'quil --help'.\n";
    QTest::newRow("a file name") << QStringList{quil, "pin.txt"} << 2 << ""
                                 << "quil: Unexpected argument 'pin.txt'. Try 'quil --help'.\n";
    QTest::newRow("--version with more") << QStringList{quil, "--version", "x"} << 2 << ""
                                         << "quil: Unexpected argument 'x'. Try 'quil --help'.\n";
    QTest::newRow("end of options alone") << QStringList{quil, "--"} << 2 << ""
                                          << "quil: Unexpected argument '--'. Try 'quil --help'.\n";
    QTest::newRow("empty argument") << QStringList{quil, ""} << 2 << ""
                                    << "quil: Unexpected argument ''. Try 'quil --help'.\n";
    QTest::newRow("option value with a line break stays on one line")
        << QStringList{quil, "--a\nb"} << 2 << ""
        << "quil: Unknown option 'a b'. Try 'quil --help'.\n";
}

void CommandLineTest::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);
    const app::CommandLine result = app::readCommandLine(arguments);
    QCOMPARE(result.exitCode.value_or(-1), exitCode);
    if (output.isEmpty())
        QCOMPARE(result.standardOutput, QString());
    else
        QVERIFY2(result.standardOutput.startsWith(output), qPrintable(result.standardOutput));
    QCOMPARE(result.standardError, error);
    if (exitCode == 0 && arguments.contains(QStringLiteral("--help")))
        QVERIFY2(result.standardOutput.contains(QStringLiteral("--version")), qPrintable(result.standardOutput));
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
