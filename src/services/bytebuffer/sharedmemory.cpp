#include "services/bytebuffer/sharedmemory.h"
#include "win32/text.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr std::int32_t kMinWindow = 0xa00000;

std::int32_t allocationGranularity()
{
    static const std::int32_t granularity = [] {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return info.dwAllocationGranularity ? std::int32_t(info.dwAllocationGranularity) : 0x10000;
    }();
    return granularity;
}

const WCHAR* wide(const QString& s) { return reinterpret_cast<const WCHAR*>(s.utf16()); }

} // namespace

KSharedMemoryWrapper::KSharedMemoryWrapper(std::int32_t headerWidth) : m_headerWidth(headerWidth), m_cursor(headerWidth)
{}

KSharedMemoryWrapper::~KSharedMemoryWrapper() { close(); }

QString KSharedMemoryWrapper::tempFilePath() const
{
    WCHAR folder[260];
    const DWORD n = GetTempPathW(260, folder);
    const QString prefix = n > 0 && n < 260 ? win32::toQString(folder, n) : QString();
    return prefix + m_name;
}

bool KSharedMemoryWrapper::create(std::int32_t size, std::uint32_t mode)
{
    m_mode = mode;
    if (m_name.isEmpty())
        return false;
    const DWORD protect = mode == ReadWrite ? PAGE_READWRITE : PAGE_READONLY;
    if (!m_useTempFile) {
        m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, protect, 0, DWORD(size), wide(m_name));
    } else {
        const QString path = tempFilePath();
        constexpr DWORD access = GENERIC_READ | GENERIC_WRITE;
        constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        HANDLE file = CreateFileW(wide(path), access, share, nullptr, CREATE_NEW,
                                  FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            file = CreateFileW(wide(path), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            m_mapping = CreateFileMappingW(file, nullptr, protect, 0, DWORD(size), nullptr);
            // The file lives as long as its block, so that a peer can open it by name meanwhile.
            if (m_mapping)
                m_file = file;
            else
                CloseHandle(file);
        }
    }
    if (!m_mapping)
        m_lastError = GetLastError();
    m_totalSize = size;
    return m_mapping != nullptr;
}

bool KSharedMemoryWrapper::open(std::uint32_t mode)
{
    m_mode = mode;
    if (m_name.isEmpty())
        return false;
    if (!m_useTempFile) {
        m_mapping =
            OpenFileMappingW(mode == ReadWrite ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ, FALSE, wide(m_name));
    } else {
        HANDLE file = CreateFileW(wide(tempFilePath()), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const DWORD fileSize = GetFileSize(file, nullptr);
            if (fileSize == INVALID_FILE_SIZE && GetLastError() != 0) {
                CloseHandle(file);
            } else {
                m_mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, fileSize, nullptr);
                if (m_mapping)
                    m_file = file;
                else
                    CloseHandle(file);
            }
        }
    }
    if (m_mapping) {
        const std::int32_t d = readDataSize();
        if (d >= 0)
            m_totalSize = d + m_headerWidth;
        else if (m_headerWidth > 0)
            closeHandle();
    } else {
        m_lastError = GetLastError();
    }
    return m_mapping != nullptr;
}

bool KSharedMemoryWrapper::close()
{
    unmapWindow();
    unmapWholeView();
    closeHandle();
    return true;
}

void KSharedMemoryWrapper::closeFile()
{
    if (m_file) {
        CloseHandle(m_file);
        m_file = nullptr;
    }
}

void KSharedMemoryWrapper::closeHandle()
{
    if (m_mapping) {
        CloseHandle(m_mapping);
        m_mapping = nullptr;
    }
    closeFile();
}

HANDLE KSharedMemoryWrapper::takeHandle()
{
    unmapWholeView();
    HANDLE handle = m_mapping;
    m_mapping = nullptr;
    return handle;
}

void KSharedMemoryWrapper::unmapWholeView()
{
    if (m_wholeView) {
        UnmapViewOfFile(m_wholeView);
        m_wholeView = nullptr;
    }
}

void* KSharedMemoryWrapper::wholeView()
{
    // Only a read-write block is viewed writable whole; the window asks for writing in any mode but 0.
    if (!m_wholeView && m_mapping)
        m_wholeView =
            MapViewOfFile(m_mapping, m_mode == ReadWrite ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, 0);
    return m_wholeView;
}

void* KSharedMemoryWrapper::data() { return m_mode == ReadOnly ? nullptr : wholeView(); }
const void* KSharedMemoryWrapper::constData() { return wholeView(); }

std::int32_t KSharedMemoryWrapper::readDataSize()
{
    if (!m_mapping)
        return -1;
    if (m_totalSize > 0)
        return m_totalSize - m_headerWidth;
    if (m_headerWidth <= 0)
        return -1;
    const QByteArray field = readBytes(m_headerWidth, 0);
    if (field.size() < m_headerWidth)
        return -1;
    switch (m_headerWidth) {
    case 8:
    case 4: {
        std::int32_t v;
        std::memcpy(&v, field.constData(), 4);
        return v;
    }
    case 2: {
        std::int16_t v;
        std::memcpy(&v, field.constData(), 2);
        return v;
    }
    case 1:
        return std::uint8_t(field[0]);
    default:
        return -1;
    }
}

