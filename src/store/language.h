#pragma once

#include "store/config.h"

#include <QString>

namespace store {

/** The caption of anything that a language file does not supply. */
inline constexpr char16_t Fallback[] = u"Valor!";

/**
 * Whether a language name may name a file of the locale folder. Empty names, "." and "..", names
 * with a folder separator ("/" or "\") or a NUL character never reach the file system.
 */
bool IsSafeLanguageName(const QString& language);

/**
 * One run of a form's ApplyLanguage: reads captions from the language file `language`
 * ("\locale\" followed by the name) through one Config object. A name that is not safe reads as a
 * missing file.
 */
class LanguageFile
{
public:
    explicit LanguageFile(const QString& language);

    /** The value of `key` in `section`, or "Valor!" when the file, section or key is missing or empty. */
    QString Caption(const QString& section, const QString& key);

private:
    Config m_config;
    QString m_relativePath;
    bool m_safe;
};

} // namespace store
