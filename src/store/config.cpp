#include "store/config.h"

#include "store/appfolder.h"
#include "store/profile.h"
#include "store/profilefile.h"

namespace {
// The value buffer of the classic profile read holds 200 characters, its terminator included.
constexpr qsizetype ReadLimit = 199;
} // namespace

QString Config::ErrorMessage() const
{
    return varErrorMessage;
}

bool Config::WriteINI(const QString& iniKey, const QString& iniName, const QString& iniValue,
                      const QString& iniPathFile)
{
    const QByteArray section = iniKey.toUtf8();
    const QByteArray key = iniName.toUtf8();
    const QByteArray value = iniValue.toUtf8();
    const QString problem = store::profile::writeProblem(section, key, value);
    if (!problem.isEmpty()) {
        varErrorMessage = problem;
        return false;
    }

    const QString path = store::resolvePath(iniPathFile);
    QString error;
    // A file that exists but cannot be read is never replaced: its other keys would be lost.
    const std::optional<QByteArray> old = store::profile::readFile(path, &error);
    if (!old) {
        varErrorMessage = error;
        return false;
    }
    const QByteArray updated = store::profile::withValue(*old, section, key, value);
    if (updated == *old)
        return true;
    if (!store::profile::replaceFile(path, updated, &error)) {
        varErrorMessage = error;
        return false;
    }
    return true;
}

QString Config::ReadINI(const QString& iniKey, const QString& iniName, const QString& iniDefault,
                        const QString& iniPathFile)
{
    const std::optional<QByteArray> file = store::profile::readFile(store::resolvePath(iniPathFile));
    if (!file)
        return iniDefault;
    const std::optional<QByteArrayView> value = store::profile::findValue(*file, iniKey.toUtf8(), iniName.toUtf8());
    if (!value || value->isEmpty())
        return iniDefault;
    return store::profile::decodeCut(*value, ReadLimit);
}
