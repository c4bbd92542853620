#include "store/config.h"

#include "store/appfolder.h"
#include "store/codepage.h"
#include "store/profile.h"
#include "store/profilebatch.h"
#include "platform/files.h"

namespace {
// The value buffer of the classic profile read holds 200 characters, its terminator included.
constexpr qsizetype ReadLimit = 199;
} // namespace

QString Config::errorMessage() const
{
    return m_errorMessage;
}

bool Config::writeIni(const QString& iniKey, const QString& iniName, const QString& iniValue,
                      const QString& iniPathFile)
{
    store::ProfileBatch batch;
    if (!batch.set(iniKey, iniName, iniValue) || !batch.commit(iniPathFile)) {
        m_errorMessage = batch.errorMessage();
        return false;
    }
    return true;
}

QString Config::readIni(const QString& iniKey, const QString& iniName, const QString& iniDefault,
                        const QString& iniPathFile)
{
    const std::optional<QByteArray> file = platform::files::readFile(store::resolvePath(iniPathFile));
    if (!file)
        return iniDefault;
    const QByteArray text = store::codepage::decode(*file).utf8;
    const std::optional<QByteArrayView> value = store::profile::findValue(text, iniKey.toUtf8(), iniName.toUtf8());
    if (!value || value->isEmpty())
        return iniDefault;
    return store::profile::decodeCut(*value, ReadLimit);
}
