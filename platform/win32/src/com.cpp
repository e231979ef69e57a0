/*
 * Keeps one process-wide table that ties ProgIDs and CLSIDs to factories, and builds the COM
 * activation calls on it. registerClass appends to the table, CLSIDFromProgID turns a name into a
 * CLSID, and CoCreateInstance turns a CLSID into an object. Both lookups walk the table from the
 * back under its mutex, so a later registration overrides an earlier or built-in one.
 */
#include "win32/com.h"
#include "win32/netlistmgr.h"
#include "win32/text.h"

#include <mutex>
#include <vector>

namespace win32::com {

IUnknown* newSampleDictionary();
IUnknown* newNetworkListManager();

namespace {

struct ClassEntry
{
    // Empty for a class that can be created by CLSID only; CLSIDFromProgID skips such entries.
    QString progId;
    CLSID clsid;
    ClassFactory factory;
};

struct ClassTable
{
    std::mutex mutex;
    std::vector<ClassEntry> entries{{QStringLiteral("Sample.Dictionary"), CLSID_SampleDictionary, &newSampleDictionary},
                                    {QString(), CLSID_NetworkListManager, &newNetworkListManager}};

    // Built on first use, so registerClass also works from a static initialiser in another file.
    static ClassTable& instance()
    {
        static ClassTable table;
        return table;
    }
};

} // namespace

void registerClass(const char16_t* progId, const CLSID& clsid, ClassFactory factory)
{
    ClassTable& table = ClassTable::instance();
    std::lock_guard lock(table.mutex);
    table.entries.push_back({toQString(progId), clsid, factory});
}

QString clsidText(const CLSID& c)
{
    QString text = QStringLiteral("{%1-%2-%3-")
                       .arg(c.Data1, 8, 16, QLatin1Char('0'))
                       .arg(c.Data2, 4, 16, QLatin1Char('0'))
                       .arg(c.Data3, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        // Data4 prints as two bytes, a dash, then six bytes, with 0x0A padded to 0A.
        if (i == 2)
            text += QLatin1Char('-');
        text += QStringLiteral("%1").arg(c.Data4[i], 2, 16, QLatin1Char('0'));
    }
    return (text + QLatin1Char('}')).toUpper();
}

} // namespace win32::com

using win32::com::ClassTable;

namespace {
// Counted per thread: the first CoInitialize gives S_OK, a nested one S_FALSE.
thread_local int t_initCount = 0;
} // namespace

HRESULT CoInitialize(void*) { return t_initCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize()
{
    if (t_initCount > 0)
        --t_initCount;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    const QString name = win32::toQString(progId);
    ClassTable& table = ClassTable::instance();
    std::lock_guard lock(table.mutex);
    for (auto it = table.entries.rbegin(); it != table.entries.rend(); ++it) {
        if (!it->progId.isEmpty() && it->progId.compare(name, Qt::CaseInsensitive) == 0) {
            *clsid = it->clsid;
            return S_OK;
        }
    }
    return CO_E_CLASSSTRING;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER)))
        return REGDB_E_CLASSNOTREG;
    win32::com::ClassFactory factory = nullptr;
    {
        // The lock ends before the factory runs, because a factory that itself registers or
        // creates a class would lock this non-recursive mutex twice.
        ClassTable& table = ClassTable::instance();
        std::lock_guard lock(table.mutex);
        for (auto it = table.entries.rbegin(); it != table.entries.rend() && !factory; ++it) {
            if (it->clsid == clsid)
                factory = it->factory;
        }
    }
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    IUnknown* made = factory();
    const HRESULT hr = made->QueryInterface(riid, object);
    // Drops the factory's reference: after success the caller holds the one QueryInterface added.
    made->Release();
    return hr;
}
