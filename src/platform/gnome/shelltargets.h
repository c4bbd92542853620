#pragma once

#include "platform/announcer.h"
#include "platform/desktop.h"
#include "platform/gnome/focuscheck.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QDBusServiceWatcher;

namespace platform::gnome {

/** Where the shell extension that Quil ships answers on the session bus. */
inline constexpr char ShellService[] = "org.example.quil.Shell";
inline constexpr char ShellPath[] = "/org/example/quil/Shell";
inline constexpr char ShellInterface[] = "org.example.quil.Shell1";
/** GNOME Shell's own name: the extension's name counts only while the shell's process holds both. */
inline constexpr char GnomeShellService[] = "org.gnome.Shell";

/**
 * The target windows on GNOME Shell, which gives ordinary clients no window list: through the
 * shell extension that Quil ships, which tells the focused window alone (its id, which the shell
 * never gives another window in the session, its title, its application, whether it is the
 * caller's), activates a window by id and tells whether one still exists. A window's title and
 * application are known from the times it had the focus. Any client may take the extension's name
 * first: it is believed only while the shell itself holds it, and asked at that owner's address.
 */
class ShellTargets final : public QObject, public TargetWindows, public FocusCheck
{
    Q_OBJECT

public:
    explicit ShellTargets(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~ShellTargets() override;

    /** Whether the shell's extension answers on the bus now (it is installed and enabled). */
    bool available() const;

    WindowHandle foregroundWindow() override;
    QString windowText(WindowHandle window, int maxChars) override;
    bool isOwnWindow(WindowHandle window) override;
    bool activate(WindowHandle window) override;
    bool isTerminal(WindowHandle target) override;
    void setForegroundListener(std::function<void()> changed) override;

    bool exists(WindowHandle window) override;
    bool hasFocus(WindowHandle window) override;

    /** How long a question to the extension may take before it counts as unanswered. */
    static constexpr int CallTimeoutMs = 1000;

private slots:
    void onFocusChanged();

private:
    struct Focused
    {
        WindowHandle window = 0;
        QString title;
        QString appId;
        bool caller = false;
    };
    struct Seen
    {
        QString title;
        QString appId;
        bool own = false;
    };

    /** The focused window as the extension tells it now; nullopt when it does not answer. */
    std::optional<Focused> askFocused();
    bool askById(const char* method, WindowHandle window);
    QDBusMessage call(const char* method);
    /** Believes the extension's name again, after either name changed hands. */
    void checkOwner();

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    QString m_owner; // the unique name of the shell that holds the extension's name; empty for none
    ForegroundAnnouncer m_announcer;
    // Every window seen in front, until it is found gone.
    QHash<WindowHandle, Seen> m_seen;
    WindowHandle m_lastFront = 0; // the focused window at the last answer; 0 for none or no answer
};

} // namespace platform::gnome
