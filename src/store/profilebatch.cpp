#include "store/profilebatch.h"

#include "store/appfolder.h"
#include "store/profile.h"
#include "store/profilefile.h"

namespace store {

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

bool ProfileBatch::commit(const QString& iniPathFile)
{
    const QString path = resolvePath(iniPathFile);
    QString error;
    // A file that exists but cannot be read is never replaced: its other keys would be lost.
    const std::optional<QByteArray> old = profile::readFile(path, &error);
    if (!old) {
        m_errorMessage = error;
        return false;
    }
    QByteArray updated = *old;
    for (const Value& v : m_values)
        updated = profile::withValue(updated, v.section, v.key, v.value);
    if (updated == *old)
        return true;
    if (!profile::replaceFile(path, updated, &error)) {
        m_errorMessage = error;
        return false;
    }
    return true;
}

} // namespace store
