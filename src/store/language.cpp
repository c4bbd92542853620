#include "store/language.h"

#include "store/appfolder.h"

#include <QFileInfo>
#include <QStringList>

namespace store {

namespace {

// "ll_CC.codeset@modifier" as the names a language file may have, the most precise first.
QStringList namesOf(const QString& locale)
{
    QString name = locale;
    QString modifier;
    if (const qsizetype at = name.indexOf(u'@'); at >= 0) {
        modifier = name.mid(at);
        name.truncate(at);
    }
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
        name.truncate(dot);
    const QString language = name.section(u'_', 0, 0);
    QStringList names;
    for (const QString& candidate : {name + modifier, name, language + modifier, language}) {
        if (!candidate.isEmpty() && !names.contains(candidate))
            names << candidate;
    }
    return names;
}

} // namespace

QString environmentLanguage(const LanguageEnvironment& environment, const std::function<bool(const QString&)>& hasFile)
{
    QString locale;
    for (const QString& variable : {environment.lcAll, environment.lcMessages, environment.lang}) {
        if (!variable.isEmpty()) {
            locale = variable;
            break;
        }
    }
    // gettext's rule: a program in the C locale speaks the language of its source, whatever LANGUAGE says.
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return QStringLiteral("en");
    QStringList wanted = environment.language.split(u':', Qt::SkipEmptyParts);
    wanted << locale;
    for (const QString& entry : wanted) {
        for (const QString& name : namesOf(entry)) {
            if (hasFile(name))
                return name;
        }
    }
    return QStringLiteral("en");
}

bool isEnglish(const QString& language)
{
    const QStringList names = namesOf(language);
    return !names.isEmpty() && names.last() == QLatin1String("en");
}

bool languageFileExists(const QString& language)
{
    return isSafeLanguageName(language) && QFileInfo(resolvePath(QStringLiteral("\\locale\\") + language)).isFile();
}

QString defaultLanguage()
{
    const LanguageEnvironment environment{qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LC_ALL"),
                                          qEnvironmentVariable("LC_MESSAGES"), qEnvironmentVariable("LANG")};
    return environmentLanguage(environment, languageFileExists);
}

bool isSafeLanguageName(const QString& language)
{
    if (language.isEmpty() || language == QLatin1String(".") || language == QLatin1String(".."))
        return false;
    for (const QChar c : language) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isNull())
            return false;
    }
    return true;
}

LanguageFile::LanguageFile(const QString& language)
    : m_language(language)
    , m_relativePath(QStringLiteral("\\locale\\") + language)
    , m_safe(isSafeLanguageName(language))
{
}

QString LanguageFile::caption(const QString& section, const QString& key)
{
    const QString fallback = QString::fromUtf16(Fallback);
    if (!m_safe)
        return fallback;
    return m_config.readIni(section, key, fallback, m_relativePath);
}

QString LanguageFile::ownName()
{
    const QString name = caption(LanguageCaptionKeys, LanguageCaption::Name);
    return name == QString::fromUtf16(Fallback) ? m_language : name;
}

Qt::LayoutDirection LanguageFile::direction()
{
    // The translator's own word decides, so that a user's own file of any name is mirrored too.
    return ownName().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace store
