#include "win32/winver.h"

#include "builtins.h"
#include "kernel_internal.h"

#include <QFile>

#include <cstring>

using namespace win32::kernel;

namespace {

template <class T> T read(const QByteArray& b, qint64 at)
{
    T v{};
    if (at >= 0 && at + qint64(sizeof v) <= b.size())
        std::memcpy(&v, b.constData() + at, sizeof v);
    return v;
}

// The file offset of a relative virtual address, through the section table; -1 outside.
qint64 fileOffset(const QByteArray& b, qint64 sections, int count, std::uint32_t rva)
{
    for (int i = 0; i < count; ++i) {
        const qint64 at = sections + qint64(40) * i;
        const auto virtualSize = read<std::uint32_t>(b, at + 8);
        const auto address = read<std::uint32_t>(b, at + 12);
        const auto rawSize = read<std::uint32_t>(b, at + 16);
        const auto raw = read<std::uint32_t>(b, at + 20);
        if (rva >= address && rva - address < std::max(virtualSize, rawSize))
            return qint64(raw) + (rva - address);
    }
    return -1;
}

// The first entry of a resource directory whose id is `id` (any id when `id` is 0).
std::uint32_t findEntry(const QByteArray& b, qint64 root, std::uint32_t directory, std::uint32_t id)
{
    const qint64 at = root + (directory & 0x7FFFFFFF);
    const int named = read<std::uint16_t>(b, at + 12);
    const int ids = read<std::uint16_t>(b, at + 14);
    for (int i = named; i < named + ids; ++i) {
        const qint64 entry = at + 16 + qint64(8) * i;
        if (id == 0 || read<std::uint32_t>(b, entry) == id)
            return read<std::uint32_t>(b, entry + 4);
    }
    return 0;
}

// The VS_VERSIONINFO block of a PE image: the first RT_VERSION resource in its resource tree.
QByteArray versionBlock(LPCWSTR path)
{
    QFile file(fileSystemPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = file.readAll();
    if (b.size() < 0x40 || !b.startsWith("MZ"))
        return {};
    const qint64 pe = read<std::uint32_t>(b, 0x3C);
    if (read<std::uint32_t>(b, pe) != 0x4550) // "PE\0\0"
        return {};
    const int sectionCount = read<std::uint16_t>(b, pe + 6);
    const qint64 optional = pe + 24;
    const qint64 sections = optional + read<std::uint16_t>(b, pe + 20);
    const bool plus = read<std::uint16_t>(b, optional) == 0x20B;
    const qint64 directories = optional + (plus ? 112 : 96);
    if (read<std::uint32_t>(b, optional + (plus ? 108 : 92)) < 3)
        return {};
    const qint64 root = fileOffset(b, sections, sectionCount, read<std::uint32_t>(b, directories + qint64(2) * 8));
    if (root < 0)
        return {};
    constexpr std::uint32_t kSubdirectory = 0x80000000;
    std::uint32_t entry = findEntry(b, root, 0, 16); // RT_VERSION
    for (int level = 0; level < 2 && (entry & kSubdirectory); ++level)
        entry = findEntry(b, root, entry, 0);
    if (!entry || (entry & kSubdirectory))
        return {};
    const qint64 data = root + entry;
    const qint64 at = fileOffset(b, sections, sectionCount, read<std::uint32_t>(b, data));
    const auto size = read<std::uint32_t>(b, data + 4);
    if (at < 0 || size < 40 + sizeof(VS_FIXEDFILEINFO) || at + size > b.size())
        return {};
    return b.mid(int(at), int(size));
}

} // namespace

namespace win32::builtin {

DWORD GetFileVersionInfoSizeW(LPCWSTR path, DWORD* handle)
{
    if (handle)
        *handle = 0;
    const QByteArray block = versionBlock(path);
    if (block.isEmpty())
        SetLastError(1813); // ERROR_RESOURCE_TYPE_NOT_FOUND
    return DWORD(block.size());
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD size, LPVOID data)
{
    const QByteArray block = versionBlock(path);
    if (block.isEmpty() || !data || size < DWORD(block.size())) {
        SetLastError(block.isEmpty() ? 1813 : ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, block.constData(), std::size_t(block.size()));
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length)
{
    if (!block || !subBlock || !buffer || toQString(subBlock) != QLatin1String("\\"))
        return FALSE;
    // The fixed part follows the key, aligned to four bytes.
    auto* fixed = reinterpret_cast<VS_FIXEDFILEINFO*>(const_cast<BYTE*>(static_cast<const BYTE*>(block)) + 40);
    if (fixed->dwSignature != 0xFEEF04BD)
        return FALSE;
    *buffer = fixed;
    if (length)
        *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}

} // namespace win32::builtin
