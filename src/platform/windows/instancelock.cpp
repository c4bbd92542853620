#include "platform/instancelock.h"

#include "platform/windows/logging.h"

#include <windows.h>

namespace platform {

namespace {
// "Local\" is the namespace of the desktop session: one instance per session, as a previous-instance
// check of the same program finds it.
constexpr wchar_t MutexName[] = L"Local\\Quil.SingleInstance";
} // namespace

InstanceLock::~InstanceLock()
{
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

bool InstanceLock::tryAcquire()
{
    if (m_handle != -1)
        return true;
    // The mutex is never waited on: its existence is the lock, and it lasts while a handle to it is
    // open, so the system drops it with the last holder's process.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName);
    const DWORD error = GetLastError();
    if (!mutex) {
        // A mutex of that name made by another user of this session is one we may not open; any
        // other failure lets the program run.
        qCDebug(lcWindows) << "CreateMutex failed, error" << error;
        return error != ERROR_ACCESS_DENIED;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    m_handle = reinterpret_cast<qintptr>(mutex);
    return true;
}

void InstanceLock::setNote(const QByteArray&)
{
    // The window-system claim on Windows checks its own window's process: no note is needed.
}

} // namespace platform
