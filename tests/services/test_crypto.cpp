/*
 * Checks the c64 encoding and the Crypto members built on it and on MD5. The encoder is tested
 * directly, first with fixed samples and then against a slow second implementation that follows
 * the definition bit by bit. The page tests then cover what the script side adds: turning
 * arguments into UTF-8 and wrapping results in envelopes, which for MD5 arrive through a promise.
 */
#include "scriptpage.h"
#include "services/crypto.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

TEST(CryptoEncoding, MatchesTheBitStreamDefinition)
{
    // The lowest bits of a byte come first. "a" is 0x61, or 01100001: its low six bits make 33,
    // which is X, and the remaining 01 makes 1, so the result is "X1".
    const struct
    {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"", ""}, {"a", "X1"}, {"ab", "X96"}, {"abc", "X9sO"}, {"\xff", "_3"}, {QByteArray(3, 0), "0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c64EncodeBytes(c.in), QLatin1String(c.out)) << c.in.toHex().toStdString();
}

namespace {

// The encoding read straight from its definition: group k holds bits 6k to 6k+5 of the stream.
QByteArray c64ByDefinition(const QByteArray& data)
{
    static constexpr char symbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";
    QByteArray out;
    // Runs while a group still begins inside the data. One byte gives k = 0 and 1, since 12 is
    // past its 8 bits, and empty data gives no group at all.
    for (int k = 0; 6 * k < 8 * data.size(); ++k) {
        unsigned value = 0;
        for (int b = 0; b < 6; ++b) {
            const int bit = 6 * k + b;
            // Bits past the end count as zero, so the last group is filled up without reading
            // beyond the data.
            if (bit / 8 < data.size() && (static_cast<unsigned char>(data[bit / 8]) >> (bit % 8)) & 1)
                value |= 1u << b;
        }
        out += symbols[value];
    }
    return out;
}

} // namespace

TEST(CryptoEncoding, AgreesWithTheDefinitionOnEveryByteAndLength)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    // Three bytes make exactly four symbols, so lengths 0 to 7 meet each remainder modulo 3 more
    // than once.
    for (int n = 0; n <= 7; ++n)
        EXPECT_EQ(c64EncodeBytes(all.left(n)), QLatin1String(c64ByDefinition(all.left(n)))) << n;
    QByteArray mixed = all;
    // The product is cut to a byte. As 37 is odd, the 256 steps give each byte value once, in
    // another order than the first half.
    for (int i = 255; i >= 0; --i)
        mixed += char(i * 37);
    for (int n : {255, 256, 511, 512})
        EXPECT_EQ(c64EncodeBytes(mixed.left(n)), QLatin1String(c64ByDefinition(mixed.left(n)))) << n;
}

TEST(CryptoEncoding, LengthIsSixBitGroupsRoundedUpWithoutFill)
{
    // The formula rounds 8n/6 up in whole numbers: 1 byte gives 6/3 = 2, 2 bytes give 10/3 = 3 and
    // 64 bytes give 258/3 = 86.
    for (int n : {1, 2, 3, 4, 63, 64, 65})
        EXPECT_EQ(c64EncodeBytes(QByteArray(n, 'x')).size(), (4 * n + 2) / 3) << n;
    EXPECT_EQ(c64EncodeBytes(QByteArray(64, 'x')).size(), 86);
}

TEST(Crypto, EncodesAtOnceFromUtf8)
{
    ScriptPage page;
    EXPECT_EQ(page.call("Crypto.c64Encode", {"abc"}), ok("X9sO"));
    EXPECT_EQ(page.call("Crypto.c64Encode", {""}), ok(""));
    // "é" is two UTF-8 bytes, so three characters.
    EXPECT_EQ(page.call("Crypto.c64Encode", {QString::fromUtf8("\xc3\xa9")}).toObject()["data"].toString().size(), 3);
    // A number is read as its text; a missing argument as the empty text.
    EXPECT_EQ(page.call("Crypto.c64Encode", {42}), ok(c64EncodeBytes("42")));
    EXPECT_EQ(page.call("Crypto.c64Encode"), ok(""));
    // A NUL is a character like any other.
    EXPECT_EQ(page.call("Crypto.c64Encode", {QString::fromUtf8("abc\0def", 7)}),
              ok(c64EncodeBytes(QByteArray("abc\0def", 7))));
    // A leading U+FEFF is a character like any other.
    const QByteArray mark("\xef\xbb\xbf");
    EXPECT_EQ(page.call("Crypto.c64Encode", {QString(QChar(0xFEFF)) + "abc"}), ok(c64EncodeBytes(mark + "abc")));
}

TEST(Crypto, Md5ResolvesWithAnEnvelope)
{
    ScriptPage page;
    // The call gives back a promise, so the digest is only there after await. What it resolves
    // with is the same kind of envelope that other members return directly.
    const auto digest = [&](const QJsonValue& arg) { return page.await(page.call("Crypto.md5Data", {arg})); };
    const auto abc = digest("abc");
    EXPECT_TRUE(abc.fulfilled);
    EXPECT_EQ(abc.value, ok("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(digest("").value, ok("d41d8cd98f00b204e9800998ecf8427e"));
    // Two characters of three UTF-8 bytes each. The expected digest is taken over those six bytes,
    // so hashing any other encoding of the text would show.
    const QString text = QString::fromUtf8("\xe4\xbd\xa0\xe5\xa5\xbd");
    EXPECT_EQ(digest(text).value,
              ok(QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex())));
}

TEST(Crypto, Md5WithoutPromiseServiceFails)
{
    // Without a script core there is no promise service: the member answers at once.
    KJSVariant result;
    KJSVariant arg = KJSVariant::fromString("abc");
    const MemberArgs args{1, &arg};
    const CallerContext caller{1, 1};
    // The call is built by hand from pointers to locals, which have to outlive it; the result is
    // written into the variant above.
    MemberCall call(&caller, &args, &result, nullptr);
    KJsApiCrypto crypto;
    // S_FALSE does not mean that there is no result: the envelope with code 3 is still delivered.
    EXPECT_EQ(crypto.md5Data(call), S_FALSE);
    auto envelope = ComPtr<IJSONValue>::query(result.unknown(), IID_IJSONValue);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->getInt("code", 0), 3);
    EXPECT_EQ(envelope->getString("msg", {}), "Promise Service is Null");
}
