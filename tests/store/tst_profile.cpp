// The profile format on bytes: what a read finds, what a write changes, the 199-character cut.
#include "store/codepage.h"
#include "store/profile.h"

#include <QTest>

using namespace store::profile;

Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {
QByteArray bytes(const char* text)
{
    return QByteArray(text);
}

QString shown(const std::optional<QByteArray>& value)
{
    return value ? QString::fromLatin1(value->toPercentEncoding(" []=;")) : QStringLiteral("(no key)");
}
} // namespace

class ProfileTest : public QObject
{
    Q_OBJECT

private slots:
    void findValue_data();
    void findValue();
    void withValue_data();
    void withValue();
    void writeProblem_data();
    void writeProblem();
    void decodeCut_data();
    void decodeCut();
    void codePage_data();
    void codePage();
    void everyByteConvertsBack();
};

void ProfileTest::findValue_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<std::optional<QByteArray>>("expected");

    using V = std::optional<QByteArray>;
    QTest::newRow("plain") << bytes("[QuilPad]\ntimExec=250\n") << bytes("QuilPad") << bytes("timExec") << V("250");
    QTest::newRow("section case") << bytes("[QUILPAD]\ntimExec=250\n") << bytes("quilpad") << bytes("timExec")
                                  << V("250");
    QTest::newRow("key case") << bytes("[QuilPad]\nTIMEXEC=250\n") << bytes("QuilPad") << bytes("timexec") << V("250");
    QTest::newRow("blanks around everything")
        << bytes(" \t[ QuilPad ]\t\n\t timExec \t=\t 250 \t\n") << bytes("QuilPad") << bytes("timExec") << V("250");
    QTest::newRow("CRLF") << bytes("[QuilPad]\r\ntimExec=250\r\n") << bytes("QuilPad") << bytes("timExec") << V("250");
    QTest::newRow("last line without line end")
        << bytes("[QuilPad]\ntimExec=250") << bytes("QuilPad") << bytes("timExec") << V("250");
    QTest::newRow("comment is no key") << bytes("[QuilPad]\n;timExec=1\n  ; timExec=2\ntimExec=3\n") << bytes("QuilPad")
                                       << bytes("timExec") << V("3");
    QTest::newRow("empty value") << bytes("[QuilConfig]\nlanguage=\n") << bytes("QuilConfig") << bytes("language")
                                 << V("");
    QTest::newRow("blank value") << bytes("[QuilConfig]\nlanguage=  \t\n") << bytes("QuilConfig") << bytes("language")
                                 << V("");
    QTest::newRow("value holds =") << bytes("[S]\nk=a=b\n") << bytes("S") << bytes("k") << V("a=b");
    QTest::newRow("missing file is empty") << bytes("") << bytes("QuilConfig") << bytes("language") << V();
    QTest::newRow("missing section") << bytes("[QuilPad]\nlanguage=fr\n") << bytes("QuilConfig") << bytes("language")
                                     << V();
    QTest::newRow("missing key") << bytes("[QuilConfig]\nlang=fr\n") << bytes("QuilConfig") << bytes("language") << V();
    QTest::newRow("key of the next section")
        << bytes("[QuilConfig]\n[QuilPad]\nlanguage=fr\n") << bytes("QuilConfig") << bytes("language") << V();
    QTest::newRow("key above every section")
        << bytes("language=fr\n[QuilConfig]\n") << bytes("QuilConfig") << bytes("language") << V();
    QTest::newRow("first of two keys") << bytes("[S]\nk=1\nK=2\n") << bytes("S") << bytes("k") << V("1");
    QTest::newRow("key in a repeated section")
        << bytes("[S]\na=1\n[T]\nk=0\n[s]\nk=2\n") << bytes("S") << bytes("k") << V("2");
    QTest::newRow("byte order mark") << bytes("\xEF\xBB\xBF[QuilConfig]\nlanguage=es\n") << bytes("QuilConfig")
                                     << bytes("language") << V("es");
    QTest::newRow("section line without ]")
        << bytes("[QuilPad\ntimExec=5\n") << bytes("QuilPad") << bytes("timExec") << V("5");
    QTest::newRow("text after ]") << bytes("[QuilPad] ; pad\ntimExec=5\n") << bytes("QuilPad") << bytes("timExec")
                                  << V("5");
    QTest::newRow("unicode case") << QString::fromUtf8("[Ñandú]\nÉté=1\n").toUtf8()
                                  << QString::fromUtf8("ñANDÚ").toUtf8() << QString::fromUtf8("éTÉ").toUtf8() << V("1");
    QTest::newRow("invalid UTF-8 value") << bytes("[S]\nk=\xFF\xFE\n") << bytes("S") << bytes("k") << V("\xFF\xFE");
    QTest::newRow("invalid UTF-8 name matches its own bytes")
        << bytes("[S\xFF]\nk=1\n") << bytes("S\xFF") << bytes("k") << V("1");
    QTest::newRow("invalid UTF-8 name is no other case")
        << bytes("[S\xFF]\nk=1\n") << bytes("s\xFF") << bytes("k") << V();
    QTest::newRow("lone CR ends a line") << bytes("[S]\nk=1\r \r\n") << bytes("S") << bytes("k") << V("1");
    QTest::newRow("lone CRs throughout") << bytes("[A]\rk=0\r[S]\rx=2\rk=1\r") << bytes("S") << bytes("k") << V("1");
    QTest::newRow("key after a lone CR is no part of the line before")
        << bytes("[S]\r; comment\rk=1") << bytes("S") << bytes("k") << V("1");
}

