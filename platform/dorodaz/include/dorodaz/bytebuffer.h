#pragma once
// Byte buffers shared between pages and the host: the interface through which native code
// reaches a buffer's bytes, and the record a buffer's data value carries (host type 0x8003).

#include "win32/oleauto.h"

#include <QByteArray>

#include <cstdint>

struct IJSByteBufferData : IUnknown
{
    virtual bool loadData(void* destination, std::int32_t length, std::int32_t offset) = 0;
    virtual bool saveData(const void* source, std::int32_t length, std::int32_t offset) = 0;
    virtual bool getData(void** data) = 0;
    virtual std::int32_t getBufferSize() = 0;
    virtual std::int32_t reserve(std::int32_t count) = 0;

protected:
    ~IJSByteBufferData() = default;
};

inline constexpr IID IID_IJSByteBufferData = {
    0x8A6499F5, 0x1F6D, 0x4B9F, {0xBE, 0x2E, 0xDF, 0xC1, 0xE8, 0x4A, 0x03, 0xC6}};

// A block of shared memory by handle and name; the value's deleter closes and frees both. The
// handle is null for a block kept in a file of the temporary folder, which is opened by name.
struct KJSShareMemoryRecord
{
    HANDLE mapping;
    BSTR name;
};

namespace dorodaz {
// The data bytes of a block: its 4-byte size field, then that many bytes. Empty when the block
// cannot be reached or its size field is out of range.
QByteArray readShareMemory(const KJSShareMemoryRecord& record);
} // namespace dorodaz
