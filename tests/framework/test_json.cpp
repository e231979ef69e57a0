// The library's JSON object: key order, replacement in place, typed reads and what the interface hands out.

#include "values/kjsonvalue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::vector<QString> keysOf(IJSONValue* object)
{
    std::vector<QString> keys;
    object->keys(keys);
    return keys;
}

QString textOf(const KJSVariant& v)
{
    return v.variant().bstrVal ? QString::fromUtf16(v.variant().bstrVal) : QString();
}

KJSVariant raw(VARTYPE type)
{
    KJSVariant v;
    v.variant().vt = type;
    return v;
}

} // namespace

TEST(JsonKeys, EnumerateInCodeUnitOrderNotInsertionOrder)
{
    auto json = makeJsonObject();
    json->setInt("b", 1);
    json->setInt("a", 2);
    json->setInt("B", 3);
    EXPECT_EQ(keysOf(json.get()), (std::vector<QString>{"B", "a", "b"}));

    KJSVariant keys[3];
    KJSVariant values[3];
    EXPECT_EQ(json->entries(3, keys, values), S_OK);
    const std::pair<QString, int> expected[] = {{"B", 3}, {"a", 2}, {"b", 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(keys[i].vt(), VT_BSTR);
        EXPECT_EQ(textOf(keys[i]), expected[i].first);
        EXPECT_EQ(values[i].variant().lVal, expected[i].second);
    }

    // The list is appended to, not emptied.
    std::vector<QString> list{"x", "y"};
    json->keys(list);
    EXPECT_EQ(list, (std::vector<QString>{"x", "y", "B", "a", "b"}));
}

TEST(JsonKeys, SettingAKeyAgainReplacesItsValueInPlace)
{
    auto json = makeJsonObject();
    json->setString("k", "first");
    json->setInt("a", 0);
    json->setString("k", "second");
    EXPECT_EQ(json->count(), 2u);
    KJSVariant value;
    EXPECT_EQ(json->getValue("k", value), S_OK);
    EXPECT_EQ(textOf(value), "second");
    EXPECT_TRUE(json->contains("k"));
    EXPECT_FALSE(json->contains("K"));

    EXPECT_EQ(json->clear(), S_OK);
    EXPECT_EQ(json->count(), 0u);
    EXPECT_EQ(json->getValue("k", value), E_FAIL);
    EXPECT_EQ(value.vt(), VT_EMPTY);
}

TEST(JsonKeys, OrderAndReplacementHoldAtEverySize)
{
    // Small objects and large ones are kept apart; each size is built out of order, every key set
    // twice, and the object reused after clear.
    auto json = makeJsonObject();
    for (const int n : {1, 15, 16, 17, 60, 3}) {
        json->clear();
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < n; ++i) {
                const int k = (i * 37) % n;
                json->setInt(QStringLiteral("key%1").arg(k), k * 10 + round);
            }
        ASSERT_EQ(json->count(), std::uint32_t(n));
        const std::vector<QString> keys = keysOf(json.get());
        ASSERT_EQ(keys.size(), std::size_t(n));
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << n;
        EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << n;
        std::vector<KJSVariant> names(n), values(n);
        json->entries(n, names.data(), values.data());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(textOf(names[i]), keys[i]);
            const int k = keys[i].mid(3).toInt();
            EXPECT_EQ(values[i].variant().lVal, k * 10 + 1) << n << ' ' << keys[i].toStdString();
            EXPECT_EQ(json->getInt(keys[i], -1), k * 10 + 1);
        }
        EXPECT_FALSE(json->contains(QStringLiteral("key%1").arg(n)));
        EXPECT_EQ(json->getInt(QStringLiteral("key%1").arg(n), -7), -7);
    }
}

