#pragma once

#include "store/locations.h"

#include <QString>
#include <QStringList>

namespace store {

/** Where the program's files lie in this run (chooseLocations() for this process), decided at the first call. */
const Locations& locations();

/** The folder that holds locale/ and docs/. */
QString appFolder();

/**
 * Tests: puts every file of the program into one folder, as in a portable folder (data and
 * config.ini there, no language files of the user's own). An empty path decides anew from the
 * running executable and the environment.
 */
void setAppFolder(const QString& folder);

/** Tests: these locations instead of the ones of the running executable and its environment. */
void setLocations(const Locations& at);

/**
 * The file that a path written relative to the application folder names ("\config.ini",
 * "\locale\en", "\docs\1"; every backslash a folder separator): config.ini in the settings folder,
 * a language file in the user's own locale folder when one of that name lies there, else in the
 * data folder; anything else in the data folder. The folder and the path are joined by plain
 * concatenation, so a folder with a trailing separator gives a doubled one, which still names the
 * file. Empty for config.ini when there is no settings folder.
 */
QString resolvePath(const QString& relativePath);

/**
 * resolvePath() for a write: when it names config.ini in the per-user folder, that folder and the
 * missing folders above it are made first, readable by the user alone. Empty, with the reason in
 * `error`, when there is no settings folder or it cannot be made.
 */
QString pathForWriting(const QString& relativePath, QString* error);

/** Whether a path written relative to the application folder names config.ini. */
bool isSettingsPath(const QString& relativePath);

/**
 * In portable mode, the per-user config.ini, where settings go that cannot be written beside the
 * executable; its folder is made first, as pathForWriting() makes it. Empty when there is none (not
 * in portable mode, or the user has no folder for settings) or, with the reason in `error`, when its
 * folder cannot be made.
 */
QString settingsFallbackForWriting(QString* error);

/** The folders whose files are languages, in the order they are offered: the data folder's locale/,
    then the user's own. */
QStringList languageFolders();

} // namespace store
