#include "platform/singleinstance.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInstance, "quil.platform.instance", QtWarningMsg)

namespace platform {

SingleInstance::Start SingleInstance::start()
{
    const bool alone = m_lock.tryAcquire();
    const bool claimed = alone && m_claim.claimInstance();
    if (!alone || (!claimed && !m_lock.held())) {
        qCDebug(lcInstance) << (alone ? "no lock could be made and the claim is held" : "the lock is held")
                            << "by another instance";
        m_claim.raiseInstanceWindow(m_lock.holderNote());
        return Start::Running;
    }
    Start start = Start::Alone;
    if (!claimed) {
        // The lock proves that no other instance runs: the claim is another program's, which would
        // keep every later start from finding this one.
        qCWarning(lcInstance) << "another program holds the instance claim; starting anyway, since no other"
                                 " instance runs";
        start = Start::AloneClaimHeld;
        if (!m_claim.takeOverInstance())
            qCWarning(lcInstance) << "the instance claim could not be taken from it";
    }
    m_lock.setNote(m_claim.instanceNote());
    return start;
}

} // namespace platform
