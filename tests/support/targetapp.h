#pragma once

// A real application of one toolkit as the target of typed keys, with a log of what reached its
// text field: the Qt line edit of qttarget, a GTK 3 entry, a Tk entry, or xterm running `cat`, or
// a terminal (xterm on X11, foot on Wayland) asking for a password with `read -s`.

#include "desktop.h"
#include "waylanddesktop.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class TargetApp
{
public:
    enum Kind { Qt, Gtk, Tk, Xterm, Foot };

    /**
     * How the field and the title behave. The terminals (xterm, foot) know Plain (`cat`) and
     * Password: a shell's `read -s` of a four-character PIN under a prompt, which goes to the log as
     * its SHA-256.
     */
    enum Mode { Plain, Password, CountingTitle };

    /** Starts the application; its title changes after every key in CountingTitle mode (Qt only). */
    TargetApp(Kind kind, const QString& title, Mode mode = Plain);
    ~TargetApp();
    TargetApp(const TargetApp&) = delete;
    TargetApp& operator=(const TargetApp&) = delete;

    /** "Qt", "GTK", "Tk", "xterm", "foot". */
    static QString kindName(Kind kind);

    /** Waits until the window is shown and the field takes keys; its window id, 0 on timeout. */
    quint32 waitReady(Desktop& desktop, int timeoutMs = StateMs);

    /** The same on a Wayland compositor; the window's id there, empty on timeout. */
    QString waitReady(WaylandDesktop& desktop, int timeoutMs = StateMs);
    const WaylandWindow& waylandWindow() const { return m_waylandWindow; }

    Kind kind() const { return m_kind; }
    const QString& title() const { return m_title; }
    quint32 window() const { return m_window.id; }
    QRect geometry() const { return m_window.geometry; }
    bool running() const { return m_process.state() == QProcess::Running; }
    void close();

    /** The keys that reached the field, in order: "End", and each text the field took. */
    QStringList received() const;

    /**
     * received() with each run of End keys as one. A click on the keypad takes the focus for a
     * moment; when that falls between a digit's End and the digit, the digit is typed again whole,
     * and a second End leaves the field as one does.
     */
    QStringList typed() const;

    /** A terminal in Password mode: the hex SHA-256 of what `read -s` took; empty until it has four characters. */
    QString secretHash() const;

private:
    bool terminal() const { return m_kind == Xterm || m_kind == Foot; }

    Kind m_kind;
    Mode m_mode;
    QString m_title;
    QTemporaryDir m_dir;
    QString m_log;
    QString m_ready;
    QProcess m_process;
    ClientWindow m_window;
    WaylandWindow m_waylandWindow;
};

} // namespace testsupport
