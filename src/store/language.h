#pragma once

#include "store/captionkeys.h"
#include "store/config.h"

#include <QString>

#include <functional>

namespace store {

/** The caption of anything that a language file does not supply. */
inline constexpr char16_t Fallback[] = u"Valor!";

/**
 * Whether a language name may name a file of the locale folder. Empty names, "." and "..", names
 * with a folder separator ("/" or "\") or a NUL character never reach the file system.
 */
bool isSafeLanguageName(const QString& language);

/** The variables through which the desktop names the user's language. */
struct LanguageEnvironment
{
    QString language; // LANGUAGE: a list of languages separated by ":"
    QString lcAll;
    QString lcMessages;
    QString lang;
};

/**
 * The language that the environment asks for, as gettext reads it: the locale is the first of
 * LC_ALL, LC_MESSAGES and LANG that is set; unless that locale is "C" or "POSIX", each entry of
 * LANGUAGE and then the locale are tried in turn. A locale name such as "pt_BR.UTF-8@euro" is tried
 * as "pt_BR@euro", "pt_BR", "pt@euro" and "pt". The first name for which `hasFile` is true wins;
 * "en" when there is none.
 */
QString environmentLanguage(const LanguageEnvironment& environment, const std::function<bool(const QString&)>& hasFile);

/** Whether the language is English, the language of the help pages: "en", "en_GB", "en.ini" and the like. */
bool isEnglish(const QString& language);

/** Whether a language file of that name lies in a locale folder. */
bool languageFileExists(const QString& language);

/** The language used when the settings name none: environmentLanguage() of this process. */
QString defaultLanguage();

/**
 * One run of a form's applyLanguage: reads captions from the language file `language`
 * ("\locale\" followed by the name) through one Config object. A name that is not safe reads as a
 * missing file.
 */
class LanguageFile
{
public:
    explicit LanguageFile(const QString& language);

    /** The value of `key` in `section`, or "Valor!" when the file, section or key is missing or empty. */
    QString caption(const QString& section, const QString& key);

    /** The same for the caption `id` of a reader's table. */
    template <typename Id, std::size_t N> QString caption(const CaptionTable<Id, N>& table, Id id)
    {
        return caption(QString::fromLatin1(table.section), QString::fromLatin1(table.name(id)));
    }

    /** The language's name in its own words (the key Name of the section QuilLanguage), or the file
        name when the file gives none. */
    QString ownName();

    /** Right to left when the language's own name is written right to left (Arabic, Hebrew, ...). */
    Qt::LayoutDirection direction();

private:
    Config m_config;
    QString m_language;
    QString m_relativePath;
    bool m_safe;
};

} // namespace store
