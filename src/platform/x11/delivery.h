#pragma once

// Which way keys go into a window: the rule that picks the path, apart from the X connection, so
// that it tests without a display.

#include "platform/desktop.h"

#include <QByteArray>

namespace platform::x11 {

/**
 * The path for keys into a client whose WM_CLASS property holds `wmClass` (instance name, then
 * class name, each ending in a zero byte, as ICCCM stores them). Clients known to drop key events
 * that another client sent get Injected; all others get Private.
 */
DeliveryPath deliveryPathForClass(const QByteArray& wmClass);

/** Whether a client whose WM_CLASS property holds `wmClass` is a terminal, by its instance or class name. */
bool isTerminalClass(const QByteArray& wmClass);

} // namespace platform::x11
