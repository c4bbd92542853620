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
    // A doubled separator (a root folder followed by "\config.ini") still names the file.
    QString path = appFolder() + relativePath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

} // namespace store
