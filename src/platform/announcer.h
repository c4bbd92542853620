#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace platform {

/**
 * Tells a listener that the foreground changed, from the event loop and once per burst: a backend
 * announces from inside its event handling, where the listener's questions to the backend would
 * re-enter it. A call still queued when the backend goes is dropped with it.
 */
class ForegroundAnnouncer
{
public:
    void setListener(std::function<void()> listener);
    void announce();
    /**
     * Announces within `TitleDelayMs`, once for all the calls until then: for news that may come
     * in floods (a title that a program rewrites all the time) and that no click waits for.
     */
    void announceSoon();

    static constexpr int TitleDelayMs = 100;

private:
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    std::function<void()> m_listener;
    bool m_queued = false;
    bool m_soon = false;
};

} // namespace platform
