#include "account/fakeaccountsdk.h"
#include "cloud/ombrel/ombrelapi.h"
#include "cloud/ombrel/ombrelproxy.h"
#include "dorodaz/plugins/kpluginmanager.h"
#include "ombrelapi_others_types.h"
#include "scriptpage.h"
#include "thriftbytes.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QThread>

#include <optional>
#include <thread>

namespace {

// Written by another Thrift implementation (Python's, compact protocol) from the same definitions.
const QByteArray kRequest = QByteArray::fromHex(
    "1c18056b65792d31180015b0ea01121b01880675736572496403752d31001804646f6373150218046a736f6e180f2f76312f6c697374"
    "3f706167653d3218077b2261223a317d15041b0000");
const QByteArray kResult = QByteArray::fromHex(
    "15001500150a15920318001800181e18197b2266696c6573223a5b2261222c2262225d2c226e223a327d1b00001b02880168013102"
    "68320132160216041804646f637318032f76311803552d3100");

const QJsonObject kOptions{{"hostNode", "docs"},
                           {"authType", 1},
                           {"contextType", "json"},
                           {"apiAndParam", "/v1/list?page=2"},
                           {"reqBody", QJsonObject{{"a", 1}}},
                           {"reqType", 2},
                           {"reqKey", "key-1"},
                           {"reqTime", 0}};

class OmbrelTest : public ::testing::Test
{
protected:
    OmbrelTest()
    {
        sdk.account.loggedIn = true;
        sdk.account.user.userId = "u-1";
        plugins.addSearchFolder(DZ_ADDONS_DIR);
        KCoreApplication::setPluginMgr(&plugins);
    }
    ~OmbrelTest() override { KCoreApplication::setPluginMgr(nullptr); }

    QJsonValue request(const QJsonObject& options)
    {
        return page.callOn(page.get(page.bind("CloudDoc"), "Ombrelapi"), "commonRequest", {options});
    }

    FakeAccountSdk sdk;
    KPluginManager plugins;
    ScriptPage page;
};

struct Heard
{
    bool ok = false;
    int state = -1, qError = -1, http = -1;
    QByteArray json;
};

Heard decode(const QByteArray& bytes)
{
    const auto callback = KOmbrelCallback::create();
    Heard heard;
    QObject::connect(KOmbrelCallback::from(callback), &KOmbrelCallback::finished,
                     [&](bool ok, int state, int qError, int http, const QByteArray& json) {
                         heard = {ok, state, qError, http, json};
                     });
    callback->onResult(bytes);
    return heard;
}

} // namespace

TEST_F(OmbrelTest, TheRequestIsEncodedAsAnotherImplementationEncodesIt)
{
    QVariantMap options = kOptions.toVariantMap();
    EXPECT_EQ(buildWebCommonRequestArg(options).toHex(), kRequest.toHex());
    options["reqTime"] = 900;
    ombrelapi::others::WebCommonRequestArg arg;
    ASSERT_TRUE(thriftFromByteArray(buildWebCommonRequestArg(options), arg));
    EXPECT_EQ(arg.baseInfo.timeout, 900);
    options["reqBody"] = QVariantMap();
    options["reqTime"] = -3;
    ASSERT_TRUE(thriftFromByteArray(buildWebCommonRequestArg(options), arg));
    EXPECT_EQ(arg.reqBody, "{}");
    EXPECT_EQ(arg.baseInfo.timeout, 15000);
}

TEST_F(OmbrelTest, TheResultOfAnotherImplementationDecodes)
{
    ombrelapi::OmbrelApiResult result;
    ASSERT_TRUE(thriftFromByteArray(kResult, result));
    EXPECT_EQ(result.headerMap, (std::map<std::string, std::string>{{"h", "1"}, {"h2", "2"}}));
    const Heard heard = decode(kResult);
    EXPECT_TRUE(heard.ok); // "U-1" is the current user in other letters
    EXPECT_EQ(heard.state, 0);
    EXPECT_EQ(heard.qError, 5);
    EXPECT_EQ(heard.http, 201);
    EXPECT_EQ(heard.json, R"({"files":["a","b"],"n":2})");
}

TEST_F(OmbrelTest, TruncatedAndGarbageResultsDoNoHarm)
{
    for (int n = 0; n < kResult.size(); ++n) {
        ombrelapi::OmbrelApiResult result;
        EXPECT_FALSE(thriftFromByteArray(kResult.left(n), result)) << n;
        decode(kResult.left(n));
    }
    for (const QByteArray& garbage : {QByteArray(64, '\xff'), QByteArray::fromHex("19fc0f0f0f0f0f0f"),
                                      QByteArray::fromHex("1bffffffff0f8888"), QByteArray("not thrift at all")}) {
        ombrelapi::OmbrelApiResult result;
        EXPECT_FALSE(thriftFromByteArray(garbage, result));
        const Heard heard = decode(garbage);
        EXPECT_TRUE(heard.json.isEmpty());
    }
}

