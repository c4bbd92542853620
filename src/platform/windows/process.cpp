#include "platform/process.h"

#include "platform/windows/logging.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <windows.h>

#include <aclapi.h>

#include <memory>

namespace platform {

namespace {

// Runs the handler for the end of the session: the system ends the process soon after
// WM_ENDSESSION returns, so the handler runs before the message is answered.
class EndSessionFilter : public QAbstractNativeEventFilter
{
public:
    EndSessionFilter(QObject* context, std::function<void()> handler)
        : m_context(context)
        , m_handler(std::move(handler))
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG" || m_done || !m_context)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_ENDSESSION && msg->wParam) {
            m_done = true;
            // The handler may end the context, and this filter with it.
            const std::function<void()> handler = m_handler;
            handler();
        }
        return false;
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_handler;
    bool m_done = false;
};

} // namespace

bool protectProcess()
{
    // The process's own access list decides what other processes of the same user may open it
    // for: only to see that it runs, wait for it and end it; reading or writing its memory and
    // attaching a debugger are refused. The system's own accounts and administrators taking
    // SeDebugPrivilege are not kept out.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        qCDebug(lcWindows) << "OpenProcessToken failed, error" << GetLastError();
        return false;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<BYTE[]> userBuffer(new BYTE[size ? size : 1]);
    const bool haveUser = size && GetTokenInformation(token, TokenUser, userBuffer.get(), size, &size);
    const DWORD userError = haveUser ? ERROR_SUCCESS : GetLastError();
    CloseHandle(token);
    if (!haveUser) {
        qCDebug(lcWindows) << "GetTokenInformation failed, error" << userError;
        return false;
    }
    PSID user = reinterpret_cast<TOKEN_USER*>(userBuffer.get())->User.Sid;

    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(user);
    PACL acl = nullptr;
    if (const DWORD error = SetEntriesInAclW(1, &access, nullptr, &acl); error != ERROR_SUCCESS) {
        qCDebug(lcWindows) << "SetEntriesInAcl failed, error" << error;
        return false;
    }
    const DWORD result = SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT,
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, acl, nullptr);
    LocalFree(acl);
    // A crash ends the process at once, without the dialog that keeps it and its memory around.
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    if (result != ERROR_SUCCESS)
        qCDebug(lcWindows) << "SetSecurityInfo failed, error" << result;
    return result == ERROR_SUCCESS;
}

bool onEndRequest(QObject* context, std::function<void()> handler)
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return false;
    installed = true;
    // Closing the keypad (a WM_CLOSE, as taskkill sends) saves its settings by itself; the end of
    // the session does not close windows first.
    auto* filter = new EndSessionFilter(context, std::move(handler));
    QCoreApplication::instance()->installNativeEventFilter(filter);
    QObject::connect(context, &QObject::destroyed, [filter] {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(filter);
        delete filter;
    });
    return true;
}

} // namespace platform
