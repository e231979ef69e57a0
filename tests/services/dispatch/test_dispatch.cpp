#include "profilejson.h"
#include "qtprinters.h"
#include "scriptpage.h"

#include "win32/com.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// An automation class that records how it is called and answers with what it was given.
struct Recorded
{
    WORD flags;
    QString name;
    std::vector<VARTYPE> types; // in the call's order, first argument first
    std::vector<QString> values;
};
std::vector<Recorded> g_calls;
std::atomic<int> g_live{0};

class KRecorder final : public win32::com::KComObject<IDispatch, IID_IDispatch>
{
public:
    KRecorder() { ++g_live; }
    ~KRecorder() { --g_live; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override
    {
        m_name = QString::fromUtf16(names[0]);
        *ids = 7;
        return m_name == "Missing" ? DISP_E_UNKNOWNNAME : S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        Recorded call{flags, m_name, {}, {}};
        for (UINT i = params->cArgs; i-- > 0;) {
            VARIANT text;
            VariantInit(&text);
            VariantChangeType(&text, &params->rgvarg[i], 0, VT_BSTR);
            call.types.push_back(params->rgvarg[i].vt);
            call.values.push_back(text.vt == VT_BSTR ? QString::fromUtf16(text.bstrVal) : QString());
            VariantClear(&text);
        }
        g_calls.push_back(call);
        if (flags == DISPATCH_PROPERTYPUTREF)
            return DISP_E_MEMBERNOTFOUND;
        if (result && m_name == "Nothing") {
            result->vt = VT_DISPATCH;
            result->pdispVal = nullptr;
        } else if (result) {
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocString(u"answer");
        }
        return S_OK;
    }

private:
    QString m_name;
};

constexpr CLSID kRecorderClsid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr CLSID kNoDispatchClsid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56}};

// An object that is no automation object.
class KPlain final : public win32::com::KComObject<IUnknown, IID_IUnknown>
{
};

class Automation : public ::testing::Test
{
protected:
    Automation()
    {
        win32::com::registerClass(u"Test.Recorder", kRecorderClsid,
                                  [] { return static_cast<IUnknown*>(new KRecorder); });
        win32::com::registerClass(u"Test.NoDispatch", kNoDispatchClsid,
                                  [] { return static_cast<IUnknown*>(new KPlain); });
        g_calls.clear();
    }
    QJsonValue create(const char* progId) { return m_page.call("DispatchManager.create", {progId})["data"]; }
    QJsonValue call(const QJsonValue& object, const char* member, const QJsonObject& options)
    {
        return m_page.callOn(object, member, {options});
    }
    ScriptPage m_page;
};

} // namespace

TEST_F(Automation, CreateChecksTheClass)
{
    EXPECT_EQ(m_page.call("DispatchManager.create", {""}), failed(1, "missing required parameters."));
    EXPECT_EQ(m_page.call("DispatchManager.create", {"No.Such"}), failed(3, "CLSIDFromProgID failed."));
    EXPECT_EQ(m_page.call("DispatchManager.create", {"Test.NoDispatch"}), failed(3, "CoCreateInstance failed."));
    writeProfileJson(
        "qmr/kcmc.json",
        {{"com", QJsonObject{{"filterList", QJsonArray{win32::com::clsidText(kRecorderClsid).toLower()}}}}});
    EXPECT_EQ(m_page.call("DispatchManager.create", {"Test.Recorder"}), failed(3, "Clsid is in filter list."));
    EXPECT_EQ(g_live, 0);
    EXPECT_EQ(create("Sample.Dictionary")["$"], "n");
}

// A page's text reaches the server as its code units, a leading U+FEFF or U+FFFE included.
TEST_F(Automation, KeysKeepALeadingByteOrderMark)
{
    const QJsonValue dict = create("Sample.Dictionary");
    const QStringList keys{"a", QChar(0xFEFF) + QStringLiteral("a"), QChar(0xFFFE) + QStringLiteral("a")};
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(call(dict, "invoke2", {{"MethodName", "Add"}, {"Param1", keys[i]}, {"Param2", i}})["success"], true)
            << i;
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(call(dict, "invoke1", {{"MethodName", "Item"}, {"Param", keys[i]}}),
                  ok(QJsonObject{{"InvokeResult", i}}))
            << i;
}

