#include "platform/desktop.h"

#include "platform/announcer.h"

#include <QCoreApplication>
#include <QTimer>

namespace platform {

namespace {
std::unique_ptr<Desktop>& instance()
{
    static std::unique_ptr<Desktop> desktop;
    return desktop;
}
} // namespace

Desktop& desktop()
{
    auto& desktop = instance();
    if (!desktop)
        desktop = createDesktop();
    return *desktop;
}

void setDesktop(std::unique_ptr<Desktop> desktop)
{
    instance() = std::move(desktop);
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

void ForegroundAnnouncer::announceSoon()
{
    if (!m_listener || m_soon || !QCoreApplication::instance())
        return;
    m_soon = true;
    QTimer::singleShot(TitleDelayMs, m_context.get(), [this] {
        m_soon = false;
        announce();
    });
}

} // namespace platform
