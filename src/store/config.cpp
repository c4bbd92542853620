#include "store/config.h"

#include "store/appfolder.h"
#include "store/codepage.h"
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

    QString error;
    const QString path = store::pathForWriting(iniPathFile, &error);
    if (path.isEmpty()) {
        varErrorMessage = error;
        return false;
    }
    // A file that exists but cannot be read is never replaced: its other keys would be lost.
    const std::optional<QByteArray> old = store::profile::readFile(path, &error);
    if (!old) {
        varErrorMessage = error;
        return false;
    }
    const store::codepage::Decoded text = store::codepage::decode(*old);
    const QByteArray updated = store::profile::withValue(text.utf8, section, key, value);
    if (updated == text.utf8)
        return true;
    if (!store::profile::replaceFile(path, store::codepage::encode(updated, text.windows1252), &error)) {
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
    const QByteArray text = store::codepage::decode(*file).utf8;
    const std::optional<QByteArrayView> value = store::profile::findValue(text, iniKey.toUtf8(), iniName.toUtf8());
    if (!value || value->isEmpty())
        return iniDefault;
    return store::profile::decodeCut(*value, ReadLimit);
}
