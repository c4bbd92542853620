#pragma once

// The GNOME backend's category (the portal's keys, the window tracking): quil.platform.gnome.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcGnome)
