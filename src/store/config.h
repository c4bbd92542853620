#pragma once

#include <QString>

/**
 * The program's one way into profile (INI) files. Each procedure that touches a profile file makes
 * its own Config, uses it for all its calls, and drops it at its end.
 */
class Config
{
public:
    /** Why the last WriteINI on this object failed; empty when none has failed. */
    QString ErrorMessage() const;

    /**
     * Sets key `iniName` of section `iniKey` in the file `iniPathFile` (relative to the
     * application folder) to `iniValue`, creating the file, section and key where missing. Every
     * other line of the file stays byte for byte. The file is replaced whole or not at all: a
     * crash at any moment leaves the old file or the new one. Returns false, with the reason in
     * ErrorMessage(), when the value could not be stored; the file is then as it was.
     */
    bool WriteINI(const QString& iniKey, const QString& iniName, const QString& iniValue, const QString& iniPathFile);

    /**
     * The value of key `iniName` of section `iniKey` in the file `iniPathFile`, cut to its first
     * 199 characters; `iniDefault`, exactly as passed, when the file, section or key is missing or
     * the value is empty. Never fails.
     */
    QString ReadINI(const QString& iniKey, const QString& iniName, const QString& iniDefault, const QString& iniPathFile);

private:
    QString varErrorMessage;
};
