#include "platform/x11/keyboard.h"

#include "platform/x11/xcbutil.h"

#include <QCoreApplication>

// xkb.h names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xinput.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <bit>
#include <optional>

namespace platform::x11 {

namespace {

// How long a spare keycode keeps its keysym after the last key typed with it. A client reads the
// changed map only when it handles the key event, so the map must not change back before that.
constexpr int SpareKeyHoldMs = 1000;

constexpr uint16_t MapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP
    | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_KEY_BEHAVIORS
    | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
constexpr uint16_t MapEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;

bool isDown(const xcb_query_keymap_reply_t* keys, xkb_keycode_t keycode)
{
    return keycode < 256 && (keys->keys[keycode / 8] & (1u << (keycode % 8)));
}

} // namespace

Keyboard::Keyboard(xcb_connection_t* conn, std::function<void()> readQueuedEvents)
    : m_conn(conn)
    , m_readQueuedEvents(std::move(readQueuedEvents))
{
    m_restoreTimer.setSingleShot(true);
    m_restoreTimer.setInterval(SpareKeyHoldMs);
    QObject::connect(&m_restoreTimer, &QTimer::timeout, [this] { restoreSpareKeys(); });
}

Keyboard::~Keyboard()
{
    restoreSpareKeys();
    m_keymap.reset();
    if (m_context)
        xkb_context_unref(m_context);
}

bool Keyboard::setUp()
{
    if (m_setUpDone)
        return m_usable;
    m_setUpDone = true;
    if (const int error = xcb_connection_has_error(m_conn)) {
        qCDebug(lcX11) << "the keyboard cannot be set up: the X connection failed, error" << error;
        return false;
    }
    // Key events sent to a client need no XTest; only type() does.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(m_conn, &xcb_test_id);
    m_xtest = xtest && xtest->present;
    if (m_xtest) {
        // The version that the window system's press watch asks for: a client has one version.
        auto xi = fetch(m_conn, xcb_input_xi_query_version(m_conn, 2, 2), xcb_input_xi_query_version_reply,
                        "xcb_input_xi_query_version");
        m_xi2 = xi && xi->major_version >= 2;
    }
    uint8_t xkbErrorBase = 0;
    if (!xkb_x11_setup_xkb_extension(m_conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &m_xkbEventBase,
                                     &xkbErrorBase)) {
        qCDebug(lcX11) << "xkb_x11_setup_xkb_extension failed, no code";
        return false;
    }
    m_deviceId = xkb_x11_get_core_keyboard_device_id(m_conn);
    if (m_deviceId < 0) {
        qCDebug(lcX11) << "xkb_x11_get_core_keyboard_device_id failed, no code";
        return false;
    }
    m_context = xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!m_context) {
        qCDebug(lcX11) << "xkb_context_new failed, no code";
        return false;
    }
    // A new layout (setxkbmap, a desktop's layout switcher) or a changed map arrives as an event,
    // and the map is read again before the next key.
    m_usable = succeeded(m_conn,
                         xcb_xkb_select_events_checked(m_conn, XCB_XKB_ID_USE_CORE_KBD, MapEvents, 0, MapEvents,
                                                       MapParts, MapParts, nullptr),
                         "xcb_xkb_select_events");
    return m_usable;
}

bool Keyboard::handleEvent(const xcb_generic_event_t* event)
{
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_MAPPING_NOTIFY) {
        m_stale = true;
        return true;
    }
    if (m_xkbEventBase && type == m_xkbEventBase) {
        // All XKB events share one event code; the second byte tells them apart.
        const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
        if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY) {
            m_stale = true;
            return true;
        }
    }
    return false;
}

