#pragma once

// The Windows backend's category, quil.platform.windows: the window system, the instance lock, the
// process's protection and the profile files' system calls.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWindows)