void ProfileTest::findValue()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(std::optional<QByteArray>, expected);
    const std::optional<QByteArrayView> found = store::profile::findValue(file, section, key);
    const std::optional<QByteArray> actual = found ? std::optional(found->toByteArray()) : std::nullopt;
    QVERIFY2(actual == expected,
             qPrintable(QStringLiteral("read %1, expected %2").arg(shown(actual), shown(expected))));
}

void ProfileTest::withValue_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty file") << bytes("") << bytes("QuilPad") << bytes("timExec") << bytes("300")
                                << bytes("[QuilPad]\ntimExec=300\n");
    QTest::newRow("replace keeps spelling and spacing")
        << bytes("; mine\n[quilpad]\r\n  TIMEXEC = 250  \r\nx=1\r\n") << bytes("QuilPad") << bytes("timExec")
        << bytes("300") << bytes("; mine\n[quilpad]\r\n  TIMEXEC = 300  \r\nx=1\r\n");
    QTest::newRow("replace an empty value")
        << bytes("[S]\nk=\nz=2\n") << bytes("S") << bytes("k") << bytes("v") << bytes("[S]\nk=v\nz=2\n");
    QTest::newRow("replace the first of two keys")
        << bytes("[S]\nk=1\nk=2\n") << bytes("S") << bytes("K") << bytes("3") << bytes("[S]\nk=3\nk=2\n");
    QTest::newRow("new key after the last key, before comments and blanks")
        << bytes("[QuilPad]\r\ntimExec=250\r\n; about the next one\r\n\r\n[QuilConfig]\r\nlanguage=en\r\n")
        << bytes("QuilPad") << bytes("timScanWnd") << bytes("1000")
        << bytes("[QuilPad]\r\ntimExec=250\r\ntimScanWnd=1000\r\n; about the next one\r\n\r\n"
                 "[QuilConfig]\r\nlanguage=en\r\n");
    QTest::newRow("new key right after a section line of its own")
        << bytes("[QuilPad]\n\n[QuilConfig]\nlanguage=en\n") << bytes("QuilPad") << bytes("timExec") << bytes("1")
        << bytes("[QuilPad]\ntimExec=1\n\n[QuilConfig]\nlanguage=en\n");
    QTest::newRow("new key goes to the first of two sections")
        << bytes("[S]\na=1\n[T]\n[S]\nb=2\n") << bytes("S") << bytes("c") << bytes("3")
        << bytes("[S]\na=1\nc=3\n[T]\n[S]\nb=2\n");
    QTest::newRow("new section at the end")
        << bytes("[QuilPad]\ntimExec=250\n; end\n") << bytes("QuilConfig") << bytes("language") << bytes("fr")
        << bytes("[QuilPad]\ntimExec=250\n; end\n[QuilConfig]\nlanguage=fr\n");
    QTest::newRow("new section in a CRLF file")
        << bytes("[QuilPad]\r\ntimExec=250\r\n") << bytes("QuilConfig") << bytes("language") << bytes("fr")
        << bytes("[QuilPad]\r\ntimExec=250\r\n[QuilConfig]\r\nlanguage=fr\r\n");
    QTest::newRow("last line without line end")
        << bytes("[QuilPad]\ntimExec=250") << bytes("QuilPad") << bytes("timKbStrk") << bytes("3000")
        << bytes("[QuilPad]\ntimExec=250\ntimKbStrk=3000\n");
    QTest::newRow("last section line without line end")
        << bytes("[QuilPad]") << bytes("QuilPad") << bytes("timExec") << bytes("1") << bytes("[QuilPad]\ntimExec=1\n");
    QTest::newRow("invalid UTF-8 elsewhere stays")
        << bytes("[A]\nk=\xFF\xFE\x80\n\xC3\x28 odd line\n[QuilPad]\ntimExec=250\n") << bytes("QuilPad")
        << bytes("timExec") << bytes("300")
        << bytes("[A]\nk=\xFF\xFE\x80\n\xC3\x28 odd line\n[QuilPad]\ntimExec=300\n");
    QTest::newRow("byte order mark alone")
        << bytes("\xEF\xBB\xBF") << bytes("S") << bytes("k") << bytes("v") << bytes("\xEF\xBB\xBF[S]\nk=v\n");
    QTest::newRow("keys above every section stay")
        << bytes("k=0\n") << bytes("S") << bytes("k") << bytes("1") << bytes("k=0\n[S]\nk=1\n");
    QTest::newRow("names and value without their blanks")
        << bytes("") << bytes(" S ") << bytes("\tk ") << bytes("  fr  ") << bytes("[S]\nk=fr\n");
    QTest::newRow("multi-byte value") << bytes("[S]\nk=a\n") << bytes("S") << bytes("k")
                                      << QString::fromUtf8("Ñandú😀").toUtf8()
                                      << QString::fromUtf8("[S]\nk=Ñandú😀\n").toUtf8();
}

