#pragma once

// Which key, with which modifiers, types a keystroke on Wayland: over a keymap of our own (the
// virtual keyboard brings it along, so the user's layout plays no part) or over the compositor's.

#include "platform/desktop.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xkb_context;

namespace platform::xkb {
class Keymap;
}

namespace platform::wayland {

/** A key to press: its evdev code (XKB keycode - 8) and the real modifiers to hold (X's bit order). */
struct Press
{
    uint32_t evdevCode = 0;
    uint8_t modifiers = 0;
    bool operator==(const Press&) const = default;
};

/** A keymap in a sealed memory file, as wl_keyboard and the virtual keyboard pass it. */
struct KeymapFile
{
    int fd = -1;
    uint32_t size = 0;
};

class KeyStrokes
{
public:
    KeyStrokes();
    ~KeyStrokes();
    KeyStrokes(const KeyStrokes&) = delete;
    KeyStrokes& operator=(const KeyStrokes&) = delete;

    /** Compiles our own map: the US layout, where End and the main-row digits need no modifier. */
    bool compileOwn();

    /** Takes the compositor's map as wl_keyboard sends it; false when it does not compile. */
    bool useText(const std::string& keymapText);

    /** Whether a map is in place. */
    bool ready() const { return m_keymap != nullptr; }

    /**
     * The key that types `key` in the map's first layout, with the fewest modifiers, never one
     * that needs Caps Lock or NumLock, and never a keypad key. Nothing when no key types it.
     */
    std::optional<Press> press(const KeyStroke& key) const;

    /** The evdev code of a key that holds exactly the real modifier `modifier`; nothing when none does. */
    std::optional<uint32_t> modifierKey(uint8_t modifier) const;

    /** The map as a file for the compositor; the caller closes the descriptor. fd -1 when it cannot be made. */
    KeymapFile keymapFile() const;

private:
    xkb_context* m_context = nullptr;
    std::unique_ptr<xkb::Keymap> m_keymap;
};

/** Milliseconds on the monotonic clock, as Wayland's key events carry them. */
uint32_t eventTime();

} // namespace platform::wayland