bool KSharedMemoryWrapper::setDataSize(std::int32_t size)
{
    if (!m_mapping || m_mode == ReadOnly || m_headerWidth <= 0 || size < 0)
        return false;
    m_totalSize = m_headerWidth + size;
    std::int32_t count = m_headerWidth;
    void* p = mapWindow(0, count);
    if (!p || count < m_headerWidth)
        return false;
    switch (m_headerWidth) {
    case 8: {
        const std::int64_t v = size;
        std::memcpy(p, &v, 8);
        return true;
    }
    case 4:
        std::memcpy(p, &size, 4);
        return true;
    case 2: {
        const std::uint16_t v = std::uint16_t(size);
        std::memcpy(p, &v, 2);
        return true;
    }
    case 1:
        *static_cast<std::uint8_t*>(p) = std::uint8_t(size);
        return true;
    default:
        return false;
    }
}

QByteArray KSharedMemoryWrapper::readBytes(std::int32_t count, std::int32_t position)
{
    if (count < 0)
        return {};
    // The buffer holds what the block can give, so that a count near the top of the range
    // neither overflows nor asks for memory that no read fills.
    const std::int32_t from = position == -1 ? m_cursor : position;
    if (m_totalSize > 0 && from >= 0)
        count = std::min(count, std::max(0, m_totalSize - from));
    QByteArray buffer(count, '\0');
    const std::int32_t n = read(buffer.data(), count, position);
    buffer.truncate(std::max(0, n));
    return buffer;
}

void* KSharedMemoryWrapper::rangeAt(std::int32_t& position, std::int32_t& count)
{
    if (position == -1)
        position = m_cursor;
    void* p = mapWindow(position, count);
    if (!p) {
        m_lastError = GetLastError();
        return nullptr;
    }
    // The cursor follows reads and writes of the data, not of the size field.
    if (position >= m_headerWidth)
        m_cursor = position + count;
    return p;
}

std::int32_t KSharedMemoryWrapper::read(void* destination, std::int32_t count, std::int32_t position)
{
    void* p = rangeAt(position, count);
    if (!p)
        return 0;
    if (count > 0 && destination)
        std::memcpy(destination, p, std::size_t(count));
    return count;
}

std::int32_t KSharedMemoryWrapper::write(const void* source, std::int32_t count, std::int32_t position)
{
    void* p = rangeAt(position, count);
    if (!p)
        return 0;
    if (count > 0 && source)
        std::memcpy(p, source, std::size_t(count));
    else if (count > 0)
        std::memset(p, 0, std::size_t(count));
    return count;
}

void* KSharedMemoryWrapper::mapWindow(std::int32_t position, std::int32_t& count)
{
    if (position < 0 || count < 0)
        return nullptr;
    const auto covers = [&] {
        return m_window.base && position >= m_window.start && qint64(position) + count <= m_window.end;
    };
    const auto pointer = [&] { return static_cast<char*>(m_window.base) + (position - m_window.start); };
    if (m_totalSize > 0) {
        if (position >= m_totalSize)
            return nullptr;
        count = std::min(count, m_totalSize - position);
        if (covers())
            return pointer();
        unmapWindow();
        const std::int32_t length = std::min(std::max(count, kMinWindow), m_totalSize - position);
        mapViewWindow(position, length);
        return covers() ? pointer() : nullptr;
    }
    if (covers())
        return pointer();
    unmapWindow();
    mapViewWindow(position, count);
    return covers() ? pointer() : nullptr;
}

bool KSharedMemoryWrapper::mapViewWindow(std::int32_t position, std::int32_t length)
{
    if (position < 0 || length < 1)
        return false;
    const std::int32_t granularity = allocationGranularity();
    const std::int32_t aligned = position - position % granularity;
    const qint64 span = qint64(length) + (position - aligned);
    if (span > INT_MAX)
        return false;
    void* base = MapViewOfFile(m_mapping, viewAccess(), 0, DWORD(aligned), SIZE_T(span));
    if (!base)
        return false;
    m_window = {aligned, std::int32_t(aligned + span), base};
    return true;
}

void KSharedMemoryWrapper::unmapWindow()
{
    if (m_window.base)
        UnmapViewOfFile(m_window.base);
    m_window = {};
}

KSharedMemoryCommon::KSharedMemoryCommon(const QString& name) : KSharedMemoryWrapper(kHeader) { setName(name); }

bool KSharedMemoryCommon::create(std::int32_t size, std::uint32_t mode)
{
    // The header comes on top of the data: a size that overflows with it is refused.
    if (size < 0 || size > INT_MAX - kHeader)
        return false;
    if (!KSharedMemoryWrapper::create(size + kHeader, mode))
        return false;
    setDataSize(size);
    return true;
}

bool KSharedMemoryCommon::open(std::uint32_t mode)
{
    if (!KSharedMemoryWrapper::open(mode))
        return false;
    readDataSize();
    return true;
}

void* KSharedMemoryCommon::data()
{
    char* p = static_cast<char*>(KSharedMemoryWrapper::data());
    return p ? p + kHeader : nullptr;
}

const void* KSharedMemoryCommon::constData()
{
    const char* p = static_cast<const char*>(KSharedMemoryWrapper::constData());
    return p ? p + kHeader : nullptr;
}
