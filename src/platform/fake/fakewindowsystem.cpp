#include "platform/fake/fakewindowsystem.h"

#include <QMimeData>

namespace platform::fake {

namespace {
QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}
} // namespace

QStringList FakeWindowSystem::deliveries() const
{
    QStringList out;
    for (const QString& call : m_calls) {
        if (call.startsWith(QLatin1String("key ")) || call.startsWith(QLatin1String("activate ")))
            out << call;
    }
    return out;
}

bool FakeWindowSystem::claimInstance()
{
    m_calls << QStringLiteral("claim");
    return !m_claimedElsewhere;
}

void FakeWindowSystem::publishInstanceWindow(WId window)
{
    m_calls << QStringLiteral("publish %1").arg(window);
}

void FakeWindowSystem::raiseInstanceWindow(const QByteArray& holderNote)
{
    m_calls << QStringLiteral("raise %1").arg(QString::fromLatin1(holderNote)).trimmed();
}

bool FakeWindowSystem::takeOverInstance()
{
    m_calls << QStringLiteral("takeover");
    return true;
}

WindowHandle FakeWindowSystem::foregroundWindow()
{
    m_calls << QStringLiteral("foreground");
    if (!m_queued.empty()) {
        const WindowHandle next = m_queued.front();
        m_queued.pop_front();
        return next;
    }
    return m_foreground;
}

QString FakeWindowSystem::windowText(WindowHandle window, int maxChars)
{
    m_calls << QStringLiteral("title %1").arg(window);
    return m_titles.value(window).left(maxChars);
}

void FakeWindowSystem::setTopmost(WId window, bool topmost)
{
    m_calls << QStringLiteral("topmost %1 %2").arg(window).arg(onOff(topmost));
    m_topmost[window] = topmost;
}

void FakeWindowSystem::setSkipTaskList(WId window, bool skip)
{
    m_calls << QStringLiteral("skiptask %1 %2").arg(window).arg(onOff(skip));
    m_skipTask[window] = skip;
}

bool FakeWindowSystem::keepMinimisable(WId window)
{
    m_calls << QStringLiteral("minimisable %1").arg(window);
    return false;
}

bool FakeWindowSystem::isOwnWindow(WindowHandle window)
{
    m_calls << QStringLiteral("own %1").arg(window);
    return m_own.value(window, false);
}

void FakeWindowSystem::setOnAllWorkspaces(WId window, bool all)
{
    m_calls << QStringLiteral("sticky %1 %2").arg(window).arg(onOff(all));
    m_sticky[window] = all;
}

bool FakeWindowSystem::activate(WindowHandle window)
{
    m_calls << QStringLiteral("activate %1").arg(window);
    if (window == 0 || !m_titles.contains(window))
        return false;
    m_foreground = window;
    return true;
}

SendResult FakeWindowSystem::sendKey(WindowHandle target, const KeyStroke& key, DeliveryPath path)
{
    if (!m_titles.contains(target))
        return SendResult::Gone;
    if (foregroundWindow() != target)
        return SendResult::NotFocused;
    if (m_paths.value(target, DeliveryPath::Private) != path)
        return SendResult::PathChanged;
    if (m_keysFail)
        return SendResult::Failed;
    const QString name
        = key.kind == KeyStroke::Kind::End ? QStringLiteral("{END}") : QString::fromUcs4(&key.character, 1);
    m_calls << QStringLiteral("key %1 %2").arg(target).arg(name);
    return SendResult::Sent;
}

DeliveryPath FakeWindowSystem::deliveryPath(WindowHandle target)
{
    m_calls << QStringLiteral("path %1").arg(target);
    return m_paths.value(target, DeliveryPath::Private);
}

bool FakeWindowSystem::isTerminal(WindowHandle target)
{
    m_calls << QStringLiteral("terminal %1").arg(target);
    return m_titles.contains(target) && m_terminals.value(target, false);
}

std::optional<TargetWindows::Press> FakeWindowSystem::lastPress()
{
    if (!m_tellsPresses)
        return std::nullopt;
    return m_lastPress;
}

void FakeWindowSystem::press(WindowHandle window)
{
    m_lastPress = {m_lastPress.count + 1, window};
    m_announcer.announce();
}

bool FakeWindowSystem::excludeFromCapture(WId window)
{
    m_calls << QStringLiteral("nocapture %1").arg(window);
    m_noCapture[window] = m_captureExclusion;
    return m_captureExclusion;
}

} // namespace platform::fake
