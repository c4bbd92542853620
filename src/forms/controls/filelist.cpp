#include "forms/controls/filelist.h"

#include <QDir>
#include <QSet>

namespace forms {

void FileList::setPath(const QString& path)
{
    setPaths({path});
}

void FileList::setPaths(const QStringList& paths)
{
    m_path = paths.value(0);
    m_names.clear();
    QSet<QString> listed;
    for (const QString& path : paths) {
        // Without QDir::Hidden and QDir::System: no dot files, no fifos, sockets, devices or broken links.
        const QDir dir(path, QString(), QDir::Unsorted, QDir::Files | QDir::NoDotAndDotDot);
        if (!dir.exists())
            continue;
        for (const QString& name : dir.entryList()) {
            if (!listed.contains(name)) {
                listed.insert(name);
                m_names << name;
            }
        }
    }
}

} // namespace forms
