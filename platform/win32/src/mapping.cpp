#include "win32/mapping.h"

#include "kernel_internal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr DWORD kGranularity = 0x10000;

using win32::kernel::File;
using win32::kernel::object;

// The names this process made, with the number of its handles open on each, and the views.
struct Registry
{
    std::mutex mutex;
    std::map<std::string, int> ownNames;
    std::map<const void*, std::size_t> views;

    Registry()
    {
        std::atexit([] {
            Registry& r = instance();
            std::lock_guard lock(r.mutex);
            for (const auto& [name, count] : r.ownNames)
                ::shm_unlink(name.c_str());
            r.ownNames.clear();
        });
    }
    // Never destroyed, so that the exit handler finds it.
    static Registry& instance()
    {
        static Registry* registry = new Registry;
        return *registry;
    }
};

// A mapping handle: a descriptor of its own, and for a named mapping its shared-memory name.
// A named mapping gives its descriptor back once a view is mapped, and opens its object by name
// again, checked to be the same one, when it needs it, so that the blocks a process holds cost
// it no descriptor.
struct Mapping : win32::kernel::Object
{
    Mapping(int fd, bool writable, std::string sharedName)
        : fd(fd), writable(writable), sharedName(std::move(sharedName))
    {
        struct stat st
        {
        };
        if (::fstat(fd, &st) == 0) {
            device = st.st_dev;
            inode = st.st_ino;
        }
    }
    ~Mapping() override
    {
        if (fd >= 0)
            ::close(fd);
        if (sharedName.empty())
            return;
        Registry& r = Registry::instance();
        std::lock_guard lock(r.mutex);
        if (auto it = r.ownNames.find(sharedName); it != r.ownNames.end() && --it->second <= 0) {
            ::shm_unlink(it->first.c_str());
            r.ownNames.erase(it);
        }
    }
    // The descriptor, opened again by name when it was given back; -1 when the object is gone.
    int descriptor()
    {
        if (fd >= 0 || sharedName.empty())
            return fd;
        const int again = ::shm_open(sharedName.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
        struct stat st
        {
        };
        if (again >= 0 && ::fstat(again, &st) == 0 && st.st_dev == device && st.st_ino == inode)
            return fd = again;
        if (again >= 0)
            ::close(again);
        errno = ENOENT;
        return -1;
    }
    void giveBack()
    {
        if (fd >= 0 && !sharedName.empty()) {
            ::close(fd);
            fd = -1;
        }
    }
    int fd;
    bool writable;
    std::string sharedName;
    dev_t device = 0;
    ino_t inode = 0;
};

DWORD errorFrom(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOSPC:
    case ENOMEM:
    case EFBIG:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

HANDLE fail(DWORD error)
{
    SetLastError(error);
    return nullptr;
}

// Shared-memory names are one step below "/": "dz.", the number of the process that made the
// mapping, a dot, and the mapping's name, whose other characters pass percent-encoded. The
// number tells whose a block is once its process is gone.
constexpr char kSharedFolder[] = "/dev/shm";
constexpr char kSharedPrefix[] = "dz.";

std::string encodedName(const QString& name)
{
    return QString::fromLatin1(name.toUtf8().toPercentEncoding("{}-_.")).toStdString();
}

// Appended piece by piece: GCC 12 warns falsely of overlapping copies in `"/" + std::string(…)`.
std::string joined(std::initializer_list<std::string_view> pieces)
{
    std::string text;
    for (const std::string_view piece : pieces)
        text.append(piece);
    return text;
}

std::string ownSharedName(const std::string& encoded)
{
    return joined({"/", kSharedPrefix, std::to_string(::getpid()), ".", encoded});
}

// The process number of a shared-memory name of ours ("dz.N.REST", without the slash), and REST.
bool splitSharedName(const std::string& name, long& pid, std::string& rest)
{
    const std::size_t prefix = sizeof(kSharedPrefix) - 1;
    if (name.compare(0, prefix, kSharedPrefix) != 0)
        return false;
    const std::size_t dot = name.find('.', prefix);
    if (dot == std::string::npos || dot == prefix || dot - prefix > 10)
        return false;
    for (std::size_t i = prefix; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
    }
    pid = std::stol(name.substr(prefix, dot - prefix));
    rest = name.substr(dot + 1);
    return !rest.empty();
}

// Opens the existing mapping of a name, whichever process made it: this one's first. `found` is
// its shared-memory name.
int openShared(const std::string& encoded, int flags, std::string& found)
{
    found = ownSharedName(encoded);
    int fd = ::shm_open(found.c_str(), flags | O_CLOEXEC, 0);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    DIR* folder = ::opendir(kSharedFolder);
    if (!folder)
        return -1;
    while (const dirent* entry = ::readdir(folder)) {
        long pid = 0;
        std::string rest;
        if (!splitSharedName(entry->d_name, pid, rest) || rest != encoded)
            continue;
        found = joined({"/", entry->d_name});
        fd = ::shm_open(found.c_str(), flags | O_CLOEXEC, 0);
        if (fd >= 0)
            break;
    }
    ::closedir(folder);
    if (fd < 0)
        errno = ENOENT;
    return fd;
}

qint64 sizeOf(int fd)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
}

// Makes the whole range real, so that a mapping that memory cannot back fails here.
bool reserve(int fd, qint64 size)
{
    if (size <= sizeOf(fd))
        return true;
    int rc;
    do {
        rc = ::posix_fallocate(fd, 0, off_t(size));
    } while (rc == EINTR);
    if (rc != 0) {
        SetLastError(errorFrom(rc));
        return false;
    }
    return true;
}

HANDLE mappingHandle(int fd, bool writable, const std::string& sharedName)
{
    if (!sharedName.empty()) {
        Registry& r = Registry::instance();
        std::lock_guard lock(r.mutex);
        if (auto it = r.ownNames.find(sharedName); it != r.ownNames.end())
            ++it->second;
    }
    return static_cast<win32::kernel::Object*>(new Mapping(fd, writable, sharedName));
}

} // namespace

