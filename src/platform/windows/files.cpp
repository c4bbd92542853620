#include "platform/files.h"

#include "platform/windows/logging.h"

#include <QDir>
#include <QRandomGenerator>

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>

// The Win32 form of the profile files' reads and replacements.
namespace platform::files {

namespace {

QString failure(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot write %1: %2").arg(path, reason);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString lastError()
{
    return qt_error_string(int(GetLastError()));
}

std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

class Handle
{
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE)
        : h(h)
    {
    }
    ~Handle()
    {
        if (valid())
            CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    void close()
    {
        if (valid())
            CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }

    HANDLE h;
};

// Removes the new file on every way out unless it was moved into place.
struct TemporaryName
{
    ~TemporaryName()
    {
        if (!name.empty() && !DeleteFileW(name.c_str()))
            qCDebug(lcWindows) << "DeleteFile of the new file failed, error" << GetLastError();
    }
    std::wstring name;
};

bool writeAll(HANDLE file, QByteArrayView content)
{
    qsizetype done = 0;
    while (done < content.size()) {
        const DWORD chunk = DWORD(std::min<qsizetype>(content.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, content.data() + done, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

// The file that `path` names in the end: a symbolic link is replaced in its target's folder.
std::wstring finalPath(const std::wstring& path)
{
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        // A file that does not exist yet is its own final path.
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            qCDebug(lcWindows) << "CreateFile for the final path failed, error" << error;
        return path;
    }
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetFinalPathNameByHandleW(file.h, buffer, DWORD(std::size(buffer)), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= std::size(buffer)) {
        qCDebug(lcWindows) << "GetFinalPathNameByHandle failed, error"
                           << (n == 0 ? GetLastError() : DWORD(ERROR_INSUFFICIENT_BUFFER));
        return path;
    }
    std::wstring resolved(buffer, n);
    // "\\?\C:\..." for a local path; MoveFileEx and ReplaceFile take it as it is.
    return resolved;
}

} // namespace

std::optional<QByteArray> readFile(const QString& path, QString* error, qint64 maxSize)
{
    Handle file(CreateFileW(native(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return QByteArray();
        setError(error, QStringLiteral("Cannot read %1: %2").arg(path, qt_error_string(int(code))));
        return std::nullopt;
    }
    // A pipe or device in the file's place must not hang the reader.
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = GetFileType(file.h) == FILE_TYPE_DISK;
    const bool described = disk && GetFileInformationByHandle(file.h, &info);
    if (disk && !described)
        qCDebug(lcWindows) << "GetFileInformationByHandle failed, error" << GetLastError();
    if (!described || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        setError(error, QStringLiteral("Cannot read %1: not a regular file").arg(path));
        return std::nullopt;
    }
    auto tooLarge = [&] { return QStringLiteral("Cannot read %1: larger than %2 bytes").arg(path).arg(maxSize); };
    const qint64 size = qint64(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    if (size > maxSize) {
        setError(error, tooLarge());
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(size));
    char buffer[16384];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file.h, buffer, sizeof buffer, &n, nullptr)) {
            setError(error, QStringLiteral("Cannot read %1: %2").arg(path, lastError()));
            return std::nullopt;
        }
        if (n == 0)
            break;
        // The file may grow while it is read.
        if (bytes.size() + n > maxSize) {
            setError(error, tooLarge());
            return std::nullopt;
        }
        bytes.append(buffer, n);
    }
    return bytes;
}

bool replaceFile(const QString& path, QByteArrayView content, QString* error)
{
    const std::wstring target = finalPath(native(path));
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) {
            setError(error, failure(path, qt_error_string(int(code))));
            return false;
        }
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        setError(error, failure(path, QStringLiteral("not a regular file")));
        return false;
    } else if (attributes & FILE_ATTRIBUTE_READONLY) {
        // Checked first, as for a read-only file on other systems.
        setError(error, failure(path, qt_error_string(ERROR_ACCESS_DENIED)));
        return false;
    }

    const size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : target.substr(0, slash);
    const std::wstring base = slash == std::wstring::npos ? target : target.substr(slash + 1);

    // Windows has no unnamed files: the new file has its name from the start, and a process killed
    // before the replacement leaves it for removeLeftovers().
    TemporaryName temporary;
    Handle file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        const std::wstring name = folder + L"\\." + base + L".tmp-"
            + QString::number(QRandomGenerator::global()->generate(), 16).toStdWString();
        file.h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (file.valid())
            temporary.name = name;
        else if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (!file.valid()) {
        setError(error, failure(path, lastError()));
        return false;
    }
    if (!writeAll(file.h, content) || !FlushFileBuffers(file.h)) {
        setError(error, failure(path, lastError()));
        return false;
    }
    file.close();

    // ReplaceFile keeps the old file's attributes and access list on the new one; a file that did
    // not exist is moved into place. Both complete on disk before they return.
    bool replaced = false;
    if (exists) {
        replaced = ReplaceFileW(target.c_str(), temporary.name.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                nullptr, nullptr);
        // Where the call is not supported (some network shares) the plain move still replaces whole.
        if (!replaced)
            qCDebug(lcWindows) << "ReplaceFile failed, error" << GetLastError() << "; moving the new file instead";
    }
    if (!replaced
        && !MoveFileExW(temporary.name.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        setError(error, failure(path, lastError()));
        return false;
    }
    temporary.name.clear();
    return true;
}

int removeLeftovers(const QString& path, int minimumAgeSeconds)
{
    const std::wstring target = finalPath(native(path));
    const size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : target.substr(0, slash);
    const std::wstring prefix = L"." + (slash == std::wstring::npos ? target : target.substr(slash + 1)) + L".tmp-";

    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\" + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            qCDebug(lcWindows) << "FindFirstFile for leftovers failed, error" << error;
        return 0;
    }
    FILETIME nowFile{};
    GetSystemTimeAsFileTime(&nowFile);
    auto ticks = [](const FILETIME& t) { return qint64(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    const qint64 now = ticks(nowFile);
    int removed = 0;
    do {
        const std::wstring name = found.cFileName;
        // The suffix is the random number that replaceFile() writes in hex; the search's wildcard
        // also matches short names, so the prefix is checked again.
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::wstring suffix = name.substr(prefix.size());
        if (suffix.empty() || suffix.size() > 8
            || !std::all_of(suffix.begin(), suffix.end(), [](wchar_t c) { return std::iswxdigit(c); }))
            continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        // FILETIME counts 100-nanosecond ticks.
        if (now - ticks(found.ftLastWriteTime) <= qint64(minimumAgeSeconds) * 10'000'000)
            continue;
        if (DeleteFileW((folder + L"\\" + name).c_str()))
            ++removed;
        else
            qCDebug(lcWindows) << "DeleteFile of a leftover failed, error" << GetLastError();
    } while (FindNextFileW(search, &found));
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES)
        qCDebug(lcWindows) << "FindNextFile for leftovers failed, error" << error;
    FindClose(search);
    return removed;
}

void setUnnamedNewFiles(bool)
{
    // Windows has no unnamed files.
}

} // namespace platform::files
