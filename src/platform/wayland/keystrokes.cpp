#include "platform/wayland/keystrokes.h"

#include "platform/wayland/protocols.h"
#include "platform/xkb/keymap.h"

#include <xkbcommon/xkbcommon.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform::wayland {

namespace {
// XKB numbers keys from 8, evdev from 0.
constexpr uint32_t EvdevOffset = 8;
} // namespace

KeyStrokes::KeyStrokes()
    : m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS))
{
}

KeyStrokes::~KeyStrokes()
{
    m_keymap.reset();
    xkb_context_unref(m_context);
}

bool KeyStrokes::compileOwn()
{
    if (!m_context) {
        qCDebug(lcWayland) << "xkb_context_new failed, no code";
        return false;
    }
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        qCDebug(lcWayland) << "xkb_keymap_new_from_names failed, no code";
        return false;
    }
    m_keymap = std::make_unique<xkb::Keymap>(keymap);
    return true;
}

bool KeyStrokes::useText(const std::string& keymapText)
{
    if (!m_context) {
        qCDebug(lcWayland) << "xkb_context_new failed, no code";
        return false;
    }
    xkb_keymap* keymap = xkb_keymap_new_from_string(m_context, keymapText.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        qCDebug(lcWayland) << "xkb_keymap_new_from_string failed for the compositor's map, no code";
        return false;
    }
    m_keymap = std::make_unique<xkb::Keymap>(keymap);
    return true;
}

std::optional<Press> KeyStrokes::press(const KeyStroke& key) const
{
    if (!m_keymap) {
        qCDebug(lcWayland) << "no key sent: no keymap is in place";
        return std::nullopt;
    }
    const xkb_keysym_t keysym
        = key.kind == KeyStroke::Kind::End ? XKB_KEY_End : xkb_utf32_to_keysym(static_cast<uint32_t>(key.character));
    if (keysym == XKB_KEY_NoSymbol) {
        qCDebug(lcWayland) << "no key sent: xkb_utf32_to_keysym has no keysym for the character, no code";
        return std::nullopt;
    }
    const std::vector<xkb::KeyCombo> combos = m_keymap->combos(keysym, 0);
    if (combos.empty() || combos.front().keycode < EvdevOffset) {
        qCDebug(lcWayland) << "no key sent: no key of the map types the keysym";
        return std::nullopt;
    }
    return Press{combos.front().keycode - EvdevOffset, combos.front().modifiers};
}

std::optional<uint32_t> KeyStrokes::modifierKey(uint8_t modifier) const
{
    if (!m_keymap)
        return std::nullopt;
    const xkb_keycode_t keycode = m_keymap->modifierKey(modifier);
    if (keycode < EvdevOffset) {
        qCDebug(lcWayland) << "no key of the map holds a modifier that the key needs";
        return std::nullopt;
    }
    return keycode - EvdevOffset;
}

KeymapFile KeyStrokes::keymapFile() const
{
    if (!m_keymap)
        return {};
    char* text = xkb_keymap_get_as_string(m_keymap->get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text) {
        qCDebug(lcWayland) << "xkb_keymap_get_as_string failed, no code";
        return {};
    }
    const std::string keymap(text);
    std::free(text);
    const int fd = memfd_create("quil-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        const int error = errno;
        qCDebug(lcWayland) << "memfd_create for the keymap failed, errno" << error;
        return {};
    }
    // The terminating zero belongs to the map, as the compositor reads it.
    const size_t size = keymap.size() + 1;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, keymap.c_str() + written, size - written);
        if (n <= 0) {
            const int error = n < 0 ? errno : 0;
            qCDebug(lcWayland) << "write of the keymap failed, errno" << error;
            close(fd);
            return {};
        }
        written += static_cast<size_t>(n);
    }
    // A compositor takes an unsealed map as well: the failure is only said.
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        const int error = errno;
        qCDebug(lcWayland) << "fcntl F_ADD_SEALS on the keymap failed, errno" << error;
    }
    return {fd, static_cast<uint32_t>(size)};
}

uint32_t eventTime()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

} // namespace platform::wayland
