#pragma once

// The real quil in direct mode in a folder of its own, with quick polls, and the user's moves on
// the test desktop: bringing a window to the front long enough to become the target, clicking
// the key that shows a digit, turning to the keypad.

#include "desktop.h"
#include "keypadview.h"
#include "quilprocess.h"

#include <QByteArray>

namespace testsupport {

struct DirectQuil
{
    /** `pollMs`: the fallback poll of the foreground, short so that tests need not wait for it. */
    explicit DirectQuil(const QByteArray& extraSettings = {}, int pollMs = 500);

    /** The keypad as it stands on the screen now. */
    KeypadView view();
    /** Brings `window` to the front for longer than one poll, so that it becomes the target. */
    bool aimAt(quint32 window);
    /**
     * Clicks into the middle of `window` as the user does, and waits as aimAt() does: after a target
     * closed, only a window that the user pressed into becomes the target on X11.
     */
    bool clickInto(quint32 window);
    /** Clicks the key that shows `digit`; false when no key shows it on the screen. */
    bool clickDigit(int digit);
    /** Makes the keypad the active window. */
    bool focusKeypad();

    Desktop desktop;
    QuilProcess quil;
    ClientWindow window;
};

} // namespace testsupport
