// Language files: the names that never reach the file system, the fallback caption, the language
// files that ship, their own names and directions, and which of them a desktop's locale picks.
#include "files.h"

#include "store/appfolder.h"
#include "store/language.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

using store::LanguageFile;

using testsupport::writeBytes;

namespace {

const QString Valor = QStringLiteral("Valor!");

using Key = store::SectionKey;

// Every key of a complete language file, in the order the forms read them.
constexpr const auto& AllKeys = store::LanguageFileKeys;

QStringList shippedLanguages()
{
    return QDir(QStringLiteral(QUIL_LOCALE_DIR)).entryList(QDir::Files, QDir::Name);
}

// Counts the files opened in the watched folders (the folders themselves included).
class OpenWatch
{
public:
    OpenWatch()
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool watch(const QString& folder)
    {
        return m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN) >= 0;
    }
    int opens()
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;
                 p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++count;
        }
        return count;
    }

private:
    int m_fd;
};

} // namespace

class LanguageTest : public QObject
{
    Q_OBJECT

private slots:
    void safeName_data();
    void safeName();
    void unsafeNameOpensNothing_data();
    void unsafeNameOpensNothing();
    void missingFileGivesFallback();
    void captions_data();
    void captions();
    void shippedFileIsComplete_data();
    void shippedFileIsComplete();
    void englishTexts_data();
    void englishTexts();
    void environmentLanguage_data();
    void environmentLanguage();
    void desktopLocalePicksShippedFile_data();
    void desktopLocalePicksShippedFile();
    void ownNameAndDirection_data();
    void ownNameAndDirection();
    void english_data();
    void english();
};

void LanguageTest::safeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("en") << QStringLiteral("en") << true;
    QTest::newRow("en.ini") << QStringLiteral("en.ini") << true;
    QTest::newRow("three dots") << QStringLiteral("...") << true;
    QTest::newRow("blank inside") << QStringLiteral("pt br") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow(".") << QStringLiteral(".") << false;
    QTest::newRow("..") << QStringLiteral("..") << false;
    QTest::newRow("../config.ini") << QStringLiteral("../config.ini") << false;
    QTest::newRow("..\\config.ini") << QStringLiteral("..\\config.ini") << false;
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << false;
    QTest::newRow("slash at the end") << QStringLiteral("en/") << false;
    QTest::newRow("NUL") << (QStringLiteral("en") + QChar(0) + QStringLiteral("x")) << false;
}

void LanguageTest::safeName()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(store::isSafeLanguageName(name), safe);
}

void LanguageTest::unsafeNameOpensNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("opens");
    // The control row: the same text in a file that the name may reach is read.
    QTest::newRow("leak (allowed)") << QStringLiteral("leak") << QStringLiteral("Leaked") << true;
    QTest::newRow("../config.ini") << QStringLiteral("../config.ini") << Valor << false;
    QTest::newRow("..\\config.ini") << QStringLiteral("..\\config.ini") << Valor << false;
    QTest::newRow("..") << QStringLiteral("..") << Valor << false;
    QTest::newRow(".") << QStringLiteral(".") << Valor << false;
    QTest::newRow("empty") << QString() << Valor << false;
    QTest::newRow("NUL") << QStringLiteral("leak") + QChar(0) << Valor << false;
}

void LanguageTest::unsafeNameOpensNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(bool, opens);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Every key of a language file, in the settings file that "../config.ini" would reach.
    QByteArray leak;
    QByteArray section;
    for (const Key& key : AllKeys) {
        if (section != key.section) {
            section = key.section;
            leak += "[" + section + "]\n";
        }
        leak += QByteArray(key.name) + "=Leaked\n";
    }
    writeBytes(folder.path() + QStringLiteral("/config.ini"), leak);
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("locale")));
    writeBytes(folder.path() + QStringLiteral("/locale/leak"), leak);
    store::setAppFolder(folder.path());

    OpenWatch watch;
    QVERIFY(watch.watch(folder.path()));
    QVERIFY(watch.watch(folder.path() + QStringLiteral("/locale")));
    LanguageFile file(name);
    QStringList captions;
    for (const Key& key : AllKeys)
        captions << file.caption(QLatin1String(key.section), QLatin1String(key.name));
    const int opened = watch.opens();
    store::setAppFolder(QString());

    QCOMPARE(captions, QStringList(std::size(AllKeys), expected));
    QVERIFY2((opened > 0) == opens, qPrintable(QStringLiteral("%1 file opens").arg(opened)));
}

