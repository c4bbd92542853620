#pragma once

#include "platform/windowsystem.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QHash>

namespace platform::x11 {

/**
 * The window-system operations on X11. Keeps an X connection of its own, apart from Qt's event
 * connection, so that its round trips never interleave with Qt's event handling.
 */
class X11WindowSystem final : public WindowSystem
{
public:
    X11WindowSystem();
    ~X11WindowSystem() override;

    void initCommonControls() override;
    WindowHandle foregroundWindow() override;
    QString windowText(WindowHandle window, int maxChars) override;
    void setTopmost(WId window, bool topmost) override;
    void setSkipTaskList(WId window, bool skip) override;
    bool activate(const QString& title) override;
    bool sendKey(WindowHandle target, const KeyStroke& key) override;

private:
    xcb_atom_t atom(const char* name);
    void changeNetWmState(xcb_window_t window, xcb_atom_t state, bool on);

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = XCB_NONE;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};

} // namespace platform::x11
