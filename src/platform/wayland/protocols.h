#pragma once

// The compositor-specific halves of the Wayland backend: a window list with activation, and a way
// to send keys. wlroots and KWin each offer both, through protocols of their own.

#include "platform/desktop.h"

#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>

struct wl_display;
struct wl_registry;
struct wl_seat;

// The Wayland backend's category, quil.platform.wayland.
Q_DECLARE_LOGGING_CATEGORY(lcWayland)

namespace platform::wayland {

/** A toplevel as the compositor describes it. */
struct Toplevel
{
    QString title;
    QString appId;
    qint64 pid = 0; // 0 where the compositor does not tell
    bool active = false;
    bool closed = false;
};

/** What the window list reports, keyed by our own handle for each toplevel object. */
class WindowListSink
{
public:
    virtual ~WindowListSink() = default;
    /** A toplevel appeared or changed; `state` is complete. */
    virtual void toplevelChanged(WindowHandle handle, const Toplevel& state) = 0;
    /** The toplevel is gone; its handle is never used again. */
    virtual void toplevelClosed(WindowHandle handle) = 0;
};

/** The compositor's list of toplevels, with activation. */
class WindowList
{
public:
    virtual ~WindowList() = default;
    /** Asks the compositor to activate the toplevel; false when it no longer exists. */
    virtual bool activate(WindowHandle handle, wl_seat* seat) = 0;
    /** Asks for one state of one of our own toplevels: keep above, skip task list, all workspaces. */
    enum class OwnState { KeepAbove, SkipTaskList, AllWorkspaces };
    virtual bool setOwnState(WindowHandle handle, OwnState state, bool on) = 0;
};

/** Keys for the focused window. */
class KeySender
{
public:
    virtual ~KeySender() = default;
    /** Sends `key` to the window with the keyboard focus; false when no key types it. */
    virtual bool send(const KeyStroke& key) = 0;
};

/** Hands out handles: our own ids for the compositor's toplevel objects, never reused in a run. */
WindowHandle nextHandle();

std::unique_ptr<WindowList> createWlrWindowList(wl_registry* registry, uint32_t name, uint32_t version,
                                                WindowListSink& sink);
std::unique_ptr<KeySender> createVirtualKeyboard(wl_registry* registry, uint32_t name, wl_seat* seat);

std::unique_ptr<WindowList> createPlasmaWindowList(wl_registry* registry, uint32_t name, uint32_t version,
                                                   WindowListSink& sink);
/** `display` is used for the round trip that brings the compositor's keyboard map. */
std::unique_ptr<KeySender> createFakeInput(wl_display* display, wl_registry* registry, uint32_t name,
                                           wl_seat* seat);

} // namespace platform::wayland
