#include "kernel_internal.h"

#include "win32/process.h"
#include "win32/system.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <mutex>

namespace win32::kernel {

QString fileSystemPath(LPCWSTR path)
{
    QString p = toQString(path);
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

bool hasForbiddenCharacter(const QString& path)
{
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"|?*").contains(c))
            return true;
    }
    return false;
}

DWORD copyOut(const std::u16string& text, LPWSTR buffer, DWORD capacity)
{
    if (!buffer || text.size() + 1 > capacity) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return DWORD(text.size() + 1);
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return DWORD(text.size());
}

} // namespace win32::kernel

using namespace win32::kernel;

namespace {
thread_local DWORD t_lastError = 0;
std::mutex g_environmentMutex;
std::u16string g_stateFolder;
} // namespace

namespace win32 {
void setStateFolder(const std::u16string& folder) { g_stateFolder = folder; }
std::u16string stateFolder() { return g_stateFolder; }
} // namespace win32

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

BOOL CloseHandle(HANDLE handle)
{
    if (handle == GetCurrentProcess() || handle == GetCurrentThread())
        return TRUE;
    Object* o = object<Object>(handle);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete o;
    return TRUE;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(std::intptr_t(-1)); }
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(std::intptr_t(-2)); }

// Environment -------------------------------------------------------------------------------

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD capacity)
{
    std::lock_guard lock(g_environmentMutex);
    const QByteArray key = toQString(name).toUtf8();
    const char* value = key.isEmpty() ? nullptr : std::getenv(key.constData());
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    return copyOut(QString::fromUtf8(value).toStdU16String(), buffer, capacity);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value)
{
    std::lock_guard lock(g_environmentMutex);
    const QByteArray key = toQString(name).toUtf8();
    if (key.isEmpty() || key.contains('=')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!value)
        return ::unsetenv(key.constData()) == 0;
    return ::setenv(key.constData(), toQString(value).toUtf8().constData(), 1) == 0;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD capacity)
{
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const QString in = toQString(source);
    QString out;
    int i = 0;
    while (i < in.size()) {
        const int open = in.indexOf(QLatin1Char('%'), i);
        const int close = open < 0 ? -1 : in.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            out += in.mid(i);
            break;
        }
        out += in.mid(i, open - i);
        const QString name = in.mid(open + 1, close - open - 1);
        WCHAR probe[1];
        const std::u16string key = name.toStdU16String();
        const DWORD needed = name.isEmpty() ? 0 : GetEnvironmentVariableW(key.c_str(), probe, 0);
        if (needed == 0) {
            // An unknown variable stays as written.
            out += in.mid(open, close - open + 1);
            i = close + 1;
            continue;
        }
        std::u16string value(needed, u'\0');
        const DWORD length = GetEnvironmentVariableW(key.c_str(), value.data(), needed);
        value.resize(length);
        out += QString::fromStdU16String(value);
        i = close + 1;
    }
    const std::u16string result = out.toStdU16String();
    if (!destination || result.size() + 1 > capacity)
        return DWORD(result.size() + 1);
    copyOut(result, destination, capacity);
    return DWORD(result.size() + 1);
}

namespace {
// The system folder is the folder of this library; the system libraries are built into it.
QString systemFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&GetSystemDirectoryW), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}
} // namespace

UINT GetSystemDirectoryW(LPWSTR buffer, UINT capacity)
{
    static const std::u16string folder = systemFolder().toStdU16String();
    if (folder.empty())
        return 0;
    return copyOut(folder, buffer, capacity);
}

// Strings -----------------------------------------------------------------------------------

int WideCharToMultiByte(UINT, DWORD, LPCWSTR source, int sourceLength, LPSTR destination, int capacity, LPCSTR,
                        BOOL* usedDefault)
{
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool withNul = sourceLength < 0;
    const int length = withNul ? int(wcslen16(source)) : sourceLength;
    const QString text = toQString(source, length);
    if (usedDefault)
        *usedDefault = FALSE;
    QByteArray bytes = text.toUtf8();
    if (withNul)
        bytes.append('\0');
    if (capacity == 0)
        return bytes.size();
    if (!destination || bytes.size() > capacity) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(bytes.begin(), bytes.end(), destination);
    return bytes.size();
}

int MultiByteToWideChar(UINT, DWORD, LPCSTR source, int sourceLength, LPWSTR destination, int capacity)
{
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool withNul = sourceLength < 0;
    std::u16string text = QString::fromUtf8(source, withNul ? -1 : sourceLength).toStdU16String();
    if (withNul)
        text.push_back(u'\0');
    if (capacity == 0)
        return int(text.size());
    if (!destination || int(text.size()) > capacity) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), destination);
    return int(text.size());
}

namespace {
WCHAR fold(WCHAR c) { return WCHAR(QChar(c).toUpper().unicode()); }
} // namespace

int _wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const WCHAR x = fold(a[i]);
        const WCHAR y = fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
    return 0;
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, std::size_t(-1)); }

int _stricmp(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const int x = std::toupper(static_cast<unsigned char>(*a));
        const int y = std::toupper(static_cast<unsigned char>(*b));
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

std::size_t wcslen16(const WCHAR* text)
{
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

__time64_t _time64(__time64_t* out)
{
    const __time64_t now = std::time(nullptr);
    if (out)
        *out = now;
    return now;
}
