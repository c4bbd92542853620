#include "platform/fake/fakewindowsystem.h"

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

void FakeWindowSystem::initCommonControls()
{
    m_calls << QStringLiteral("init");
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

bool FakeWindowSystem::activate(const QString& title)
{
    m_calls << QStringLiteral("activate ") + title;
    if (title.isEmpty())
        return false;
    for (auto it = m_titles.constBegin(); it != m_titles.constEnd(); ++it) {
        if (it.value() == title) {
            m_foreground = it.key();
            return true;
        }
    }
    for (auto it = m_titles.constBegin(); it != m_titles.constEnd(); ++it) {
        if (it.value().size() > TitleCapacity && it.value().left(TitleCapacity) == title) {
            m_foreground = it.key();
            return true;
        }
    }
    return false;
}

bool FakeWindowSystem::sendKey(WindowHandle target, const KeyStroke& key)
{
    const QString name = key.kind == KeyStroke::Kind::End ? QStringLiteral("{END}")
                                                          : QString::fromUcs4(&key.character, 1);
    m_calls << QStringLiteral("key %1 %2").arg(target).arg(name);
    return !m_keysFail;
}

DeliveryPath FakeWindowSystem::deliveryPath(WindowHandle target)
{
    m_calls << QStringLiteral("path %1").arg(target);
    return m_paths.value(target, DeliveryPath::Private);
}

} // namespace platform::fake
