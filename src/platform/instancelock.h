#pragma once

#include <QByteArray>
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
     * holder has it; a lock that cannot be made at all lets the program run (held() tells).
     */
    bool tryAcquire();

    /** Whether this object holds the lock itself: after tryAcquire() returned true, false means that
        no lock could be made, so nothing proves that no other instance runs. */
    bool held() const { return m_handle != -1; }

    /**
     * Leaves a short note for later starts beside the lock (what the window system needs to tell the
     * holder's windows from others'). Only processes of the same user can read or write it. Does
     * nothing where there is no place for it or when the lock is not held.
     */
    void setNote(const QByteArray& note);

    /** The note of the holder that made tryAcquire() return false; empty when it left none. */
    QByteArray holderNote() const { return m_holderNote; }

private:
    qintptr m_handle = -1; // the descriptor or handle that holds the lock, -1 for none
    QByteArray m_holderNote;
};

} // namespace platform
