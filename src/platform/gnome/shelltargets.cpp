#include "platform/gnome/shelltargets.h"

#include "platform/gnome/logging.h"
#include "platform/terminals.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace platform::gnome {

namespace {

// The shell's window ids are decimal numbers that it never gives another window in the session;
// 0 names none.
WindowHandle handleOf(const QString& id)
{
    bool ok = false;
    const WindowHandle handle = id.toULongLong(&ok);
    return ok ? handle : 0;
}

} // namespace

ShellTargets::ShellTargets(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    const QString service = QString::fromLatin1(ShellService);
    m_watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    m_watcher->addWatchedService(QString::fromLatin1(GnomeShellService));
    // The extension comes and goes with the user's choice and with the shell's restarts: the keypad
    // asks again each time.
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        checkOwner();
        m_announcer.announce();
    });
    m_bus.connect(service, QString::fromLatin1(ShellPath), QString::fromLatin1(ShellInterface),
                  QStringLiteral("FocusChanged"), this, SLOT(onFocusChanged()));
    checkOwner();
}

ShellTargets::~ShellTargets() = default;

void ShellTargets::checkOwner()
{
    m_owner.clear();
    QDBusConnectionInterface* names = m_bus.isConnected() ? m_bus.interface() : nullptr;
    if (!names)
        return;
    const QDBusReply<QString> extension = names->serviceOwner(QString::fromLatin1(ShellService));
    if (!extension.isValid())
        return;
    const QDBusReply<QString> shell = names->serviceOwner(QString::fromLatin1(GnomeShellService));
    if (!shell.isValid() || shell.value() != extension.value()) {
        qCDebug(lcGnome) << "the extension's name is held by a client other than the shell:" << extension.value();
        return;
    }
    m_owner = extension.value();
}

bool ShellTargets::available() const
{
    return !m_owner.isEmpty();
}

QDBusMessage ShellTargets::call(const char* method)
{
    return QDBusMessage::createMethodCall(m_owner, QString::fromLatin1(ShellPath), QString::fromLatin1(ShellInterface),
                                          QString::fromLatin1(method));
}

void ShellTargets::onFocusChanged()
{
    m_announcer.announce();
}

void ShellTargets::setForegroundListener(std::function<void()> changed)
{
    m_announcer.setListener(std::move(changed));
}

std::optional<ShellTargets::Focused> ShellTargets::askFocused()
{
    m_lastFront = 0;
    if (!available())
        return std::nullopt;
    const QDBusMessage reply = m_bus.call(call("FocusedWindow"), QDBus::Block, CallTimeoutMs);
    const QList<QVariant> args = reply.arguments();
    if (reply.type() != QDBusMessage::ReplyMessage || args.size() != 4) {
        qCDebug(lcGnome) << "FocusedWindow failed:" << reply.errorName();
        return std::nullopt;
    }
    Focused focused;
    focused.window = handleOf(args.at(0).toString());
    focused.title = args.at(1).toString();
    focused.appId = args.at(2).toString();
    focused.caller = args.at(3).toBool();
    if (focused.window)
        m_seen.insert(focused.window, {focused.title, focused.appId, focused.caller});
    m_lastFront = focused.window;
    return focused;
}

bool ShellTargets::askById(const char* method, WindowHandle window)
{
    if (!available() || window == 0)
        return false;
    QDBusMessage message = call(method);
    message << QString::number(window);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        qCDebug(lcGnome) << method << "failed:" << reply.errorName();
        return false;
    }
    return reply.arguments().constFirst().toBool();
}

WindowHandle ShellTargets::foregroundWindow()
{
    const std::optional<Focused> focused = askFocused();
    return focused ? focused->window : 0;
}

QString ShellTargets::windowText(WindowHandle window, int maxChars)
{
    if (window == 0)
        return {};
    // The window in front at the last question came with its title, and the shell tells of every
    // change to it: the caller asks foregroundWindow() first, so it is not asked again. Any other
    // has the title it had when it last was in front, while it exists.
    if (window != m_lastFront && !exists(window))
        return {};
    const auto it = m_seen.constFind(window);
    return it == m_seen.constEnd() ? QString() : cutTitle(it->title, maxChars);
}

bool ShellTargets::isOwnWindow(WindowHandle window)
{
    if (window == 0)
        return false;
    if (!m_seen.contains(window))
        askFocused();
    const auto it = m_seen.constFind(window);
    return it != m_seen.constEnd() && it->own;
}

bool ShellTargets::activate(WindowHandle window)
{
    return askById("Activate", window);
}

bool ShellTargets::isTerminal(WindowHandle target)
{
    if (!exists(target))
        return false;
    const auto it = m_seen.constFind(target);
    if (it == m_seen.constEnd())
        return false;
    // The application id is the desktop file's name, e.g. "org.gnome.Terminal.desktop".
    QString name = it->appId;
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    return isTerminalName({name, QStringView(name).mid(name.lastIndexOf(u'.') + 1)});
}

bool ShellTargets::exists(WindowHandle window)
{
    const bool there = askById("Exists", window);
    if (!there)
        m_seen.remove(window);
    return there;
}

bool ShellTargets::hasFocus(WindowHandle window)
{
    const std::optional<Focused> focused = askFocused();
    return window != 0 && focused && focused->window == window;
}

} // namespace platform::gnome
