#pragma once

// What a test sees of the test X server: the window manager's client windows and their
// properties, read over a connection of the test's own, as any other X client would.

#include "wait.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

struct ClientWindow
{
    quint32 id = 0;
    qint64 pid = 0; // _NET_WM_PID, 0 when unset
    QString title; // _NET_WM_NAME, else WM_NAME
    QStringList types; // _NET_WM_WINDOW_TYPE atom names
    QStringList states; // _NET_WM_STATE atom names
    QRect geometry; // client area in root coordinates
    bool viewable = false;
};

/** The test server's desktop. */
class Desktop
{
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    /** The window manager's managed windows (_NET_CLIENT_LIST), oldest first. */
    QList<ClientWindow> clients();
    /** One window's state now; id 0 when it is gone. */
    ClientWindow window(quint32 id);
    /** The window manager's active window (_NET_ACTIVE_WINDOW). */
    quint32 activeWindow();

    /**
     * Whether the client window `upper` is drawn above `lower` where they overlap: its top-level
     * window (the frame around it) comes later in the root's stacking order.
     */
    bool stackedAbove(quint32 upper, quint32 lower);

    /** Waits up to `timeoutMs` for a managed, viewable window that `match` accepts. */
    ClientWindow waitForWindow(const std::function<bool(const ClientWindow&)>& match, int timeoutMs = StateMs);
    /** A managed, viewable window of process `pid` titled `title`. */
    ClientWindow waitForWindow(qint64 pid, const QString& title, int timeoutMs = StateMs);

    /** Sets a property of 8-bit data on any window, as any client may: `type` is an atom name ("STRING"). */
    void setText(quint32 window, const char* property, const char* type, const QByteArray& bytes);

    /** Asks the window manager to close a window, as its close box does (_NET_CLOSE_WINDOW). */
    void closeWindow(quint32 id);
    /** Asks the window manager to activate a window (_NET_ACTIVE_WINDOW, as a pager does). */
    void activate(quint32 id);

private:
    struct Private;
    Private* d;
};

/** Runs `command` (xdotool, xprop, ...) and returns its standard output; empty on failure. */
QString run(const QString& program, const QStringList& arguments, int timeoutMs = StateMs);

/** A left click at a point of the root window, through xdotool (synthesized with XTest). */
void clickAt(QPoint rootPosition);

} // namespace testsupport
