#pragma once

#include "platform/desktop.h"
#include "platform/instancelock.h"

namespace platform {

/**
 * One running instance per user and desktop session. The lock file (InstanceLock), which the kernel
 * releases however the process ends and which only this user can reach, decides whether another
 * instance runs; the desktop's claim, which any program on the desktop may take, decides only where
 * no lock can be made. Both are held for the life of this object.
 */
class SingleInstance
{
public:
    enum class Start {
        Alone, // this process is the instance
        // No other instance runs, but another program held the desktop's claim: this process is
        // the instance all the same, and holds the claim now if it could be taken
        AloneClaimHeld,
        // Another instance runs: its keypad was asked to come forward, nothing was claimed
        Running,
    };

    explicit SingleInstance(InstanceClaim& claim) : m_claim(claim) {}

    /** Takes the lock and the claim; called once, at start-up. */
    Start start();

private:
    InstanceClaim& m_claim;
    InstanceLock m_lock;
};

} // namespace platform
