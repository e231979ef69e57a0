#include "win32/netlistmgr.h"
#include "win32/com.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace win32::com {

namespace {

class NetworkListManager final : public KComObject<INetworkListManager, IID_INetworkListManager>
{
public:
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
};

} // namespace

IUnknown* newNetworkListManager() { return new NetworkListManager; }

} // namespace win32::com
