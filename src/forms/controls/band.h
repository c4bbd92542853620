#pragma once

class QWidget;

namespace forms {

/**
 * Keeps the keypad in the band of windows above all others (true) or takes it out. The program's
 * other windows follow it: while the keypad is up there, a dialog that stayed below it would open
 * under it, its buttons covered.
 */
void setKeypadOnTop(QWidget* keypad, bool onTop);

/** Puts a window of ours that is about to be shown in the keypad's band when the keypad is in it. */
void joinKeypadBand(QWidget* window);

} // namespace forms