const Keymap* Keyboard::keymap()
{
    if (!setUp())
        return nullptr;
    if (m_stale || !m_keymap) {
        m_stale = false;
        xkb_keymap* keymap = xkb_x11_keymap_new_from_device(m_context, m_conn, m_deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
        m_keymap = keymap ? std::make_unique<Keymap>(keymap) : nullptr;
        if (!keymap)
            qCDebug(lcX11) << "xkb_x11_keymap_new_from_device failed, no code";
    }
    return m_keymap.get();
}

bool Keyboard::queryState(KeyState& state, KeyBits* pressed)
{
    const auto stateCookie = xcb_xkb_get_state(m_conn, XCB_XKB_ID_USE_CORE_KBD);
    const auto keysCookie = xcb_query_keymap(m_conn);
    auto reply = fetch(m_conn, stateCookie, xcb_xkb_get_state_reply, "xcb_xkb_get_state");
    auto keys = fetch(m_conn, keysCookie, xcb_query_keymap_reply, "xcb_query_keymap");
    if (!reply || !keys)
        return false;
    state.base = reply->baseMods;
    state.latched = reply->latchedMods;
    state.locked = reply->lockedMods;
    state.group = reply->group;
    if (pressed) {
        pressed->reset();
        for (int key = 8; key < 256; ++key)
            pressed->set(key, isDown(keys.get(), key));
    }
    return true;
}

void Keyboard::fakeKey(bool press, xkb_keycode_t keycode, std::vector<Checked>& cookies)
{
    cookies.push_back({xcb_test_fake_input_checked(m_conn, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                                                   static_cast<uint8_t>(keycode), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0),
                       "xcb_test_fake_input"});
}

bool Keyboard::freshState(KeyState& state, KeyBits* pressed)
{
    // The map is read again when an event says it changed; an event that the state's reply
    // overtook is seen right after it, so a change just before this call is never missed.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!keymap() || !queryState(state, pressed))
            return false;
        if (m_readQueuedEvents) {
            m_readQueuedEvents();
        } else {
            while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_conn)) {
                handleEvent(event);
                std::free(event);
            }
        }
        if (!m_stale)
            break;
    }
    return true;
}

void Keyboard::holdSpare(xkb_keycode_t keycode)
{
    for (const SpareKey& spare : m_spares) {
        if (spare.keycode == keycode && m_restoreTimer.isActive())
            m_restoreTimer.start();
    }
}

std::optional<EventKey> Keyboard::eventKey(xkb_keysym_t keysym, bool lendSpare)
{
    if (keysym == XKB_KEY_NoSymbol || !setUp())
        return std::nullopt;
    KeyState state;
    KeyBits pressed;
    if (!freshState(state, &pressed))
        return std::nullopt;
    // The client reads the event with the modifiers it names and nothing else: no lock, no latch.
    auto pick = [&]() -> std::optional<EventKey> {
        for (const KeyCombo& combo : m_keymap->combos(keysym, state.group)) {
            if (m_keymap->keysym(combo.keycode, KeyState{combo.modifiers, 0, 0, state.group}) == keysym)
                return EventKey{combo.keycode, static_cast<uint16_t>(combo.modifiers | (state.group & 3) << 13)};
        }
        return std::nullopt;
    };
    std::optional<EventKey> key = pick();
    if (key) {
        holdSpare(key->keycode);
        return key;
    }
    if (!lendSpare) {
        qCDebug(lcX11) << "no key of the layout types the keysym, and no spare keycode is lent for it";
        return std::nullopt;
    }
    if (!mapSpareKey(keysym, pressed) || !freshState(state, nullptr))
        return std::nullopt;
    key = pick();
    if (!key)
        qCDebug(lcX11) << "the spare keycode lent does not type the keysym";
    return key;
}

TypeResult Keyboard::type(xkb_keysym_t keysym, const std::vector<xcb_window_t>& focusPath)
{
    if (keysym == XKB_KEY_NoSymbol || !setUp())
        return TypeResult::Refused;
    if (!m_xtest) {
        qCDebug(lcX11) << "nothing typed: the server has no XTEST extension";
        return TypeResult::Refused;
    }
    KeyState state;
    KeyBits pressed;
    if (!freshState(state, &pressed))
        return TypeResult::Refused;

    auto pick = [&]() -> std::optional<KeyCombo> {
        for (const KeyCombo& combo : m_keymap->combos(keysym, state.group)) {
            if (m_keymap->keysym(combo.keycode, stateForKey(combo, state)) == keysym)
                return combo;
        }
        return std::nullopt;
    };
    std::optional<KeyCombo> combo = pick();
    if (!combo) {
        // No key types it (or only with a modifier locked the wrong way): lend it a spare keycode.
        if (!mapSpareKey(keysym, pressed) || !keymap() || !queryState(state, &pressed))
            return TypeResult::Refused;
        combo = pick();
        if (!combo) {
            qCDebug(lcX11) << "the spare keycode lent does not type the keysym";
            return TypeResult::Refused;
        }
    } else {
        holdSpare(combo->keycode);
    }
    return typeWith(*combo, state, pressed, keysym, focusPath);
}