TEST_F(OmbrelTest, AResultForAnotherUserIsRefused)
{
    ombrelapi::OmbrelApiResult result;
    result.userId = "someone-else";
    QByteArray bytes;
    ASSERT_TRUE(thriftToByteArray(result, bytes));
    EXPECT_FALSE(decode(bytes).ok);
    sdk.account.loggedIn = false;
    result.userId = "u-1";
    ASSERT_TRUE(thriftToByteArray(result, bytes));
    EXPECT_FALSE(decode(bytes).ok);
    result.userId.clear();
    ASSERT_TRUE(thriftToByteArray(result, bytes));
    EXPECT_TRUE(decode(bytes).ok);
}

TEST_F(OmbrelTest, OnTheKitsThreadTheAccountIsNotAskedAndTheCallbackGoesOnTheGuiThread)
{
    auto callback = KOmbrelCallback::create();
    KOmbrelCallback* object = KOmbrelCallback::from(callback);
    QThread* deletedOn = nullptr;
    QObject::connect(object, &QObject::destroyed, [&] { deletedOn = QThread::currentThread(); });
    QObject receiver;
    std::optional<bool> heard;
    QObject::connect(
        object, &KOmbrelCallback::finished, &receiver, [&](bool ok, int, int, int, const QByteArray&) { heard = ok; },
        Qt::QueuedConnection);
    // Were the result compared with the account as it is now, "U-1" would not match.
    sdk.account.user.userId = "someone-else";
    std::thread kit([callback = std::move(callback)]() mutable {
        callback->onResult(kResult);
        callback.reset(); // the last reference goes on the kit's thread
    });
    kit.join();
    EXPECT_EQ(deletedOn, nullptr);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return heard.has_value(); }));
    EXPECT_TRUE(*heard);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(deletedOn, QThread::currentThread());
}

TEST_F(OmbrelTest, ARoundTripThroughTheKit)
{
    const ScriptPage::Settled settled = page.await(request(kOptions));
    ASSERT_TRUE(settled.fulfilled) << settled.value.toString().toStdString();
    const QJsonObject answer = settled.value.toObject();
    EXPECT_EQ(answer.value("resultState"), 0);
    EXPECT_EQ(answer.value("httpStatusCode"), 200);
    EXPECT_EQ(answer.value("data").toObject().value("api"), "/v1/list?page=2");
    EXPECT_EQ(answer.value("data").toObject().value("reqBody"), (QJsonObject{{"a", 1}}));
}

TEST_F(OmbrelTest, OptionsAreChecked)
{
    struct Case
    {
        QJsonObject change;
        QString error;
    };
    const Case cases[] = {
        {{{"reqType", QJsonValue::Null}}, "wrong parameters."}, // null: the key is left out
        {{{"authType", 1.5}}, "wrong parameters."},
        {{{"reqBody", "text"}}, "wrong parameters."},
        {{{"reqKey", ""}}, "hostNode, contextType, apiAndParam, reqKey cannot be empty."},
        {{{"hostNode", ""}}, "hostNode, contextType, apiAndParam, reqKey cannot be empty."},
    };
    for (const Case& c : cases) {
        QJsonObject options = kOptions;
        for (auto it = c.change.begin(); it != c.change.end(); ++it)
            if (it->isNull())
                options.remove(it.key());
            else
                options.insert(it.key(), *it);
        const ScriptPage::Settled settled = page.await(request(options));
        EXPECT_FALSE(settled.fulfilled);
        EXPECT_EQ(settled.value, c.error);
    }
}

namespace {
// A page and the kit object, with the plug-in folders the test gives.
class OmbrelKit : public ::testing::Test
{
protected:
    OmbrelKit() { KCoreApplication::setPluginMgr(&plugins); }
    ~OmbrelKit() override { KCoreApplication::setPluginMgr(nullptr); }

    ScriptPage::Settled request() { return page.await(page.callOn(kit, "commonRequest", {kOptions})); }
    // Two requests in a row, each refused as one the kit never took.
    void expectRequestsFail()
    {
        for (int i = 0; i < 2; ++i) {
            const ScriptPage::Settled settled = request();
            EXPECT_FALSE(settled.fulfilled);
            EXPECT_EQ(settled.value, "request failed!");
        }
    }

    ScriptPage page;
    KPluginManager plugins;
    const QJsonValue kit = page.get(page.bind("CloudDoc"), "Ombrelapi");
};
} // namespace

TEST_F(OmbrelKit, WithoutTheLibraryEveryRequestFails)
{
    expectRequestsFail();
    // Found once it is there: an empty outcome does not stick.
    plugins.addSearchFolder(DZ_ADDONS_DIR);
    EXPECT_TRUE(request().fulfilled);
}

TEST_F(OmbrelKit, AKitWithoutItsInitExportIsNotUsed)
{
    plugins.addSearchFolder(DZ_INCOMPLETE_KIT_DIR);
    expectRequestsFail();
}

TEST_F(OmbrelKit, AfterQuitRequestsFail)
{
    plugins.addSearchFolder(DZ_ADDONS_DIR);
    EXPECT_TRUE(request().fulfilled);
    emit QCoreApplication::instance()->aboutToQuit({});
    EXPECT_EQ(request().value, "request failed!");
}