TEST_F(Automation, DictionaryRoundTrip)
{
    const QJsonValue dict = create("Sample.Dictionary");
    EXPECT_EQ(call(dict, "invoke2", {{"MethodName", "Add"}, {"Param1", "a"}, {"Param2", 2}})["success"], true);
    EXPECT_EQ(call(dict, "invoke2", {{"MethodName", "Add"}, {"Param1", "b"}, {"Param2", true}})["success"], true);
    EXPECT_EQ(call(dict, "invoke2", {{"MethodName", "Add"}, {"Param1", "a"}, {"Param2", 3}}),
              failed(3, "Invoke2 failed."));
    EXPECT_EQ(call(dict, "getPropertyByName", {{"PropertyName", "Count"}}), ok(QJsonObject{{"Property", 2}}));
    EXPECT_EQ(call(dict, "invoke1", {{"MethodName", "Item"}, {"Param", "a"}}), ok(QJsonObject{{"InvokeResult", 2}}));
    // A boolean reaches the server as -1.
    EXPECT_EQ(call(dict, "getPropertyByNameWithParam",
                   {{"PropertyName", "Item"}, {"pargs_data", QJsonObject{{"positional1", "b"}}}, {"cpargs", 1}}),
              ok(QJsonObject{{"Property", -1}}));
    EXPECT_EQ(call(dict, "getPropertyByNameWithParam",
                   {{"PropertyName", "Count"}, {"pargs_data", QJsonObject{}}, {"cpargs", 0}}),
              ok(QJsonObject{{"Property", 2}}));

    // An object property answers with a Dispatch of its own.
    const QJsonValue child = call(dict, "getPropertyByName", {{"PropertyName", "Child"}})["data"];
    ASSERT_EQ(child["$"], "n");
    EXPECT_EQ(call(child, "invoke2", {{"MethodName", "Add"}, {"Param1", "x"}, {"Param2", "y"}})["success"], true);
    EXPECT_EQ(call(child, "getPropertyByName", {{"PropertyName", "Count"}}), ok(QJsonObject{{"Property", 1}}));
    EXPECT_EQ(call(dict, "getPropertyByName", {{"PropertyName", "Count"}}), ok(QJsonObject{{"Property", 2}}));

    const QJsonValue fresh = create("Sample.Dictionary");
    EXPECT_EQ(call(fresh, "putPropertyByName", {{"PropertyName", "CompareMode"}, {"Property", 1}}), ok());
    EXPECT_EQ(call(fresh, "getPropertyByName", {{"PropertyName", "CompareMode"}}), ok(QJsonObject{{"Property", 1}}));
    EXPECT_EQ(call(fresh, "putPropertyByName", {{"PropertyName", "CompareMode"}, {"Property", QJsonObject{}}}),
              failed(3, "PutPropertyByName failed."));
}

TEST_F(Automation, ArgumentsReachTheServerInCallOrder)
{
    const QJsonValue recorder = create("Test.Recorder");
    call(recorder, "invoke0", {{"MethodName", "Run"}});
    call(recorder, "invoke1", {{"MethodName", "One"}, {"Param", true}});
    call(recorder, "invoke1", {{"MethodName", "One"}, {"Param", false}});
    call(recorder, "invoke1", {{"MethodName", "One"}, {"Param", "text"}});
    call(recorder, "invoke2", {{"MethodName", "Two"}, {"Param1", "a"}, {"Param2", 2}});
    call(recorder, "getPropertyByNameWithParam",
         {{"PropertyName", "P"}, {"pargs_data", QJsonObject{{"positional1", 1}, {"positional2", 2}}}, {"cpargs", 2}});
    call(recorder, "putPropertyByName", {{"PropertyName", "Q"}, {"Property", QJsonObject{{"k", 1}}}});
    call(recorder, "putPropertyByName", {{"PropertyName", "R"}, {"Property", 5}});
    const std::vector<Recorded> expected = {
        {DISPATCH_METHOD, "Run", {}, {}},
        {DISPATCH_METHOD, "One", {VT_I4}, {"-1"}},
        {DISPATCH_METHOD, "One", {VT_I4}, {"0"}},
        {DISPATCH_METHOD, "One", {VT_BSTR}, {"text"}},
        {DISPATCH_METHOD, "Two", {VT_BSTR, VT_I4}, {"a", "2"}},
        {DISPATCH_PROPERTYGET, "P", {VT_I4, VT_I4}, {"1", "2"}},
        {DISPATCH_PROPERTYPUTREF, "Q", {VT_UNKNOWN}, {""}},
        {DISPATCH_PROPERTYPUT, "Q", {VT_UNKNOWN}, {""}},
        {DISPATCH_PROPERTYPUT, "R", {VT_I4}, {"5"}},
    };
    ASSERT_EQ(g_calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_calls[i].flags, expected[i].flags) << i;
        EXPECT_EQ(g_calls[i].name, expected[i].name) << i;
        EXPECT_EQ(g_calls[i].types, expected[i].types) << i;
        EXPECT_EQ(g_calls[i].values, expected[i].values) << i;
    }
}

