// The answers members write, the promise rejected at once, and the small shared readers of arguments.

#include "dorodaz/widgets/klitestyle.h"
#include "framework/envelope.h"
#include "framework/jsobject.h"
#include "framework/membercall.h"
#include "scriptpage.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>

namespace {

class KEnvelopeChild : public KJCExtendJsObj<KEnvelopeChild>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Probe.Child";
    static constexpr CreationMode creationMode = CreationMode::Child;
    void registerMethods(const CallerContext*, MemberList&) {}
};

ComPtr<IJSONValue> envelopeOf(const KJSVariant& result)
{
    return ComPtr<IJSONValue>::query(result.unknown(), IID_IJSONValue);
}

std::vector<QString> keysOf(const KJSVariant& result)
{
    std::vector<QString> keys;
    if (const auto envelope = envelopeOf(result))
        envelope->keys(keys);
    return keys;
}

KJSVariant dataOf(const KJSVariant& result)
{
    KJSVariant data;
    envelopeOf(result)->getValue("data", data);
    return data;
}

} // namespace

TEST(EnvelopeFailure, CodeMessageAndSuccessFalse)
{
    KJSVariant result = KJSVariant::fromInt(9);
    EXPECT_EQ(setJsErrorResult(&result, 1, "missing required parameters."), S_FALSE);
    ASSERT_EQ(result.vt(), VT_UNKNOWN);
    EXPECT_EQ(keysOf(result), (std::vector<QString>{"code", "msg", "success"}));
    const auto envelope = envelopeOf(result);
    KJSVariant code;
    envelope->getValue("code", code);
    EXPECT_EQ(code.vt(), VT_I4);
    EXPECT_EQ(code.variant().lVal, 1);
    EXPECT_EQ(envelope->getString("msg", {}), "missing required parameters.");
    KJSVariant success;
    envelope->getValue("success", success);
    EXPECT_EQ(success.vt(), VT_BOOL);
    EXPECT_EQ(success.variant().boolVal, VARIANT_FALSE);

    EXPECT_EQ(setJsErrorResult(&result, 3, {}), S_FALSE);
    EXPECT_EQ(keysOf(result), (std::vector<QString>{"code", "success"}));
}

TEST(EnvelopeSuccess, DataAlwaysMessageOnlyWhenGiven)
{
    KJSVariant result;
    EXPECT_EQ(setJsSuccessResult(&result, KJSVariant(), {}), S_OK);
    EXPECT_EQ(keysOf(result), (std::vector<QString>{"data", "success"}));
    EXPECT_EQ(dataOf(result).vt(), VT_EMPTY);
    EXPECT_TRUE(envelopeOf(result)->getBool("success", false));

    const KJSVariant text = makeBstrVariant(u"payload", -1);
    EXPECT_EQ(setJsSuccessResult(&result, text, "done"), S_OK);
    EXPECT_EQ(keysOf(result), (std::vector<QString>{"data", "msg", "success"}));
    EXPECT_EQ(dataOf(result).variant().bstrVal, text.variant().bstrVal); // a copy sharing the text

    EXPECT_EQ(setJsSuccessResultQVariant(&result, QVariantMap{{"k", 2}}, {}), S_OK);
    IJSONValue* data = nullptr;
    ASSERT_EQ(envelopeOf(result)->getObject("data", &data), S_OK);
    EXPECT_EQ(data->getInt("k", 0), 2);
    data->Release();
    EXPECT_EQ(setJsSuccessResultQVariant(&result, QVariant(), {}), S_OK);
    EXPECT_EQ(dataOf(result).vt(), VT_EMPTY);

    EXPECT_EQ(setJsSuccessResultObject(&result, nullptr, {}), S_OK);
    const KJSVariant null = dataOf(result);
    EXPECT_EQ(null.vt(), VT_UNKNOWN);
    EXPECT_EQ(null.unknown(), nullptr);
}

TEST(EnvelopeSuccess, ObjectDataHoldsAReferenceOfItsOwn)
{
    auto built = makeJsonObject();
    built->setInt("x", 1);
    KJSVariant result;
    EXPECT_EQ(setJsSuccessResultObject(&result, built.get(), {}), S_OK);
    EXPECT_EQ(built->AddRef(), 3u); // ours, the envelope's, this one
    built->Release();
    result.clear();
    EXPECT_EQ(built->AddRef(), 2u);
    built->Release();
}

TEST(EnvelopeSuccess, APromiseIsTheAnswerItself)
{
    ScriptPage page;
    const CallerContext caller{page.browserId(), 1};
    KJSVariant promise;
    ASSERT_NE(page.core().promiseService()->createPromise(&caller, &promise), nullptr);
    KJSVariant result;
    EXPECT_EQ(setJsSuccessResult(&result, promise, "ignored"), S_OK);
    EXPECT_EQ(result.unknown(), promise.unknown());
    EXPECT_FALSE(envelopeOf(result));
    EXPECT_EQ(promise.unknown()->AddRef(), 3u); // the result took a reference of its own
    promise.unknown()->Release();
}

