#include "services/crypto.h"

#include <QCryptographicHash>

void KJsApiCrypto::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiCrypto>(list)
        .method<&KJsApiCrypto::c64Encode>(u"c64Encode", {param::text})
        .method<&KJsApiCrypto::md5Data>(u"md5Data", {param::text});
}

QString c64EncodeBytes(const QByteArray& data)
{
    static constexpr char16_t symbols[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    // Written in place: the symbols are the text's characters, with no bytes to widen after.
    QString out(int((4 * n + 2) / 3), Qt::Uninitialized);
    auto* next = reinterpret_cast<char16_t*>(out.data());
    // Three bytes are four whole groups; the stream is read from each byte's least significant
    // bit on, so the first byte is the bottom of the block.
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned block = in[i] | unsigned(in[i + 1]) << 8 | unsigned(in[i + 2]) << 16;
        *next++ = symbols[block & 0x3F];
        *next++ = symbols[(block >> 6) & 0x3F];
        *next++ = symbols[(block >> 12) & 0x3F];
        *next++ = symbols[block >> 18];
    }
    // One or two bytes left: their groups, the last one filled with zero bits.
    unsigned rest = 0;
    for (qsizetype k = 0; i + k < n; ++k)
        rest |= unsigned(in[i + k]) << (8 * k);
    for (qsizetype bits = 8 * (n - i); bits > 0; bits -= 6, rest >>= 6)
        *next++ = symbols[rest & 0x3F];
    return out;
}

HRESULT KJsApiCrypto::c64Encode(MemberCall& call)
{
    return call.succeed(KJSVariant::fromString(c64EncodeBytes(call.textView(0).toUtf8())));
}

HRESULT KJsApiCrypto::md5Data(MemberCall& call)
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSPromiseService* promises = core ? core->promiseService() : nullptr;
    if (!promises)
        return call.fail(ErrorCode::Failed, QStringLiteral("Promise Service is Null"));
    const QByteArray bytes = call.textView(0).toUtf8();
    promises->settleNow(
        IJSPromiseService::Resolve, call.caller(),
        [bytes](KJSVariant& value, QString&) {
            const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
            setJsSuccessResult(&value, KJSVariant::fromString(QString::fromLatin1(digest)), {});
        },
        call.result());
    return S_OK;
}
