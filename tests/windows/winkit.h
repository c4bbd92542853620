#pragma once

// What the Windows tests see of the desktop: Win32 windows of the test's own, and the EDIT target
// program, read from the outside as any other program of the session would.

#include "wait.h"

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <windows.h>

namespace winkit {

using testsupport::waitUntil;

/** A visible top-level window of this process with a title, on this thread; destroyed with the object. */
class TestWindow
{
public:
    explicit TestWindow(const QString& title, bool show = true);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND hwnd() const { return m_hwnd; }
    void destroy();

private:
    HWND m_hwnd = nullptr;
};

/** The handle as the window-system interface names a window. */
quint32 handle(HWND hwnd);

/**
 * Runs a program of the Linux host through wine-run.sh (QUIL_HOST_RUN) and returns its standard
 * output; empty on failure.
 */
QString runHost(const QString& program, const QStringList& arguments);

/** The foreground window becomes `hwnd`; false when it has not within 5 s. */
bool bringToFront(HWND hwnd);

/** A visible top-level window of process `pid` titled `title`, waited for up to `timeoutMs`; nullptr if none. */
HWND waitForWindow(qint64 pid, const QString& title, int timeoutMs = 15000);

/** The client area of `hwnd` in screen coordinates. */
QRect clientRect(HWND hwnd);

/** A left click at a point of the screen, as the mouse makes it (SendInput). */
void clickAt(QPoint screenPosition);

/**
 * A target program with one text field that logs every key reaching it: the EDIT target
 * (tools/edittarget.cpp), whose control starts with the text "x" and puts its caret back at the
 * start after every character, or the Qt target (tests/support/targets/qttarget.cpp), whose field
 * starts with "x" and keeps its caret at the end.
 */
class Target
{
public:
    enum Kind { Edit, Qt };

    /**
     * `extra` for the EDIT target: "password", "class=<name>", "slow" (busy for five seconds with
     * every End key), "repaints" (20 ms over losing the activation).
     */
    explicit Target(Kind kind, const QString& title, const QStringList& extra = {});
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    /** Waits until the window is shown; its handle, or nullptr on timeout. */
    HWND waitReady(int timeoutMs = 15000);
    HWND window() const { return m_window; }
    const QString& title() const { return m_title; }
    Kind kind() const { return m_kind; }

    /** The EDIT control's text now, read with WM_GETTEXT. */
    QString text() const;
    /** What reached the field, in order: "End", or the character. */
    QStringList received() const;
    void close();

private:
    Kind m_kind;
    QString m_title;
    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_process;
    HWND m_window = nullptr;
};

} // namespace winkit
