#include "forms/controls/timer.h"

namespace forms {

Timer::Timer(int interval, bool enabled, QObject* parent)
    : QObject(parent)
    , m_interval(interval)
    , m_enabled(enabled)
{
    connect(&m_timer, &QTimer::timeout, this, &Timer::tick);
    sync();
}

void Timer::setInterval(int milliseconds)
{
    m_interval = milliseconds;
    sync();
}

void Timer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    sync();
}

void Timer::sync()
{
    if (m_enabled && m_interval > 0) {
        m_timer.start(m_interval);
    } else {
        m_timer.stop();
    }
}

} // namespace forms
