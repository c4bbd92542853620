#pragma once

#include <functional>

namespace testsupport {

/** Polls `condition` every 20 ms for up to `timeoutMs`, running the test's event loop meanwhile. */
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace testsupport
