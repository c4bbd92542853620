#pragma once

#include "platform/desktop.h"

#include <QList>
#include <QString>

namespace keytyper {

/** A key string: "{END}" names the End key, any other character the key that types it. */
QList<platform::KeyStroke> parseKeyString(const QString& keys);

/** What became of a key string. Every outcome but Typed is one the user must be told of. */
enum class Outcome {
    Typed, // every key went to the target
    NotInFront, // the focus was not inside the target: nothing typed
    LostFocus, // the focus left the target part way: the keys before were typed, the rest dropped
    Gone, // the target no longer exists: the keys before (if any) were typed, the rest dropped
    PathChanged, // the target would have taken a key by another path than the one shown: that key and the rest dropped
    SendFailed, // the window system refused a key: the keys before it were typed
};

/**
 * Types `keys` into the window `target` by `path`, one key at a time. The window system checks
 * before every key that the focus lies inside that very window (its title does not matter) and
 * that the key takes `path`; the first key that fails a check ends the string, so that a secret
 * never lands in a window the user did not choose, nor by a path the keypad did not show.
 * Nothing is logged.
 */
Outcome typeInto(platform::KeyDelivery& keyDelivery, platform::WindowHandle target, platform::DeliveryPath path,
                 const QString& keys);

} // namespace keytyper
