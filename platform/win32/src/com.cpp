#include "win32/com.h"
#include "win32/netlistmgr.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <atomic>

namespace {

thread_local int t_initCount = 0;

class NetworkListManager final : public INetworkListManager
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_INetworkListManager) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<INetworkListManager*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }

    HRESULT get_IsConnectedToInternet(VARIANT_BOOL* connected) override
    {
        if (!connected)
            return E_POINTER;
        *connected = VARIANT_FALSE;
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
            const auto flags = iface.flags();
            if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
                flags.testFlag(QNetworkInterface::IsLoopBack))
                continue;
            for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
                const QHostAddress ip = entry.ip();
                if (!ip.isLoopback() && !ip.isLinkLocal() && !ip.isNull())
                    *connected = VARIANT_TRUE;
            }
        }
        return S_OK;
    }

private:
    ~NetworkListManager() = default;
    std::atomic<ULONG> m_refs{1};
};

struct BuiltInClass
{
    CLSID clsid;
    IUnknown* (*create)();
};

constexpr BuiltInClass kClasses[] = {
    {CLSID_NetworkListManager, []() -> IUnknown* { return new NetworkListManager; }},
};

} // namespace

HRESULT CoInitialize(void*) { return t_initCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize()
{
    if (t_initCount > 0)
        --t_initCount;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (t_initCount == 0)
        return CO_E_NOTINITIALIZED;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)))
        return REGDB_E_CLASSNOTREG;
    for (const BuiltInClass& entry : kClasses) {
        if (entry.clsid != clsid)
            continue;
        IUnknown* instance = entry.create();
        const HRESULT hr = instance->QueryInterface(iid, object);
        instance->Release();
        return hr;
    }
    return REGDB_E_CLASSNOTREG;
}
