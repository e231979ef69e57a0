#include "dorodaz/bytebuffer.h"

#include "win32/mapping.h"
#include "win32/text.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstring>

namespace dorodaz {

namespace {

QByteArray dataOfBlock(const char* block, qint64 blockSize)
{
    if (blockSize < 4)
        return {};
    std::int32_t size = 0;
    std::memcpy(&size, block, 4);
    if (size < 0 || size > blockSize - 4)
        return {};
    return QByteArray(block + 4, size);
}

} // namespace

QByteArray readShareMemory(const KJSShareMemoryRecord& record)
{
    if (record.mapping) {
        // The size field first, then the bytes a window at a time: no more of the block than a
        // window is mapped beside the copy.
        const void* head = MapViewOfFile(record.mapping, FILE_MAP_READ, 0, 0, 4);
        if (!head)
            return {};
        std::int32_t size = 0;
        std::memcpy(&size, head, 4);
        UnmapViewOfFile(head);
        if (size < 0)
            return {};
        constexpr qint64 kWindow = qint64(1) << 20; // a multiple of the mapping granularity
        const qint64 end = qint64(size) + 4;
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 at = 0; at < end; at += kWindow) {
            const qint64 length = std::min(kWindow, end - at);
            const void* view = MapViewOfFile(record.mapping, FILE_MAP_READ, DWORD(at >> 32), DWORD(at), SIZE_T(length));
            if (!view)
                return {};
            const qint64 from = std::max<qint64>(at, 4); // the size field is no part of the data
            std::memcpy(bytes.data() + (from - 4), static_cast<const char*>(view) + (from - at),
                        std::size_t(at + length - from));
            UnmapViewOfFile(view);
        }
        return bytes;
    }
    if (!record.name)
        return {};
    WCHAR folder[260];
    const DWORD n = GetTempPathW(260, folder);
    if (n == 0 || n >= 260)
        return {};
    QFile file(win32::toQString(folder, n) + win32::bstrToQString(record.name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray contents = file.readAll();
    return dataOfBlock(contents.constData(), contents.size());
}

} // namespace dorodaz