void LanguageTest::missingFileGivesFallback()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    store::setAppFolder(folder.path()); // no locale folder at all
    LanguageFile file(QStringLiteral("en"));
    for (const Key& key : AllKeys)
        QCOMPARE(file.caption(QLatin1String(key.section), QLatin1String(key.name)), Valor);
    store::setAppFolder(QString());
}

void LanguageTest::captions_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QByteArray file = "[QuilPadLgn]\nmnuEdit=&Edit\nlblRead=\n[QuilOptions]\nbtnOk= OK \n";
    QTest::newRow("present") << file << QStringLiteral("mnuEdit") << QStringLiteral("&Edit");
    QTest::newRow("missing key alone") << file << QStringLiteral("mnuAbout") << Valor;
    QTest::newRow("empty value") << file << QStringLiteral("lblRead") << Valor;
    QTest::newRow("other section") << file << QStringLiteral("btnOk") << Valor;
    QTest::newRow("file of the classic program in Windows-1252")
        << QByteArray("[QuilPadLgn]\r\nmnuEdit=&Edici\xF3n\r\nmnuAbout=\x93Quil\x94\r\n") << QStringLiteral("mnuEdit")
        << QStringLiteral("&Edición");
    QTest::newRow("lone CR line ends") << QByteArray("[QuilPadLgn]\rmnuEdit=&Edit\rmnuAbout=About Quil\r")
                                       << QStringLiteral("mnuAbout") << QStringLiteral("About Quil");
    QTest::newRow("long caption cut") << QByteArray("[QuilPadLgn]\nmnuAbout=" + QString(250, u'ó').toUtf8() + "\n")
                                      << QStringLiteral("mnuAbout") << QString(199, u'ó');
}

void LanguageTest::captions()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("locale")));
    writeBytes(folder.path() + QStringLiteral("/locale/xx"), file);
    store::setAppFolder(folder.path());
    LanguageFile language(QStringLiteral("xx"));
    const QString caption = language.caption(QStringLiteral("QuilPadLgn"), key);
    store::setAppFolder(QString());
    QCOMPARE(caption, expected);
}

void LanguageTest::shippedFileIsComplete_data()
{
    QTest::addColumn<QString>("language");
    const QStringList languages = shippedLanguages();
    QVERIFY(languages.size() >= 15);
    for (const QString& language : languages)
        QTest::newRow(qPrintable(language)) << language;
}

void LanguageTest::shippedFileIsComplete()
{
    QFETCH(QString, language);
    QFile source(QStringLiteral(QUIL_LOCALE_DIR "/") + language);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    QVERIFY2(!decoder.hasError(), "not UTF-8");

    // Exactly the three sections and the keys that the forms read, each once.
    QStringList expected;
    QString section;
    for (const Key& key : AllKeys) {
        if (section != QLatin1String(key.section)) {
            section = QLatin1String(key.section);
            expected << QLatin1Char('[') + section + QLatin1Char(']');
        }
        expected << QLatin1String(key.name);
    }
    QStringList found;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        found << (line.startsWith(QLatin1Char('[')) ? line : line.section(QLatin1Char('='), 0, 0));
    QCOMPARE(found, expected);

    store::setAppFolder(QFileInfo(QStringLiteral(QUIL_LOCALE_DIR)).path());
    LanguageFile file(language);
    for (const Key& key : AllKeys) {
        const QString caption = file.caption(QLatin1String(key.section), QLatin1String(key.name));
        QVERIFY2(caption != Valor && !caption.trimmed().isEmpty(), key.name);
    }
    store::setAppFolder(QString());
}

void LanguageTest::englishTexts_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    const QString pad = QStringLiteral("QuilPadLgn");
    QTest::newRow("mnuEdit") << pad << QStringLiteral("mnuEdit") << QStringLiteral("&Edit");
    QTest::newRow("mnuCopy") << pad << QStringLiteral("mnuCopy") << QStringLiteral("&Copy");
    QTest::newRow("mnuOption") << pad << QStringLiteral("mnuOption") << QStringLiteral("&Options");
    QTest::newRow("mnuHelp") << pad << QStringLiteral("mnuHelp") << QStringLiteral("&Help");
    QTest::newRow("mnuHelpTopics") << pad << QStringLiteral("mnuHelpTopics") << QStringLiteral("How to use?");
    QTest::newRow("mnuAbout") << pad << QStringLiteral("mnuAbout") << QStringLiteral("About Quil");
    QTest::newRow("Me") << QStringLiteral("QuilAbout") << QStringLiteral("Me") << QStringLiteral("About");
}

