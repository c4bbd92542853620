#include "forms/controls/direction.h"

#include "store/language.h"
#include "store/settings.h"

#include <QWidget>

namespace forms {

Qt::LayoutDirection languageDirection()
{
    return store::LanguageFile(store::settings::read(store::settings::Language)).direction();
}

void setFormDirection(QWidget* window)
{
    window->setLayoutDirection(languageDirection());
}

} // namespace forms
