#include "store/language.h"

namespace store {

bool IsSafeLanguageName(const QString& language)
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
    : m_relativePath(QStringLiteral("\\locale\\") + language)
    , m_safe(IsSafeLanguageName(language))
{
}

QString LanguageFile::Caption(const QString& section, const QString& key)
{
    const QString fallback = QString::fromUtf16(Fallback);
    if (!m_safe)
        return fallback;
    return m_config.ReadINI(section, key, fallback, m_relativePath);
}

} // namespace store
