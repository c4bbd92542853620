#include "platform/xkb/keymap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <memory>

namespace platform::xkb {

namespace {

constexpr uint8_t RealMods = 0xFF;

bool isKeypadKeysym(xkb_keysym_t sym)
{
    return sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_Equal;
}

struct StateDeleter
{
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};

} // namespace

Keymap::Keymap(xkb_keymap* keymap)
    : m_keymap(keymap)
    , m_scratch(xkb_state_new(keymap))
{
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
    m_held.assign(last + 1, 0);
    m_latchesOrLocks.assign(last + 1, false);

    // What every key does to the modifiers, found by pressing and releasing it on a fresh state.
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= last; ++key) {
        std::unique_ptr<xkb_state, StateDeleter> state(xkb_state_new(keymap));
        if (!state)
            continue;
        xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
        const auto held
            = static_cast<uint8_t>(xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED) & RealMods);
        bool other = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LATCHED) != 0
            || xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LOCKED) != 0
            || xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE) != 0;
        xkb_state_update_key(state.get(), key, XKB_KEY_UP);
        other = other || xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_EFFECTIVE) != 0
            || xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE) != 0;
        m_held[key] = held;
        m_latchesOrLocks[key] = other;
        // NumLock is whatever real modifier the Num_Lock key locks.
        for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts_for_key(keymap, key); ++layout) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms) == 1 && syms[0] == XKB_KEY_Num_Lock) {
                std::unique_ptr<xkb_state, StateDeleter> probe(xkb_state_new(keymap));
                xkb_state_update_key(probe.get(), key, XKB_KEY_DOWN);
                xkb_state_update_key(probe.get(), key, XKB_KEY_UP);
                m_lockMods
                    |= static_cast<uint8_t>(xkb_state_serialize_mods(probe.get(), XKB_STATE_MODS_LOCKED) & RealMods);
            }
        }
    }
    // The map's own idea of NumLock: the real modifier its virtual NumLock stands for.
    const xkb_mod_index_t numLock = xkb_keymap_mod_get_index(keymap, "NumLock");
    if (numLock != XKB_MOD_INVALID && numLock >= 8 && numLock < 32) {
        xkb_state_update_mask(m_scratch, 1u << numLock, 0, 0, 0, 0, 0);
        m_lockMods |= static_cast<uint8_t>(xkb_state_serialize_mods(m_scratch, XKB_STATE_MODS_EFFECTIVE) & RealMods);
    }
}

Keymap::~Keymap()
{
    xkb_state_unref(m_scratch);
    xkb_keymap_unref(m_keymap);
}

xkb_keysym_t Keymap::keysym(xkb_keycode_t keycode, const KeyState& state) const
{
    xkb_state_update_mask(m_scratch, state.base, state.latched, state.locked, 0, 0, state.group);
    return xkb_state_key_get_one_sym(m_scratch, keycode);
}

std::vector<KeyCombo> Keymap::combos(xkb_keysym_t wanted, xkb_layout_index_t group) const
{
    // Every combination of the lock modifiers, none included, for the independence test.
    std::vector<uint8_t> lockStates{0};
    for (int bit = 0; bit < 8; ++bit) {
        if (m_lockMods & (1u << bit)) {
            const size_t n = lockStates.size();
            for (size_t i = 0; i < n; ++i)
                lockStates.push_back(static_cast<uint8_t>(lockStates[i] | (1u << bit)));
        }
    }

    std::vector<KeyCombo> out;
    const xkb_keycode_t last = xkb_keymap_max_keycode(m_keymap);
    for (xkb_keycode_t key = xkb_keymap_min_keycode(m_keymap); key <= last; ++key) {
        xkb_state_update_mask(m_scratch, 0, 0, 0, 0, 0, group);
        const xkb_layout_index_t layout = xkb_state_key_get_layout(m_scratch, key);
        if (layout == XKB_LAYOUT_INVALID)
            continue;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(m_keymap, key, layout);
        bool keypad = std::strncmp(keyName(key).c_str(), "KP", 2) == 0;
        std::vector<xkb_level_index_t> matching;
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(m_keymap, key, layout, level, &syms);
            for (int i = 0; i < count; ++i)
                keypad = keypad || isKeypadKeysym(syms[i]);
            if (count == 1 && syms[0] == wanted)
                matching.push_back(level);
        }
        if (keypad)
            continue;
        for (xkb_level_index_t level : matching) {
            xkb_mod_mask_t masks[32];
            const size_t count
                = xkb_keymap_key_get_mods_for_level(m_keymap, key, layout, level, masks, std::size(masks));
            for (size_t i = 0; i < count; ++i) {
                if ((masks[i] & ~xkb_mod_mask_t{RealMods}) || (masks[i] & m_lockMods))
                    continue;
                const KeyCombo combo{key, static_cast<uint8_t>(masks[i])};
                const bool independent = std::all_of(lockStates.begin(), lockStates.end(), [&](uint8_t locks) {
                    return keysym(key, KeyState{combo.modifiers, 0, locks, group}) == wanted;
                });
                if (independent && std::find(out.begin(), out.end(), combo) == out.end())
                    out.push_back(combo);
            }
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const KeyCombo& a, const KeyCombo& b) {
        const int ma = std::popcount(a.modifiers);
        const int mb = std::popcount(b.modifiers);
        return ma != mb ? ma < mb : a.keycode < b.keycode;
    });
    return out;
}

uint8_t Keymap::heldModifiers(xkb_keycode_t keycode) const
{
    return keycode < m_held.size() && !m_latchesOrLocks[keycode] ? m_held[keycode] : 0;
}

xkb_keycode_t Keymap::modifierKey(uint8_t modifier) const
{
    for (xkb_keycode_t key = xkb_keymap_min_keycode(m_keymap); key < m_held.size(); ++key) {
        if (m_held[key] == modifier && !m_latchesOrLocks[key])
            return key;
    }
    return 0;
}

std::vector<xkb_keycode_t> Keymap::spareKeycodes() const
{
    std::vector<xkb_keycode_t> out;
    for (xkb_keycode_t key = xkb_keymap_max_keycode(m_keymap); key >= xkb_keymap_min_keycode(m_keymap) && key > 0;
         --key) {
        if (m_held[key] != 0 || m_latchesOrLocks[key])
            continue;
        bool empty = true;
        for (xkb_layout_index_t layout = 0; empty && layout < xkb_keymap_num_layouts_for_key(m_keymap, key); ++layout) {
            for (xkb_level_index_t level = 0; empty && level < xkb_keymap_num_levels_for_key(m_keymap, key, layout);
                 ++level) {
                const xkb_keysym_t* syms = nullptr;
                empty = xkb_keymap_key_get_syms_by_level(m_keymap, key, layout, level, &syms) == 0;
            }
        }
        if (empty)
            out.push_back(key);
    }
    return out;
}

std::string Keymap::keyName(xkb_keycode_t keycode) const
{
    const char* name = xkb_keymap_key_get_name(m_keymap, keycode);
    return name ? name : std::string();
}

} // namespace platform::xkb
