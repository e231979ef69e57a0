#pragma once
// ZuvEvazedazo.Crypto: a compact 6-bit text encoding and MD5 digests of texts.

#include "framework/jsobject.h"

#include <QByteArray>
#include <QString>

class KJsApiCrypto : public KJCExtendJsObj<KJsApiCrypto>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Crypto";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT c64Encode(MemberCall& call);
    HRESULT md5Data(MemberCall& call);
};

// The encoding behind c64Encode: the input read as a stream of bits from the least significant
// end, six at a time, each group one of "0-9A-Za-z-_"; no fill characters.
QString c64EncodeBytes(const QByteArray& data);
