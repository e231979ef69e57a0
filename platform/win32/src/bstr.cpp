// BSTR: UTF-16 text preceded by its byte length and followed by a NUL character.

#include "ole_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

using Prefix = std::uint32_t;

// Room for the prefix and the two-byte terminator must still fit the allocation and the prefix.
constexpr UINT kMaxBytes = std::numeric_limits<Prefix>::max() - sizeof(Prefix) - sizeof(OLECHAR);

std::byte* blockOf(BSTR text) { return reinterpret_cast<std::byte*>(text) - sizeof(Prefix); }

// malloc, not new: a BSTR made by one shared object may be freed by another.
BSTR allocate(const void* source, UINT bytes)
{
    if (bytes > kMaxBytes)
        return nullptr;
    auto* block = static_cast<std::byte*>(std::malloc(sizeof(Prefix) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const Prefix length = bytes;
    std::memcpy(block, &length, sizeof length);
    std::byte* text = block + sizeof(Prefix);
    if (source)
        std::memcpy(text, source, bytes);
    else
        std::memset(text, 0, bytes);
    // A whole NUL character even after an odd byte length, so the text always ends as a C string.
    std::memset(text + bytes, 0, sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(text);
}

} // namespace

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    const std::size_t length = std::char_traits<OLECHAR>::length(text);
    if (length > kMaxBytes / sizeof(OLECHAR))
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    if (length > kMaxBytes / sizeof(OLECHAR))
        return nullptr;
    return allocate(text, length * static_cast<UINT>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) { return allocate(bytes, length); }

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length)
{
    if (!target)
        return FALSE;
    // Allocate before freeing: the text may point into the old string.
    BSTR fresh = SysAllocStringLen(text, length);
    if (!fresh)
        return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(blockOf(text));
}

UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    Prefix length;
    std::memcpy(&length, blockOf(text), sizeof length);
    return length;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

namespace win32::ole {

BSTR duplicate(BSTR text)
{
    if (!text)
        return nullptr;
    return SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
}

} // namespace win32::ole
