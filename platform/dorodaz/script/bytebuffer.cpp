#include "dorodaz/bytebuffer.h"

#include "win32/mapping.h"
#include "win32/text.h"

#include <QFile>
#include <QString>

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
        // The whole mapping: its size is not known here, so the header is read first.
        const void* head = MapViewOfFile(record.mapping, FILE_MAP_READ, 0, 0, 0);
        if (!head)
            return {};
        std::int32_t size = 0;
        std::memcpy(&size, head, 4);
        UnmapViewOfFile(head);
        if (size < 0)
            return {};
        const void* view = MapViewOfFile(record.mapping, FILE_MAP_READ, 0, 0, SIZE_T(size) + 4);
        if (!view)
            return {};
        QByteArray bytes = dataOfBlock(static_cast<const char*>(view), qint64(size) + 4);
        UnmapViewOfFile(view);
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