TEST_F(Automation, BadOptionsAndFailingMembers)
{
    const QJsonValue recorder = create("Test.Recorder");
    const QJsonObject missing = failed(1, "missing required parameters.");
    EXPECT_EQ(m_page.callOn(recorder, "invoke0", {}), missing);
    EXPECT_EQ(call(recorder, "invoke0", {{"MethodName", QJsonValue::Null}}), missing);
    EXPECT_EQ(call(recorder, "getPropertyByName", {{"MethodName", "x"}}), missing);
    const QJsonObject wrong = failed(1, "wrong parameters.");
    EXPECT_EQ(call(recorder, "getPropertyByNameWithParam", {{"PropertyName", "P"}, {"cpargs", 1}}), wrong);
    EXPECT_EQ(call(recorder, "getPropertyByNameWithParam", {{"PropertyName", "P"}, {"pargs_data", 5}, {"cpargs", 1}}),
              wrong);
    // A huge count is refused before anything is made for it.
    EXPECT_EQ(call(recorder, "getPropertyByNameWithParam",
                   {{"PropertyName", "P"}, {"pargs_data", QJsonObject{}}, {"cpargs", 2000000000}}),
              wrong);
    EXPECT_EQ(call(recorder, "getPropertyByNameWithParam",
                   {{"PropertyName", "P"}, {"pargs_data", QJsonObject{}}, {"cpargs", 1025}}),
              wrong);
    EXPECT_TRUE(g_calls.empty());

    const struct
    {
        const char* member;
        QJsonObject answer;
    } unknownName[] = {
        {"getPropertyByName", failed(3, "getPropertyByName failed.")},
        {"getPropertyByNameWithParam", failed(1, "getPropertyByNameWithParam failed.")},
        {"putPropertyByName", failed(3, "PutPropertyByName failed.")},
        {"invoke0", failed(3, "Invoke0 failed.")},
        {"invoke1", failed(3, "Invoke1 failed.")},
        {"invoke2", failed(3, "Invoke2 failed.")},
    };
    for (const auto& c : unknownName)
        EXPECT_EQ(call(recorder, c.member,
                       {{"PropertyName", "Missing"}, {"MethodName", "Missing"}, {"pargs_data", QJsonObject{}}}),
                  c.answer)
            << c.member;
}

TEST_F(Automation, ANullObjectResultIsAnUnusableDispatch)
{
    const QJsonValue recorder = create("Test.Recorder");
    for (const char* member : {"getPropertyByName", "invoke1"}) {
        const QJsonValue nothing =
            call(recorder, member, {{"PropertyName", "Nothing"}, {"MethodName", "Nothing"}, {"Param", 1}})["data"];
        ASSERT_EQ(nothing["$"], "n") << member;
        EXPECT_EQ(call(nothing, "getPropertyByName", {{"PropertyName", "Count"}}), failed(3, "Dispatch is invalid."))
            << member;
    }
}

TEST_F(Automation, ServerGoesWithItsLastDispatch)
{
    create("Test.Recorder");
    EXPECT_EQ(g_live, 1);
    m_page.close();
    EXPECT_TRUE(ScriptPage::waitFor([] { return g_live == 0; }));
}
