// The shared text-to-number conversion and the settings' switch and interval rules built on it.
#include "store/number.h"
#include "store/settings.h"

#include <QLocale>
#include <QTest>

using namespace store;
namespace settings = store::settings;

Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(const settings::Key*)

namespace {
template <typename T> QString shown(const std::optional<T>& value)
{
    return value ? QString::number(*value) : QStringLiteral("(not a number)");
}
} // namespace

class NumberTest : public QObject
{
    Q_OBJECT

private slots:
    void toWhole_data();
    void toWhole();
    void toNumberWithSeparator_data();
    void toNumberWithSeparator();
    void switchValue_data();
    void switchValue();
    void intervalValue_data();
    void intervalValue();
    void decimalTextReadsBack_data();
    void decimalTextReadsBack();
    void systemDecimalSeparator();
};

void NumberTest::toWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<std::optional<qint64>>("expected");

    using W = std::optional<qint64>;
    const qint64 lo = 0, hi = 65535, s16lo = -32768, s16hi = 32767;
    QTest::newRow("-01") << QStringLiteral("-01") << s16lo << s16hi << W(-1);
    QTest::newRow("1") << QStringLiteral("1") << lo << hi << W(1);
    QTest::newRow("0") << QStringLiteral("0") << lo << hi << W(0);
    QTest::newRow("250.5 to even below") << QStringLiteral("250.5") << lo << hi << W(250);
    QTest::newRow("251.5 to even above") << QStringLiteral("251.5") << lo << hi << W(252);
    QTest::newRow("250.51 up") << QStringLiteral("250.51") << lo << hi << W(251);
    QTest::newRow("-2.5 to even") << QStringLiteral("-2.5") << s16lo << s16hi << W(-2);
    QTest::newRow("blanks around") << QStringLiteral(" 300 ") << lo << hi << W(300);
    QTest::newRow("tabs around") << QStringLiteral("\t300\t") << lo << hi << W(300);
    QTest::newRow("plus sign") << QStringLiteral("+7") << lo << hi << W(7);
    QTest::newRow("fraction only") << QStringLiteral(".5") << lo << hi << W(0);
    QTest::newRow("point at the end") << QStringLiteral("5.") << lo << hi << W(5);
    QTest::newRow("-0.4 is zero") << QStringLiteral("-0.4") << lo << hi << W(0);
    QTest::newRow("abc") << QStringLiteral("abc") << lo << hi << W();
    QTest::newRow("empty") << QString() << lo << hi << W();
    QTest::newRow("sign alone") << QStringLiteral("-") << lo << hi << W();
    QTest::newRow("point alone") << QStringLiteral(".") << lo << hi << W();
    QTest::newRow("blank inside") << QStringLiteral("1 2") << lo << hi << W();
    QTest::newRow("blank after sign") << QStringLiteral("- 1") << s16lo << s16hi << W();
    QTest::newRow("two points") << QStringLiteral("1.2.3") << lo << hi << W();
    QTest::newRow("exponent") << QStringLiteral("1e3") << lo << hi << W();
    QTest::newRow("hexadecimal") << QStringLiteral("0x10") << lo << hi << W();
    QTest::newRow("trailing text") << QStringLiteral("250ms") << lo << hi << W();
    QTest::newRow("70000 above 65535") << QStringLiteral("70000") << lo << hi << W();
    QTest::newRow("-5 below 0") << QStringLiteral("-5") << lo << hi << W();
    QTest::newRow("-5 in 16 bits") << QStringLiteral("-5") << s16lo << s16hi << W(-5);
    QTest::newRow("65535") << QStringLiteral("65535") << lo << hi << W(65535);
    QTest::newRow("65535.5 rounds out") << QStringLiteral("65535.5") << lo << hi << W();
    QTest::newRow("32767") << QStringLiteral("32767") << s16lo << s16hi << W(32767);
    QTest::newRow("32768 beyond 16 bits") << QStringLiteral("32768") << s16lo << s16hi << W();
    QTest::newRow("-32768.5 to even -32768") << QStringLiteral("-32768.5") << s16lo << s16hi << W(-32768);
    QTest::newRow("huge") << QString(400, u'9') << s16lo << s16hi << W();
    QTest::newRow("many leading zeros") << QString(300, u'0') + QStringLiteral("42") << lo << hi << W(42);
}

void NumberTest::toWhole()
{
    QFETCH(QString, text);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(std::optional<qint64>, expected);
    const std::optional<qint64> actual = store::toWhole(text, min, max);
    QVERIFY2(actual == expected, qPrintable(QStringLiteral("got %1, expected %2").arg(shown(actual), shown(expected))));
}

void NumberTest::toNumberWithSeparator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decimalPoint");
    QTest::addColumn<std::optional<double>>("expected");

    using N = std::optional<double>;
    QTest::newRow("comma") << QStringLiteral("250,5") << QStringLiteral(",") << N(250.5);
    QTest::newRow("point beside comma") << QStringLiteral("250.5") << QStringLiteral(",") << N(250.5);
    QTest::newRow("two separators") << QStringLiteral("1,5.5") << QStringLiteral(",") << N();
    QTest::newRow("comma where the point is the separator") << QStringLiteral("1,5") << QStringLiteral(".") << N();
    QTest::newRow("arabic separator") << QStringLiteral("1\u066B5") << QStringLiteral("\u066B") << N(1.5);
    QTest::newRow("sign and comma") << QStringLiteral(" -0,25 ") << QStringLiteral(",") << N(-0.25);
}

