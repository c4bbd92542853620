#include "forms/controls/filelist.h"

#include <QDir>

namespace forms {

void FileList::setPath(const QString& path)
{
    m_path = path;
    // Without QDir::Hidden and QDir::System: no dot files, no fifos, sockets, devices or broken links.
    QDir dir(path, QString(), QDir::Unsorted, QDir::Files | QDir::NoDotAndDotDot);
    m_names = dir.exists() ? dir.entryList() : QStringList();
}

} // namespace forms
