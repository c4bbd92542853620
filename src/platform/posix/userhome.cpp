#include "platform/files.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

namespace platform::files {

QString userHome()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    // Services and su without a login start without HOME.
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir && *account->pw_dir)
        return QFile::decodeName(account->pw_dir);
    return {};
}

QString appDataFolder()
{
    return {};
}

bool portableByDefault()
{
    return false;
}

} // namespace platform::files
