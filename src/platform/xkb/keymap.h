#pragma once

// Which key, with which modifiers, types a keysym: the lookup over one keyboard map, without
// an X connection or a compositor, so that it can be tested over any layout. X11 and Wayland share it.

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::xkb {

/** X's eight real modifiers as bits, in X's order. */
enum Modifier : uint8_t {
    ShiftMask = 1 << 0,
    LockMask = 1 << 1,
    ControlMask = 1 << 2,
    Mod1Mask = 1 << 3,
    Mod2Mask = 1 << 4,
    Mod3Mask = 1 << 5,
    Mod4Mask = 1 << 6,
    Mod5Mask = 1 << 7,
};

/** A key and the real modifiers to hold while it is pressed. */
struct KeyCombo
{
    xkb_keycode_t keycode = 0;
    uint8_t modifiers = 0;
    bool operator==(const KeyCombo&) const = default;
};

/** The keyboard state that decides what a key types, as the X server reports it. */
struct KeyState
{
    uint8_t base = 0; // held down
    uint8_t latched = 0; // for the next key only
    uint8_t locked = 0; // Caps Lock, NumLock and their kind
    xkb_layout_index_t group = 0;
};

/** One keyboard map: the X server's, read through XKB, or one compiled from layout names. */
class Keymap
{
public:
    /** Takes over the reference to `keymap`, whose first eight modifiers must be X's real ones. */
    explicit Keymap(xkb_keymap* keymap);
    ~Keymap();
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    /**
     * The ways to type `keysym` in `group`, best first (fewest modifiers, then lowest keycode).
     * Each one types it whatever the state of Caps Lock and NumLock: a combination that needs
     * either of them, or whose result either of them changes, is left out, as are the keypad's keys.
     */
    std::vector<KeyCombo> combos(xkb_keysym_t keysym, xkb_layout_index_t group) const;

    /** What pressing `keycode` types in `state`, Caps Lock's capitalisation included; XKB_KEY_NoSymbol for none. */
    xkb_keysym_t keysym(xkb_keycode_t keycode, const KeyState& state) const;

    /** The real modifiers that pressing `keycode` holds down while it stays pressed; 0 for other keys. */
    uint8_t heldModifiers(xkb_keycode_t keycode) const;

    /**
     * A key that, while pressed, holds down exactly the real modifier `modifier` (one bit) and
     * locks or latches nothing; 0 when the map has none.
     */
    xkb_keycode_t modifierKey(uint8_t modifier) const;

    /** The real modifiers of Caps Lock (Lock) and NumLock. */
    uint8_t lockModifiers() const { return m_lockMods; }

    /** Keys that type nothing in any group and change no modifier, highest keycode first. */
    std::vector<xkb_keycode_t> spareKeycodes() const;

    /** The key's name in the map ("AE01", "END"), empty when it has none. */
    std::string keyName(xkb_keycode_t keycode) const;

    xkb_keymap* get() const { return m_keymap; }

private:
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_scratch = nullptr; // set up anew for every question
    uint8_t m_lockMods = LockMask;
    std::vector<uint8_t> m_held; // heldModifiers() by keycode
    std::vector<bool> m_latchesOrLocks;
};

} // namespace platform::xkb
