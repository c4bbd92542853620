#include "platform/files.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace {

bool& unnamedNewFiles()
{
    static bool allowed = true;
    return allowed;
}

QString failure(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot write %1: %2").arg(path, reason);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Closes a descriptor on every way out and removes the new file unless it was renamed into place.
class TemporaryFile
{
public:
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!name.isEmpty())
            ::unlink(name.constData());
    }

    int fd = -1;
    QByteArray name;
};

bool writeAll(int fd, QByteArrayView content)
{
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, size_t(content.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// Gives the new file a name of its own beside the target: links the unnamed file `fd`, or creates a
// named one when `fd` is -1.
bool linkTemporary(TemporaryFile& temporary, const QByteArray& folder, const QByteArray& base, int fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name
            = folder + "/." + base + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        if (fd < 0) {
            temporary.fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
            if (temporary.fd >= 0) {
                temporary.name = name;
                return true;
            }
        } else {
            // linkat() with AT_EMPTY_PATH needs a capability; the /proc link does not.
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                temporary.name = name;
                return true;
            }
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The file that `path` names once its symbolic links are followed, also when that file does not
// exist yet (a link that leads nowhere); empty, with errno set, for a chain of links that does not end.
QByteArray followLinks(QByteArray path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st
        {
        };
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray link(qsizetype(st.st_size > 0 ? st.st_size : 255) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (n < 0)
            return {};
        if (n == link.size()) {
            // The link changed under us; read it again.
            continue;
        }
        link.truncate(n);
        if (!link.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            link.prepend(slash < 0 ? QByteArray() : path.first(slash + 1));
        }
        path = link;
    }
    errno = ELOOP;
    return {};
}

// Whether the folder refused the new file or the rename over `path`, while the file itself may be
// written: a read-only folder, or a file that is a mount point of its own.
bool folderRefused(int error)
{
    return error == EACCES || error == EPERM || error == EBUSY;
}

// For a folder that takes no new file: the content goes into the file itself. It is written with
// one call, which a killed process does not cut short for a file of up to a page; a shorter content
// is first padded with line ends up to the old length and the file is cut afterwards, so that a
// process killed between the two leaves empty lines at the end and nothing else. A power loss
// during the write may still leave a mix of old and new bytes: POSIX has no way to change the bytes
// of a file all at once other than replacing it.
bool writeInPlace(const QByteArray& target, QByteArrayView content, QString* error, const QString& path)
{
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        setError(error, failure(path, qt_error_string(errno)));
        return false;
    }
    TemporaryFile file; // closes the descriptor; has no name to remove
    file.fd = fd;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, failure(path, QStringLiteral("not a regular file")));
        return false;
    }
    QByteArray bytes = content.toByteArray();
    if (bytes.size() < st.st_size)
        bytes.append(qsizetype(st.st_size) - bytes.size(), '\n');
    // The space first: a disk that fills up halfway through the write would leave a mix.
    if (bytes.size() > st.st_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS) {
        setError(error, failure(path, qt_error_string(errno)));
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            setError(error, failure(path, qt_error_string(n == 0 ? ENOSPC : errno)));
            return false;
        }
        done += n;
    }
    if (::fsync(fd) != 0
        || (bytes.size() > content.size() && (::ftruncate(fd, off_t(content.size())) != 0 || ::fsync(fd) != 0))) {
        setError(error, failure(path, qt_error_string(errno)));
        return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> readFile(const QString& path, QString* error, qint64 maxSize)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: a pipe or device put in the file's place must not hang the reader.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return QByteArray();
        setError(error, QStringLiteral("Cannot read %1: %2").arg(path, qt_error_string(errno)));
        return std::nullopt;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, QStringLiteral("Cannot read %1: not a regular file").arg(path));
        return std::nullopt;
    }
    auto tooLarge = [&] { return QStringLiteral("Cannot read %1: larger than %2 bytes").arg(path).arg(maxSize); };
    if (st.st_size > maxSize) {
        ::close(fd);
        setError(error, tooLarge());
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int readError = errno;
            ::close(fd);
            setError(error, QStringLiteral("Cannot read %1: %2").arg(path, qt_error_string(readError)));
            return std::nullopt;
        }
        if (n == 0)
            break;
        // The file may grow while it is read.
        if (bytes.size() + n > maxSize) {
            ::close(fd);
            setError(error, tooLarge());
            return std::nullopt;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

bool replaceFile(const QString& path, QByteArrayView content, QString* error)
{
    // Replace what a link points to, not the link; a link that leads nowhere gets its file.
    const QByteArray target = followLinks(QFile::encodeName(path));
    if (target.isEmpty()) {
        setError(error, failure(path, qt_error_string(errno)));
        return false;
    }
    struct stat st
    {
    };

    bool exists = false;
    if (::stat(target.constData(), &st) == 0) {
        exists = true;
        if (!S_ISREG(st.st_mode)) {
            setError(error, failure(path, QStringLiteral("not a regular file")));
            return false;
        }
        // rename() needs only the folder to be writable: a read-only file would be replaced.
        if (::access(target.constData(), W_OK) != 0) {
            setError(error, failure(path, qt_error_string(errno)));
            return false;
        }
    } else if (errno != ENOENT) {
        setError(error, failure(path, qt_error_string(errno)));
        return false;
    }

    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.first(slash);
    const QByteArray base = target.sliced(slash + 1);

    TemporaryFile temporary;
    // An unnamed file vanishes by itself when the process dies before it is linked into place. It
    // gets its name through /proc; without /proc, or on file systems without unnamed files, the new
    // file is named at once.
    if (unnamedNewFiles() && ::access("/proc/self/fd", X_OK) == 0)
        temporary.fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    else
        errno = EOPNOTSUPP;
    if (temporary.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        linkTemporary(temporary, folder, base, -1);
    const bool unnamed = temporary.fd >= 0 && temporary.name.isEmpty();
    if (temporary.fd < 0) {
        if (exists && folderRefused(errno))
            return writeInPlace(target, content, error, path);
        setError(error, failure(path, qt_error_string(errno)));
        return false;
    }
    if (exists) {
        // The owner first: changing it clears the set-id bits that the mode then restores.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            (void)!::fchown(temporary.fd, st.st_uid, st.st_gid);
        if (::fchmod(temporary.fd, st.st_mode & 07777) != 0) {
            setError(error, failure(path, qt_error_string(errno)));
            return false;
        }
    }
    if (!writeAll(temporary.fd, content) || ::fsync(temporary.fd) != 0
        || (unnamed && !linkTemporary(temporary, folder, base, temporary.fd))) {
        setError(error, failure(path, qt_error_string(errno)));
        return false;
    }
    // Nothing between the link and the rename: a process killed there leaves the named new file.
    if (::rename(temporary.name.constData(), target.constData()) != 0) {
        // A sticky folder keeps others from replacing the user's file; a mounted file cannot be replaced.
        if (exists && folderRefused(errno))
            return writeInPlace(target, content, error, path);
        setError(error, failure(path, qt_error_string(errno)));
        return false;
    }
    temporary.name.clear();

    // Makes the rename itself survive a power loss; the file is in place whatever this returns.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        (void)::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

int removeLeftovers(const QString& path, int minimumAgeSeconds)
{
    QByteArray target = QFile::encodeName(path);
    struct stat st
    {
    };
    // replaceFile() writes beside the file that a link points to.
    if (::lstat(target.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(target.constData(), nullptr);
        if (!resolved)
            return 0;
        target = resolved;
        std::free(resolved);
    }
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.first(slash);
    const QByteArray prefix = "." + target.sliced(slash + 1) + ".tmp-";

    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith(prefix))
            continue;
        // The suffix is the random number that linkTemporary() writes in hex.
        const QByteArrayView suffix = name.sliced(prefix.size());
        if (suffix.isEmpty() || suffix.size() > 8
            || !std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isxdigit(uchar(c)); }))
            continue;
        // Not followed: a link or folder of that name is not ours.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (now - st.st_mtime <= minimumAgeSeconds)
            continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

void setUnnamedNewFiles(bool allowed)
{
    unnamedNewFiles() = allowed;
}

} // namespace platform::files