TEST(EnvelopeSuccess, LibraryObjectIsWrappedSoScriptReceivesIt)
{
    ScriptPage page;
    KJSVariant child;
    ASSERT_EQ(KEnvelopeChild::createInstance(&child, nullptr), S_OK);
    auto* object = static_cast<KEnvelopeChild*>(child.unknown());

    KJSVariant result;
    EXPECT_EQ(setJsSuccessResult(&result, child, {}), S_OK);
    const KJSVariant data = dataOf(result);
    const auto warp = ComPtr<IJSObjectWarp>::query(data.unknown(), IID_IJSObjectWarp);
    ASSERT_TRUE(warp);
    EXPECT_EQ(warp->object(), static_cast<IJSExtentionObject*>(object));
    EXPECT_EQ(warp->objectId(), (1u << 28) | std::uint32_t(object->classId()));
    EXPECT_EQ(warp->context(), page.core().objectManager()->context());
    // The member's own value stays the plain object.
    EXPECT_EQ(child.unknown(), static_cast<IUnknown*>(static_cast<IJSExtentionObject*>(object)));

    EXPECT_EQ(object->AddRef(), 3u); // the member's, the wrapper's, this one
    object->Release();
}

TEST(EnvelopeReject, AlwaysAnswersFalseAndWritesOnlyWithAPromiseService)
{
    const CallerContext caller{1, 1};
    KJSVariant result = KJSVariant::fromInt(7);
    EXPECT_EQ(rejectWithPromise(&caller, &result, "nope"), S_FALSE);
    EXPECT_EQ(result.vt(), VT_I4);
    EXPECT_EQ(result.variant().lVal, 7);

    ScriptPage page;
    const CallerContext gone{page.browserId() + 100, 0};
    EXPECT_EQ(rejectWithPromise(&gone, &result, "nope"), S_FALSE);
    EXPECT_EQ(result.vt(), VT_I4);

    const CallerContext mine{page.browserId(), 1};
    EXPECT_EQ(rejectWithPromise(&mine, &result, "nope"), S_FALSE);
    const auto promise = ComPtr<IJSPromise>::query(result.unknown(), IID_IJSPromise);
    ASSERT_TRUE(promise);
    const auto settled = page.await(QJsonObject{{"$", "p"}, {"id", double(promise->handle())}});
    EXPECT_FALSE(settled.fulfilled);
    EXPECT_EQ(settled.value, "nope");
}

TEST(EnvelopeUtils, DpiUnscaledTruncatesTowardZero)
{
    const struct
    {
        int value;
        double scale;
        int expected;
    } cases[] = {{301, 2.0, 150}, {-301, 2.0, -150}, {301, 0.0, 301}, {301, -1.0, 301}, {300, 1.5, 200}};
    for (const auto& c : cases) {
        KLiteStyle::setDpi(c.scale);
        EXPECT_EQ(dpiUnscaled(c.value), c.expected) << c.value << " at " << c.scale;
    }
    KLiteStyle::setDpi(1.0);
}

TEST(EnvelopeUtils, WidgetOfANativeChildWindowIsItsTopLevel)
{
    QWidget top;
    top.winId();
    QWindow child(top.windowHandle());
    child.create();
    ASSERT_NE(child.winId(), top.winId());
    EXPECT_EQ(widgetFromWindowHandle(HWND(child.winId())), &top);
    EXPECT_EQ(widgetFromWindowHandle(HWND(top.winId())), &top);
    EXPECT_EQ(widgetFromWindowHandle(nullptr), nullptr);
    EXPECT_EQ(widgetFromWindowHandle(HWND(std::uintptr_t(0xdead))), nullptr);
}

TEST(EnvelopeArguments, MissingArgumentsReadEmptyAndNothingPastTheCount)
{
    // One argument in a row of one: the sanitizer build sees any read past it.
    auto items = std::make_unique<KJSVariant[]>(1);
    items[0] = KJSVariant::fromInt(42);
    const MemberArgs args{1, items.get()};
    const CallerContext caller{3, 4};
    KJSVariant result;
    MemberCall call(&caller, &args, &result, nullptr);
    EXPECT_EQ(call.count(), 1u);
    EXPECT_TRUE(call.has(0));
    EXPECT_FALSE(call.has(1));
    EXPECT_EQ(call.text(0), "42");
    EXPECT_EQ(items[0].vt(), VT_BSTR); // read in place
    KJSVariant& missing = call.arg(5);
    EXPECT_EQ(missing.vt(), VT_EMPTY);
    EXPECT_EQ(call.text(3), "");
    EXPECT_FALSE(call.boolean(2));
    EXPECT_FALSE(call.object(1));
    EXPECT_FALSE(call.function(1));
    EXPECT_EQ(missing.vt(), VT_EMPTY); // stand-ins stay valid while the call lives

    MemberCall none(&caller, nullptr, &result, nullptr);
    EXPECT_EQ(none.count(), 0u);
    EXPECT_EQ(none.text(0), "");
}

TEST(EnvelopeArguments, TextIsWholeWithItsNuls)
{
    auto items = std::make_unique<KJSVariant[]>(2);
    items[0] = makeBstrVariant(u"ab\0cd", 5);
    auto json = makeJsonObject();
    json->setInt("k", 1);
    items[1] = KJSVariant::fromUnknown(json.get());
    const MemberArgs args{2, items.get()};
    KJSVariant result;
    MemberCall call(nullptr, &args, &result, nullptr);
    EXPECT_EQ(call.text(0), QString::fromUtf16(u"ab\0cd", 5));
    EXPECT_TRUE(holdsNul(call.textView(0)));
    const auto object = call.object(1);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->getInt("k", 0), 1);
    EXPECT_EQ(call.text(1), ""); // an object has no text form
}
