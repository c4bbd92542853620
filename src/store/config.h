#pragma once

#include <QString>

/**
 * The program's one way into profile (INI) files. Each procedure that touches a profile file makes
 * its own Config, uses it for all its calls, and drops it at its end.
 */
class Config
{
public:
    /** Why the last failed writeIni on this object failed; empty when none has failed. A later
        successful write leaves it as it is. */
    QString errorMessage() const;

    /**
     * Sets key `iniName` of section `iniKey` in the file `iniPathFile` (relative to the
     * application folder) to `iniValue`, creating the file, section and key where missing. Every
     * other line of the file stays byte for byte. The file is replaced whole or not at all: a
     * crash at any moment leaves the old file or the new one. Returns false, with the reason in
     * errorMessage(), when the value could not be stored (read-only or unreadable file, missing or
     * read-only folder, full disk, or names and value that the format cannot hold: a line break,
     * NUL, an empty name, "]" in the section or "=" in the key); the file is then as it was.
     * Blanks around the value are not stored. A value that is already in the file is not
     * written again. A file in Windows-1252 (see readIni) stays in that code page unless the value
     * holds a character that it lacks; the whole file is then stored as UTF-8. config.ini that
     * cannot be written beside the executable takes the per-user file's place (ProfileBatch::commit).
     */
    bool writeIni(const QString& iniKey, const QString& iniName, const QString& iniValue, const QString& iniPathFile);

    /**
     * The value of key `iniName` of section `iniKey` in the file `iniPathFile`, cut to its first
     * 199 characters; `iniDefault`, exactly as passed, when the file, section or key is missing,
     * the file cannot be read or the value is empty. A file that is not valid UTF-8 (and does not
     * start with the UTF-8 byte order mark) is read as Windows-1252. Never fails.
     */
    QString readIni(const QString& iniKey, const QString& iniName, const QString& iniDefault,
                    const QString& iniPathFile);

private:
    QString m_errorMessage;
};
