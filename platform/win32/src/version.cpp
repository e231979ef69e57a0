#include "win32/winver.h"

#include "builtins.h"
#include "kernel_internal.h"

#include <QFile>

#include <cstring>

using namespace win32::kernel;

namespace {

// The VS_VERSIONINFO block of a PE image: its length, key "VS_VERSION_INFO" and fixed part.
QByteArray versionBlock(LPCWSTR path)
{
    QFile file(fileSystemPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 0x40 || !bytes.startsWith("MZ"))
        return {};
    static const QByteArray key(reinterpret_cast<const char*>(u"VS_VERSION_INFO"), 32);
    for (int at = bytes.indexOf(key); at >= 6; at = bytes.indexOf(key, at + 2)) {
        const int start = at - 6;
        std::uint16_t length = 0;
        std::memcpy(&length, bytes.constData() + start, 2);
        if (start % 4 == 0 && length >= 40 + sizeof(VS_FIXEDFILEINFO) && start + length <= bytes.size())
            return bytes.mid(start, length);
    }
    return {};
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
