#include "platform/instancelock.h"

#include "platform/posix/logging.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A few numbers: anything longer is not ours.
constexpr int NoteMax = 256;

// A folder only this user can enter, or empty. A shared /tmp is no place for a lock file that
// another user could pre-create or replace with a symbolic link.
QString privateFolder(const QString& path)
{
    struct stat st
    {
    };
    const QByteArray native = QFile::encodeName(path);
    if (lstat(native.constData(), &st) != 0) {
        const char* step = "lstat";
        if (errno == ENOENT) {
            if (mkdir(native.constData(), 0700) != 0)
                step = "mkdir";
            else if (lstat(native.constData(), &st) == 0)
                step = nullptr;
        }
        if (step) {
            const int error = errno;
            qCDebug(lcPosix) << step << path << "for the instance lock failed, errno" << error;
            return {};
        }
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0077) != 0) {
        qCDebug(lcPosix) << path << "is no folder of this user's alone: no instance lock there";
        return {};
    }
    return path;
}

QString runtimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty()) {
        const QString folder = privateFolder(xdg);
        if (!folder.isEmpty())
            return folder;
    }
    return privateFolder(QDir::tempPath() + QStringLiteral("/quil-%1").arg(getuid()));
}

// ":0", "unix:0" and ":0.0" are the same desktop session: the screen number and the local
// transport's name do not count. Without an X display, the Wayland display names the session.
QString sessionName()
{
    QString display = qEnvironmentVariable("DISPLAY");
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    const int dot = display.indexOf(QLatin1Char('.'), colon + 1);
    if (colon >= 0 && dot > colon)
        display.truncate(dot);
    if (display.startsWith(QLatin1String("unix:")))
        display.remove(0, 4);
    if (display.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        display = QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).fileName();
    QString name;
    for (const QChar c : display)
        name += c.isLetterOrNumber() ? c : QLatin1Char('_');
    return name;
}

// The lock file for the current user and display.
QString lockFilePath()
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/quil-") + sessionName() + QStringLiteral(".lock");
}

} // namespace

InstanceLock::~InstanceLock()
{
    if (m_handle >= 0)
        close(int(m_handle));
}

bool InstanceLock::tryAcquire()
{
    if (m_handle >= 0)
        return true;
    const QString path = lockFilePath();
    if (path.isEmpty())
        return true;
    const int fd = open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        qCDebug(lcPosix) << "open" << path << "failed, errno" << error << "; no instance lock";
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const bool held = error == EWOULDBLOCK;
        if (held) {
            char note[NoteMax];
            const ssize_t n = pread(fd, note, sizeof note, 0);
            if (n < 0) {
                const int readError = errno;
                qCDebug(lcPosix) << "pread of the holder's note failed, errno" << readError;
            }
            m_holderNote = n > 0 ? QByteArray(note, int(n)) : QByteArray();
        } else {
            qCDebug(lcPosix) << "flock" << path << "failed, errno" << error << "; no instance lock";
        }
        close(fd);
        return !held;
    }
    m_handle = fd;
    return true;
}

void InstanceLock::setNote(const QByteArray& note)
{
    if (m_handle < 0 || note.size() > NoteMax)
        return;
    const int fd = int(m_handle);
    if (ftruncate(fd, 0) != 0) {
        const int error = errno;
        qCDebug(lcPosix) << "ftruncate of the lock file failed, errno" << error;
        return;
    }
    const ssize_t n = pwrite(fd, note.constData(), size_t(note.size()), 0);
    if (n != note.size()) {
        const int error = n < 0 ? errno : 0;
        qCDebug(lcPosix) << "pwrite of the instance note failed, wrote" << n << "of" << note.size() << "bytes, errno"
                         << error;
    }
}

} // namespace platform
