#pragma once
// File mappings, over POSIX shared memory and files.
//
// A named mapping is a shared-memory object that any process of the user can open by name; the
// name goes when the last handle of the process that made it is closed, and at a normal exit.
// The object's name carries the number of the process that made it, so that the blocks of a
// process that died can be told and removed. A named mapping holds no descriptor once mapped.
// Creation reserves the memory, so a mapping that cannot be backed fails then and not on first
// touch. A view must lie inside the mapping.

#include "win32/kernel.h"

#include <cstddef>

using SIZE_T = std::size_t;

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;

constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;

struct SYSTEM_INFO
{
    DWORD dwPageSize;
    DWORD dwAllocationGranularity;
    DWORD dwNumberOfProcessors;
};

void GetSystemInfo(SYSTEM_INFO* info);
// The temporary folder with a separator at its end; the length, or the room needed when `size` is too small.
DWORD GetTempPathW(DWORD size, WCHAR* buffer);

// Over a file, or over new memory when `file` is INVALID_HANDLE_VALUE. An existing name opens that
// mapping and sets ERROR_ALREADY_EXISTS.
HANDLE CreateFileMappingW(HANDLE file, void* security, DWORD protect, DWORD sizeHigh, DWORD sizeLow, LPCWSTR name);
HANDLE OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name);
// `offset` must be a multiple of the allocation granularity; 0 bytes maps to the end.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(const void* base);

namespace win32 {
// Removes the named mappings that processes of this user left when they died; the number removed.
int removeLeftoverMappings();
} // namespace win32
