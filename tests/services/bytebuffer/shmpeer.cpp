// Another process beside the library: reads a block by its name and prints its data bytes in
// hex, or makes a block of its own and exits.
//
//     shmpeer read NAME        a named mapping
//     shmpeer readfile NAME    a block kept in the temporary folder
//     shmpeer create NAME      makes a block and exits normally
//     shmpeer createfile PATH  makes a file removed on close, and exits normally without closing it
//     shmpeer exists NAME      ends with 0 when a mapping of that name can be opened
//     shmpeer die NAME         makes a block and is killed, as a crash would end it
//     shmpeer hold NAME        makes a block, prints "held", and keeps it until its input ends

#include "dorodaz/bytebuffer.h"
#include "win32/mapping.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {
// What the process leaves open at its exit, on purpose (volatile, so that the store stays).
HANDLE volatile g_leftOpen = nullptr;
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const QString name = QString::fromUtf8(argv[2]);
    const auto* wide = reinterpret_cast<const WCHAR*>(name.utf16());
    const QByteArray command = argv[1];
    if (command == "create") {
        g_leftOpen = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, wide);
        return g_leftOpen ? 0 : 1;
    }
    if (command == "exists") {
        HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, wide);
        if (mapping)
            CloseHandle(mapping);
        return mapping ? 0 : 1;
    }
    if (command == "die" || command == "hold") {
        g_leftOpen = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, wide);
        if (!g_leftOpen)
            return 1;
        if (command == "die")
            ::raise(SIGKILL);
        std::puts("held");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    if (command == "createfile") {
        g_leftOpen = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY, nullptr);
        return g_leftOpen != INVALID_HANDLE_VALUE ? 0 : 1;
    }
    KJSShareMemoryRecord record{nullptr, nullptr};
    if (command == "read") {
        record.mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, wide);
        if (!record.mapping)
            return 1;
    } else if (command == "readfile") {
        record.name = SysAllocString(wide);
    } else {
        return 2;
    }
    const QByteArray bytes = dorodaz::readShareMemory(record);
    if (record.mapping)
        CloseHandle(record.mapping);
    SysFreeString(record.name);
    std::printf("%s\n", bytes.toHex().constData());
    return bytes.isEmpty() ? 1 : 0;
}
