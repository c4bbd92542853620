#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace store {

/**
 * Values for a profile file, gathered first and then written together: the file is replaced once,
 * so that a process killed at any moment leaves it with all of them or with none.
 */
class ProfileBatch
{
public:
    /**
     * Adds the value `iniValue` for key `iniName` of section `iniKey`, as Config::WriteINI takes them.
     * Values are written in the order added; a later value for the same key wins. Returns false,
     * adding nothing, with the reason in errorMessage(), for names or a value that the format cannot
     * hold (see Config::WriteINI).
     */
    bool set(const QString& iniKey, const QString& iniName, const QString& iniValue);

    /**
     * Writes every value added so far into the file `iniPathFile` (relative to the application
     * folder) in one replacement, with the guarantees of Config::WriteINI: every other line stays
     * byte for byte, and a crash at any moment leaves the old file or the new one. Nothing is
     * written when the file already holds every value. Returns false, with the reason in
     * errorMessage(), when the file could not be written; it is then as it was, and the batch keeps
     * its values, so that they can go to another file.
     */
    bool commit(const QString& iniPathFile);

    /** Why the last failed set() or commit() failed; empty when none has failed. */
    QString errorMessage() const { return m_errorMessage; }

    bool isEmpty() const { return m_values.isEmpty(); }

private:
    struct Value
    {
        QByteArray section;
        QByteArray key;
        QByteArray value;
    };

    QList<Value> m_values;
    QString m_errorMessage;
};

} // namespace store
