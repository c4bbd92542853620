#pragma once

#include <QString>
#include <QStringList>

namespace forms {

/**
 * The names of the ordinary files of a folder, as a file list shows them: no folders, no hidden
 * files, no sockets or devices; every name, whatever its extension, in the order in which the
 * folder listing returns them (not sorted). A folder that is missing or cannot be read lists
 * nothing. Not a window: nothing in the program needs to see it.
 */
class FileList
{
public:
    /** Lists the folder `path` now. */
    void setPath(const QString& path);
    /** Lists each folder in turn now; a name that an earlier folder listed is not listed again. */
    void setPaths(const QStringList& paths);
    QString path() const { return m_path; }

    int listCount() const { return static_cast<int>(m_names.size()); }
    /** The bare file name at `index`, 0 to listCount() - 1. */
    QString List(int index) const { return m_names.value(index); }

private:
    QString m_path;
    QStringList m_names;
};

} // namespace forms
