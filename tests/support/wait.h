#pragma once

#include <functional>

namespace testsupport {

/**
 * The bound for a state that a test waits for (a window listed, a key arrived, a copy on the
 * clipboard). Generous: CI machines are shared and busy, and only a failing test waits it out.
 */
constexpr int StateMs = 30000;

/**
 * How long a check that something does not happen (no key, no window) watches for it: longer
 * than that thing takes to happen on a busy machine.
 */
constexpr int QuietMs = 1500;

/** Polls `condition` every 20 ms for up to `timeoutMs`, running the test's event loop meanwhile. */
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = StateMs);

} // namespace testsupport
