#include "store/appfolder.h"

#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <optional>

namespace store {

namespace {

std::optional<Locations>& current()
{
    static std::optional<Locations> at;
    return at;
}

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

HostFacts thisHost()
{
    HostFacts facts;
    facts.executableFolder
        = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    const QString bin = QStringLiteral(QUIL_INSTALL_BINDIR);
    const QString canonicalBin = QFileInfo(bin).canonicalFilePath();
    facts.installBinFolder = canonicalBin.isEmpty() ? bin : canonicalBin;
    facts.installDataFolder = QStringLiteral(QUIL_INSTALL_DATADIR);
    facts.binToData = QStringLiteral(QUIL_BIN_TO_DATADIR);
    facts.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    facts.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    facts.home = platform::files::userHome();
    facts.appData = platform::files::appDataFolder();
    facts.portableByDefault = platform::files::portableByDefault();
    facts.exists = entryExists;
    facts.isFolder = [](const QString& path) { return QFileInfo(path).isDir(); };
    facts.writable = [](const QString& path) {
        const QFileInfo info(path);
        // A write makes the file that a link leading nowhere names, in the folder of that file.
        if (info.isSymLink() && !info.exists())
            return QFileInfo(QFileInfo(info.symLinkTarget()).path()).isWritable();
        return info.isWritable();
    };
    return facts;
}

QString normalized(const QString& relativePath)
{
    QString relative = relativePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return relative;
}

bool isSettingsFile(const QString& relative)
{
    return relative == QLatin1String("/config.ini");
}

// Makes `folder` and the missing ones above it, each for the user alone.
bool makePrivateFolders(const QString& folder, QString* error)
{
    QStringList missing;
    for (QString f = QDir::cleanPath(folder); !entryExists(f); f = QFileInfo(f).path()) {
        missing.prepend(f);
        if (QFileInfo(f).path() == f)
            break;
    }
    for (const QString& f : missing) {
        if (!QDir().mkdir(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) && !QFileInfo(f).isDir()) {
            if (error)
                *error = QStringLiteral("Cannot make the settings folder %1").arg(f);
            return false;
        }
    }
    return true;
}

} // namespace

const Locations& locations()
{
    if (!current())
        current() = chooseLocations(thisHost());
    return *current();
}

QString appFolder()
{
    return locations().dataFolder;
}

void setAppFolder(const QString& folder)
{
    if (folder.isEmpty())
        current().reset();
    else
        current() = Locations{folder, folder, QString(), true, QString()};
}

void setLocations(const Locations& at)
{
    current() = at;
}

QString resolvePath(const QString& relativePath)
{
    // Only the caller's backslashes are separators: on this file system a folder name may hold one.
    const QString relative = normalized(relativePath);
    const Locations& at = locations();
    if (isSettingsFile(relative))
        return at.settingsFolder.isEmpty() ? QString() : at.settingsFolder + relative;
    if (relative.startsWith(QLatin1String("/locale/")) && !at.userDataFolder.isEmpty()) {
        const QString own = at.userDataFolder + relative;
        if (entryExists(own))
            return own;
    }
    return at.dataFolder + relative;
}

QString pathForWriting(const QString& relativePath, QString* error)
{
    const QString path = resolvePath(relativePath);
    const Locations& at = locations();
    if (!isSettingsFile(normalized(relativePath)) || at.portable)
        return path;
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No folder for the settings: neither XDG_CONFIG_HOME nor a home folder is known");
        return {};
    }
    return makePrivateFolders(at.settingsFolder, error) ? path : QString();
}

bool isSettingsPath(const QString& relativePath)
{
    return isSettingsFile(normalized(relativePath));
}

QString settingsFallbackForWriting(QString* error)
{
    const Locations& at = locations();
    if (!at.portable || at.userSettingsFolder.isEmpty() || at.userSettingsFolder == at.settingsFolder)
        return {};
    if (!makePrivateFolders(at.userSettingsFolder, error))
        return {};
    return at.userSettingsFolder + QStringLiteral("/config.ini");
}

QStringList languageFolders()
{
    const Locations& at = locations();
    QStringList folders{at.dataFolder + QStringLiteral("/locale/")};
    if (!at.userDataFolder.isEmpty() && at.userDataFolder != at.dataFolder)
        folders << at.userDataFolder + QStringLiteral("/locale/");
    return folders;
}

} // namespace store