void LanguageTest::englishTexts()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, text);
    store::setAppFolder(QFileInfo(QStringLiteral(QUIL_LOCALE_DIR)).path());
    LanguageFile file(QStringLiteral("en"));
    const QString caption = file.caption(section, key);
    store::setAppFolder(QString());
    QCOMPARE(caption, text);
}

void LanguageTest::environmentLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");

    const QStringList shipped{QStringLiteral("en"), QStringLiteral("es")};
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << ""
                                 << "" << shipped << "en";
    QTest::newRow("LANG") << ""
                          << ""
                          << ""
                          << "es_ES.UTF-8" << shipped << "es";
    QTest::newRow("LANG without a file") << ""
                                         << ""
                                         << ""
                                         << "fr_FR.UTF-8" << shipped << "en";
    QTest::newRow("LANG without any file") << ""
                                           << ""
                                           << ""
                                           << "es_ES.UTF-8" << QStringList{} << "en";
    QTest::newRow("LC_MESSAGES over LANG") << ""
                                           << ""
                                           << "es_AR.UTF-8"
                                           << "fr_FR.UTF-8" << QStringList{"es", "fr"} << "es";
    QTest::newRow("LC_ALL over LC_MESSAGES") << ""
                                             << "fr_FR"
                                             << "es_ES"
                                             << "" << QStringList{"es", "fr"} << "fr";
    QTest::newRow("LC_ALL without a file still wins") << ""
                                                      << "de_DE"
                                                      << "es_ES"
                                                      << "" << shipped << "en";
    QTest::newRow("empty LC_ALL does not count") << ""
                                                 << ""
                                                 << ""
                                                 << "es_ES" << shipped << "es";
    QTest::newRow("LANGUAGE first") << "fr:es"
                                    << ""
                                    << ""
                                    << "es_ES.UTF-8" << QStringList{"es", "fr"} << "fr";
    QTest::newRow("LANGUAGE entries in turn, then the locale") << "de:it"
                                                               << ""
                                                               << ""
                                                               << "es_ES.UTF-8" << shipped << "es";
    QTest::newRow("LANGUAGE ignored in the C locale") << "es"
                                                      << ""
                                                      << ""
                                                      << "C" << shipped << "en";
    QTest::newRow("LANGUAGE ignored in the POSIX locale") << "es"
                                                          << "POSIX"
                                                          << ""
                                                          << "es_ES" << shipped << "en";
    QTest::newRow("LANGUAGE ignored without a locale") << "es"
                                                       << ""
                                                       << ""
                                                       << "" << shipped << "en";
    QTest::newRow("LANGUAGE in C.UTF-8") << "es"
                                         << ""
                                         << ""
                                         << "C.UTF-8" << shipped << "es";
    QTest::newRow("territory file first") << ""
                                          << ""
                                          << ""
                                          << "pt_BR.UTF-8" << QStringList{"pt", "pt_BR"} << "pt_BR";
    QTest::newRow("language file for a territory") << ""
                                                   << ""
                                                   << ""
                                                   << "pt_BR.UTF-8" << QStringList{"pt"} << "pt";
    QTest::newRow("modifier") << ""
                              << ""
                              << ""
                              << "ca_ES.UTF-8@valencia" << QStringList{"ca", "ca@valencia"} << "ca@valencia";
    QTest::newRow("codeset is not part of the name")
        << ""
        << ""
        << ""
        << "es_ES.ISO-8859-1" << QStringList{"es_ES.ISO-8859-1", "es"} << "es";
}

void LanguageTest::environmentLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QStringList asked;
    const QString actual = store::environmentLanguage({language, lcAll, lcMessages, lang}, [&](const QString& name) {
        asked << name;
        return files.contains(name);
    });
    QVERIFY2(actual == expected,
             qPrintable(QStringLiteral("chose \"%1\" after asking for %2, expected \"%3\"")
                            .arg(actual, asked.join(QStringLiteral(", ")), expected)));
}

