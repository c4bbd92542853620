#include "forms/controls/band.h"

#include "platform/desktop.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace forms {

namespace {
QPointer<QWidget>& keypadWindow()
{
    static QPointer<QWidget> keypad;
    return keypad;
}
bool g_onTop = false;
} // namespace

void setKeypadOnTop(QWidget* keypad, bool onTop)
{
    keypadWindow() = keypad;
    g_onTop = onTop;
    platform::OwnWindowHints& hints = platform::desktop().hints();
    hints.setTopmost(keypad->winId(), onTop);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != keypad && w->isVisible() && w->internalWinId())
            hints.setTopmost(w->internalWinId(), onTop);
    }
}

void joinKeypadBand(QWidget* window)
{
    if (g_onTop && keypadWindow() && window != keypadWindow())
        platform::desktop().hints().setTopmost(window->winId(), true);
}

} // namespace forms