void ProfileTest::withValue()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    QVERIFY(store::profile::writeProblem(section, key, value).isEmpty());
    const QByteArray actual = store::profile::withValue(file, section, key, value);
    QVERIFY2(actual == expected,
             qPrintable(QStringLiteral("wrote\n%1\nexpected\n%2").arg(shown(actual), shown(expected))));
    const std::optional<QByteArrayView> readBack = store::profile::findValue(actual, section, key);
    QVERIFY(readBack);
    QCOMPARE(readBack->toByteArray(), value.trimmed());
}

void ProfileTest::writeProblem_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("writable");

    QTest::newRow("ordinary") << bytes("QuilPad") << bytes("timExec") << bytes("250") << true;
    QTest::newRow("empty value") << bytes("QuilConfig") << bytes("language") << bytes("") << true;
    QTest::newRow("value with = and ;") << bytes("S") << bytes("k") << bytes("a=b;c") << true;
    QTest::newRow("empty section") << bytes(" ") << bytes("k") << bytes("v") << false;
    QTest::newRow("empty key") << bytes("S") << bytes("") << bytes("v") << false;
    QTest::newRow("line feed in value") << bytes("S") << bytes("k") << bytes("a\n[S]") << false;
    QTest::newRow("carriage return in value") << bytes("S") << bytes("k") << bytes("a\rb") << false;
    QTest::newRow("NUL in value") << bytes("S") << bytes("k") << QByteArray("a\0b", 3) << false;
    QTest::newRow("line feed in key") << bytes("S") << bytes("k\nx") << bytes("v") << false;
    QTest::newRow("] in section") << bytes("S]x") << bytes("k") << bytes("v") << false;
    QTest::newRow("= in key") << bytes("S") << bytes("k=x") << bytes("v") << false;
    QTest::newRow("key like a section line") << bytes("S") << bytes("[k") << bytes("v") << false;
    QTest::newRow("key like a comment") << bytes("S") << bytes(";k") << bytes("v") << false;
}

void ProfileTest::writeProblem()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(bool, writable);
    const QString problem = store::profile::writeProblem(section, key, value);
    QVERIFY2(problem.isEmpty() == writable, qPrintable(QStringLiteral("problem: \"%1\"").arg(problem)));
}

