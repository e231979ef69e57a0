// Conversions between script values and Qt values, and the array walks under them.

#include "values/conversions.h"
#include "values/kjsonvalue.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>

namespace {

KJSVariant raw(VARTYPE type, std::int64_t payload = 0)
{
    KJSVariant v;
    v.variant().vt = type;
    v.variant().llVal = payload;
    return v;
}

QString textOf(const KJSVariant& v) { return QString::fromUtf16(v.variant().bstrVal); }

// An interface that is no JSON object.
class PlainUnknown final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IUnknown ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
};

// A 2 x 3 array of VT_I4 10 * row + column, filled at the platform's own indices (leftmost first).
KJSVariant twoByThree()
{
    const SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (LONG row = 0; row < 2; ++row)
        for (LONG column = 0; column < 3; ++column) {
            const LONG indices[] = {row, column};
            KJSVariant cell = KJSVariant::fromInt(10 * row + column);
            EXPECT_EQ(SafeArrayPutElement(array, indices, &cell.variant()), S_OK);
        }
    KJSVariant value;
    value.variant().vt = VT_ARRAY | VT_VARIANT;
    value.variant().parray = array;
    return value;
}

} // namespace

TEST(ConversionToScript, ScalarsByQtType)
{
    const struct
    {
        QVariant in;
        VARTYPE vt;
        std::int64_t payload;
    } cases[] = {
        {true, VT_BOOL, VARIANT_TRUE},
        {false, VT_BOOL, 0},
        {-5, VT_I4, -5},
        {4000000000u, VT_UI4, 4000000000LL},
        {qlonglong(-1) << 40, VT_I8, -(1LL << 40)},
        {qulonglong(1) << 63, VT_UI8, std::int64_t(1ULL << 63)},
    };
    for (const auto& c : cases) {
        const KJSVariant v = variantFromQVariant(c.in);
        EXPECT_EQ(v.vt(), c.vt) << c.in.typeName();
        switch (c.vt) {
        case VT_BOOL:
            EXPECT_EQ(v.variant().boolVal, VARIANT_BOOL(c.payload));
            break;
        case VT_I4:
        case VT_UI4:
            EXPECT_EQ(v.variant().ulVal, ULONG(c.payload));
            break;
        default:
            EXPECT_EQ(v.variant().llVal, c.payload);
        }
    }
    EXPECT_DOUBLE_EQ(variantFromQVariant(2.5).variant().dblVal, 2.5);
    const KJSVariant text = variantFromQVariant(QString::fromUtf16(u"ab\0c", 4));
    EXPECT_EQ(text.vt(), VT_BSTR);
    EXPECT_EQ(SysStringLen(text.variant().bstrVal), 4u); // whole, its NUL included
}

TEST(ConversionToScript, UnsupportedTypesGiveAnEmptyValue)
{
    const QVariant cases[] = {
        QVariant(),
        QVariant(QChar('x')),
        QVariant(QByteArray("bytes")),
        QVariant(QVariantHash{{"a", 1}}),
        QVariant(QDateTime::currentDateTime()),
        QVariant(QJsonArray{1}),
    };
    for (const QVariant& in : cases)
        EXPECT_EQ(variantFromQVariant(in).vt(), VT_EMPTY) << in.typeName();
}

TEST(ConversionToScript, ListsBecomeArraysFromIndexOne)
{
    const KJSVariant array = variantFromQVariant(QVariantList{7, 8, 9});
    ASSERT_EQ(array.vt(), VT_ARRAY | VT_VARIANT);
    SAFEARRAY* descriptor = array.variant().parray;
    ASSERT_EQ(SafeArrayGetDim(descriptor), 1u);
    LONG lower = 0, upper = 0;
    SafeArrayGetLBound(descriptor, 1, &lower);
    SafeArrayGetUBound(descriptor, 1, &upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 3);
    for (LONG i = 1; i <= 3; ++i) {
        VARIANT element;
        VariantInit(&element);
        ASSERT_EQ(SafeArrayGetElement(descriptor, &i, &element), S_OK);
        EXPECT_EQ(element.vt, VT_I4);
        EXPECT_EQ(element.lVal, 6 + i);
    }

    const KJSVariant empty = variantFromQVariant(QVariantList{});
    ASSERT_EQ(empty.vt(), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(arrayElements(empty).size(), 0u);

    const KJSVariantList texts = arrayElements(variantFromQVariant(QStringList{"x", "y"}));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].vt(), VT_BSTR);
    EXPECT_EQ(textOf(texts[1]), "y");
}

