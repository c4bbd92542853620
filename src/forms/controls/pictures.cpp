#include "forms/controls/pictures.h"

namespace forms {

QIcon programIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/pictures/quil-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/pictures/quil-16.png"), QSize(16, 16));
    return icon;
}

QPixmap copyPicture()
{
    return QPixmap(QStringLiteral(":/pictures/copy.png"));
}

QPixmap clearPicture()
{
    return QPixmap(QStringLiteral(":/pictures/clear.png"));
}

} // namespace forms
