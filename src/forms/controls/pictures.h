#pragma once

#include <QIcon>
#include <QPixmap>

namespace forms {

/** The program icon: a small window with a grey title bar around two asterisks (32 and 16 pixels). */
QIcon programIcon();

/** The 16 x 16 pictures of the entry panel. */
QPixmap copyPicture();
QPixmap clearPicture();

} // namespace forms