TEST(ConversionToScript, MapsBecomeJsonObjectsInKeyOrder)
{
    const KJSVariant value = variantFromQVariant(QVariantMap{{"b", 1}, {"a", QVariantList{true, "x"}}});
    ASSERT_EQ(value.vt(), VT_UNKNOWN);
    const auto json = ComPtr<IJSONValue>::query(value.unknown(), IID_IJSONValue);
    ASSERT_TRUE(json);
    std::vector<QString> keys;
    json->keys(keys);
    EXPECT_EQ(keys, (std::vector<QString>{"a", "b"}));
    KJSVariant a;
    json->getValue("a", a);
    const KJSVariantList items = arrayElements(a);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].vt(), VT_BOOL);
    EXPECT_EQ(items[0].variant().boolVal, VARIANT_TRUE);
    EXPECT_EQ(textOf(items[1]), "x");
    // The value holds the object's only reference besides ours.
    EXPECT_EQ(json->AddRef(), 3u);
    json->Release();
}

TEST(ConversionToQt, ScalarsByScriptType)
{
    KJSVariant r4 = raw(VT_R4);
    r4.variant().fltVal = 1.5f;
    KJSVariant r8 = KJSVariant::fromDouble(-0.25);
    const struct
    {
        KJSVariant in;
        QVariant out;
    } cases[] = {
        {raw(VT_I2, 0xFFFF), QVariant(-1)},
        {raw(VT_UI2, 0xFFFF), QVariant(65535)},
        {raw(VT_INT, 17), QVariant(17)},
        {KJSVariant::fromInt(-3), QVariant(-3)},
        {raw(VT_UI4, 4000000000LL), QVariant(4000000000u)},
        {r4, QVariant(1.5f)},
        {r8, QVariant(-0.25)},
        {raw(VT_I8, (1LL << 53) + 1), QVariant(9007199254740992.0)},
        {raw(VT_UI8, -1), QVariant(18446744073709551615.0)},
        {KJSVariant::fromBool(true), QVariant(true)},
        {raw(VT_BOOL, 1), QVariant(true)},
        {makeBstrVariant(u"a\0b", 3), QVariant(QString::fromUtf16(u"a\0b", 3))},
        {makeBstrVariant(u"\ufffeab", 3), QVariant(QString(QChar(0xFFFE)) + "ab")},
    };
    for (const auto& c : cases) {
        const QVariant out = variantToQVariant(c.in);
        EXPECT_EQ(out.userType(), c.out.userType()) << c.in.vt();
        EXPECT_EQ(out, c.out) << c.in.vt();
    }
}

TEST(ConversionToQt, EmptyNullAndForeignTypesGiveAnInvalidValue)
{
    PlainUnknown plain;
    KJSVariant dispatch = raw(VT_DISPATCH);
    dispatch.variant().pdispVal = reinterpret_cast<IDispatch*>(&plain);
    const KJSVariant cases[] = {
        raw(VT_EMPTY),  raw(VT_NULL),    raw(VT_CY, 10000), raw(VT_ERROR, 5), raw(VT_I1, 1),
        raw(VT_UI1, 1), raw(VT_UINT, 1), raw(0x8001, 1),    raw(0x8004, 1),   raw(0x800F, 1),
    };
    for (const KJSVariant& in : cases)
        EXPECT_FALSE(variantToQVariant(in).isValid()) << std::hex << in.vt();
    EXPECT_FALSE(variantToQVariant(dispatch).isValid());
    dispatch.variant().vt = VT_EMPTY;
}

TEST(ConversionToQt, ObjectsThatAreNoJsonGiveAnEmptyMap)
{
    PlainUnknown plain;
    KJSVariant foreign = raw(VT_UNKNOWN);
    foreign.variant().punkVal = &plain;
    const QVariant out = variantToQVariant(foreign);
    EXPECT_EQ(out.userType(), QMetaType::QVariantMap);
    EXPECT_TRUE(out.toMap().isEmpty());
    foreign.variant().vt = VT_EMPTY;

    const QVariant null = variantToQVariant(raw(VT_UNKNOWN));
    EXPECT_EQ(null.userType(), QMetaType::QVariantMap);
    EXPECT_TRUE(null.toMap().isEmpty());
    EXPECT_TRUE(jsonObjectToVariantMap(nullptr).isEmpty());
}

TEST(ConversionToQt, DatesCountFromTheUnixEpoch)
{
    KJSVariant date = raw(VT_DATE);
    date.variant().date = 25569.0;
    const QVariant epoch = variantToQVariant(date);
    ASSERT_EQ(epoch.userType(), QMetaType::QDateTime);
    EXPECT_EQ(epoch.toDateTime().toMSecsSinceEpoch(), 0);

    date.variant().date = 25569.5; // noon
    EXPECT_EQ(variantToQVariant(date).toDateTime().toMSecsSinceEpoch(), 12 * 3600 * 1000);
    date.variant().date = 2.0; // 1900-01-01, before the epoch
    EXPECT_EQ(variantToQVariant(date).toDateTime().toUTC().date(), QDate(1900, 1, 1));
}

TEST(ConversionArrays, EveryDimensionIsWalkedLastDimensionFastest)
{
    const KJSVariant value = twoByThree();
    const QVariantList list = variantToQVariant(value).toList();
    EXPECT_EQ(list, (QVariantList{0, 1, 2, 10, 11, 12}));

    // VT_SAFEARRAY carries an array too.
    KJSVariant plain = raw(VT_SAFEARRAY);
    SafeArrayCopy(value.variant().parray, &plain.variant().parray);
    EXPECT_EQ(variantToQVariant(plain).toList().size(), 6);
}

