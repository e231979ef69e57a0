#include "builtins.h"
#include "kernel_internal.h"

#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>
#include <map>
#include <memory>
#include <mutex>

using namespace win32::kernel;

namespace {

struct Module
{
    virtual ~Module() = default;
    virtual FARPROC proc(const char* name) = 0;
    virtual QString fileName() = 0;
};

template <class F> FARPROC asProc(F* f) { return reinterpret_cast<FARPROC>(f); }

struct BuiltinModule : Module
{
    QString name;
    std::map<std::string, FARPROC> entries;

    FARPROC proc(const char* entry) override
    {
        const auto it = entries.find(entry);
        return it == entries.end() ? nullptr : it->second;
    }
    QString fileName() override
    {
        WCHAR folder[MAX_PATH];
        const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
        return toQString(folder, qsizetype(n)) + QLatin1Char('/') + name;
    }
};

struct SharedObject : Module
{
    void* handle = nullptr;
    int loads = 0;

    FARPROC proc(const char* entry) override { return reinterpret_cast<FARPROC>(dlsym(handle, entry)); }
    QString fileName() override
    {
        link_map* map = nullptr;
        if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name)
            return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        return QFileInfo(QString::fromLocal8Bit(map->l_name)).absoluteFilePath();
    }
};

struct Modules
{
    std::mutex mutex;
    std::map<QString, std::unique_ptr<BuiltinModule>> builtins; // by lower-case file name
    std::map<void*, std::unique_ptr<SharedObject>> loaded;      // by dlopen handle

    Modules()
    {
        using namespace win32::builtin;
        add(QStringLiteral("kernel32.dll"), {{"GetCurrentPackageFamilyName", asProc(&GetCurrentPackageFamilyName)}});
        add(QStringLiteral("version.dll"), {{"GetFileVersionInfoSizeW", asProc(&GetFileVersionInfoSizeW)},
                                            {"GetFileVersionInfoW", asProc(&GetFileVersionInfoW)},
                                            {"VerQueryValueW", asProc(&VerQueryValueW)}});
        add(QStringLiteral("wintrust.dll"), {{"WinVerifyTrust", asProc(&WinVerifyTrust)}});
        add(QStringLiteral("shfolder.dll"), {{"SHGetFolderPathW", asProc(&SHGetFolderPathW)}});
    }
    void add(const QString& name, std::map<std::string, FARPROC> entries)
    {
        auto module = std::make_unique<BuiltinModule>();
        module->name = name;
        module->entries = std::move(entries);
        builtins.emplace(name, std::move(module));
    }

    // A built-in library named bare, or in the system folder.
    BuiltinModule* builtin(const QString& path)
    {
        const QFileInfo info(path);
        const auto it = builtins.find(info.fileName().toLower());
        if (it == builtins.end())
            return nullptr;
        if (!path.contains(QLatin1Char('/')))
            return it->second.get();
        WCHAR folder[MAX_PATH];
        const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
        return info.absolutePath() == toQString(folder, qsizetype(n)) ? it->second.get() : nullptr;
    }

    SharedObject* adopt(void* handle)
    {
        auto& slot = loaded[handle];
        if (!slot) {
            slot = std::make_unique<SharedObject>();
            slot->handle = handle;
        } else {
            dlclose(handle); // one reference is enough for us
        }
        return slot.get();
    }
};

Modules& modules()
{
    static Modules instance;
    return instance;
}

// "NAME.dll" is "libNAME.so" in the same folder; other names are taken as they are.
QString sharedObjectPath(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        return path;
    const QString so = QStringLiteral("lib%1.so").arg(name.left(name.size() - 4));
    return path.contains(QLatin1Char('/')) ? info.path() + QLatin1Char('/') + so : so;
}

Module* asModule(HMODULE module) { return static_cast<Module*>(module); }

} // namespace

HMODULE LoadLibraryW(LPCWSTR fileName)
{
    const QString path = fileSystemPath(fileName);
    if (path.isEmpty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    if (BuiltinModule* builtin = m.builtin(path))
        return static_cast<Module*>(builtin);
    void* handle = dlopen(QFile::encodeName(sharedObjectPath(path)).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    SharedObject* object = m.adopt(handle);
    ++object->loads;
    return static_cast<Module*>(object);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    if (!moduleName)
        return static_cast<Module*>(m.adopt(dlopen(nullptr, RTLD_NOW)));
    QString path = fileSystemPath(moduleName);
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
        path += QStringLiteral(".dll"); // as Windows does for a bare module name
    if (BuiltinModule* builtin = m.builtin(path))
        return static_cast<Module*>(builtin);
    void* handle = dlopen(QFile::encodeName(sharedObjectPath(path)).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return static_cast<Module*>(m.adopt(handle));
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    if (!module || !name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    FARPROC entry = asModule(module)->proc(name);
    if (!entry)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return entry;
}

BOOL FreeLibrary(HMODULE module)
{
    // Libraries stay mapped for the life of the process, as the callers here expect.
    return module ? TRUE : FALSE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity)
{
    QString path;
    if (!module)
        path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    else
        path = asModule(module)->fileName();
    if (path.isEmpty() || capacity == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Windows cuts the name to fit and ends it with a NUL.
    std::u16string text = toU16(path);
    if (text.size() + 1 > capacity) {
        text.resize(capacity - 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return DWORD(text.size());
}
