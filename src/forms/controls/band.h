#pragma once

#include <QPointer>

class QWidget;

namespace platform {
class OwnWindowHints;
}

namespace forms {

/**
 * The band of windows above all others, as the keypad uses it: when the keypad is up there, the
 * program's other windows go there too, since a dialog that stayed below it would open under it,
 * its buttons covered.
 */
class KeypadBand
{
public:
    /**
     * Keeps the keypad in the band (true) or takes it out, through the hints of the desktop it is
     * on; the program's shown windows follow it.
     */
    void setKeypadOnTop(QWidget* keypad, bool onTop, platform::OwnWindowHints& hints);

    /** Puts a window of ours that is about to be shown in the band when the keypad is in it. */
    void join(QWidget* window, platform::OwnWindowHints& hints) const;

private:
    QPointer<QWidget> m_keypad;
    bool m_onTop = false;
};

} // namespace forms
