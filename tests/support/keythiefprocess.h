#pragma once

// A client that tries to take the keys meant for another client's window (keythief): which
// attack, and how many keys reached it.

#include "wait.h"

#include <QProcess>
#include <QString>

#include <optional>

namespace testsupport {

/** keythief (tests/support/keythief.cpp) attacking a target window, with what reached it. */
class KeyThief
{
public:
    KeyThief(quint32 target, const QString& attack)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KEY_THIEF), {QString::number(target), attack});
        m_process.waitForStarted(10000);
    }
    ~KeyThief()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // The window it made (0 for none) once the attack stands; nullopt when it did not come up.
    std::optional<quint32> waitReady()
    {
        if (!testsupport::waitUntil([&] { return read(), m_ready.has_value() || !running(); }, 10000))
            return std::nullopt;
        return m_ready;
    }
    int keys()
    {
        read();
        return m_keys;
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    void read()
    {
        m_process.waitForReadyRead(0);
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("ready "))
                m_ready = line.mid(6).toUInt();
            else if (line.startsWith("key "))
                ++m_keys;
        }
    }

    QProcess m_process;
    std::optional<quint32> m_ready;
    int m_keys = 0;
};

} // namespace testsupport