TEST(JsonKeys, ALargeObjectSetInOrderEnumeratesInOrderAfterAKeyOutOfIt)
{
    // Keys set in their order are enumerated as they are kept; one that comes before the last,
    // or one set again, changes nothing of the order a reader sees.
    auto json = makeJsonObject();
    json->reserve(40);
    for (int i = 0; i < 40; ++i)
        json->setInt(QStringLiteral("key%1").arg(i, 2, 10, QLatin1Char('0')), i);
    std::vector<QString> keys = keysOf(json.get());
    ASSERT_EQ(keys.size(), 40u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    json->setInt("key05", 500);
    json->setInt("a", -1);
    json->setInt("key99", 99);
    keys = keysOf(json.get());
    ASSERT_EQ(keys.size(), 42u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.front(), "a");
    EXPECT_EQ(keys.back(), "key99");
    EXPECT_EQ(json->getInt("key05", 0), 500);
    EXPECT_EQ(json->getInt("key39", 0), 39);
}

TEST(JsonKeys, EntriesFillAtMostWhatIsThere)
{
    auto json = makeJsonObject();
    json->setInt("a", 1);
    json->setInt("b", 2);
    json->setInt("c", 3);
    std::vector<KJSVariant> keys(10, KJSVariant::fromInt(-1));
    std::vector<KJSVariant> values(10, KJSVariant::fromInt(-1));
    json->entries(10, keys.data(), values.data());
    EXPECT_EQ(values[2].variant().lVal, 3);
    for (int i = 3; i < 10; ++i) {
        EXPECT_EQ(keys[i].variant().lVal, -1);
        EXPECT_EQ(values[i].variant().lVal, -1);
    }
    json->entries(1, keys.data(), values.data());
    EXPECT_EQ(textOf(keys[0]), "a");
    for (int n : {0, -1}) {
        std::vector<KJSVariant> k(1, KJSVariant::fromInt(-1)), v(1, KJSVariant::fromInt(-1));
        json->entries(n, k.data(), v.data());
        EXPECT_EQ(k[0].variant().lVal, -1) << n;
    }
}

TEST(JsonValues, StoredValuesShareTextAndHoldTheirOwnReference)
{
    auto json = makeJsonObject();
    const KJSVariant text = makeBstrVariant(u"shared", -1);
    json->setValue("t", text);
    EXPECT_EQ(text.holderUseCount(), 2);
    KJSVariant read;
    json->getValue("t", read);
    EXPECT_EQ(read.variant().bstrVal, text.variant().bstrVal);

    auto inner = makeJsonObject();
    json->setValue("o", KJSVariant::fromUnknown(inner.get()));
    EXPECT_EQ(inner->AddRef(), 3u);
    inner->Release();

    // A text with an inner NUL is stored and read whole.
    json->setString("n", QString::fromUtf16(u"ab\0cd", 5));
    EXPECT_EQ(json->getString("n", {}), QString::fromUtf16(u"ab\0cd", 5));
}

TEST(JsonValues, PlainVariantsAreDuplicatedBothWays)
{
    auto json = makeJsonObject();
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(u"plain");
    json->setVariant("t", source);
    json->setVariant("t", source); // an existing key is replaced, also duplicated
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(json->getVariant("t", &out), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, source.bstrVal);
    KJSVariant stored;
    json->getValue("t", stored);
    EXPECT_NE(out.bstrVal, stored.variant().bstrVal);
    EXPECT_NE(stored.variant().bstrVal, source.bstrVal);
    VariantClear(&source);
    EXPECT_EQ(json->count(), 1u);

    // An absent key clears what the receiver held.
    EXPECT_EQ(json->getVariant("none", &out), E_FAIL);
    EXPECT_EQ(out.vt, VT_EMPTY);

    auto inner = makeJsonObject();
    json->setValue("o", KJSVariant::fromUnknown(inner.get()));
    EXPECT_EQ(json->getVariant("o", &out), S_OK);
    EXPECT_EQ(out.punkVal, static_cast<IUnknown*>(inner.get()));
    EXPECT_EQ(inner->AddRef(), 4u); // ours, the stored one, the receiver's
    inner->Release();
    VariantClear(&out);
}

TEST(JsonTypedReads, DefaultForAbsentOrEmptyZeroForUnconvertible)
{
    auto json = makeJsonObject();
    json->setString("twelve", "12");
    json->setString("abc", "abc");
    json->setValue("null", KJSVariant::null());
    json->setValue("empty", KJSVariant());
    json->setInt("two", 2);
    json->setDouble("half", 2.5);
    json->setInt64("big", 1LL << 40);
    json->setBool("yes", true);

    const struct
    {
        const char* key;
        std::int32_t asInt;
        bool asBool;
        double asDouble;
    } cases[] = {
        {"absent", 77, true, 7.5}, {"null", 77, true, 7.5}, {"empty", 77, true, 7.5}, {"twelve", 12, true, 12.0},
        {"abc", 0, false, 0.0},    {"two", 2, true, 2.0},   {"half", 2, true, 2.5},   {"yes", -1, true, -1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json->getInt(c.key, 77), c.asInt) << c.key;
        EXPECT_EQ(json->getBool(c.key, true), c.asBool) << c.key;
        EXPECT_DOUBLE_EQ(json->getDouble(c.key, 7.5), c.asDouble) << c.key;
    }
    EXPECT_EQ(json->getInt64("big", 0), 1LL << 40);
    EXPECT_EQ(json->getInt64("twelve", 0), 12);
    EXPECT_EQ(json->getInt64("abc", 5), 0);
    EXPECT_EQ(json->getInt64("absent", 5), 5);

    // Reads work on a copy: the stored value keeps its type.
    KJSVariant stored;
    json->getValue("two", stored);
    EXPECT_EQ(stored.vt(), VT_I4);
    json->getValue("twelve", stored);
    EXPECT_EQ(stored.vt(), VT_BSTR);
}

TEST(JsonTypedReads, TextOfNumbersHostTextAndObjects)
{
    auto json = makeJsonObject();
    json->setInt("five", 5);
    json->setValue("object", KJSVariant::fromUnknown(makeJsonObject().get()));
    KJSVariant hostText;
    hostText.setHostValue(hostvt::Text, SysAllocString(u"host"), freeBstr);
    json->setValue("hostText", hostText);
    KJSVariant hostOther = raw(0x8001);
    json->setValue("hostOther", hostOther);
    json->setValue("null", KJSVariant::null());
    const QString marked = QString(QChar(0xFFFE)) + "marked";
    json->setString("marked", marked);

    EXPECT_EQ(json->getString("five", "d"), "5");
    EXPECT_EQ(json->getString("marked", "d"), marked);
    EXPECT_EQ(json->getString("object", "d"), "");
    EXPECT_EQ(json->getString("hostText", "d"), "host");
    EXPECT_EQ(json->getString("hostOther", "d"), "");
    EXPECT_EQ(json->getString("null", "d"), "d");
    EXPECT_EQ(json->getString("absent", "d"), "d");
}

TEST(JsonObjects, NestedObjectComesWithAReferenceForTheCaller)
{
    auto json = makeJsonObject();
    auto inner = makeJsonObject();
    json->setValue("inner", KJSVariant::fromUnknown(inner.get()));
    json->setInt("number", 1);
    json->setString("text", "abc");

    IJSONValue* out = nullptr;
    EXPECT_EQ(json->getObject("inner", &out), S_OK);
    EXPECT_EQ(out, static_cast<IJSONValue*>(inner.get()));
    EXPECT_EQ(inner->Release(), 2u); // the caller's reference was there
    out = reinterpret_cast<IJSONValue*>(0x1);
    for (const char* key : {"number", "text", "absent"}) {
        EXPECT_EQ(json->getObject(key, &out), E_FAIL) << key;
        EXPECT_EQ(out, reinterpret_cast<IJSONValue*>(0x1)) << key;
    }
    EXPECT_EQ(json->getObject("inner", nullptr), E_FAIL);
}

TEST(JsonObjects, AnswersForItsThreeInterfaceIds)
{
    auto json = makeJsonObject();
    for (const IID& iid : {IID_IJSONValue, IID_IJSONValueBase, IID_IUnknown}) {
        void* out = nullptr;
        EXPECT_EQ(json->QueryInterface(iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<IJSONValue*>(json.get()));
        json->Release();
    }
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(json->QueryInterface(IID_IJSObjectWarp, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(json->AddRef(), 2u);
    json->Release();

    IJSONValue* made = nullptr;
    newJsonObject(&made);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->count(), 0u);
    EXPECT_EQ(made->Release(), 0u);
    newJsonObject(nullptr);
}
