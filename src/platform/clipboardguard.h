#pragma once

namespace platform {

/**
 * From now on, every request of another client for a selection that this process owns (the
 * clipboard) is checked before the toolkit answers it: a malformed one is refused, one from a
 * window that does not exist is dropped, a well-formed one is answered as before. Call once, after
 * the application object exists; does nothing where the desktop needs no such check.
 */
void guardClipboard();

} // namespace platform
