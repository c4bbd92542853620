#include "platform/wayland/keystrokes.h"
#include "platform/wayland/protocols.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <QHash>

#include <unistd.h>

#include <algorithm>

namespace platform::wayland {

namespace {

// The version whose events the listeners below know.
constexpr uint32_t ToplevelManagerVersion = 3;

class WlrWindowList final : public WindowList
{
public:
    WlrWindowList(wl_registry* registry, uint32_t name, uint32_t version, WindowListSink& sink)
        : m_sink(sink)
    {
        m_manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, ToplevelManagerVersion)));
        zwlr_foreign_toplevel_manager_v1_add_listener(m_manager, &ManagerListener, this);
    }

    ~WlrWindowList() override
    {
        for (auto it = m_toplevels.begin(); it != m_toplevels.end(); ++it)
            zwlr_foreign_toplevel_handle_v1_destroy(it.key());
        // The compositor's answer to stop (finished) would come after we are gone.
        if (m_manager) {
            zwlr_foreign_toplevel_manager_v1_stop(m_manager);
            zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
        }
    }

    bool activate(WindowHandle handle, wl_seat* seat) override
    {
        zwlr_foreign_toplevel_handle_v1* toplevel = find(handle);
        if (!toplevel || !seat) {
            qCDebug(lcWayland) << "zwlr_foreign_toplevel_handle_v1 activate not sent for window" << handle << ":"
                               << (toplevel ? "no seat" : "no toplevel");
            return false;
        }
        zwlr_foreign_toplevel_handle_v1_activate(toplevel, seat);
        return true;
    }

    bool setOwnState(WindowHandle, OwnState, bool) override
    {
        // No wlroots protocol lets a client ask this for its own windows.
        return false;
    }

private:
    struct Entry
    {
        WindowHandle handle = 0;
        Toplevel state; // as of the last done event
        Toplevel pending;
    };

    zwlr_foreign_toplevel_handle_v1* find(WindowHandle handle) const
    {
        for (auto it = m_toplevels.begin(); it != m_toplevels.end(); ++it) {
            if (it->handle == handle)
                return it.key();
        }
        return nullptr;
    }

    static void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* toplevel)
    {
        auto* self = static_cast<WlrWindowList*>(data);
        self->m_toplevels.insert(toplevel, Entry{nextHandle(), {}, {}});
        zwlr_foreign_toplevel_handle_v1_add_listener(toplevel, &ToplevelListener, self);
    }

    static void onFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager)
    {
        auto* self = static_cast<WlrWindowList*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        self->m_manager = nullptr;
    }

    static Entry* entry(void* data, zwlr_foreign_toplevel_handle_v1* toplevel)
    {
        auto* self = static_cast<WlrWindowList*>(data);
        auto it = self->m_toplevels.find(toplevel);
        return it == self->m_toplevels.end() ? nullptr : &*it;
    }

    static void onTitle(void* data, zwlr_foreign_toplevel_handle_v1* toplevel, const char* title)
    {
        if (Entry* e = entry(data, toplevel))
            e->pending.title = QString::fromUtf8(title);
    }

    static void onAppId(void* data, zwlr_foreign_toplevel_handle_v1* toplevel, const char* appId)
    {
        if (Entry* e = entry(data, toplevel))
            e->pending.appId = QString::fromUtf8(appId);
    }

    static void onState(void* data, zwlr_foreign_toplevel_handle_v1* toplevel, wl_array* states)
    {
        Entry* e = entry(data, toplevel);
        if (!e)
            return;
        e->pending.active = false;
        const auto* values = static_cast<const uint32_t*>(states->data);
        for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
            if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
                e->pending.active = true;
        }
    }

    static void onDone(void* data, zwlr_foreign_toplevel_handle_v1* toplevel)
    {
        Entry* e = entry(data, toplevel);
        if (!e)
            return;
        e->state = e->pending;
        static_cast<WlrWindowList*>(data)->m_sink.toplevelChanged(e->handle, e->state);
    }

    static void onClosed(void* data, zwlr_foreign_toplevel_handle_v1* toplevel)
    {
        auto* self = static_cast<WlrWindowList*>(data);
        const auto it = self->m_toplevels.find(toplevel);
        if (it == self->m_toplevels.end())
            return;
        const WindowHandle handle = it->handle;
        self->m_toplevels.erase(it);
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel);
        self->m_sink.toplevelClosed(handle);
    }

    static void ignoreOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void ignoreParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static constexpr zwlr_foreign_toplevel_manager_v1_listener ManagerListener{onToplevel, onFinished};
    static constexpr zwlr_foreign_toplevel_handle_v1_listener ToplevelListener{
        onTitle, onAppId, ignoreOutput, ignoreOutput, onState, onDone, onClosed, ignoreParent};

    WindowListSink& m_sink;
    zwlr_foreign_toplevel_manager_v1* m_manager = nullptr;
    QHash<zwlr_foreign_toplevel_handle_v1*, Entry> m_toplevels;
};

class VirtualKeyboard final : public KeySender
{
public:
    VirtualKeyboard(wl_registry* registry, uint32_t name, wl_seat* seat)
    {
        m_manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        if (!m_keys.compileOwn())
            return;
        m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_manager, seat);
        // The keyboard lives as long as we do: a seat whose only keyboard comes and goes makes
        // clients drop and bind their keyboards again, and the first keys after that get lost.
        const KeymapFile file = m_keys.keymapFile();
        if (file.fd < 0) {
            zwp_virtual_keyboard_v1_destroy(m_keyboard);
            m_keyboard = nullptr;
            return;
        }
        zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.fd, file.size);
        close(file.fd); // the request has a copy of it
    }

    ~VirtualKeyboard() override
    {
        if (m_keyboard)
            zwp_virtual_keyboard_v1_destroy(m_keyboard);
        if (m_manager)
            zwp_virtual_keyboard_manager_v1_destroy(m_manager);
    }

    bool usable() const { return m_keyboard != nullptr; }

    bool send(const KeyStroke& key) override
    {
        if (!m_keyboard)
            return false;
        const std::optional<Press> press = m_keys.press(key);
        if (!press)
            return false;
        // Our own keymap: the modifiers are told outright rather than pressed on a modifier key.
        if (press->modifiers)
            zwp_virtual_keyboard_v1_modifiers(m_keyboard, press->modifiers, 0, 0, 0);
        const uint32_t time = eventTime();
        zwp_virtual_keyboard_v1_key(m_keyboard, time, press->evdevCode, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(m_keyboard, time, press->evdevCode, WL_KEYBOARD_KEY_STATE_RELEASED);
        if (press->modifiers)
            zwp_virtual_keyboard_v1_modifiers(m_keyboard, 0, 0, 0, 0);
        return true;
    }

private:
    zwp_virtual_keyboard_manager_v1* m_manager = nullptr;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    KeyStrokes m_keys;
};

} // namespace

std::unique_ptr<WindowList> createWlrWindowList(wl_registry* registry, uint32_t name, uint32_t version,
                                                WindowListSink& sink)
{
    return std::make_unique<WlrWindowList>(registry, name, version, sink);
}

std::unique_ptr<KeySender> createVirtualKeyboard(wl_registry* registry, uint32_t name, wl_seat* seat)
{
    auto keyboard = std::make_unique<VirtualKeyboard>(registry, name, seat);
    if (!keyboard->usable())
        return nullptr;
    return keyboard;
}

} // namespace platform::wayland
