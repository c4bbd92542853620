#include "store/locations.h"

#include <QDir>

namespace store {

namespace {

QString userFolder(const QString& xdgVariable, const QString& home, const QString& homeDefault)
{
    if (QDir::isAbsolutePath(xdgVariable))
        return QDir::cleanPath(xdgVariable) + QStringLiteral("/quil");
    if (home.isEmpty())
        return {};
    return QDir::cleanPath(home + QLatin1Char('/') + homeDefault) + QStringLiteral("/quil");
}

} // namespace

Locations chooseLocations(const HostFacts& facts)
{
    const QString exe = QDir::cleanPath(facts.executableFolder);
    auto beside = [&](const QString& name) { return exe + QLatin1Char('/') + name; };

    Locations at;
    if (facts.isFolder(beside(QStringLiteral("locale"))) || facts.isFolder(beside(QStringLiteral("docs")))) {
        at.dataFolder = exe;
    } else if (const QString moved = QDir::cleanPath(beside(facts.binToData)); facts.isFolder(moved)) {
        at.dataFolder = moved;
    } else if (facts.isFolder(facts.installDataFolder)) {
        at.dataFolder = QDir::cleanPath(facts.installDataFolder);
    } else {
        at.dataFolder = exe;
    }

    const QString settingsBeside = beside(QStringLiteral("config.ini"));
    const bool settingsFileThere = facts.exists(settingsBeside);
    const bool wanted = facts.portableByDefault || settingsFileThere
        || facts.exists(beside(QString::fromUtf16(PortableMarker)));
    const bool canWrite = settingsFileThere ? facts.writable(settingsBeside) : facts.writable(exe);
    const bool installFolder = exe == QDir::cleanPath(facts.installBinFolder);
    at.portable = wanted && canWrite && !installFolder;
    if (QDir::isAbsolutePath(facts.appData)) {
        at.userSettingsFolder = QDir::cleanPath(facts.appData) + QStringLiteral("/Quil");
        at.userDataFolder = at.userSettingsFolder;
    } else {
        at.userSettingsFolder = userFolder(facts.xdgConfigHome, facts.home, QStringLiteral(".config"));
        at.userDataFolder = userFolder(facts.xdgDataHome, facts.home, QStringLiteral(".local/share"));
    }
    at.settingsFolder = at.portable ? exe : at.userSettingsFolder;
    return at;
}

} // namespace store
