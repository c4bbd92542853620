#include "platform/windowsystem.h"

#include "platform/announcer.h"

#include <QCoreApplication>

namespace platform {

namespace {
std::unique_ptr<WindowSystem>& instance()
{
    static std::unique_ptr<WindowSystem> windowSystem;
    return windowSystem;
}
} // namespace

WindowSystem& host()
{
    auto& windowSystem = instance();
    if (!windowSystem)
        windowSystem = createWindowSystem();
    return *windowSystem;
}

void setHost(std::unique_ptr<WindowSystem> windowSystem)
{
    instance() = std::move(windowSystem);
}

QString cutTitle(const QString& title, int maxChars)
{
    if (maxChars <= 0)
        return {};
    if (title.size() <= maxChars)
        return title;
    qsizetype n = maxChars;
    if (title.at(n - 1).isHighSurrogate() && title.at(n).isLowSurrogate())
        --n;
    return title.left(n);
}

void ForegroundAnnouncer::setListener(std::function<void()> listener)
{
    // A call already queued reaches the new listener: it only says "ask again".
    m_listener = std::move(listener);
}

void ForegroundAnnouncer::announce()
{
    if (!m_listener || m_queued || !QCoreApplication::instance())
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            m_queued = false;
            // A copy: the listener may replace itself.
            if (const std::function<void()> listener = m_listener)
                listener();
        },
        Qt::QueuedConnection);
}

} // namespace platform
