#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

/** Whole-file reads of small regular files (profile files, help pages) and replacements of profile files. */
namespace platform::files {

/** Larger files are not profile files of ours; they are neither read nor rewritten. */
inline constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

/**
 * The bytes of the regular file `path`: empty when the file or its folder does not exist; nullopt,
 * with the reason in `error` when given, when it exists but cannot be read whole (no permission, not
 * a regular file, larger than `maxSize`, a read error). Never waits on a pipe or device, and reads
 * no byte of a file whose size is already over `maxSize`.
 */
std::optional<QByteArray> readFile(const QString& path, QString* error = nullptr, qint64 maxSize = MaxFileSize);

/**
 * Replaces the file `path` with `content`, or creates it: the bytes go to a new file in the same
 * folder, which is flushed to disk and then renamed over `path`, so that `path` holds the old bytes
 * or the new ones whole at every moment. Where the file system allows, the new file has no name
 * until it is complete, so that a process killed meanwhile leaves nothing behind. The new file keeps the old one's
 * permission bits and, where allowed, its owner; a file that did not exist is made for the user alone (settings are
 * private); a symbolic link is followed and stays, and a link that leads nowhere gets its file. When the folder
 * refuses the new file or the rename (read-only, sticky, a file mounted on its own) but the file itself is writable,
 * the bytes are written into the file in place: whole or not at all for a killed process as long as the file is at
 * most a page (4096 bytes) long, possibly with empty lines added at its end; a power loss during that write may leave
 * a mix. Fails, leaving `path` as it was and no new file behind, when `path` is not writable (checked first, as the
 * rename would replace a read-only file), is not a regular file, or its folder cannot take the new file (missing,
 * read-only, full) and the file does not exist yet; the reason goes to `error`.
 */
bool replaceFile(const QString& path, QByteArrayView content, QString* error);

/**
 * Removes what replaceFile() leaves beside `path` when its process dies between naming the new
 * file and renaming it over `path`: regular files named ".<name of path>.tmp-" followed by hex
 * digits, last changed more than `minimumAgeSeconds` ago (younger ones may belong to a write that
 * is still going on). Every other file stays. Returns how many files it removed.
 */
int removeLeftovers(const QString& path, int minimumAgeSeconds = 60);

/** Tests: whether replaceFile() starts the new file unnamed where the file system allows (the
    default) or always names it at once, as on file systems without unnamed files. */
void setUnnamedNewFiles(bool allowed);

/** The user's home folder: HOME, else the account's entry in the user database; empty when neither names one. */
QString userHome();

/** The system's folder for programs' per-user data (APPDATA on Windows); empty where there is none. */
QString appDataFolder();

/** Whether a program keeps its settings beside itself unless told otherwise, as programs do on Windows. */
bool portableByDefault();

} // namespace platform::files
