#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace store {

namespace settings {
struct Key;
}

/**
 * Values for a profile file, gathered first and then written together: the file is replaced once,
 * so that a process killed at any moment leaves it with all of them or with none.
 */
class ProfileBatch
{
public:
    /**
     * Adds the value `iniValue` for key `iniName` of section `iniKey`, as Config::writeIni takes them.
     * Values are written in the order added; a later value for the same key wins. Returns false,
     * adding nothing, with the reason in errorMessage(), for names or a value that the format cannot
     * hold (see Config::writeIni).
     */
    bool set(const QString& iniKey, const QString& iniName, const QString& iniValue);
    /** The same for a key of the settings file. */
    bool set(const settings::Key& key, const QString& iniValue);

    /**
     * Writes every value added so far into the file `iniPathFile` (relative to the application
     * folder) in one replacement, with the guarantees of Config::writeIni: every other line stays
     * byte for byte, and a crash at any moment leaves the old file or the new one. Nothing is
     * written when the file already holds every value. For config.ini the per-user folder is made
     * first where the settings live there (pathForWriting()).
     *
     * Settings are not lost without a word: when config.ini beside the executable (portable mode)
     * cannot be written, the values go to the per-user config.ini instead, and a line on standard
     * error says so; a settings file that cannot be written anywhere is told there too (never a
     * value). Returns true when the values are stored, also in that other file; false, with the
     * reason in errorMessage(), when they are stored nowhere: every file is then as it was, and the
     * batch keeps its values.
     */
    bool commit(const QString& iniPathFile);

    /** Why the last failed set() or commit() failed; empty when none has failed. */
    QString errorMessage() const { return m_errorMessage; }

    bool isEmpty() const { return m_values.isEmpty(); }

private:
    bool writeFile(const QString& path, QString* error) const;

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
