#pragma once

#include "platform/windowsystem.h"

#include <QList>
#include <QString>

namespace keytyper {

/** A key string: "{END}" names the End key, any other character the key that types it. */
QList<platform::KeyStroke> ParseKeyString(const QString& keys);

/** What became of a key string. */
enum class Outcome {
    Typed,          // every key went to the target
    NotInFront,     // the target was not in the foreground: nothing typed
    LostFocus,      // the foreground changed part way: the keys before were typed, the rest dropped
    SendFailed,     // the window system refused a key: the keys before it were typed
};

/**
 * Types `keys` into the window titled `targetTitle`, but only while that window is in the
 * foreground: the foreground window's title is checked right before every key, so that a
 * secret never lands in a window the user did not choose. Nothing is logged.
 */
Outcome TypeInto(platform::WindowSystem& windowSystem, const QString& targetTitle, const QString& keys);

} // namespace keytyper
