#pragma once

// The category of the POSIX parts (the instance lock, the process's protection and end requests):
// quil.platform.posix.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPosix)
