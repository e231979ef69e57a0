#pragma once
// What the kernel-side files share: handles as objects, and the turn from Windows paths to the
// file system's.

#include "win32/kernel.h"
#include "win32/text.h"

#include <QString>

#include <string>

namespace win32::kernel {

using win32::toQString;

// Everything a HANDLE can point to.
struct Object
{
    virtual ~Object() = default;
};

// An open file, as CreateFileW gives it.
struct File : Object
{
    File(int fd, bool writable, std::string removeOnClose);
    ~File() override;
    int fd;
    bool writable;
    std::string removeOnClose; // the file's own path, for FILE_FLAG_DELETE_ON_CLOSE
};

template <class T> T* object(HANDLE handle)
{
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return dynamic_cast<T*>(static_cast<Object*>(handle));
}

inline std::u16string toU16(const QString& text) { return text.toStdU16String(); }

// A Windows path as the file system takes it: both separators become '/'.
QString fileSystemPath(LPCWSTR path);
// Whether a name component holds a character that Windows forbids in names.
bool hasForbiddenCharacter(const QString& path);

// Copies `text` and its NUL into `buffer` when it fits; answers the length without the NUL, or the
// size needed with the NUL when it does not fit (and sets ERROR_INSUFFICIENT_BUFFER).
DWORD copyOut(const std::u16string& text, LPWSTR buffer, DWORD capacity);

} // namespace win32::kernel
