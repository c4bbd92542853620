#include "store/appfolder.h"

#include <QCoreApplication>
#include <QDir>

namespace store {

namespace {
QString& overrideFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString appFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setAppFolder(const QString& folder)
{
    overrideFolder() = folder;
}

QString resolvePath(const QString& relativePath)
{
    // Only the caller's backslashes are separators: on this file system a folder name may hold one.
    // A doubled separator (a root folder followed by "\config.ini") still names the file.
    QString relative = relativePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return appFolder() + relative;
}

} // namespace store
