#include "forms/controls/direction.h"

#include "store/config.h"
#include "store/language.h"
#include "store/settings.h"

#include <QWidget>

namespace forms {

Qt::LayoutDirection languageDirection()
{
    const store::settings::Key& key = store::settings::Language;
    Config config;
    const QString language = config.ReadINI(QString::fromUtf16(key.section), QString::fromUtf16(key.name),
                                            store::settings::DefaultText(key),
                                            QString::fromUtf16(store::settings::FileName));
    return store::LanguageFile(language).Direction();
}

void setFormDirection(QWidget* window)
{
    window->setLayoutDirection(languageDirection());
}

} // namespace forms
