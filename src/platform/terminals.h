#pragma once

// Which windows are terminals: one table for every backend, by the names each desktop gives a
// window (X11's WM_CLASS instance and class, a Wayland app id, a Win32 window class).

#include <QStringView>

#include <initializer_list>

namespace platform {

/**
 * Whether a window that goes by any of `names` is a terminal emulator. A terminal turns the End
 * key into bytes of its input (ESC [ F), which a password prompt in it would take as part of the
 * secret, so digits go to it without End. Names compare without regard to letter case; empty
 * names never match.
 */
bool isTerminalName(std::initializer_list<QStringView> names);

} // namespace platform
