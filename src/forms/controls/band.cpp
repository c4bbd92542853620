#include "forms/controls/band.h"

#include "platform/desktop.h"

#include <QApplication>
#include <QWidget>

namespace forms {

void KeypadBand::setKeypadOnTop(QWidget* keypad, bool onTop, platform::OwnWindowHints& hints)
{
    m_keypad = keypad;
    m_onTop = onTop;
    hints.setTopmost(keypad->winId(), onTop);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != keypad && w->isVisible() && w->internalWinId())
            hints.setTopmost(w->internalWinId(), onTop);
    }
}

void KeypadBand::join(QWidget* window, platform::OwnWindowHints& hints) const
{
    if (m_onTop && m_keypad && window != m_keypad)
        hints.setTopmost(window->winId(), true);
}

} // namespace forms
