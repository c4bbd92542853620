#pragma once

#include <QString>

#include <functional>

namespace store {

/** The name of the file that puts the settings beside the executable even before a config.ini exists. */
inline constexpr char16_t PortableMarker[] = u".portable";

/** Where the program's files lie during one run. */
struct Locations
{
    /** Holds locale/ and docs/. */
    QString dataFolder;
    /** Holds config.ini; empty when the user has no folder for settings (no home at all). */
    QString settingsFolder;
    /** Holds the user's own locale/ folder; empty when there is none. */
    QString userDataFolder;
    /** The settings lie beside the executable (portable mode), not in the per-user folder. */
    bool portable = false;
    /** The per-user folder for config.ini, known in portable mode too: settings that cannot be
        written beside the executable go there. Empty when the user has no folder for settings. */
    QString userSettingsFolder = {};

    bool operator==(const Locations&) const = default;
};

/** What the choice of locations depends on. */
struct HostFacts
{
    /** The folder of the running executable, links resolved. */
    QString executableFolder;
    /** The install prefix's bin and data folders as built in, and the one relative to the other. */
    QString installBinFolder;
    QString installDataFolder;
    QString binToData;
    /** The environment: XDG_CONFIG_HOME, XDG_DATA_HOME and the user's home folder. */
    QString xdgConfigHome;
    QString xdgDataHome;
    QString home;
    /** Windows: the user's roaming application data folder (APPDATA), which then holds the per-user
        settings and languages in Quil/. */
    QString appData = {};
    /** Windows keeps the settings beside the executable, as the program always did there, wherever
        they can be written; no marker file is needed. */
    bool portableByDefault = false;
    /** Whether a file or folder of that name exists; a symbolic link counts even when it leads nowhere. */
    std::function<bool(const QString&)> exists;
    /** Whether that is a folder (or a link to one). */
    std::function<bool(const QString&)> isFolder;
    /** Whether the user may write that file or folder; for a symbolic link that leads nowhere, whether
        the file it names can be made. */
    std::function<bool(const QString&)> writable;
};

/**
 * The rule for where things live:
 * - data: beside the executable when the folder locale/ or docs/ lies there (a build, a portable
 *   folder; /usr/bin/locale is a program, not a folder), else
 *   the install prefix's share/quil found from the executable (a moved prefix), else the one built in,
 *   else beside the executable;
 * - settings: beside the executable in portable mode, that is when the folder holds config.ini or
 *   the marker file and the settings can be written there (config.ini is writable, or there is no
 *   config.ini and the folder is writable), and never in the install prefix's bin folder; else the
 *   per-user folder $XDG_CONFIG_HOME/quil, by default ~/.config/quil. A read-only config.ini beside
 *   the executable does not make it portable: no change could be saved there;
 * - the user's own languages: $XDG_DATA_HOME/quil/locale, by default ~/.local/share/quil/locale.
 * XDG variables that hold no absolute path are ignored, as the XDG base directory rules say.
 * On Windows the settings lie beside the executable whenever they can be written there, else in
 * %APPDATA%\Quil, which also holds the user's own locale\ folder.
 */
Locations chooseLocations(const HostFacts& facts);

} // namespace store