void ProfileTest::decodeCut_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("expected");

    QTest::newRow("short") << bytes("fr") << QStringLiteral("fr");
    QTest::newRow("199 ASCII") << QByteArray(199, 'a') << QString(199, u'a');
    QTest::newRow("250 ASCII") << QByteArray(250, 'a') << QString(199, u'a');
    QTest::newRow("250 two-byte") << QString(250, u'é').toUtf8() << QString(199, u'é');
    QTest::newRow("250 three-byte") << QString(250, u'€').toUtf8() << QString(199, u'€');
    const QString emoji = QString::fromUtf8("😀");
    QTest::newRow("250 four-byte") << emoji.repeated(250).toUtf8() << emoji.repeated(199);
    QTest::newRow("surrogate pair at the cut")
        << (QString(198, u'a') + emoji + emoji).toUtf8() << QString(198, u'a') + emoji;
    QTest::newRow("invalid bytes are one character each")
        << QByteArray(250, '\xFF') << QString(199, QChar::ReplacementCharacter);
}

void ProfileTest::decodeCut()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, expected);
    const QString actual = store::profile::decodeCut(utf8, 199);
    QVERIFY2(actual == expected,
             qPrintable(QStringLiteral("cut to %1 UTF-16 units (%2...), expected %3 (%4...)")
                            .arg(actual.size())
                            .arg(actual.left(8))
                            .arg(expected.size())
                            .arg(expected.left(8))));
}

void ProfileTest::codePage_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("windows1252");
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII") << bytes("[S]\nk=v\n") << false << QStringLiteral("[S]\nk=v\n");
    QTest::newRow("UTF-8 up to four bytes") << QString::fromUtf8("é€😀").toUtf8() << false << QString::fromUtf8("é€😀");
    QTest::newRow("Latin-1 letters") << bytes("\xE9\xF1\xFF\xA0") << true << QStringLiteral("éñÿ\u00A0");
    QTest::newRow("the 0x80 row") << bytes("\x80\x85\x8A\x93\x94\x99\x9F") << true << QStringLiteral("€…Š“”™Ÿ");
    QTest::newRow("undefined bytes keep their numbers")
        << bytes("\x81\x8D\x8F\x90\x9D") << true << QStringLiteral("\u0081\u008D\u008F\u0090\u009D");
    QTest::newRow("overlong UTF-8") << bytes("\xC0\xAF") << true << QStringLiteral("À¯");
    QTest::newRow("UTF-8 surrogate") << bytes("\xED\xA0\x80") << true << QStringLiteral("í\u00A0€");
    QTest::newRow("beyond U+10FFFF") << bytes("\xF4\x90\x80\x80") << true << QStringLiteral("ô\u0090€€");
    QTest::newRow("sequence cut at the end") << bytes("a\xC3") << true << QStringLiteral("aÃ");
    QTest::newRow("byte order mark declares UTF-8")
        << bytes("\xEF\xBB\xBFk=\xFF") << false << QStringLiteral("k=\uFFFD");
}

void ProfileTest::codePage()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, windows1252);
    QFETCH(QString, text);
    const store::codepage::Decoded decoded = store::codepage::decode(file);
    QCOMPARE(decoded.windows1252, windows1252);
    QCOMPARE(QString::fromUtf8(decoded.utf8), text);
    QCOMPARE(store::codepage::encode(decoded.utf8, decoded.windows1252), file);
}

// Files written for the classic program come back byte for byte, whatever bytes they hold.
void ProfileTest::everyByteConvertsBack()
{
    for (int b = 0x80; b < 0x100; ++b) {
        const QByteArray file = "k=" + QByteArray(1, char(b)) + "\n";
        const store::codepage::Decoded decoded = store::codepage::decode(file);
        QVERIFY2(decoded.windows1252, qPrintable(QString::number(b, 16)));
        const QByteArray back = store::codepage::encode(decoded.utf8, true);
        QVERIFY2(back == file,
                 qPrintable(QStringLiteral("byte %1 came back as %2")
                                .arg(QString::number(b, 16), QString::fromLatin1(back.toHex()))));
    }
}

QTEST_GUILESS_MAIN(ProfileTest)
#include "tst_profile.moc"
