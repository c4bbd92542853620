#pragma once

#include <QString>

namespace platform {

/**
 * The single-instance rule: one running instance per user and desktop session. The lock is an
 * flock() on a file in the user's runtime folder, so the kernel drops it when the holder dies,
 * however it dies.
 */
class InstanceLock
{
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /**
     * Takes the lock and keeps it for the life of this object. Returns false only when another
     * process holds it; a lock file that cannot be made at all lets the program run.
     */
    bool tryAcquire();

    /** The lock file for the current user and display. */
    static QString lockFilePath();

private:
    int m_fd = -1;
};

} // namespace platform
