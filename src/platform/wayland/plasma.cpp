#include "platform/wayland/keystrokes.h"
#include "platform/wayland/protocols.h"

#include "fake-input-client-protocol.h"
#include "plasma-window-management-client-protocol.h"

#include <wayland-client.h>

#include <QHash>
#include <QSet>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace platform::wayland {

namespace {

// The versions whose events the listeners below know.
constexpr uint32_t ManagementVersion = 16;
constexpr uint32_t FakeInputVersion = 4;
// evdev's BTN/KEY states as fake input takes them.
constexpr uint32_t Released = 0;
constexpr uint32_t Pressed = 1;

class PlasmaWindowList final : public WindowList
{
public:
    PlasmaWindowList(wl_registry* registry, uint32_t name, uint32_t version, WindowListSink& sink)
        : m_sink(sink)
    {
        m_management = static_cast<org_kde_plasma_window_management*>(wl_registry_bind(
            registry, name, &org_kde_plasma_window_management_interface, std::min(version, ManagementVersion)));
        org_kde_plasma_window_management_add_listener(m_management, &ManagementListener, this);
    }

    ~PlasmaWindowList() override
    {
        for (auto it = m_windows.begin(); it != m_windows.end(); ++it)
            destroyWindow(it.key());
        org_kde_plasma_window_management_destroy(m_management);
    }

    bool activate(WindowHandle handle, wl_seat*) override
    {
        org_kde_plasma_window* window = find(handle);
        if (!window) {
            qCDebug(lcWayland) << "no org_kde_plasma_window to activate for window" << handle;
            return false;
        }
        org_kde_plasma_window_set_state(window, ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE,
                                        ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
        return true;
    }

    bool setOwnState(WindowHandle handle, OwnState state, bool on) override
    {
        org_kde_plasma_window* window = find(handle);
        if (!window)
            return false;
        uint32_t flag = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_KEEP_ABOVE;
        if (state == OwnState::SkipTaskList)
            flag = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR;
        else if (state == OwnState::AllWorkspaces)
            flag = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ON_ALL_DESKTOPS;
        org_kde_plasma_window_set_state(window, flag, on ? flag : 0);
        return true;
    }

private:
    struct Entry
    {
        WindowHandle handle = 0;
        Toplevel state;
        bool ready = false; // the initial state has come
    };

    org_kde_plasma_window* find(WindowHandle handle) const
    {
        for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
            if (it->handle == handle)
                return it.key();
        }
        return nullptr;
    }

    void destroyWindow(org_kde_plasma_window* window)
    {
        if (org_kde_plasma_window_get_version(window) >= ORG_KDE_PLASMA_WINDOW_DESTROY_SINCE_VERSION)
            org_kde_plasma_window_destroy(window);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(window));
    }

    void addWindow(uint32_t id)
    {
        // Newer KWin announces a window twice, once with its uuid.
        if (m_announced.contains(id))
            return;
        m_announced.insert(id);
        org_kde_plasma_window* window = org_kde_plasma_window_management_get_window(m_management, id);
        m_windows.insert(window, Entry{nextHandle(), {}, false});
        org_kde_plasma_window_add_listener(window, &WindowListener, this);
    }

    static PlasmaWindowList* self(void* data) { return static_cast<PlasmaWindowList*>(data); }

    static Entry* entry(void* data, org_kde_plasma_window* window)
    {
        auto it = self(data)->m_windows.find(window);
        return it == self(data)->m_windows.end() ? nullptr : &*it;
    }

    static void changed(void* data, Entry* e)
    {
        if (e->ready)
            self(data)->m_sink.toplevelChanged(e->handle, e->state);
    }

    static void onShowDesktop(void*, org_kde_plasma_window_management*, uint32_t) {}
    static void onWindow(void* data, org_kde_plasma_window_management*, uint32_t id) { self(data)->addWindow(id); }
    static void onStacking(void*, org_kde_plasma_window_management*, wl_array*) {}
    static void onStackingUuid(void*, org_kde_plasma_window_management*, const char*) {}
    static void onWindowWithUuid(void* data, org_kde_plasma_window_management*, uint32_t id, const char*)
    {
        self(data)->addWindow(id);
    }

    static void onTitle(void* data, org_kde_plasma_window* window, const char* title)
    {
        if (Entry* e = entry(data, window)) {
            e->state.title = QString::fromUtf8(title);
            changed(data, e);
        }
    }

    static void onAppId(void* data, org_kde_plasma_window* window, const char* appId)
    {
        if (Entry* e = entry(data, window)) {
            e->state.appId = QString::fromUtf8(appId);
            changed(data, e);
        }
    }

    static void onState(void* data, org_kde_plasma_window* window, uint32_t flags)
    {
        if (Entry* e = entry(data, window)) {
            e->state.active = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
            changed(data, e);
        }
    }

    static void onPid(void* data, org_kde_plasma_window* window, uint32_t pid)
    {
        if (Entry* e = entry(data, window)) {
            e->state.pid = pid;
            changed(data, e);
        }
    }

    static void onInitialState(void* data, org_kde_plasma_window* window)
    {
        if (Entry* e = entry(data, window)) {
            e->ready = true;
            changed(data, e);
        }
    }

