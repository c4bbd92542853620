#include "forms/controls/band.h"

#include "platform/windowsystem.h"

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
    platform::WindowSystem& host = platform::host();
    host.setTopmost(keypad->winId(), onTop);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != keypad && w->isVisible() && w->internalWinId())
            host.setTopmost(w->internalWinId(), onTop);
    }
}

void joinKeypadBand(QWidget* window)
{
    if (g_onTop && keypadWindow() && window != keypadWindow())
        platform::host().setTopmost(window->winId(), true);
}

} // namespace forms
