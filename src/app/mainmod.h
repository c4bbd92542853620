#pragma once

#include <QString>

class appQuilClass;

namespace mainmod {

/** The one registry of the run; set once by Main and never cleared. */
extern appQuilClass* varAppClass;

/** The start-up title for a draw r, 0 <= r < 1: a whole number from 666 to 1331. */
int TitleNumber(float r);

/** TitleNumber as plain decimal digits. */
QString TitleText(float r);

/** The random title that Main gave the run (empty before): a message box without a title of its
    own shows it. */
QString ApplicationTitle();

/**
 * The start-up procedure. Returns true when it opened the keypad window and the event loop must
 * run; false when another instance runs and the program ends.
 */
bool Main();

} // namespace mainmod