    static void onUnmapped(void* data, org_kde_plasma_window* window)
    {
        PlasmaWindowList* list = self(data);
        const auto it = list->m_windows.find(window);
        if (it == list->m_windows.end())
            return;
        const WindowHandle handle = it->handle;
        list->m_windows.erase(it);
        list->destroyWindow(window);
        list->m_sink.toplevelClosed(handle);
    }

    static void ignoreUint(void*, org_kde_plasma_window*, uint32_t) {}
    static void ignoreInt(void*, org_kde_plasma_window*, int32_t) {}
    static void ignoreString(void*, org_kde_plasma_window*, const char*) {}
    static void ignoreNone(void*, org_kde_plasma_window*) {}
    static void ignoreParent(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
    static void ignoreGeometry(void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t, uint32_t) {}
    static void ignoreMenu(void*, org_kde_plasma_window*, const char*, const char*) {}

    static constexpr org_kde_plasma_window_management_listener ManagementListener{
        onShowDesktop, onWindow, onStacking, onStackingUuid, onWindowWithUuid};
    static constexpr org_kde_plasma_window_listener WindowListener{
        onTitle,        onAppId,      onState,     ignoreInt,    ignoreString, onUnmapped,
        onInitialState, ignoreParent, ignoreGeometry, ignoreNone, onPid,       ignoreString,
        ignoreString,   ignoreMenu,   ignoreString, ignoreString, ignoreString};

    WindowListSink& m_sink;
    org_kde_plasma_window_management* m_management = nullptr;
    QHash<org_kde_plasma_window*, Entry> m_windows;
    QSet<uint32_t> m_announced;
};

class FakeInput final : public KeySender
{
public:
    FakeInput(wl_display* display, wl_registry* registry, uint32_t name, wl_seat* seat)
    {
        m_fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, FakeInputVersion));
        org_kde_kwin_fake_input_authenticate(m_fakeInput, "Quil", "Types the digits clicked on the keypad");
        // KWin reads fake keys against the user's layout: what a key types is looked up in the map
        // that any client's keyboard receives.
        if (seat) {
            m_keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(m_keyboard, &KeyboardListener, this);
            if (wl_display_roundtrip(display) < 0)
                qCDebug(lcWayland) << "wl_display_roundtrip for the keyboard's map failed, error"
                                   << wl_display_get_error(display);
        } else {
            qCDebug(lcWayland) << "no wl_seat: fake input has no keyboard map to type with";
        }
    }

    ~FakeInput() override
    {
        if (m_keyboard)
            wl_keyboard_release(m_keyboard);
        org_kde_kwin_fake_input_destroy(m_fakeInput);
    }

    bool send(const KeyStroke& key) override
    {
        const std::optional<Press> press = m_keys.press(key);
        if (!press)
            return false;
        std::vector<uint32_t> held;
        for (int bit = 0; bit < 8; ++bit) {
            if (!(press->modifiers & (1u << bit)))
                continue;
            const std::optional<uint32_t> modifier = m_keys.modifierKey(static_cast<uint8_t>(1u << bit));
            if (!modifier)
                return false;
            held.push_back(*modifier);
        }
        for (uint32_t code : held)
            org_kde_kwin_fake_input_keyboard_key(m_fakeInput, code, Pressed);
        org_kde_kwin_fake_input_keyboard_key(m_fakeInput, press->evdevCode, Pressed);
        org_kde_kwin_fake_input_keyboard_key(m_fakeInput, press->evdevCode, Released);
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            org_kde_kwin_fake_input_keyboard_key(m_fakeInput, *it, Released);
        return true;
    }

private:
    static void onKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
    {
        auto* self = static_cast<FakeInput*>(data);
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
            void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED) {
                const char* text = static_cast<const char*>(map);
                self->m_keys.useText(std::string(text, strnlen(text, size)));
                munmap(map, size);
            } else {
                const int error = errno;
                qCDebug(lcWayland) << "mmap of the wl_keyboard keymap failed, errno" << error;
            }
        } else {
            qCDebug(lcWayland) << "wl_keyboard keymap not taken: format" << format << "size" << size;
        }
        close(fd);
    }
    static void ignoreEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
    static void ignoreLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
    static void ignoreKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void ignoreModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void ignoreRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

    static constexpr wl_keyboard_listener KeyboardListener{onKeymap,  ignoreEnter,     ignoreLeave,
                                                            ignoreKey, ignoreModifiers, ignoreRepeat};

    org_kde_kwin_fake_input* m_fakeInput = nullptr;
    wl_keyboard* m_keyboard = nullptr;
    KeyStrokes m_keys;
};

} // namespace

std::unique_ptr<WindowList> createPlasmaWindowList(wl_registry* registry, uint32_t name, uint32_t version,
                                                   WindowListSink& sink)
{
    return std::make_unique<PlasmaWindowList>(registry, name, version, sink);
}

std::unique_ptr<KeySender> createFakeInput(wl_display* display, wl_registry* registry, uint32_t name, wl_seat* seat)
{
    return std::make_unique<FakeInput>(display, registry, name, seat);
}

} // namespace platform::wayland
