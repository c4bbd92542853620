#pragma once

// Which way keys go into a window on Windows: the rule that picks the path, apart from the window
// system's calls, so that it tests with any class name.

#include "platform/desktop.h"

#include <QString>

namespace platform::windows {

/**
 * The path for keys into a window whose focused control has the class `focusClass` inside a
 * top-level window of class `topClass`. Windows that read the keyboard only from the input queue
 * get Injected; all others get Private.
 */
DeliveryPath deliveryPathForClasses(const QString& topClass, const QString& focusClass);

} // namespace platform::windows
