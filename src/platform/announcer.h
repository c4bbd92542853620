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

private:
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    std::function<void()> m_listener;
    bool m_queued = false;
};

} // namespace platform
