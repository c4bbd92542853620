#pragma once

// Keystrokes for other clients, looked up in the X server's live keyboard map: pressed through
// XTest, or described for a key event sent to one client.

#include "platform/xkb/keymap.h"

#include <xcb/xcb.h>

#include <QTimer>

#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct xkb_context;

namespace platform::x11 {

// The keyboard map's lookup, shared with the Wayland backend.
using xkb::KeyCombo;
using xkb::Keymap;
using xkb::KeyState;
using xkb::Modifier;

struct Checked; // xcbutil.h

/** What a key event says about its key: the keycode, and the core state (real modifiers, group in bits 13-14). */
struct EventKey
{
    xkb_keycode_t keycode = 0;
    uint16_t state = 0;
    bool operator==(const EventKey&) const = default;
};

/** What type() did with a key. */
enum class TypeResult {
    Typed,
    Refused, // no key types it, the state did not go as planned, or the server refused: nothing typed
    Grabbed, // another client holds a grab of the key on a window on its way: nothing typed
};

/** The keyboard of one X connection: its live map, its state and the XTest requests. */
class Keyboard
{
public:
    /**
     * `readQueuedEvents` hands the events that xcb has already read on `conn` to their handlers,
     * this one's handleEvent() among them; without it, the keyboard takes them and drops the others.
     */
    explicit Keyboard(xcb_connection_t* conn, std::function<void()> readQueuedEvents = {});
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    /**
     * Presses and releases the key that types `keysym` in the current group, with the modifiers it
     * needs and without those the user holds that would change it; puts the modifiers back as they
     * were. Lock and NumLock never decide what is typed. A keysym that no key types is mapped for a
     * while to a spare keycode. Refused, typing nothing, when no key can type it or the server
     * refused. With `focusPath` (the root, then each window down to the focus), the key is not
     * pressed when another client has a passive grab of it, with the modifiers it will carry, on
     * one of those windows: that client, not the focus, would get it.
     */
    TypeResult type(xkb_keysym_t keysym, const std::vector<xcb_window_t>& focusPath = {});

    /**
     * The keycode and core state with which a key event types `keysym` in the current group, as a
     * client reads the event against the live map; nothing is pressed on the keyboard. Caps Lock
     * and NumLock are left out of the state. With `lendSpare`, a keysym that no key types is mapped
     * for a while to a spare keycode first, as type() does; without it, or when no key is free,
     * nothing is returned.
     */
    std::optional<EventKey> eventKey(xkb_keysym_t keysym, bool lendSpare);

    /** Takes an event of the connection; true when it was about the keyboard (the map changed). */
    bool handleEvent(const xcb_generic_event_t* event);

    /** The live map, read again after a change; null when XKB is missing. For tests. */
    const Keymap* keymap();

    /** Gives back the keycodes mapped for keysyms that no key types. */
    void restoreSpareKeys();

    /** Keycodes that are mapped for typing now. For tests. */
    std::vector<xkb_keycode_t> mappedSpareKeys() const;

private:
    using KeyBits = std::bitset<256>;
    struct SpareKey
    {
        xkb_keycode_t keycode;
        xkb_keysym_t keysym;
    };

    bool setUp();
    bool freshState(KeyState& state, KeyBits* pressed);
    bool queryState(KeyState& state, KeyBits* pressed);
    void holdSpare(xkb_keycode_t keycode);
    KeyState stateForKey(const KeyCombo& combo, const KeyState& state) const;
    TypeResult typeWith(const KeyCombo& combo, const KeyState& state, const KeyBits& pressed, xkb_keysym_t keysym,
                        const std::vector<xcb_window_t>& focusPath);
    bool grabbedElsewhere(xkb_keycode_t keycode, uint16_t modifiers, const std::vector<xcb_window_t>& windows);
    xkb_keycode_t mapSpareKey(xkb_keysym_t keysym, const KeyBits& pressed);
    void fakeKey(bool press, xkb_keycode_t keycode, std::vector<Checked>& cookies);

    xcb_connection_t* m_conn;
    std::function<void()> m_readQueuedEvents;
    bool m_setUpDone = false;
    bool m_usable = false;
    bool m_xtest = false;
    bool m_xi2 = false; // XInput 2, whose passive grabs core requests do not see
    uint8_t m_xkbEventBase = 0;
    int32_t m_deviceId = -1;
    xkb_context* m_context = nullptr;
    std::unique_ptr<Keymap> m_keymap;
    bool m_stale = true;
    std::vector<SpareKey> m_spares;
    QTimer m_restoreTimer;
};

} // namespace platform::x11
