#include "services/crypto.h"

#include <QCryptographicHash>

void KJsApiCrypto::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiCrypto>(list)
        .method<&KJsApiCrypto::c64Encode>(u"c64Encode", {param::text})
        .method<&KJsApiCrypto::md5Data>(u"md5Data", {param::text});
}

QByteArray c64EncodeBytes(const QByteArray& data)
{
    static constexpr char symbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";
    const int n = data.size();
    QByteArray out((4 * n + 2) / 3, Qt::Uninitialized);
    for (int k = 0; k < out.size(); ++k) {
        unsigned value = 0;
        for (int b = 0; b < 6; ++b) {
            const int bit = 6 * k + b;
            const int byte = bit / 8;
            if (byte < n && (static_cast<unsigned char>(data[byte]) >> (bit % 8)) & 1)
                value |= 1u << b;
        }
        out[k] = symbols[value];
    }
    return out;
}

HRESULT KJsApiCrypto::c64Encode(MemberCall& call)
{
    return call.succeed(QString::fromLatin1(c64EncodeBytes(call.text(0).toUtf8())));
}

HRESULT KJsApiCrypto::md5Data(MemberCall& call)
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSPromiseService* promises = core ? core->promiseService() : nullptr;
    if (!promises)
        return call.fail(ErrorCode::Failed, QStringLiteral("Promise Service is Null"));
    const QByteArray bytes = call.text(0).toUtf8();
    promises->settleNow(
        IJSPromiseService::Resolve, call.caller(),
        [bytes](KJSVariant& value, QString&) {
            const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
            setJsSuccessResult(&value, KJSVariant::fromString(QString::fromLatin1(digest)), {});
        },
        call.result());
    return S_OK;
}
