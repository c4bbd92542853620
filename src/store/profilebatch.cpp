#include "store/profilebatch.h"

#include "store/appfolder.h"
#include "store/codepage.h"
#include "store/profile.h"
#include "platform/files.h"
#include "store/settings.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStore, "quil.store", QtWarningMsg)

namespace store {

namespace {

void tell(const QString& line)
{
    qCWarning(lcStore).noquote() << line;
}

} // namespace

bool ProfileBatch::set(const QString& iniKey, const QString& iniName, const QString& iniValue)
{
    Value v{iniKey.toUtf8(), iniName.toUtf8(), iniValue.toUtf8()};
    const QString problem = profile::writeProblem(v.section, v.key, v.value);
    if (!problem.isEmpty()) {
        m_errorMessage = problem;
        return false;
    }
    m_values.append(std::move(v));
    return true;
}

bool ProfileBatch::set(const settings::Key& key, const QString& iniValue)
{
    return set(QString::fromUtf16(key.section), QString::fromUtf16(key.name), iniValue);
}

bool ProfileBatch::commit(const QString& iniPathFile)
{
    QString error;
    const QString path = pathForWriting(iniPathFile, &error);
    if (!path.isEmpty() && writeFile(path, &error))
        return true;
    if (!isSettingsPath(iniPathFile)) {
        m_errorMessage = error;
        return false;
    }
    // Settings are not lost without a word: in portable mode they go to the per-user file, and
    // either way the log (quil.store) tells what happened. Callers do not look at the result.
    QString fallbackError;
    const QString fallback = settingsFallbackForWriting(&fallbackError);
    if (!fallback.isEmpty() && writeFile(fallback, &fallbackError)) {
        tell(QStringLiteral("%1; the settings are saved in %2 instead").arg(error, fallback));
        return true;
    }
    if (fallbackError.isEmpty())
        tell(QStringLiteral("%1; the settings are not saved").arg(error));
    else
        tell(QStringLiteral("%1; %2; the settings are not saved").arg(error, fallbackError));
    m_errorMessage = error;
    return false;
}

bool ProfileBatch::writeFile(const QString& path, QString* error) const
{
    // A file that exists but cannot be read is never replaced: its other keys would be lost.
    const std::optional<QByteArray> old = platform::files::readFile(path, error);
    if (!old)
        return false;
    const codepage::Decoded text = codepage::decode(*old);
    QByteArray updated = text.utf8;
    for (const Value& v : m_values)
        updated = profile::withValue(updated, v.section, v.key, v.value);
    if (updated == text.utf8)
        return true;
    return platform::files::replaceFile(path, codepage::encode(updated, text.windows1252), error);
}

} // namespace store
