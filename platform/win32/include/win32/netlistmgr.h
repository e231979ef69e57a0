#pragma once
// The network list manager: whether the machine can reach the internet, judged from its interfaces.

#include "win32/oleauto.h"

inline constexpr CLSID CLSID_NetworkListManager = {
    0xDCB00C01, 0x570F, 0x4A9B, {0x8D, 0x69, 0x19, 0x9F, 0xDB, 0xA5, 0x72, 0x3B}};
inline constexpr IID IID_INetworkListManager = {
    0xDCB00000, 0x570F, 0x4A9B, {0x8D, 0x69, 0x19, 0x9F, 0xDB, 0xA5, 0x72, 0x3B}};

struct INetworkListManager : IUnknown
{
    // VARIANT_TRUE when an interface that is up and not a loopback carries an address beyond its
    // own link.
    virtual HRESULT get_IsConnectedToInternet(VARIANT_BOOL* connected) = 0;

protected:
    ~INetworkListManager() = default;
};
