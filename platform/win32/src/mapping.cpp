#include "win32/mapping.h"

#include "kernel_internal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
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
struct Mapping : win32::kernel::Object
{
    Mapping(int fd, bool writable, std::string sharedName)
        : fd(fd), writable(writable), sharedName(std::move(sharedName))
    {}
    ~Mapping() override
    {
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
    int fd;
    bool writable;
    std::string sharedName;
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

// Shared-memory names are one step below "/": other characters pass percent-encoded.
std::string sharedNameFor(const QString& name)
{
    return "/dz." + QString::fromLatin1(name.toUtf8().toPercentEncoding("{}-_.")).toStdString();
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
    const std::string shared = sharedNameFor(mappingName);
    int fd = ::shm_open(shared.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        fd = ::shm_open(shared.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
        if (fd < 0)
            return fail(errorFrom(errno));
        HANDLE h = mappingHandle(fd, writable, shared);
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
    }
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
    const std::string shared = sharedNameFor(mappingName);
    const int fd = ::shm_open(shared.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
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
    const qint64 size = sizeOf(o->fd);
    if (size < 0 || offset >= quint64(size))
        return fail(ERROR_ACCESS_DENIED);
    const quint64 length = bytes ? quint64(bytes) : quint64(size) - offset;
    if (length > quint64(size) - offset)
        return fail(ERROR_ACCESS_DENIED);
    void* base =
        ::mmap(nullptr, std::size_t(length), PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, o->fd, off_t(offset));
    if (base == MAP_FAILED)
        return fail(errorFrom(errno));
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
