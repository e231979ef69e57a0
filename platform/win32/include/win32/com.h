#pragma once
// COM on this machine: a per-thread initialisation count, IDispatch, and a table of classes that
// run in this process. A request for a local server is served from the same table, since there are
// no registered or out-of-process servers.

#include "win32/oleauto.h"

#include <QString>

#include <atomic>

using DISPID = LONG;

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr LCID LOCALE_USER_DEFAULT = 0x400;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);

struct DISPPARAMS
{
    VARIANTARG* rgvarg; // the arguments, last first
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO;
struct ITypeInfo;

struct IDispatch : IUnknown
{
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

// S_OK for the first call on a thread, S_FALSE for each further one; each success wants its
// CoUninitialize.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

namespace win32::com {

// Reference counting and interface queries for a COM object of one interface `I` (id `Id`).
template <class I, const IID& Id> class KComObject : public I
{
public:
    KComObject() = default;
    KComObject(const KComObject&) = delete;
    KComObject& operator=(const KComObject&) = delete;
    virtual ~KComObject() = default;

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == Id) {
            *object = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

// Makes a new object of a class, holding one reference for the caller.
using ClassFactory = IUnknown* (*)();
// Adds a class to the process's table (a later entry of the same name or id wins).
void registerClass(const char16_t* progId, const CLSID& clsid, ClassFactory factory);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals.
QString clsidText(const CLSID& clsid);

// The sample automation class: "Sample.Dictionary", keys to values with Add, Item, Count,
// CompareMode, and Child (a dictionary nested in this one, made on first read).
inline constexpr CLSID CLSID_SampleDictionary = {
    0x6E1B5A52, 0x3C1D, 0x4F6A, {0x9E, 0x27, 0x5B, 0x8D, 0x0C, 0x4A, 0x7F, 0x11}};

} // namespace win32::com
