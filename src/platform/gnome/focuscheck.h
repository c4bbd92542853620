#pragma once

#include "platform/desktop.h"

namespace platform::gnome {

/** What the keys need of the window tracking, asked right before each key. */
class FocusCheck
{
public:
    virtual ~FocusCheck() = default;

    /** Whether `window` still exists. False for the handle 0. */
    virtual bool exists(WindowHandle window) = 0;

    /** Whether `window` has the keyboard focus now; false when the answer cannot be had. */
    virtual bool hasFocus(WindowHandle window) = 0;
};

} // namespace platform::gnome
