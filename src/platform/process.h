#pragma once

#include <functional>

class QObject;

namespace platform {

/**
 * Keeps this process's memory from the other processes of the same user: no core dump, no debugger
 * attaching, no reading through /proc/<pid>/mem. A process with the system's own rights (root)
 * is not kept out. Call first thing at start, before any secret is in memory. Returns false when
 * the system offers no such protection or refused it.
 */
bool protectProcess();

/**
 * From now on, a request from outside to end the process (on POSIX systems SIGTERM, SIGINT and
 * SIGHUP: a kill, Ctrl+C, the end of the session) no longer ends it at once: `handler` runs
 * instead, from the event loop of `context`'s thread (requests that come together may run it
 * once). Call once, after the application object exists. Returns false, leaving the system's
 * default in place, when the requests cannot be caught.
 */
bool onEndRequest(QObject* context, std::function<void()> handler);

} // namespace platform