// The shipped files are named so that the desktop's locale finds them: a territory's file only for
// that territory (Brazilian Portuguese is not Portugal's, Simplified Chinese not Taiwan's).
void LanguageTest::desktopLocalePicksShippedFile_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("expected");
    QTest::newRow("German") << "de_DE.UTF-8"
                            << "de";
    QTest::newRow("Austrian German") << "de_AT.UTF-8"
                                     << "de";
    QTest::newRow("French of Canada") << "fr_CA.UTF-8"
                                      << "fr";
    QTest::newRow("Italian") << "it_IT.UTF-8"
                             << "it";
    QTest::newRow("Brazilian Portuguese") << "pt_BR.UTF-8"
                                          << "pt_BR";
    QTest::newRow("Portuguese of Portugal") << "pt_PT.UTF-8"
                                            << "en";
    QTest::newRow("Dutch of Belgium") << "nl_BE.UTF-8"
                                      << "nl";
    QTest::newRow("Polish") << "pl_PL.UTF-8"
                            << "pl";
    QTest::newRow("Russian") << "ru_RU.UTF-8"
                             << "ru";
    QTest::newRow("Ukrainian") << "uk_UA.UTF-8"
                               << "uk";
    QTest::newRow("Turkish") << "tr_TR.UTF-8"
                             << "tr";
    QTest::newRow("Japanese") << "ja_JP.UTF-8"
                              << "ja";
    QTest::newRow("Simplified Chinese") << "zh_CN.UTF-8"
                                        << "zh_CN";
    QTest::newRow("Traditional Chinese") << "zh_TW.UTF-8"
                                         << "en";
    QTest::newRow("Arabic of Egypt") << "ar_EG.UTF-8"
                                     << "ar";
    QTest::newRow("Hebrew") << "he_IL.UTF-8"
                            << "he";
    QTest::newRow("Spanish of Mexico") << "es_MX.UTF-8"
                                       << "es";
}

void LanguageTest::desktopLocalePicksShippedFile()
{
    QFETCH(QString, lang);
    QFETCH(QString, expected);
    const QStringList shipped = shippedLanguages();
    const QString actual = store::environmentLanguage({QString(), QString(), QString(), lang},
                                                      [&](const QString& name) { return shipped.contains(name); });
    QCOMPARE(actual, expected);
}

void LanguageTest::ownNameAndDirection_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("en") << "en"
                        << "English" << false;
    QTest::newRow("es") << "es"
                        << "Español" << false;
    QTest::newRow("de") << "de"
                        << "Deutsch" << false;
    QTest::newRow("fr") << "fr"
                        << "Français" << false;
    QTest::newRow("it") << "it"
                        << "Italiano" << false;
    QTest::newRow("pt_BR") << "pt_BR"
                           << "Português (Brasil)" << false;
    QTest::newRow("nl") << "nl"
                        << "Nederlands" << false;
    QTest::newRow("pl") << "pl"
                        << "Polski" << false;
    QTest::newRow("ru") << "ru"
                        << "Русский" << false;
    QTest::newRow("uk") << "uk"
                        << "Українська" << false;
    QTest::newRow("tr") << "tr"
                        << "Türkçe" << false;
    QTest::newRow("ja") << "ja"
                        << "日本語" << false;
    QTest::newRow("zh_CN") << "zh_CN"
                           << "简体中文" << false;
    QTest::newRow("ar") << "ar"
                        << "العربية" << true;
    QTest::newRow("he") << "he"
                        << "עברית" << true;
    // Without a file, or without a name in it: the file name, left to right.
    QTest::newRow("no file") << "xx"
                             << "xx" << false;
}

void LanguageTest::ownNameAndDirection()
{
    QFETCH(QString, language);
    QFETCH(QString, name);
    QFETCH(bool, rightToLeft);
    store::setAppFolder(QFileInfo(QStringLiteral(QUIL_LOCALE_DIR)).path());
    LanguageFile file(language);
    const QString ownName = file.ownName();
    const Qt::LayoutDirection direction = file.direction();
    store::setAppFolder(QString());
    QCOMPARE(ownName, name);
    QCOMPARE(direction, rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

void LanguageTest::english_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("english");
    QTest::newRow("en") << "en" << true;
    QTest::newRow("en_GB") << "en_GB" << true;
    QTest::newRow("en.ini") << "en.ini" << true;
    QTest::newRow("en@shaw") << "en@shaw" << true;
    QTest::newRow("es") << "es" << false;
    QTest::newRow("eng") << "eng" << false;
    QTest::newRow("pt_BR") << "pt_BR" << false;
    QTest::newRow("empty") << "" << false;
}

void LanguageTest::english()
{
    QFETCH(QString, language);
    QFETCH(bool, english);
    QCOMPARE(store::isEnglish(language), english);
}

QTEST_GUILESS_MAIN(LanguageTest)
#include "tst_language.moc"
