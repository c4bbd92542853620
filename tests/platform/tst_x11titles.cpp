// Titles as X stores them: decoding UTF-8, Latin-1 and compound text, and the cut to a capacity.
#include "platform/desktop.h"
#include "platform/x11/titles.h"

#include <QTest>

using platform::cutTitle;
using platform::x11::decodeTitle;
using platform::x11::TitleEncoding;

Q_DECLARE_METATYPE(TitleEncoding)

class X11TitlesTest : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void cutsWithoutSplittingACharacter_data();
    void cutsWithoutSplittingACharacter();
};

void X11TitlesTest::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TitleEncoding>("encoding");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<QString>("title");

    const QString cafe = QStringLiteral("Caf\u00e9");
    QTest::newRow("utf-8") << QByteArray("Caf\xc3\xa9") << TitleEncoding::Utf8 << false << cafe;
    QTest::newRow("utf-8 cut inside a character drops it")
        << QByteArray("ab\xe2\x82") << TitleEncoding::Utf8 << true << QStringLiteral("ab");
    QTest::newRow("utf-8 cut after a character keeps it")
        << QByteArray("ab\xe2\x82\xac") << TitleEncoding::Utf8 << true << QStringLiteral("ab\u20ac");
    QTest::newRow("utf-8 invalid byte gives a replacement character")
        << QByteArray("a\xff"
                      "b")
        << TitleEncoding::Utf8 << false << QStringLiteral("a\ufffdb");
    QTest::newRow("latin-1") << QByteArray("Caf\xe9") << TitleEncoding::Latin1 << false << cafe;
    QTest::newRow("compound text in Latin-1") << QByteArray("Caf\xe9") << TitleEncoding::CompoundText << false << cafe;
    QTest::newRow("compound text with a utf-8 segment")
        << QByteArray("a\x1b%G\xe2\x82\xac\x1b%@b") << TitleEncoding::CompoundText << false
        << QStringLiteral("a\u20acb");
    QTest::newRow("compound text in Greek")
        << QByteArray("x\x1b-F\xe1\xe2") << TitleEncoding::CompoundText << false << QStringLiteral("x\u03b1\u03b2");
    QTest::newRow("compound text in Cyrillic then Latin-1 again")
        << QByteArray("\x1b-L\xbf\x1b-A\xe9") << TitleEncoding::CompoundText << false << QStringLiteral("\u041f\u00e9");
    QTest::newRow("compound text in JIS X 0208, right half")
        << QByteArray("\x1b$)B\xc6\xfc\xcb\xdc") << TitleEncoding::CompoundText << false
        << QStringLiteral("\u65e5\u672c");
    QTest::newRow("compound text in JIS X 0208, left half")
        << QByteArray("\x1b$(BF|K\\\x1b(Bx") << TitleEncoding::CompoundText << false << QStringLiteral("\u65e5\u672cx");
    QTest::newRow("compound text direction marks carry no text")
        << QByteArray("a\x9b"
                      "2]b\x9b]")
        << TitleEncoding::CompoundText << false << QStringLiteral("ab");
    QTest::newRow("compound text unknown set gives replacement characters")
        << QByteArray("\x1b-~\xa1\xa2") << TitleEncoding::CompoundText << false << QStringLiteral("\ufffd\ufffd");
}

void X11TitlesTest::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TitleEncoding, encoding);
    QFETCH(bool, truncated);
    QFETCH(QString, title);
    QCOMPARE(decodeTitle(bytes, encoding, truncated), title);
}

void X11TitlesTest::cutsWithoutSplittingACharacter_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("cut");

    const QString emoji = QStringLiteral("\U0001F600");
    QTest::newRow("shorter") << QStringLiteral("abc") << 254 << QStringLiteral("abc");
    QTest::newRow("exactly the capacity") << QString(254, QLatin1Char('a')) << 254 << QString(254, QLatin1Char('a'));
    QTest::newRow("one over") << QString(255, QLatin1Char('a')) << 254 << QString(254, QLatin1Char('a'));
    QTest::newRow("accented letters count once") << QString(300, QChar(0xe9)) << 254 << QString(254, QChar(0xe9));
    QTest::newRow("surrogate pair across the cut")
        << QString(253, QLatin1Char('a')) + emoji + QStringLiteral("zz") << 254 << QString(253, QLatin1Char('a'));
    QTest::newRow("surrogate pair before the cut") << QString(252, QLatin1Char('a')) + emoji + QStringLiteral("zz")
                                                   << 254 << QString(252, QLatin1Char('a')) + emoji;
    QTest::newRow("no room") << QStringLiteral("abc") << 0 << QString();
}

void X11TitlesTest::cutsWithoutSplittingACharacter()
{
    QFETCH(QString, title);
    QFETCH(int, maxChars);
    QFETCH(QString, cut);
    QCOMPARE(cutTitle(title, maxChars), cut);
}

QTEST_GUILESS_MAIN(X11TitlesTest)
#include "tst_x11titles.moc"
