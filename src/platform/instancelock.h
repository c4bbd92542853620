#pragma once

#include <QtGlobal>

namespace platform {

/**
 * The single-instance rule: one running instance per user and desktop session. On POSIX systems the
 * lock is an flock() on a file in the user's runtime folder; on Windows a named mutex in the
 * session's namespace. Either way the system drops it when the holder dies, however it dies.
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
     * holder has it; a lock that cannot be made at all lets the program run.
     */
    bool tryAcquire();

private:
    qintptr m_handle = -1; // the descriptor or handle that holds the lock, -1 for none
};

} // namespace platform
