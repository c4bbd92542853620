#include "forms/options/frmoptions.h"

#include "forms/controls/twips.h"
#include "forms/pad/frmpad.h"

#include <QDialog>

QWidget* frmOptions::build()
{
    auto* w = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    w->setWindowTitle(QStringLiteral("Opciones"));
    w->setFixedSize(forms::px(4485), forms::px(4125));
    return w;
}

void frmOptions::SetSettings(appQuilClass&)
{
    window();
}

void frmOptions::SetVarClient(frmPad* client)
{
    varClient = client;
}
