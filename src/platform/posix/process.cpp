#include "platform/process.h"

#include "platform/posix/logging.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

Q_LOGGING_CATEGORY(lcPosix, "quil.platform.posix", QtWarningMsg)

namespace platform {

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the signal handler, read by the event loop: a handler may do little more than write().
int g_endPipe[2] = {-1, -1};

extern "C" void onEndSignal(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    // A full pipe already holds a request that the event loop has not read: nothing is lost.
    (void)!::write(g_endPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool protectProcess()
{
#ifdef __linux__
    // Not dumpable: no core file, and /proc/<pid>/mem and ptrace need CAP_SYS_PTRACE, even for the
    // same user.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0)
        return true;
    const int error = errno;
    qCDebug(lcPosix) << "prctl PR_SET_DUMPABLE failed, errno" << error;
    return false;
#else
    return false;
#endif
}

bool onEndRequest(QObject* context, std::function<void()> handler)
{
    if (g_endPipe[0] >= 0)
        return false;
    if (::pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        qCDebug(lcPosix) << "pipe2 for the end requests failed, errno" << error;
        g_endPipe[0] = g_endPipe[1] = -1;
        return false;
    }
    auto* notifier = new QSocketNotifier(g_endPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        char bytes[16];
        while (::read(g_endPipe[0], bytes, sizeof bytes) > 0) { }
        handler();
    });

    struct sigaction action
    {
    };
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (const int signalNumber : EndSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            const int error = errno;
            qCDebug(lcPosix) << "sigaction for signal" << signalNumber << "failed, errno" << error;
            ok = false;
        }
    }
    return ok;
}

} // namespace platform
