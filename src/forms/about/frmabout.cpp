#include "forms/about/frmabout.h"

#include "forms/controls/twips.h"

#include <QDialog>

QWidget* frmAbout::build()
{
    auto* w = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    w->setWindowTitle(QStringLiteral("About"));
    w->setFixedSize(forms::px(4680), forms::px(4440));
    return w;
}

void frmAbout::SetSettings(appQuilClass&)
{
    window();
}