TEST(ConversionArrays, PutFillsEveryDimensionInTheSameOrder)
{
    const SAFEARRAYBOUND bounds[] = {{2, 1}, {3, 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    KJSVariantList items;
    for (int i = 0; i < 6; ++i)
        items.push_back(KJSVariant::fromInt(i));
    LONG indices[2] = {};
    int next = 0;
    putSafeArrayElements(array, 0, indices, items, next);
    EXPECT_EQ(next, 6);
    for (LONG row = 1; row <= 2; ++row)
        for (LONG column = 1; column <= 3; ++column) {
            const LONG at[] = {row, column};
            VARIANT element;
            VariantInit(&element);
            ASSERT_EQ(SafeArrayGetElement(array, at, &element), S_OK);
            EXPECT_EQ(element.lVal, 3 * (row - 1) + (column - 1)) << row << "," << column;
        }

    KJSVariantList back;
    LONG walk[2] = {};
    safeArrayToVariantVector(array, 0, walk, back);
    ASSERT_EQ(back.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back[std::size_t(i)].variant().lVal, i);
    SafeArrayDestroy(array);
}

TEST(ConversionRoundTrip, KeepsStructureAndWidensLongIntegers)
{
    const QVariantMap in{
        {"text", "héllo"},
        {"flag", false},
        {"int", -7},
        {"uint", 7u},
        {"long", qlonglong(1) << 53 | 1},
        {"list", QVariantList{1, QVariantMap{{"deep", QStringList{"a"}}}}},
        {"map", QVariantMap{}},
    };
    const QVariantMap out = variantToQVariant(variantFromQVariant(in)).toMap();
    EXPECT_EQ(out.keys(), in.keys());
    EXPECT_EQ(out["text"], in["text"]);
    EXPECT_EQ(out["flag"].userType(), QMetaType::Bool);
    EXPECT_EQ(out["int"].userType(), QMetaType::Int);
    EXPECT_EQ(out["uint"].userType(), QMetaType::UInt);
    EXPECT_EQ(out["long"], QVariant(9007199254740992.0));
    EXPECT_EQ(out["long"].userType(), QMetaType::Double);
    const QVariantList list = out["list"].toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].toMap()["deep"], QVariant(QVariantList{"a"}));
    EXPECT_EQ(out["map"].userType(), QMetaType::QVariantMap);
}

TEST(ConversionJson, ScriptObjectToQJsonObject)
{
    auto json = makeJsonObject();
    json->setInt("n", 1);
    json->setString("s", "x");
    json->setValue("l", variantFromQVariant(QVariantList{1, "two"}));
    json->setValue("o", variantFromQVariant(QVariantMap{{"k", true}}));
    json->setValue("u", KJSVariant());
    KJSVariant value = KJSVariant::fromUnknown(json.get());
    const QJsonObject out = jsObjectToJsonObject(&value);
    EXPECT_EQ(out, (QJsonObject{{"n", 1},
                                {"s", "x"},
                                {"l", QJsonArray{1, "two"}},
                                {"o", QJsonObject{{"k", true}}},
                                {"u", QJsonValue::Null}}));

    EXPECT_TRUE(jsObjectToJsonObject(nullptr).isEmpty());
    KJSVariant text = makeBstrVariant(u"abc", -1);
    EXPECT_TRUE(jsObjectToJsonObject(&text).isEmpty());
    EXPECT_EQ(text.vt(), VT_BSTR);

    IJSONValue* made = nullptr;
    variantMapToJsonObject({{"a", 1}}, &made);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getInt("a", 0), 1);
    made->Release();
    variantMapToJsonObject({{"a", 1}}, nullptr);
}

TEST(ConversionObjects, ObjectOfAnArgumentIsBorrowed)
{
    auto json = makeJsonObject();
    KJSVariant object = KJSVariant::fromUnknown(json.get());
    EXPECT_EQ(variantToObject(object), static_cast<IUnknown*>(json.get()));
    EXPECT_EQ(json->AddRef(), 3u); // ours, the value's, this one: none taken by the read
    json->Release();

    PlainUnknown plain;
    KJSVariant dispatch = raw(VT_DISPATCH);
    dispatch.variant().pdispVal = reinterpret_cast<IDispatch*>(&plain);
    EXPECT_EQ(variantToObject(dispatch), &plain);
    dispatch.variant().vt = VT_EMPTY;

    KJSVariant text = makeBstrVariant(u"abc", -1);
    EXPECT_EQ(variantToObject(text), nullptr);
    EXPECT_EQ(text.vt(), VT_BSTR);
    EXPECT_EQ(textOf(text), "abc");
    KJSVariant nullObject = raw(VT_UNKNOWN);
    EXPECT_EQ(variantToObject(nullObject), nullptr);
}
