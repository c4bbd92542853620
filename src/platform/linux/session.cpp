#include "platform/wayland/waylandwindowsystem.h"
#include "platform/x11/x11windowsystem.h"

#include <wayland-client.h>

#include <QByteArray>
#include <QLoggingCategory>

#include <cerrno>

namespace platform {

namespace {

enum class Session { X11, Wayland };

// QUIL_WINDOW_SYSTEM=x11|wayland forces one, for tests; otherwise a Wayland session is served
// natively and any other by X11.
Session session()
{
    const QByteArray forced = qgetenv("QUIL_WINDOW_SYSTEM");
    if (forced == "wayland")
        return Session::Wayland;
    if (forced == "x11")
        return Session::X11;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        return Session::Wayland;
    return Session::X11;
}

} // namespace

QString desktopUnavailable()
{
    if (session() == Session::X11)
        return x11::displayUnavailable();
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        const int error = errno;
        qCDebug(lcWayland) << "wl_display_connect failed, errno" << error;
        const QByteArray name = qgetenv("WAYLAND_DISPLAY");
        return QStringLiteral("cannot connect to the Wayland compositor \"%1\"")
            .arg(name.isEmpty() ? QStringLiteral("wayland-0") : QString::fromLocal8Bit(name));
    }
    wl_display_disconnect(display);
    // Qt's own choice would be X11 when XDG_SESSION_TYPE does not say otherwise, and fail when
    // there is no X server.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "wayland");
    return {};
}

std::unique_ptr<Desktop> createDesktop()
{
    if (session() == Session::Wayland)
        return std::make_unique<wayland::WaylandWindowSystem>();
    return std::make_unique<x11::X11WindowSystem>();
}

} // namespace platform
