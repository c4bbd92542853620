#pragma once

#include "platform/announcer.h"
#include "platform/desktop.h"
#include "platform/qtsecretclipboard.h"

#include <QMap>
#include <QStringList>

#include <deque>

namespace platform::fake {

/**
 * A window system for tests: records every request as a line of text and plays back a scripted
 * desktop of titled windows and a foreground window.
 */
class FakeWindowSystem final : public Desktop,
                               public TargetWindows,
                               public KeyDelivery,
                               public OwnWindowHints,
                               public InstanceClaim
{
public:
    TargetWindows* targets() override { return m_directModeAvailable ? this : nullptr; }
    KeyDelivery* keys() override { return m_directModeAvailable ? this : nullptr; }
    OwnWindowHints& hints() override { return *this; }
    InstanceClaim& claim() override { return *this; }
    SecretClipboard& clipboard() override { return m_clipboard; }

    /** Makes the clipboard refuse every copy from now on (true), as one that another program holds open. */
    void setClipboardRefuses(bool refuses) { m_clipboard.refuses = refuses; }

    /** A desktop window: a handle with a title. */
    void addWindow(WindowHandle window, const QString& title) { m_titles.insert(window, title); }
    void removeWindow(WindowHandle window) { m_titles.remove(window); }

    /** The foreground window from now on. */
    void setForeground(WindowHandle window) { m_foreground = window; }

    /** The foreground window from now on, announced to the foreground listener as event-driven backends do. */
    void announceForeground(WindowHandle window)
    {
        m_foreground = window;
        m_announcer.announce();
    }

    /** A window's new title, announced as event-driven backends announce the front window's titles. */
    void announceTitle(WindowHandle window, const QString& title)
    {
        m_titles.insert(window, title);
        m_announcer.announceSoon();
    }

    /** A window closes, and it is announced. */
    void announceClosed(WindowHandle window)
    {
        m_titles.remove(window);
        if (m_foreground == window)
            m_foreground = 0;
        m_announcer.announce();
    }

    /** Plays a desktop that announces every change (true), as X11 with a window manager does; false unless set. */
    void setAnnouncesEveryChange(bool announces) { m_announcesEveryChange = announces; }

    /** Marks a window as a terminal. */
    void setTerminal(WindowHandle window, bool terminal) { m_terminals[window] = terminal; }

    /** Foreground windows for the next queries, one per query, before setForeground's applies again. */
    void queueForeground(std::initializer_list<WindowHandle> windows) { m_queued.insert(m_queued.end(), windows); }

    /** Makes the next sendKey calls fail. */
    void setKeysFail(bool fail) { m_keysFail = fail; }

    /** Marks a window as one of the program's own. */
    void addOwnWindow(WindowHandle window) { m_own.insert(window, true); }

    /** Requests so far, oldest first: "foreground", "title 7", "own 7", "topmost 42 on", "skiptask 42 on",
        "sticky 42 on", "claim", "takeover", "publish 42", "raise <note>", "activate 7", "path 7", "terminal 7",
        "key 7 {END}", "key 7 5", "nocapture 42". A key that a check refused is not listed. */
    const QStringList& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    /** Only the "key" and "activate" requests, for the typing logic. */
    QStringList deliveries() const;

    bool claimInstance() override;
    void publishInstanceWindow(WId window) override;
    void raiseInstanceWindow(const QByteArray& holderNote) override;
    bool takeOverInstance() override;
    QByteArray instanceNote() override { return QByteArrayLiteral("fake-note"); }

    /** Makes claimInstance() fail, as when another instance runs or another program holds the claim. */
    void setClaimedElsewhere(bool claimed) { m_claimedElsewhere = claimed; }
    WindowHandle foregroundWindow() override;
    QString windowText(WindowHandle window, int maxChars) override;
    void setTopmost(WId window, bool topmost) override;
    void setSkipTaskList(WId window, bool skip) override;
    bool keepMinimisable(WId window) override;
    bool isOwnWindow(WindowHandle window) override;
    void setOnAllWorkspaces(WId window, bool all) override;
    bool activate(WindowHandle window) override;
    SendResult sendKey(WindowHandle target, const KeyStroke& key, DeliveryPath path) override;
    DeliveryPath deliveryPath(WindowHandle target) override;
    bool isTerminal(WindowHandle target) override;
    void setForegroundListener(std::function<void()> changed) override { m_announcer.setListener(std::move(changed)); }
    bool announcesEveryChange() override { return m_announcesEveryChange; }
    std::optional<Press> lastPress() override;
    bool excludeFromCapture(WId window) override;

    /** Plays a desktop that tells of the user's presses (true), as X11 does; false unless set. */
    void setTellsPresses(bool tells) { m_tellsPresses = tells; }
    /** The user presses a pointer button inside `window` (0: on the bare desktop), and it is announced. */
    void press(WindowHandle window);

    /** Plays a desktop without a window list (false), as GNOME is on Wayland: no targets, no keys. */
    void setDirectModeAvailable(bool available) { m_directModeAvailable = available; }

    /** The format that marks our copies on the clipboard, with the value "secret". */
    static QString secretMarkFormat() { return QStringLiteral("application/x-quil-fake-secret"); }

    /** Whether excludeFromCapture() reports success; true unless set. */
    void setCaptureExclusion(bool works) { m_captureExclusion = works; }
    bool excludedFromCapture(WId window) const { return m_noCapture.value(window, false); }

    /** The path that deliveryPath() reports, and sendKey() takes, for a window; Private unless set. */
    void setDeliveryPath(WindowHandle window, DeliveryPath path) { m_paths[window] = path; }

    /** The state that setTopmost and setSkipTaskList left on a window. */
    bool isTopmost(WId window) const { return m_topmost.value(window, false); }
    bool skipsTaskList(WId window) const { return m_skipTask.value(window, false); }
    bool onAllWorkspaces(WId window) const { return m_sticky.value(window, false); }

private:
    QMap<WindowHandle, QString> m_titles;
    WindowHandle m_foreground = 0;
    std::deque<WindowHandle> m_queued;
    bool m_keysFail = false;
    bool m_claimedElsewhere = false;
    QStringList m_calls;
    QMap<WId, bool> m_topmost;
    QMap<WId, bool> m_skipTask;
    QMap<WId, bool> m_sticky;
    QMap<WindowHandle, bool> m_own;
    QMap<WindowHandle, DeliveryPath> m_paths;
    QMap<WindowHandle, bool> m_terminals;
    ForegroundAnnouncer m_announcer;
    QMap<WId, bool> m_noCapture;
    bool m_captureExclusion = true;
    bool m_directModeAvailable = true;
    bool m_tellsPresses = false;
    bool m_announcesEveryChange = false;
    Press m_lastPress;
    struct Clipboard final : SecretClipboard
    {
        bool putSecretText(const QString& text) override { return !refuses && qt.putSecretText(text); }
        bool holdsSecretText() override { return qt.holdsSecretText(); }
        bool clearSecretText() override { return qt.clearSecretText(); }

        QtSecretClipboard qt{secretMarkFormat(), QByteArrayLiteral("secret")};
        bool refuses = false;
    };
    Clipboard m_clipboard;
};

} // namespace platform::fake