void GetSystemInfo(SYSTEM_INFO* info)
{
    if (!info)
        return;
    info->dwPageSize = DWORD(::sysconf(_SC_PAGESIZE));
    info->dwAllocationGranularity = kGranularity;
    info->dwNumberOfProcessors = DWORD(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

DWORD GetTempPathW(DWORD size, WCHAR* buffer)
{
    QString folder = qEnvironmentVariable("TEMP");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const DWORD length = DWORD(folder.size());
    if (!buffer || size < length + 1)
        return length + 1;
    std::copy(folder.utf16(), folder.utf16() + length, buffer);
    buffer[length] = u'\0';
    return length;
}

HANDLE CreateFileMappingW(HANDLE file, void*, DWORD protect, DWORD sizeHigh, DWORD sizeLow, LPCWSTR name)
{
    const bool writable = protect == PAGE_READWRITE;
    if (!writable && protect != PAGE_READONLY)
        return fail(ERROR_INVALID_PARAMETER);
    const qint64 size = qint64((quint64(sizeHigh) << 32) | sizeLow);
    if (size < 0)
        return fail(ERROR_INVALID_PARAMETER);

    if (file != INVALID_HANDLE_VALUE) {
        File* source = object<File>(file);
        if (!source)
            return fail(ERROR_INVALID_HANDLE);
        if (size == 0 && sizeOf(source->fd) == 0)
            return fail(ERROR_FILE_INVALID);
        if (size > sizeOf(source->fd)) {
            // Growing the file needs write access to it.
            if (!writable || !source->writable)
                return fail(ERROR_ACCESS_DENIED);
            if (!reserve(source->fd, size))
                return nullptr;
        }
        const int fd = ::fcntl(source->fd, F_DUPFD_CLOEXEC, 0);
        SetLastError(ERROR_SUCCESS);
        return mappingHandle(fd, writable && source->writable, {});
    }

    if (size == 0)
        return fail(ERROR_INVALID_PARAMETER);
    const QString mappingName = win32::toQString(name);
    if (mappingName.isEmpty()) {
        const int fd = ::memfd_create("dz-mapping", MFD_CLOEXEC);
        if (fd < 0)
            return fail(errorFrom(errno));
        if (!reserve(fd, size)) {
            ::close(fd);
            return nullptr;
        }
        SetLastError(ERROR_SUCCESS);
        return mappingHandle(fd, writable, {});
    }
    const std::string encoded = encodedName(mappingName);
    std::string existing;
    int fd = openShared(encoded, writable ? O_RDWR : O_RDONLY, existing);
    if (fd >= 0) {
        HANDLE h = mappingHandle(fd, writable, existing);
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
    }
    const std::string shared = ownSharedName(encoded);
    fd = ::shm_open(shared.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(errorFrom(errno));
    if (!reserve(fd, size)) {
        const DWORD error = GetLastError();
        ::shm_unlink(shared.c_str());
        ::close(fd);
        return fail(error);
    }
    {
        Registry& r = Registry::instance();
        std::lock_guard lock(r.mutex);
        r.ownNames.emplace(shared, 0);
    }
    SetLastError(ERROR_SUCCESS);
    return mappingHandle(fd, writable, shared);
}

HANDLE OpenFileMappingW(DWORD access, BOOL, LPCWSTR name)
{
    const QString mappingName = win32::toQString(name);
    if (mappingName.isEmpty())
        return fail(ERROR_INVALID_PARAMETER);
    const bool writable = access & FILE_MAP_WRITE;
    std::string shared;
    const int fd = openShared(encodedName(mappingName), writable ? O_RDWR : O_RDONLY, shared);
    if (fd < 0)
        return fail(errorFrom(errno));
    SetLastError(ERROR_SUCCESS);
    return mappingHandle(fd, writable, shared);
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes)
{
    Mapping* o = object<Mapping>(mapping);
    if (!o)
        return fail(ERROR_INVALID_HANDLE);
    const bool write = access & FILE_MAP_WRITE;
    if (write && !o->writable)
        return fail(ERROR_ACCESS_DENIED);
    const quint64 offset = (quint64(offsetHigh) << 32) | offsetLow;
    if (offset % kGranularity != 0)
        return fail(ERROR_MAPPED_ALIGNMENT);
    const int fd = o->descriptor();
    if (fd < 0)
        return fail(ERROR_INVALID_HANDLE);
    const qint64 size = sizeOf(fd);
    if (size < 0 || offset >= quint64(size))
        return fail(ERROR_ACCESS_DENIED);
    const quint64 length = bytes ? quint64(bytes) : quint64(size) - offset;
    if (length > quint64(size) - offset)
        return fail(ERROR_ACCESS_DENIED);
    void* base =
        ::mmap(nullptr, std::size_t(length), PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, fd, off_t(offset));
    if (base == MAP_FAILED)
        return fail(errorFrom(errno));
    o->giveBack();
    Registry& r = Registry::instance();
    std::lock_guard lock(r.mutex);
    r.views.emplace(base, std::size_t(length));
    SetLastError(ERROR_SUCCESS);
    return base;
}

BOOL UnmapViewOfFile(const void* base)
{
    Registry& r = Registry::instance();
    std::lock_guard lock(r.mutex);
    const auto it = r.views.find(base);
    if (it == r.views.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ::munmap(const_cast<void*>(base), it->second);
    r.views.erase(it);
    return TRUE;
}

int win32::removeLeftoverMappings()
{
    DIR* folder = ::opendir(kSharedFolder);
    if (!folder)
        return 0;
    const uid_t user = ::getuid();
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        long pid = 0;
        std::string rest;
        if (!splitSharedName(entry->d_name, pid, rest) || pid == ::getpid())
            continue;
        struct stat st
        {
        };
        const std::string path = joined({kSharedFolder, "/", entry->d_name});
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user)
            continue;
        // Only a process that is gone: one of another user's answers EPERM, and stays.
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH &&
            ::shm_unlink(joined({"/", entry->d_name}).c_str()) == 0)
            ++removed;
    }
    ::closedir(folder);
    return removed;
}
