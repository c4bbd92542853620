#include "platform/files.h"

#include <QDir>

namespace platform::files {

QString userHome()
{
    return QDir::fromNativeSeparators(qEnvironmentVariable("USERPROFILE"));
}

QString appDataFolder()
{
    return QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
}

bool portableByDefault()
{
    return true;
}

} // namespace platform::files
