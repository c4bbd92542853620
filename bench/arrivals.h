// What the delivery benchmarks share: the clock that the test targets write into their logs, and
// the arrival times read back from such a log.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <ctime>
#include <vector>

namespace bench {

// CLOCK_MONOTONIC in microseconds: the targets stamp each key with the same clock.
inline qint64 monotonicMicros()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The arrival times of the keys other than End in a target's log ("<key> <micros>" per line), in order.
inline std::vector<qint64> digitArrivals(const QString& log)
{
    std::vector<qint64> times;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return times;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts[0] != "End")
            times.push_back(parts[1].toLongLong());
    }
    return times;
}

} // namespace bench
