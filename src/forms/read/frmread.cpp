#include "forms/read/frmread.h"

#include "forms/controls/pictures.h"
#include "forms/controls/twips.h"

#include <QWidget>

QWidget* frmRead::build()
{
    auto* w = new QWidget(nullptr, Qt::Window);
    w->setWindowTitle(QStringLiteral("Help"));
    w->setWindowIcon(forms::programIcon());
    w->resize(forms::px(11325), forms::px(7740));
    return w;
}

void frmRead::SetSettings(appQuilClass&)
{
}