void NumberTest::toNumberWithSeparator()
{
    QFETCH(QString, text);
    QFETCH(QString, decimalPoint);
    QFETCH(std::optional<double>, expected);
    const std::optional<double> actual = store::toNumber(text, decimalPoint);
    QVERIFY2(actual == expected, qPrintable(QStringLiteral("got %1, expected %2").arg(shown(actual), shown(expected))));
}

void NumberTest::switchValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<const settings::Key*>("key");
    QTest::addColumn<settings::Switch>("expected");

    QTest::newRow("-1 on") << QStringLiteral("-1") << &settings::AlwaysOnTop << settings::Switch::On;
    QTest::newRow("-01 on") << QStringLiteral("-01") << &settings::AlwaysOnTop << settings::Switch::On;
    QTest::newRow("-1.0 on") << QStringLiteral("-1.0") << &settings::SetOverActiveWnd << settings::Switch::On;
    QTest::newRow("blanks around -1") << QStringLiteral(" -1 ") << &settings::SetOverActiveWnd << settings::Switch::On;
    QTest::newRow("1 off") << QStringLiteral("1") << &settings::AlwaysOnTop << settings::Switch::Off;
    QTest::newRow("0 off") << QStringLiteral("0") << &settings::AlwaysOnTop << settings::Switch::Off;
    QTest::newRow("-0.5 off") << QStringLiteral("-0.5") << &settings::AlwaysOnTop << settings::Switch::Off;
    QTest::newRow("-2 off") << QStringLiteral("-2") << &settings::AlwaysOnTop << settings::Switch::Off;
    QTest::newRow("abc takes the on default") << QStringLiteral("abc") << &settings::AlwaysOnTop << settings::Switch::On;
    QTest::newRow("abc takes the off default") << QStringLiteral("abc") << &settings::SetOverActiveWnd << settings::Switch::Off;
    QTest::newRow("true is no number") << QStringLiteral("true") << &settings::SetOverActiveWnd << settings::Switch::Off;
}

void NumberTest::switchValue()
{
    QFETCH(QString, text);
    QFETCH(const settings::Key*, key);
    QFETCH(settings::Switch, expected);
    QCOMPARE(settings::switchValue(text, *key), expected);
}

void NumberTest::intervalValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<const settings::Key*>("key");
    QTest::addColumn<int>("expected");

    QTest::newRow("250.5") << QStringLiteral("250.5") << &settings::TimExec << 250;
    QTest::newRow("251.5") << QStringLiteral("251.5") << &settings::TimExec << 252;
    QTest::newRow(" 300 ") << QStringLiteral(" 300 ") << &settings::TimExec << 300;
    QTest::newRow("0 is taken") << QStringLiteral("0") << &settings::TimScanWnd << 0;
    QTest::newRow("65535 is taken") << QStringLiteral("65535") << &settings::TimKbStrk << 65535;
    QTest::newRow("-01 is negative") << QStringLiteral("-01") << &settings::TimExec << 250;
    QTest::newRow("abc") << QStringLiteral("abc") << &settings::TimExec << 250;
    QTest::newRow("70000") << QStringLiteral("70000") << &settings::TimKbStrk << 3000;
    QTest::newRow("-5") << QStringLiteral("-5") << &settings::TimScanWnd << 1000;
    QTest::newRow("65535.5 rounds out") << QStringLiteral("65535.5") << &settings::TimScanWnd << 1000;
}

void NumberTest::intervalValue()
{
    QFETCH(QString, text);
    QFETCH(const settings::Key*, key);
    QFETCH(int, expected);
    QCOMPARE(settings::intervalValue(text, *key), expected);
}

void NumberTest::decimalTextReadsBack_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("on") << qint64(-1) << QStringLiteral("-1");
    QTest::newRow("off") << qint64(0) << QStringLiteral("0");
    QTest::newRow("interval") << qint64(250) << QStringLiteral("250");
    QTest::newRow("largest interval") << qint64(65535) << QStringLiteral("65535");
}

void NumberTest::decimalTextReadsBack()
{
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(settings::decimalText(value), text);
    QCOMPARE(store::toWhole(settings::decimalText(value), -32768, 65535), std::optional<qint64>(value));
}

// Runs a second time with LC_ALL=de_DE.UTF-8 (tst_number_comma), where the separator is ",".
void NumberTest::systemDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    const QByteArray expected = qgetenv("QUIL_EXPECT_DECIMAL_POINT");
    if (!expected.isEmpty())
        QCOMPARE(point, QString::fromUtf8(expected));
    QCOMPARE(store::toWhole(QStringLiteral("250") + point + QStringLiteral("5"), 0, 65535), std::optional<qint64>(250));
    QCOMPARE(store::toWhole(QStringLiteral("251") + point + QStringLiteral("5"), 0, 65535), std::optional<qint64>(252));
    QCOMPARE(settings::intervalValue(QStringLiteral("251") + point + QStringLiteral("5"), settings::TimExec), 252);
    QCOMPARE(store::toWhole(QStringLiteral("251.5"), 0, 65535), std::optional<qint64>(252));
}

QTEST_GUILESS_MAIN(NumberTest)
#include "tst_number.moc"
