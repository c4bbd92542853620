// The running program keeps its memory to itself: another process of the same user can neither
// read it through /proc/<pid>/mem nor attach to it as a debugger, and a crash leaves no core file.
// Each check runs against an ordinary process of the same user first, to show that the system
// would have allowed it.
#include "desktop.h"
#include "quilprocess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::Desktop;
using testsupport::QuilProcess;

namespace {

// The user that the processes run as: an unprivileged one, since root may read any process.
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

bool becomeUnprivileged()
{
    return ::geteuid() != 0
        || (::setgroups(1, &NoGroup) == 0 && ::setgid(NoGroup) == 0 && ::setuid(Nobody) == 0 && ::geteuid() != 0);
}

struct Access
{
    int openError = -1; // errno of opening /proc/<pid>/mem, 0 when it opened
    int attachError = -1; // errno of PTRACE_ATTACH, 0 when it attached
};

// What an unprivileged process of the same user may do to process `pid`.
Access probe(pid_t pid)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        Access result;
        if (becomeUnprivileged()) {
            const QByteArray mem = "/proc/" + QByteArray::number(pid) + "/mem";
            const int fd = ::open(mem.constData(), O_RDONLY | O_CLOEXEC);
            result.openError = fd >= 0 ? 0 : errno;
            if (fd >= 0)
                ::close(fd);
            if (::ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) == 0) {
                result.attachError = 0;
                ::waitpid(pid, nullptr, __WALL);
                ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
            } else {
                result.attachError = errno;
            }
        }
        (void)!::write(channel[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(channel[1]);
    Access result;
    if (child > 0) {
        (void)!::read(channel[0], &result, sizeof result);
        ::waitpid(child, nullptr, 0);
    }
    ::close(channel[0]);
    return result;
}

QString described(int error)
{
    return error == 0 ? QStringLiteral("allowed") : QString::fromLocal8Bit(std::strerror(error));
}

// Runs `argv` with core files allowed, in `folder`, under the unprivileged user when `unprivileged`.
pid_t spawn(const QStringList& argv, const QString& folder, const QProcessEnvironment& env, bool unprivileged)
{
    QList<QByteArray> args;
    for (const QString& a : argv)
        args.append(QFile::encodeName(a));
    QList<QByteArray> envs;
    for (const QString& e : env.toStringList())
        envs.append(e.toLocal8Bit());
    const QByteArray cwd = QFile::encodeName(folder);
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    std::vector<char*> argp;
    for (QByteArray& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const struct rlimit unlimited
    {
        RLIM_INFINITY, RLIM_INFINITY
    };
    if (::chdir(cwd.constData()) != 0 || ::setrlimit(RLIMIT_CORE, &unlimited) != 0
        || (unprivileged && !becomeUnprivileged()))
        ::_exit(126);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
}

QStringList coreFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("core*")}, QDir::Files);
}

} // namespace

class ProcessE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void memoryClosedToSameUser();
    void crashLeavesNoCoreFile();

private:
    QProcessEnvironment quilEnvironment(const QString& runtimeFolder) const;
};

QProcessEnvironment ProcessE2ETest::quilEnvironment(const QString& runtimeFolder) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    // The leak check at the end attaches to the process, which an unprivileged user may no longer do.
    // Core files are the sanitizer's to allow or not: here the system decides.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0:disable_coredump=0"));
    return env;
}

void ProcessE2ETest::memoryClosedToSameUser()
{
    Desktop desktop;
    QuilProcess quil;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    for (const QString& path : {quil.folder(), runtime.path()})
        QVERIFY(::chown(QFile::encodeName(path).constData(), Nobody, NoGroup) == 0 || ::geteuid() != 0);
    QFile::setPermissions(quil.folder() + QStringLiteral("/quil"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                              | QFileDevice::ExeOther);
    const QProcessEnvironment env = quilEnvironment(runtime.path());

    const pid_t control = spawn({QStringLiteral("/bin/sleep"), QStringLiteral("60")}, runtime.path(), env, true);
    const pid_t pad = spawn({quil.folder() + QStringLiteral("/quil")}, quil.folder(), env, true);
    QVERIFY(control > 0 && pad > 0);
    const auto cleanup = qScopeGuard([&] {
        ::kill(control, SIGKILL);
        ::kill(pad, SIGKILL);
        ::waitpid(control, nullptr, 0);
        ::waitpid(pad, nullptr, 0);
    });
    QVERIFY2(desktop.waitForWindow(pad, QStringLiteral("Quil")).id, "quil showed no keypad");

    const Access ordinary = probe(control);
    if (ordinary.openError != 0 || ordinary.attachError != 0)
        QSKIP(qPrintable(QStringLiteral("this system keeps processes of the same user apart by itself (memory: %1, "
                                        "attaching: %2)")
                             .arg(described(ordinary.openError), described(ordinary.attachError))));
    const Access protectedPad = probe(pad);
    QVERIFY2(protectedPad.openError != 0 && protectedPad.openError != -1,
             qPrintable(
                 QStringLiteral("reading quil's memory: %1, expected refused").arg(described(protectedPad.openError))));
    QVERIFY2(
        protectedPad.attachError != 0 && protectedPad.attachError != -1,
        qPrintable(QStringLiteral("attaching to quil: %1, expected refused").arg(described(protectedPad.attachError))));
    qInfo("same user, ordinary process: memory %s, attaching %s; quil: memory %s, attaching %s",
          qPrintable(described(ordinary.openError)), qPrintable(described(ordinary.attachError)),
          qPrintable(described(protectedPad.openError)), qPrintable(described(protectedPad.attachError)));
}

void ProcessE2ETest::crashLeavesNoCoreFile()
{
    Desktop desktop;
    QuilProcess quil;
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QProcessEnvironment env = quilEnvironment(runtime.path());

    // SIGQUIT ends a process with a core file where the system writes them.
    const pid_t control = spawn({QStringLiteral("/bin/sleep"), QStringLiteral("60")}, runtime.path(), env, false);
    QVERIFY(control > 0);
    // The signal goes to sleep itself, not to the child before its exec.
    QVERIFY(testsupport::waitUntil([&] {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(control));
        return comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sleep";
    }));
    ::kill(control, SIGQUIT);
    int status = 0;
    ::waitpid(control, &status, 0);
    if (!WIFSIGNALED(status) || !WCOREDUMP(status) || coreFiles(runtime.path()).isEmpty())
        QSKIP("this system writes no core file for an ordinary process either (see /proc/sys/kernel/core_pattern)");

    const pid_t pad = spawn({quil.folder() + QStringLiteral("/quil")}, quil.folder(), env, false);
    QVERIFY(pad > 0);
    const auto cleanup = qScopeGuard([&] {
        if (::kill(pad, SIGKILL) == 0)
            ::waitpid(pad, nullptr, 0);
    });
    QVERIFY2(desktop.waitForWindow(pad, QStringLiteral("Quil")).id, "quil showed no keypad");
    ::kill(pad, SIGQUIT);
    QCOMPARE(::waitpid(pad, &status, 0), pad);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT,
             qPrintable(QStringLiteral("quil ended with status %1, expected SIGQUIT").arg(status)));
    QVERIFY2(!WCOREDUMP(status), "the system wrote a core file of quil");
    QVERIFY2(coreFiles(quil.folder()).isEmpty(), qPrintable(coreFiles(quil.folder()).join(u' ')));
}

QTEST_MAIN(ProcessE2ETest)
#include "tst_e2e_process.moc"
