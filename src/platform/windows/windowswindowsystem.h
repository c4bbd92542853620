#pragma once

#include "platform/announcer.h"
#include "platform/desktop.h"

#include <windows.h>

#include <optional>
#include <unordered_map>

namespace platform::windows {

/**
 * The window-system operations over Win32. Keys on the private path are sent as messages to the
 * focused control of the target: they never pass through the input queue, so low-level keyboard
 * hooks, raw input and key-state polling do not see them. A handle carries, above the window's
 * 32-bit HWND, a generation of our own: the window's destruction is watched, so that a handle never
 * comes to name a later window that the system gives the same HWND.
 */
class WindowsWindowSystem final : public Desktop,
                                  public TargetWindows,
                                  public KeyDelivery,
                                  public OwnWindowHints,
                                  public InstanceClaim,
                                  public SecretClipboard
{
public:
    WindowsWindowSystem();
    ~WindowsWindowSystem() override;

    // The desktop's parts.
    TargetWindows* targets() override { return this; }
    KeyDelivery* keys() override { return this; }
    OwnWindowHints& hints() override { return *this; }
    InstanceClaim& claim() override { return *this; }
    SecretClipboard& clipboard() override { return *this; }

    WindowsWindowSystem(const WindowsWindowSystem&) = delete;
    WindowsWindowSystem& operator=(const WindowsWindowSystem&) = delete;

    bool claimInstance() override;
    void publishInstanceWindow(WId window) override;
    void raiseInstanceWindow(const QByteArray& holderNote) override;
    WindowHandle foregroundWindow() override;
    QString windowText(WindowHandle window, int maxChars) override;
    bool isOwnWindow(WindowHandle window) override;
    void setTopmost(WId window, bool topmost) override;
    void setSkipTaskList(WId window, bool skip) override;
    bool keepMinimisable(WId window) override;
    void setOnAllWorkspaces(WId window, bool all) override;
    bool activate(WindowHandle window) override;
    SendResult sendKey(WindowHandle target, const KeyStroke& key, DeliveryPath path) override;
    DeliveryPath deliveryPath(WindowHandle target) override;
    bool isTerminal(WindowHandle target) override;
    void setForegroundListener(std::function<void()> changed) override;
    bool announcesEveryChange() override;
    bool putSecretText(const QString& text) override;
    bool holdsSecretText() override;
    bool clearSecretText() override;
    bool excludeFromCapture(WId window) override;

    /** Makes every target take `path`, or the path of its window classes again (nullopt). For tests. */
    void setPathOverride(std::optional<DeliveryPath> path) { m_pathOverride = path; }

    /** The HWND that a handle names. */
    static HWND windowOf(WindowHandle handle);

private:
    // A window that a poll found in front, and the thread that made it.
    struct Seen
    {
        quint32 generation = 0;
        DWORD process = 0;
        DWORD thread = 0;
        bool alive = true;
        quint64 lastSeen = 0;
    };

    static void CALLBACK windowDestroyed(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG object, LONG child,
                                         DWORD thread, DWORD time);
    static void CALLBACK foregroundMoved(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG object, LONG child,
                                         DWORD thread, DWORD time);
    static void CALLBACK titleChanged(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG object, LONG child, DWORD thread,
                                      DWORD time);
    void followTitles(HWND front);
    WindowHandle seen(HWND hwnd);
    bool stale(WindowHandle handle);
    DeliveryPath pathFor(HWND top);
    void reclaimForeground(HWND top);

    bool m_comReady = false;
    HWND m_clipboardWindow = nullptr; // owns our copies on the clipboard
    DWORD m_clipboardSequence = 0; // the clipboard's change count after our last copy
    HANDLE m_claim = nullptr; // the named section of the single-instance claim, ours or another start's
    bool m_claimHeld = false;
    HWINEVENTHOOK m_destroyHook = nullptr;
    HWINEVENTHOOK m_foregroundHook = nullptr; // set with the first listener
    HWINEVENTHOOK m_titleHook = nullptr; // name changes in the process of the window in front
    DWORD m_titleProcess = 0;
    HWND m_announcedFront = nullptr; // the window that the foreground hook told of last
    HWND m_polledFront = nullptr; // the foreground window at the last poll
    bool m_hookProven = false; // the last new foreground that a poll found had been told of first
    ForegroundAnnouncer m_announcer;
    std::unordered_map<HWND, Seen> m_seen;
    quint32 m_generations = 0;
    quint64 m_polls = 0;
    std::optional<DeliveryPath> m_pathOverride;
    HWND m_activated = nullptr; // the target that the last activation brought forward, until it reclaims once
    ULONGLONG m_activatedAt = 0; // GetTickCount64 of that activation
};

} // namespace platform::windows
