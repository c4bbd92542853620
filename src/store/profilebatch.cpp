#include "store/profilebatch.h"

#include "store/appfolder.h"
#include "store/codepage.h"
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
    QString error;
    const QString path = pathForWriting(iniPathFile, &error);
    if (path.isEmpty()) {
        m_errorMessage = error;
        return false;
    }
    // A file that exists but cannot be read is never replaced: its other keys would be lost.
    const std::optional<QByteArray> old = profile::readFile(path, &error);
    if (!old) {
        m_errorMessage = error;
        return false;
    }
    const codepage::Decoded text = codepage::decode(*old);
    QByteArray updated = text.utf8;
    for (const Value& v : m_values)
        updated = profile::withValue(updated, v.section, v.key, v.value);
    if (updated == text.utf8)
        return true;
    if (!profile::replaceFile(path, codepage::encode(updated, text.windows1252), &error)) {
        m_errorMessage = error;
        return false;
    }
    return true;
}

} // namespace store
