#pragma once

#include <QObject>
#include <QTimer>

namespace forms {

/**
 * A timer with the classic form semantics: it fires every Interval milliseconds while Enabled,
 * and an interval of 0 never fires (a QTimer of 0 ms would fire on every pass of the event loop).
 * Setting the interval of a running timer starts its count anew.
 */
class Timer : public QObject
{
    Q_OBJECT

public:
    Timer(int interval, bool enabled, QObject* parent);

    int interval() const { return m_interval; }
    void setInterval(int milliseconds);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    /** Whether the timer will fire: enabled with a non-zero interval. */
    bool isRunning() const { return m_timer.isActive(); }

signals:
    /** The Timer event. */
    void tick();

private:
    void sync();

    QTimer m_timer;
    int m_interval;
    bool m_enabled;
};

} // namespace forms