KeyState Keyboard::stateForKey(const KeyCombo& combo, const KeyState& state) const
{
    // Held modifiers other than the combination's own are released for the key, and locked ones
    // unlocked, except Caps Lock and NumLock, whose state the combinations do not depend on.
    // A latched modifier cannot be set again once lifted (xcb's request lacks the field), so a
    // latch that is not the combination's own makes the key refused.
    const uint8_t locked = state.locked & (combo.modifiers | m_keymap->lockModifiers());
    return KeyState{combo.modifiers, static_cast<uint8_t>(state.latched & combo.modifiers), locked, state.group};
}

bool Keyboard::grabbedElsewhere(xkb_keycode_t keycode, uint16_t modifiers, const std::vector<xcb_window_t>& windows)
{
    // X lists no passive grabs, but refuses a grab of a key and modifiers that another client
    // already grabbed on the same window: core requests with BadAccess, XInput 2 by the modifiers
    // that failed; neither sees the other's grabs. A grab of ours that goes through is given back
    // before the key: the caller holds the server, so no other client runs in between.
    const auto key = static_cast<xcb_keycode_t>(keycode);
    const uint32_t xiModifiers = modifiers;
    const uint32_t xiMask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS;
    std::vector<xcb_void_cookie_t> cookies;
    std::vector<xcb_input_xi_passive_grab_device_cookie_t> xiCookies;
    for (xcb_window_t window : windows) {
        cookies.push_back(
            xcb_grab_key_checked(m_conn, 1, window, modifiers, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (m_xi2)
            xiCookies.push_back(xcb_input_xi_passive_grab_device(
                m_conn, XCB_CURRENT_TIME, window, XCB_NONE, keycode, XCB_INPUT_DEVICE_ALL_MASTER, 1, 1,
                XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 1, &xiMask,
                &xiModifiers));
    }
    bool grabbed = false;
    for (size_t i = 0; i < windows.size(); ++i) {
        xcb_generic_error_t* error = xcb_request_check(m_conn, cookies[i]);
        if (!error) {
            xcb_ungrab_key(m_conn, key, windows[i], modifiers);
        } else if (error->error_code == XCB_ACCESS) {
            grabbed = true;
            qCDebug(lcX11, "xcb_grab_key: another client holds a grab of the key on window 0x%x, error %u",
                    unsigned(windows[i]), unsigned(error->error_code));
            std::free(error);
        } else {
            // Any other error: the window is gone, and takes no key.
            dropError(error, "xcb_grab_key");
        }
        if (m_xi2) {
            auto reply = fetch(m_conn, xiCookies[i], xcb_input_xi_passive_grab_device_reply,
                               "xcb_input_xi_passive_grab_device");
            if (reply && reply->num_modifiers == 0) {
                xcb_input_xi_passive_ungrab_device(m_conn, windows[i], keycode, XCB_INPUT_DEVICE_ALL_MASTER, 1,
                                                   XCB_INPUT_GRAB_TYPE_KEYCODE, &xiModifiers);
            } else if (reply) {
                grabbed = true;
                qCDebug(lcX11,
                        "xcb_input_xi_passive_grab_device: another client holds a grab of the key on window 0x%x, "
                        "status %u",
                        unsigned(windows[i]),
                        unsigned(xcb_input_xi_passive_grab_device_modifiers(reply.get())->status));
            }
        }
    }
    return grabbed;
}

TypeResult Keyboard::typeWith(const KeyCombo& combo, const KeyState& state, const KeyBits& pressed,
                              xkb_keysym_t keysym, const std::vector<xcb_window_t>& focusPath)
{
    std::vector<Checked> cookies;
    const KeyState target = stateForKey(combo, state);
    // A Shift Lock or a level-three lock is lifted for the key and set again after it.
    const uint8_t unlock = state.locked & ~target.locked;
    if (unlock)
        cookies.push_back({xcb_xkb_latch_lock_state_checked(m_conn, XCB_XKB_ID_USE_CORE_KBD, unlock, 0, 0, 0, 0, 0, 0),
                           "xcb_xkb_latch_lock_state"});
    // Release the held keys whose modifiers the combination does not want, then press the missing ones.
    std::vector<xkb_keycode_t> released;
    for (xkb_keycode_t key = 8; key < 256; ++key) {
        if (pressed.test(key) && (m_keymap->heldModifiers(key) & ~combo.modifiers)) {
            fakeKey(false, key, cookies);
            released.push_back(key);
        }
    }
    std::vector<xkb_keycode_t> added;
    const uint8_t missing = combo.modifiers & ~(state.base | state.latched | target.locked);
    for (int bit = 0; bit < 8; ++bit) {
        if (!(missing & (1u << bit)))
            continue;
        const xkb_keycode_t key = m_keymap->modifierKey(static_cast<uint8_t>(1u << bit));
        if (!key)
            break;
        fakeKey(true, key, cookies);
        added.push_back(key);
    }

    auto restore = [&](const KeyBits& nowPressed) {
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            fakeKey(false, *it, cookies);
        // A key that the user holds on another keyboard does not let XTest release it; it is still
        // down, and pressing it again would leave it stuck once the user lets go.
        for (xkb_keycode_t key : released) {
            if (!nowPressed.test(key))
                fakeKey(true, key, cookies);
        }
        if (unlock)
            cookies.push_back(
                {xcb_xkb_latch_lock_state_checked(m_conn, XCB_XKB_ID_USE_CORE_KBD, unlock, unlock, 0, 0, 0, 0, 0),
                 "xcb_xkb_latch_lock_state"});
    };

    // Check the state that the key will meet before typing it: a secret digit must not turn into
    // another character, or into a shortcut (Control held on another keyboard, a latched modifier),
    // because a modifier did not go as planned.
    KeyState now;
    KeyBits nowPressed;
    if (!queryState(now, &nowPressed)) {
        allSucceeded(m_conn, cookies);
        return TypeResult::Refused;
    }
    const bool asPlanned = added.size() == static_cast<size_t>(std::popcount(missing))
        && ((now.base | now.latched) & ~combo.modifiers) == 0 && now.locked == target.locked
        && m_keymap->keysym(combo.keycode, now) == keysym;
    if (!asPlanned) {
        // Which part went wrong is not said: it would tell something of the key.
        qCDebug(lcX11)
            << "nothing typed: the keyboard's state read back (xcb_xkb_get_state) is not as planned, no code";
        restore(nowPressed);
        allSucceeded(m_conn, cookies);
        return TypeResult::Refused;
    }
    // A passive grab matches the real modifiers of the press, the locks among them.
    if (grabbedElsewhere(combo.keycode, static_cast<uint16_t>(combo.modifiers | target.locked), focusPath)) {
        restore(nowPressed);
        allSucceeded(m_conn, cookies);
        return TypeResult::Grabbed;
    }
    fakeKey(true, combo.keycode, cookies);
    fakeKey(false, combo.keycode, cookies);
    restore(nowPressed);
    return allSucceeded(m_conn, cookies) ? TypeResult::Typed : TypeResult::Refused;
}

xkb_keycode_t Keyboard::mapSpareKey(xkb_keysym_t keysym, const KeyBits& pressed)
{
    auto found = std::find_if(m_spares.begin(), m_spares.end(), [&](const SpareKey& s) { return s.keysym == keysym; });
    if (found != m_spares.end())
        return found->keycode;
    xkb_keycode_t keycode = 0;
    for (xkb_keycode_t candidate : m_keymap->spareKeycodes()) {
        if (candidate < 256 && !pressed.test(candidate)) {
            keycode = candidate;
            break;
        }
    }
    if (!keycode) {
        qCDebug(lcX11) << "no spare keycode is free to lend";
        return 0;
    }
    // One keysym on the key: the server gives it a one-level type, so no modifier changes it.
    const xcb_keysym_t sym = keysym;
    if (!succeeded(m_conn, xcb_change_keyboard_mapping_checked(m_conn, 1, static_cast<xcb_keycode_t>(keycode), 1, &sym),
                   "xcb_change_keyboard_mapping"))
        return 0;
    m_spares.push_back({keycode, keysym});
    m_stale = true;
    if (QCoreApplication::instance())
        m_restoreTimer.start();
    return keycode;
}

void Keyboard::restoreSpareKeys()
{
    m_restoreTimer.stop();
    if (m_spares.empty())
        return;
    std::vector<Checked> cookies;
    const xcb_keysym_t none = XCB_NO_SYMBOL;
    for (const SpareKey& spare : m_spares)
        cookies.push_back(
            {xcb_change_keyboard_mapping_checked(m_conn, 1, static_cast<xcb_keycode_t>(spare.keycode), 1, &none),
             "xcb_change_keyboard_mapping"});
    allSucceeded(m_conn, cookies);
    m_spares.clear();
    m_stale = true;
}

std::vector<xkb_keycode_t> Keyboard::mappedSpareKeys() const
{
    std::vector<xkb_keycode_t> out;
    for (const SpareKey& spare : m_spares)
        out.push_back(spare.keycode);
    return out;
}

} // namespace platform::x11
