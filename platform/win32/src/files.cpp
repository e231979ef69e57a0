#include "kernel_internal.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <utility>

using namespace win32::kernel;

namespace {

DWORD errorFromErrno(int e)
{
    switch (e) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

// Whether any descriptor of a process of ours has the file open for reading or writing: the
// accesses an opener that does not share them has to wait for.
struct OpenAccess
{
    bool read = false;
    bool write = false;
};

OpenAccess openAccessOf(dev_t device, ino_t inode)
{
    OpenAccess access;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit())
            continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st
            {
            };
            if (::stat(QString(fdDir + QLatin1Char('/') + fd).toLocal8Bit().constData(), &st) != 0 ||
                st.st_dev != device || st.st_ino != inode)
                continue;
            QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid, fd));
            if (!info.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : info.readAll().split('\n')) {
                if (!line.startsWith("flags:"))
                    continue;
                const int mode = int(line.mid(6).trimmed().toUInt(nullptr, 8) & O_ACCMODE);
                access.read |= mode == O_RDONLY || mode == O_RDWR;
                access.write |= mode == O_WRONLY || mode == O_RDWR;
            }
        }
    }
    return access;
}

} // namespace

namespace {

// The files to remove when their handle closes, which a normal exit does to every handle left.
struct RemovedOnClose
{
    std::mutex mutex;
    std::multiset<std::string> paths;

    static RemovedOnClose& instance()
    {
        // Never destroyed, so that the exit handler finds it.
        static RemovedOnClose* files = [] {
            auto* made = new RemovedOnClose;
            std::atexit([] {
                RemovedOnClose& r = instance();
                std::lock_guard lock(r.mutex);
                for (const std::string& path : r.paths)
                    ::unlink(path.c_str());
                r.paths.clear();
            });
            return made;
        }();
        return *files;
    }
};

} // namespace

namespace win32::kernel {

File::File(int fd, bool writable, std::string removeOnClose)
    : fd(fd), writable(writable), removeOnClose(std::move(removeOnClose))
{
    if (this->removeOnClose.empty())
        return;
    RemovedOnClose& r = RemovedOnClose::instance();
    std::lock_guard lock(r.mutex);
    r.paths.insert(this->removeOnClose);
}

File::~File()
{
    ::close(fd);
    if (removeOnClose.empty())
        return;
    RemovedOnClose& r = RemovedOnClose::instance();
    std::lock_guard lock(r.mutex);
    if (const auto it = r.paths.find(removeOnClose); it != r.paths.end())
        r.paths.erase(it);
    ::unlink(removeOnClose.c_str());
}

} // namespace win32::kernel

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES*, DWORD disposition,
                   DWORD attributes, HANDLE)
{
    const QString p = fileSystemPath(path);
    if (p.isEmpty() || hasForbiddenCharacter(p)) {
        SetLastError(p.isEmpty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const QByteArray native = QFile::encodeName(p);
    struct stat st
    {
    };
    // Looked at through a descriptor that opens nothing, and then opened through that very
    // descriptor, so that what was judged is what is opened, whatever is swapped in at the name.
    struct Look
    {
        int fd;
        ~Look()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } look{::open(native.constData(), O_PATH | O_CLOEXEC)};
    const bool exists = look.fd >= 0 && ::fstat(look.fd, &st) == 0;
    if (!exists && disposition == OPEN_EXISTING) {
        SetLastError(errorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // Files here are regular files: a pipe, device or socket is never opened, as opening one can
    // block or wake hardware, and a folder is no file.
    if (exists && !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (exists && ((!(shareMode & FILE_SHARE_WRITE)) || (!(shareMode & FILE_SHARE_READ)))) {
        const OpenAccess held = openAccessOf(st.st_dev, st.st_ino);
        if ((held.write && !(shareMode & FILE_SHARE_WRITE)) || (held.read && !(shareMode & FILE_SHARE_READ))) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
    }
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const bool read = access & GENERIC_READ;
    const bool write = access & GENERIC_WRITE;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case OPEN_EXISTING:
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // A file made now is made where nothing was: what came meanwhile is not opened.
    if (!exists)
        flags |= O_EXCL | O_NOFOLLOW;
    const QByteArray looked = "/proc/self/fd/" + QByteArray::number(look.fd);
    // A temporary file is its maker's alone, as in the user's own temporary folder on Windows:
    // here that folder may be shared with other users.
    const bool temporary = attributes & (FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
    const int fd = ::open(exists ? looked.constData() : native.constData(), flags, temporary ? 0600 : 0644);
    if (fd < 0) {
        const bool came = !exists && errno == EEXIST && disposition != CREATE_NEW;
        SetLastError(came ? ERROR_SHARING_VIOLATION : errorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // Swapped for something else between the look and the open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const std::string removeOnClose = (attributes & FILE_FLAG_DELETE_ON_CLOSE) ? native.toStdString() : std::string();
    return static_cast<Object*>(new File(fd, write, removeOnClose));
}

DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh)
{
    File* file = object<File>(handle);
    struct stat st
    {
    };
    if (!file || ::fstat(file->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    SetLastError(ERROR_SUCCESS);
    if (sizeHigh)
        *sizeHigh = DWORD(quint64(st.st_size) >> 32);
    return DWORD(quint64(st.st_size) & 0xFFFFFFFF);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, void*)
{
    File* file = object<File>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ssize_t n;
    do {
        n = ::read(file->fd, buffer, toRead);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    if (read)
        *read = DWORD(n);
    return TRUE;
}

DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD capacity)
{
    const QString p = fileSystemPath(shortPath);
    if (p.isEmpty() || hasForbiddenCharacter(p) || !QFileInfo::exists(p)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const std::u16string text(reinterpret_cast<const char16_t*>(shortPath));
    if (!longPath || text.size() + 1 > capacity)
        return DWORD(text.size() + 1);
    copyOut(text, longPath, capacity);
    return DWORD(text.size());
}
