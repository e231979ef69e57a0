// The script core as pages reach it: bridge messages in, member calls through the library's objects, and the
// answers, callbacks and settled promises that go back, with what a page leaves behind when it goes.

#include "dorodaz/bytebuffer.h"
#include "dorodaz/script/codec.h"
#include "dorodaz/script/page.h"
#include "dorodaz/script/scriptcore.h"
#include "dorodaz/script/services.h"
#include "framework/entry/factories.h"
#include "framework/events.h"
#include "scriptpage.h"
#include "values/conversions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace {

dorodaz::KScriptCore& theCore() { return *static_cast<dorodaz::KScriptCore*>(dorodaz::GetTBXJSCore()); }

class KCoreChild : public KJCExtendJsObj<KCoreChild>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.CoreProbe.Child";
    static constexpr CreationMode creationMode = CreationMode::Child;
    static inline int destroyed = 0;
    ~KCoreChild() override { ++destroyed; }
    void registerMethods(const CallerContext*, MemberList& list)
    {
        MemberRegistrar<KCoreChild>(list).method<&KCoreChild::ping>(u"ping");
    }
    HRESULT ping(MemberCall& call) { return call.succeed(QVariant("pong")); }
};

class KCoreTask : public KJCExtendJsObj_InstanceLevelEvent<KCoreTask>
{
public:
    static constexpr const char* scriptName = "";
    static constexpr CreationMode creationMode = CreationMode::Child;
    static inline int destroyed = 0;
    ~KCoreTask() override { ++destroyed; }
    void registerMethods(const CallerContext*, MemberList&) {}
};

// A script object with a known member list.
class KCoreProbe : public KJCExtendJsObj<KCoreProbe>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.CoreProbe";
    static inline int calls = 0;
    static inline std::vector<ComPtr<IJSFunction>> kept;
    static inline std::vector<CallerContext> callers;

    void registerMethods(const CallerContext*, MemberList& list)
    {
        MemberRegistrar<KCoreProbe>(list)
            .method<&KCoreProbe::echo>(u"echo", {param::rest(param::any)})
            .method<&KCoreProbe::callBack>(u"callBack")
            .method<&KCoreProbe::keep>(u"keep")
            .method<&KCoreProbe::child>(u"child")
            .method<&KCoreProbe::task>(u"task")
            .method<&KCoreProbe::closeCaller>(u"closeCaller")
            .method<&KCoreProbe::settled>(u"settled")
            .getter<&KCoreProbe::version>(u"version");
    }
    HRESULT echo(MemberCall& call)
    {
        ++calls;
        KJSVariantList items;
        for (std::size_t i = 0; i < call.count(); ++i)
            items.push_back(call.arg(i));
        return call.succeed(makeArrayVariant(items));
    }
    HRESULT callBack(MemberCall& call)
    {
        const auto function = call.function(0);
        const int times = call.arg(1).variant().lVal;
        for (int i = 0; i < times; ++i) {
            const KJSVariantList args{KJSVariant::fromInt(i)};
            function->call(&args);
        }
        return call.succeed();
    }
    HRESULT keep(MemberCall& call)
    {
        ++calls;
        kept.push_back(call.function(0));
        callers.push_back(*theCore().currentCallerContext());
        return call.succeed();
    }
    HRESULT child(MemberCall& call)
    {
        KJSVariant made;
        KCoreChild::createInstance(&made, nullptr);
        return call.succeed(made);
    }
    HRESULT task(MemberCall& call)
    {
        KJSVariant made;
        KCoreTask::createInstance(&made, nullptr);
        return call.succeed(made);
    }
    HRESULT closeCaller(MemberCall& call)
    {
        theCore().closePage(call.caller()->browserId);
        return call.succeed();
    }
    HRESULT settled(MemberCall& call)
    {
        IJSPromiseService* promises = theCore().promiseService();
        KJSVariant promise;
        promises->resolve(promises->createPromise(call.caller(), &promise), KJSVariant::fromInt(8));
        return call.succeed(promise);
    }
    HRESULT version(MemberCall& call)
    {
        *call.result() = KJSVariant::fromInt(3);
        return S_OK;
    }
};

// Remembers the creation argument it saw when it was started.
class KBindProbe : public KJCExtendJsObj<KBindProbe>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.BindProbe";
    void initialize() override { argumentAtStart = creationArg(); }
    void registerMethods(const CallerContext*, MemberList&) {}
    const void* argumentAtStart = reinterpret_cast<const void*>(0x1);
};

// The library's objects and the probe, for one page.
void addProbe(ScriptPage& page)
{
    QMap<QString, JsApiObjFactory> factories;
    for (const FactoryEntry& entry : objectFactories())
        factories.insert(QLatin1String(entry.key), entry.factory);
    factories.insert("CoreProbe", &KCoreProbe::createInstance);
    page.core().setFactories(factories);
}

// A second page on the same core, speaking raw messages, that records what is posted to it.
class RawPage final : private dorodaz::IPageTransport
{
public:
    explicit RawPage(dorodaz::KScriptCore& core)
        : m_core(core), m_id(core.openPage({"raw", nullptr, "plugin", 9}, this))
    {}
    std::int32_t id() const { return m_id; }
    CallerContext context() const { return {m_id, 9}; }
    void close() { m_core.closePage(m_id); }

    QJsonObject send(const QByteArray& request)
    {
        const QByteArray answer = m_core.handleMessage(m_id, request);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << answer.toStdString();
        return document.object();
    }
    QJsonObject send(const QJsonObject& request) { return send(QJsonDocument(request).toJson()); }
    QJsonObject bind(const QString& name) { return send({{"op", "bind"}, {"name", name}}).value("v").toObject(); }
    static int memberId(const QJsonObject& bound, const QString& member)
    {
        for (const QJsonArray entries = bound.value("m").toArray(); const QJsonValue& m : entries)
            if (m.toArray().at(0) == member)
                return m.toArray().at(2).toInt();
        return -1;
    }
    // With `ran`, saying that the page ran the stream's items up to it.
    QJsonObject call(const QJsonObject& bound, const QString& member, const QJsonArray& args = {},
                     std::optional<double> ran = {})
    {
        QJsonObject request{{"op", "call"}, {"obj", bound.value("id")}, {"m", memberId(bound, member)}, {"args", args}};
        if (ran)
            request.insert("a", *ran);
        return send(request);
    }
    static QJsonArray queued(const QJsonObject& message, const char* kind)
    {
        QJsonArray items;
        for (const QJsonArray entries = message.value("q").toArray(); const QJsonValue& item : entries)
            if (item.toArray().at(0) == QLatin1String(kind))
                items.append(item);
        return items;
    }
    std::vector<QJsonObject> posted;
    // Posting in batches: the test then asks the page to post what waits.
    bool batches = false;

private:
    void post(const QByteArray& message) override { posted.push_back(QJsonDocument::fromJson(message).object()); }
    bool postsInBatches() const override { return batches; }
    dorodaz::KScriptCore& m_core;
    std::int32_t m_id;
};

QJsonObject fn(int id) { return {{"$", "f"}, {"id", id}}; }

// Forgets what the probe kept, before the core goes.
struct ProbeReset
{
    ~ProbeReset()
    {
        KCoreProbe::kept.clear();
        KCoreProbe::callers.clear();
    }
};

} // namespace

TEST(CoreCalls, MembersAreListedInOrderAndValuesCrossBothWays)
{
    ScriptPage page;
    addProbe(page);
    EXPECT_EQ(page.members(page.bind("CoreProbe")),
              (QStringList{"echo", "callBack", "keep", "child", "task", "closeCaller", "settled", "version"}));

    // Among the texts, two that start with what looks like a byte order mark: it stays.
    const QJsonArray values{1,
                            -2147483648.0,
                            4294967296.0,
                            -9007199254740991.0,
                            9007199254740992.0,
                            2.5,
                            "text",
                            QString::fromUtf16(u"nul\0inside", 10),
                            QString(QChar(0xFEFF)) + "marked",
                            QString(QChar(0xFFFE)) + "swapped",
                            true,
                            QJsonValue::Null,
                            js::undefined(),
                            js::date(86400000),
                            QJsonArray{1, QJsonArray{"deep"}},
                            QJsonObject{{"k", "v"}, {"n", QJsonObject{{"x", 1}}}}};
    EXPECT_EQ(page.call("CoreProbe.echo", values), ok(values));
    EXPECT_EQ(page.call("CoreProbe.echo"), ok(QJsonArray{}));
    EXPECT_EQ(page.get(page.bind("CoreProbe"), "version"), 3);
}

TEST(CoreCalls, NativeObjectsArriveAsBoundObjectsOncePerPage)
{
    ScriptPage page;
    addProbe(page);
    const QJsonValue child = page.call("CoreProbe.child").toObject().value("data");
    EXPECT_EQ(child.toObject().value("$"), "n");
    EXPECT_EQ(page.members(child), QStringList{"ping"});
    EXPECT_EQ(page.callOn(child, "ping"), ok("pong"));

    // The same object handed out again keeps its record; an object passed in is that object.
    const QJsonValue echoed = page.call("CoreProbe.echo", {child}).toObject().value("data").toArray().at(0);
    EXPECT_EQ(echoed.toObject().value("id"), child.toObject().value("id"));
}

TEST(CoreRequests, MalformedAndForgedRequestsAreRefusedWithoutCalling)
{
    ScriptPage page;
    addProbe(page);
    const QJsonObject probe = page.bind("CoreProbe").toObject();
    const int obj = probe.value("id").toInt();
    const int echo = RawPage::memberId(probe, "echo");
    const int version = RawPage::memberId(probe, "version");
    const auto request = [&](const QJsonValue& args, const QJsonValue& member = QJsonValue(QJsonValue::Undefined)) {
        return QJsonDocument(
                   QJsonObject{
                       {"op", "call"}, {"obj", obj}, {"m", member.isUndefined() ? echo : member}, {"args", args}})
            .toJson();
    };
    QJsonArray deep{1};
    for (int i = 0; i < 150; ++i)
        deep = QJsonArray{deep};

    const QByteArray cases[] = {
        "",
        "not json",
        "[1,2]",
        "{}",
        R"({"op":"delete"})",
        R"({"op":"bind","name":"Nothing"})",
        R"({"op":"bind"})",
        QJsonDocument(QJsonObject{{"op", "call"}, {"obj", 999}, {"m", echo}}).toJson(),
        QJsonDocument(QJsonObject{{"op", "call"}, {"obj", QString::number(obj)}, {"m", echo}}).toJson(),
        request(QJsonArray{}, 999),
        request(QJsonArray{}, -1),
        request(QJsonArray{}, 0.5),
        request(QJsonArray{}, QString::number(echo)),
        request(QJsonArray{}, version), // a getter called as a method
        QJsonDocument(QJsonObject{{"op", "get"}, {"obj", obj}, {"m", echo}}).toJson(),
        request(QJsonArray{QJsonObject{{"$", "n"}, {"id", 999}}}),
        request(QJsonArray{QJsonObject{{"$", "n"}, {"id", "1"}}}),
        request(QJsonArray{QJsonObject{{"$", "f"}, {"id", 0}}}),
        request(QJsonArray{QJsonObject{{"$", "f"}, {"id", -4}}}),
        request(QJsonArray{QJsonObject{{"$", "zz"}}}),
        request(QJsonArray{QJsonObject{{"plain", 1}}}),
        request(QJsonArray{QJsonObject{{"$", "num"}, {"v", "many"}}}),
        request(QJsonArray{QJsonObject{{"$", "d"}, {"v", "today"}}}),
        request(QJsonArray{QJsonObject{{"$", "o"}, {"v", QJsonArray{}}}}),
        request(QJsonArray{QJsonObject{{"$", "b"}, {"v", "AAAA"}}}), // bytes go only towards the page
        request(QJsonArray{1, deep}),
    };
    KCoreProbe::calls = 0;
    for (const QByteArray& raw : cases) {
        const QByteArray answer = page.send(raw);
        const QJsonDocument document = QJsonDocument::fromJson(answer);
        ASSERT_TRUE(document.isObject()) << raw.toStdString() << " -> " << answer.toStdString();
        EXPECT_FALSE(document.object().value("e").toString().isEmpty()) << raw.toStdString();
        EXPECT_FALSE(document.object().contains("v")) << raw.toStdString();
    }
    EXPECT_EQ(KCoreProbe::calls, 0);
    // The page goes on working.
    EXPECT_EQ(page.call("CoreProbe.echo", {1}), ok(QJsonArray{1}));
    // A key twice, also when spelt with an escape: the last one counts, as in the page's own
    // JSON.parse, and the values passed over are let go (the sanitized run sees a leak).
    const QJsonObject twice =
        QJsonDocument::fromJson(
            page.send(R"({"op":"bind","name":"Nothing","n\u0061me":"CoreProbe","x":[{"k":[],"k":[]}],"x":{"a":1}})"))
            .object();
    EXPECT_TRUE(twice.contains("v")) << QJsonDocument(twice).toJson().toStdString();

    page.close();
    const QJsonObject gone = QJsonDocument::fromJson(page.send(request(QJsonArray{}))).object();
    EXPECT_FALSE(gone.value("e").toString().isEmpty());
    EXPECT_EQ(KCoreProbe::calls, 1);
}

TEST(CoreRequests, AnswersAreAsciiJsonWhateverTheText)
{
    ScriptPage page;
    addProbe(page);
    const QJsonObject probe = page.bind("CoreProbe").toObject();
    // Written escaped, as the bridge sends it: a raw lone surrogate would not survive.
    const auto echo = [&](const QString& text) {
        return page.send(dorodaz::codec::toAscii(QJsonObject{{"op", "call"},
                                                             {"obj", probe.value("id")},
                                                             {"m", RawPage::memberId(probe, "echo")},
                                                             {"args", QJsonArray{text}}}));
    };
    const auto isAscii = [](const QByteArray& answer) {
        return std::all_of(answer.begin(), answer.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    };
    const auto echoed = [](const QByteArray& answer) {
        return QJsonDocument::fromJson(answer).object().value("v").toObject().value("v").toObject().value("data");
    };

    const QString text = QString::fromUtf16(u"\u00e9\u4f60\0\xd800 \"\\", 7);
    const QByteArray answer = echo(text);
    EXPECT_TRUE(isAscii(answer)) << answer.toStdString();
    EXPECT_EQ(echoed(answer), QJsonArray{text});

    // Plain runs are copied several characters at a time: a character to escape at any place of
    // a longer text, just past the plain ones included, still is.
    for (const char16_t special : {u'\0', u'\x1f', u'\x7f', u'\x80', u'"', u'\\', u'\xd800', u'\xffff'})
        for (int at = 0; at < 18; ++at) {
            QString longer(24, QChar(char16_t(u'a' + at)));
            longer[at] = QChar(special);
            const QByteArray escaped = echo(longer);
            EXPECT_TRUE(isAscii(escaped)) << escaped.toStdString();
            EXPECT_EQ(echoed(escaped), QJsonArray{longer}) << int(special) << " at " << at;
        }
}

TEST(CoreRequests, AnswersWriteNumbersAndKeysAsThePageReadsThem)
{
    ScriptPage page;
    addProbe(page);
    const QJsonObject probe = page.bind("CoreProbe").toObject();
    const auto num = [](const char* which) { return QJsonObject{{"$", "num"}, {"v", which}}; };
    const QJsonArray args{num("NaN"),
                          num("Infinity"),
                          num("-Infinity"),
                          9007199254740993.0,
                          0.1,
                          -0.0,
                          QJsonObject{{"$", "o"}, {"v", QJsonObject{{"b", 1}, {"a", QJsonObject{{"$", "u"}}}}}}};
    const QByteArray answer = page.send(dorodaz::codec::toAscii(QJsonObject{
        {"op", "call"}, {"obj", probe.value("id")}, {"m", RawPage::memberId(probe, "echo")}, {"args", args}}));
    // Whole numbers within 2^53 go without a fraction, others with all their digits; an object's
    // keys come in order, whatever order they were set in.
    EXPECT_TRUE(answer.contains(R"([{"$":"num","v":"NaN"},{"$":"num","v":"Infinity"},{"$":"num","v":"-Infinity"},)"
                                R"(9007199254740992,0.10000000000000001,0,{"$":"o","v":{"a":{"$":"u"},"b":1}}])"))
        << answer.toStdString();
}

TEST(CoreRequests, ALargeObjectKeepsTheLastOfARepeatedKeyAndComesBackInOrder)
{
    ScriptPage page;
    addProbe(page);
    const QJsonObject probe = page.bind("CoreProbe").toObject();
    // Twenty keys from the last to the first, then the sixth again.
    QByteArray members;
    for (int i = 19; i >= 0; --i)
        members +=
            QByteArray(R"("k)") + QByteArray::number(i).rightJustified(2, '0') + R"(":)" + QByteArray::number(i) + ',';
    members += R"("k05":"last")";
    const QByteArray request = R"({"op":"call","obj":)" + QByteArray::number(probe.value("id").toInt()) + R"(,"m":)" +
                               QByteArray::number(RawPage::memberId(probe, "echo")) + R"(,"args":[{"$":"o","v":{)" +
                               members + "}}]}";
    QByteArray expected = R"({"$":"o","v":{)";
    for (int i = 0; i < 20; ++i)
        expected += QByteArray(i ? "," : "") + R"("k)" + QByteArray::number(i).rightJustified(2, '0') + R"(":)" +
                    (i == 5 ? QByteArray(R"("last")") : QByteArray::number(i));
    expected += "}}";
    const QByteArray answer = page.send(request);
    EXPECT_TRUE(answer.contains(expected)) << answer.toStdString();
}

TEST(CoreRequests, APageClosedByItsOwnCallGetsAnError)
{
    ScriptPage page;
    addProbe(page);
    const ScriptPage::Answer answer = page.tryCall("CoreProbe.closeCaller");
    EXPECT_FALSE(answer.error.isEmpty());
    EXPECT_EQ(page.core().pageCount(), 0u);
}

TEST(CorePromises, SettleOnceAndNeverAfterTheirPageWent)
{
    ScriptPage page;
    RawPage raw(page.core());
    dorodaz::KPromiseService& promises = page.core().promises();
    const CallerContext caller = raw.context();

    KJSVariant first;
    PromiseHandle handle = promises.createPromise(&caller, &first);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(ComPtr<IJSPromise>::query(first.unknown(), IID_IJSPromise));
    promises.resolve(handle, KJSVariant::fromInt(1));
    promises.resolve(handle, KJSVariant::fromInt(2));
    promises.reject(handle, "late");
    ASSERT_EQ(raw.posted.size(), 1u);
    const QJsonArray settled = RawPage::queued(raw.posted[0], "s");
    ASSERT_EQ(settled.size(), 1);
    EXPECT_EQ(settled[0], (QJsonArray{"s", double(std::uintptr_t(handle)), true, 1}));
    EXPECT_EQ(promises.pendingCount(), 0u);

    KJSVariant second;
    handle = promises.createPromise(&caller, &second);
    KJSVariant third;
    ASSERT_EQ(promises.settleNow(
                  IJSPromiseService::Resolve, &caller,
                  [](KJSVariant& value, QString&) { value = KJSVariant::fromInt(5); }, &third),
              S_OK);
    raw.close();
    EXPECT_EQ(promises.pendingCount(), 0u);
    promises.resolve(handle, KJSVariant::fromInt(3));
    // The task settles into nothing.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(raw.posted.size(), 1u);

    // A page that is not there gets no promise, and the result stays as it was.
    KJSVariant untouched = KJSVariant::fromInt(-1);
    EXPECT_EQ(promises.createPromise(&caller, &untouched), nullptr);
    EXPECT_EQ(untouched.variant().lVal, -1);
    EXPECT_EQ(promises.settleNow(
                  0, &caller, [](KJSVariant&, QString&) {}, &untouched),
              E_FAIL);
    EXPECT_EQ(untouched.variant().lVal, -1);
}

TEST(CorePromises, TasksSettleFromWhatTheyFilled)
{
    ScriptPage page;
    dorodaz::KPromiseService& promises = page.core().promises();
    const CallerContext caller{page.browserId(), 1};
    const auto settle = [&](int state, PromiseTask task) {
        KJSVariant result;
        EXPECT_EQ(promises.settleNow(state, &caller, std::move(task), &result), S_OK);
        const auto promise = ComPtr<IJSPromise>::query(result.unknown(), IID_IJSPromise);
        return page.await(QJsonObject{{"$", "p"}, {"id", double(promise->handle())}});
    };
    const auto value = settle(0, [](KJSVariant& v, QString&) { v = variantFromQVariant(QVariantMap{{"a", 1}}); });
    EXPECT_TRUE(value.fulfilled);
    EXPECT_EQ(value.value, (QJsonObject{{"a", 1}}));
    const auto error = settle(0, [](KJSVariant& v, QString& e) {
        v = KJSVariant::fromInt(1);
        e = "failed";
    });
    EXPECT_FALSE(error.fulfilled);
    EXPECT_EQ(error.value, "failed");
    const auto rejected = settle(1, [](KJSVariant&, QString& e) { e = "no"; });
    EXPECT_FALSE(rejected.fulfilled);
    EXPECT_EQ(rejected.value, "no");
    const auto thrown = settle(0, [](KJSVariant&, QString&) { throw std::runtime_error("bad"); });
    EXPECT_FALSE(thrown.fulfilled);
    EXPECT_EQ(thrown.value, "internal error: bad");

    KJSVariant result;
    ASSERT_EQ(promises.runTask(
                  &caller, [](KJSVariant& v, QString&) { v = KJSVariant::fromBool(true); }, &result),
              S_OK);
    const auto promise = ComPtr<IJSPromise>::query(result.unknown(), IID_IJSPromise);
    EXPECT_EQ(page.await(QJsonObject{{"$", "p"}, {"id", double(promise->handle())}}).value, true);
}

TEST(CorePromises, SettledDuringACallRidesBackWithTheAnswer)
{
    ScriptPage page;
    addProbe(page);
    const QJsonValue promise = page.call("CoreProbe.settled");
    EXPECT_EQ(promise.toObject().value("$"), "p");
    // Already settled by the answer itself: no waiting needed.
    const auto settled = page.await(promise);
    EXPECT_TRUE(settled.fulfilled);
    EXPECT_EQ(settled.value, 8);
}

TEST(CorePages, ListenersObjectsAndFunctionsGoWithThePage)
{
    ProbeReset reset;
    ScriptPage page;
    addProbe(page);
    RawPage raw(page.core());
    const QJsonObject event = raw.bind("Event");
    const QJsonObject rawProbe = raw.bind("CoreProbe");

    raw.call(event, "addEventListener", {"news", fn(1)});
    raw.call(rawProbe, "keep", {fn(2)});
    const QJsonObject child =
        raw.call(rawProbe, "child").value("v").toObject().value("v").toObject().value("data").toObject();
    ASSERT_EQ(child.value("$"), "n");
    KCoreChild::destroyed = 0;

    const auto info = [&] { return page.call("Event.getAllEventInfo"); };
    EXPECT_EQ(info(), (QJsonArray{QJsonObject{{"eventName", "news"}, {"listenerCount", 1}}}));

    raw.close();
    EXPECT_EQ(info(), QJsonArray{});
    EXPECT_EQ(KCoreChild::destroyed, 1);
    // A function the library kept is cut off from the page that went.
    ASSERT_EQ(KCoreProbe::kept.size(), 1u);
    const KJSVariantList args{KJSVariant::fromInt(1)};
    EXPECT_TRUE(FAILED(KCoreProbe::kept[0]->call(&args)));
    EXPECT_TRUE(raw.posted.empty());
    const CallerContext gone = raw.context();
    EXPECT_EQ(page.core().browser(gone.browserId), nullptr);
}

TEST(CoreFunctions, OnePageFunctionIsOneNativeObject)
{
    ProbeReset reset;
    ScriptPage page;
    addProbe(page);
    const auto a = page.function();
    const auto b = page.function();
    page.call("CoreProbe.keep", {a});
    page.call("CoreProbe.keep", {a});
    page.call("CoreProbe.keep", {b});
    ASSERT_EQ(KCoreProbe::kept.size(), 3u);
    EXPECT_EQ(KCoreProbe::kept[0].get(), KCoreProbe::kept[1].get());
    EXPECT_NE(KCoreProbe::kept[0].get(), KCoreProbe::kept[2].get());
    EXPECT_EQ(KCoreProbe::kept[0]->callerContext(), (CallerContext{page.browserId(), 1}));

    // So a listener can be taken off with the function it was added with.
    page.call("Event.addEventListener", {"e", a});
    page.call("Event.addEventListener", {"e", b});
    page.call("Event.removeEventListener", {"e", a});
    page.call("Event.dispatchEvent", {"e"});
    EXPECT_TRUE(page.calls(a).empty());
    EXPECT_EQ(page.calls(b).size(), 1u);
}

TEST(CoreFunctions, AFunctionNobodyKeptIsDroppedAndComesBackAsItself)
{
    ScriptPage page;
    addProbe(page);
    RawPage raw(page.core());
    const QJsonObject probe = raw.bind("CoreProbe");
    const QJsonObject answer = raw.call(probe, "echo", {fn(7)});
    EXPECT_EQ(answer.value("v").toObject().value("v").toObject().value("data"), QJsonArray{fn(7)});
    EXPECT_EQ(RawPage::queued(answer, "d"), (QJsonArray{QJsonArray{"d", 7}}));
}

// The stream to a page as a client that counts what it ran sees it: each item numbered, kept until
// the page says it ran it, and carried by every answer until then.
class CoreStream : public ::testing::Test
{
protected:
    CoreStream()
    {
        addProbe(page);
        probe = raw.bind("CoreProbe");
    }
    QJsonObject call(const QString& member, const QJsonArray& args, double ran)
    {
        return raw.call(probe, member, args, ran);
    }

    ProbeReset reset;
    ScriptPage page;
    RawPage raw{page.core()};
    QJsonObject probe;
};

TEST_F(CoreStream, ItemsStayUntilThePageRanThemAndNeverOvertakeEachOther)
{
    const auto numbered = [](const QJsonObject& message) { return QJsonArray{message.value("n"), message.value("q")}; };
    call("keep", {fn(4)}, 0);
    const KJSVariantList first{KJSVariant::fromInt(1)};
    const KJSVariantList second{KJSVariant::fromInt(2)};
    KCoreProbe::kept[0]->call(&first);
    KCoreProbe::kept[0]->call(&second);
    ASSERT_EQ(raw.posted.size(), 2u);
    const QJsonArray one{"c", 4, QJsonArray{1}};
    const QJsonArray two{"c", 4, QJsonArray{2}};
    EXPECT_EQ(numbered(raw.posted[0]), (QJsonArray{1, QJsonArray{one}}));
    EXPECT_EQ(numbered(raw.posted[1]), (QJsonArray{2, QJsonArray{two}}));

    // The page is busy and ran neither: its next answer carries both, ahead of what the call sends,
    // and the call's function, let go of as the call ends, is dropped behind its call.
    QJsonObject answer = call("callBack", {fn(5), 1}, 0);
    const QJsonArray fromCall{"c", 5, QJsonArray{0}};
    EXPECT_EQ(numbered(answer), (QJsonArray{1, QJsonArray{one, two, fromCall, QJsonArray{"d", 5}}}));
    // It says where the call's own items begin: those before were on their way already.
    EXPECT_EQ(answer.value("f"), 3);
    // Once it says it ran them, they are gone.
    KCoreProbe::kept.clear();
    answer = call("echo", {}, 4);
    EXPECT_EQ(numbered(answer), (QJsonArray{5, QJsonArray{QJsonArray{"d", 4}}}));
    answer = call("echo", {}, 5);
    EXPECT_FALSE(answer.contains("q"));
    EXPECT_EQ(raw.posted.size(), 2u);
    EXPECT_EQ(page.core().page(raw.id())->pendingItems(), 0u);

    // A number past what was handed out acknowledges no more than that.
    KCoreProbe::kept.clear();
    call("keep", {fn(6)}, 5);
    KCoreProbe::kept[0]->call(&first);
    answer = call("echo", {}, 1e300);
    EXPECT_EQ(numbered(answer), QJsonArray({QJsonValue(), QJsonValue()}));
    EXPECT_EQ(page.core().page(raw.id())->pendingItems(), 0u);
}

TEST_F(CoreStream, AnAnswerLeavesOutWhatThePageHoldsAlready)
{
    // Two calls posted while the page was busy; it received both and waits to run them.
    call("keep", {fn(4)}, 0);
    const KJSVariantList first{KJSVariant::fromInt(1)};
    const KJSVariantList second{KJSVariant::fromInt(2)};
    KCoreProbe::kept[0]->call(&first);
    KCoreProbe::kept[0]->call(&second);
    const auto request = [&](const QString& member, const QJsonArray& args, double ran, double received) {
        return raw.send(QJsonObject{{"op", "call"},
                                    {"obj", probe.value("id")},
                                    {"m", RawPage::memberId(probe, member)},
                                    {"args", args},
                                    {"a", ran},
                                    {"r", received}});
    };
    // A call from inside a callback gets only what it sends, still marked as its own.
    QJsonObject answer = request("callBack", {fn(5), 1}, 0, 2);
    EXPECT_EQ(answer.value("n"), 3);
    EXPECT_EQ(answer.value("q"), (QJsonArray{QJsonArray{"c", 5, QJsonArray{0}}, QJsonArray{"d", 5}}));
    EXPECT_EQ(answer.value("f"), 3);
    // Holding everything, it gets nothing; all is kept until it ran it.
    answer = request("echo", {}, 0, 4);
    EXPECT_FALSE(answer.contains("q"));
    EXPECT_EQ(page.core().page(raw.id())->pendingItems(), 4u);
    // Holding less, it gets the rest again; holding more than was handed out counts as all of it.
    EXPECT_EQ(request("echo", {}, 1, 2).value("n"), 3);
    EXPECT_FALSE(request("echo", {}, 1, 1e300).contains("q"));
    // Passed again while the page holds its drop, the function stays known: the drop, not sent
    // again, does nothing, as the page's own copy now does.
    request("keep", {fn(5)}, 1, 4);
    EXPECT_EQ(request("echo", {}, 1, 1).value("q"),
              (QJsonArray{QJsonArray{"c", 4, QJsonArray{2}}, QJsonArray{"c", 5, QJsonArray{0}}, 0}));
}

TEST_F(CoreStream, AFunctionPassedAgainBeforeItsDropRanStaysKnown)
{
    call("keep", {fn(9)}, 0);
    call("keep", {fn(8)}, 0);
    KCoreProbe::kept.pop_back(); // the drop of 8 waits for the next message
    // A post carries the drop; the page is busy and has not run it when it passes 8 again.
    const KJSVariantList args{KJSVariant::fromInt(1)};
    KCoreProbe::kept[0]->call(&args);
    ASSERT_EQ(raw.posted.size(), 1u);
    EXPECT_EQ(raw.posted[0].value("q"), (QJsonArray{QJsonArray{"d", 8}, QJsonArray{"c", 9, QJsonArray{1}}}));
    const QJsonObject answer = call("keep", {fn(8)}, 0);
    // The drop still has its number, and does nothing now: the page runs this answer before the post.
    EXPECT_EQ(answer.value("n"), 1);
    EXPECT_EQ(answer.value("q"), (QJsonArray{0, QJsonArray{"c", 9, QJsonArray{1}}}));
    KCoreProbe::kept[1]->call(&args);
    EXPECT_EQ(raw.posted.back().value("q"), (QJsonArray{QJsonArray{"c", 8, QJsonArray{1}}}));
}

TEST_F(CoreStream, AnObjectNamedByAnItemOnItsWayOutlivesThePagesRelease)
{
    KCoreChild::destroyed = 0;
    call("keep", {fn(4)}, 0);
    const QJsonObject child = call("child", {}, 0).value("v").toObject().value("v").toObject().value("data").toObject();
    const std::int32_t id = child.value("id").toInt();
    {
        // The native side sends the object to the page in a callback while the page, which dropped
        // its copy, asks to release it: the item on its way names it.
        const KJSVariantList args{KJSVariant::fromUnknown(page.core().page(raw.id())->recordObject(id))};
        KCoreProbe::kept[0]->call(&args);
    }
    ASSERT_EQ(raw.posted.size(), 1u);
    const double item = raw.posted[0].value("n").toDouble();
    raw.send(QJsonObject{{"op", "release"}, {"ids", QJsonArray{id}}, {"a", item - 1}});
    EXPECT_EQ(KCoreChild::destroyed, 0);
    EXPECT_EQ(raw.call(child, "ping", {}, item).value("v").toObject().value("v").toObject().value("data"), "pong");
    // Once the page ran the item, its release of the object made anew goes through.
    raw.send(QJsonObject{{"op", "release"}, {"ids", QJsonArray{id}}, {"a", item}});
    EXPECT_EQ(KCoreChild::destroyed, 1);
    EXPECT_EQ(raw.call(child, "ping", {}, item).value("e"), "unknown object");
}

TEST_F(CoreStream, AnswersAndPostsCarryABoundedPartOfWhatWaits)
{
    page.core().setMostAnswer(4096); // a 64th of it, 64 bytes, of what waits rides with each
    const qsizetype budget = page.core().mostWaiting();
    const QString text(20, QLatin1Char('x'));
    const auto itemsOf = [](const std::vector<QJsonObject>& messages) {
        QJsonArray all;
        for (const QJsonObject& message : messages)
            for (const QJsonValue item : message.value("q").toArray())
                all.append(item);
        return all;
    };
    const auto size = [](const QJsonObject& message) {
        return QJsonDocument(message.value("q").toArray()).toJson(QJsonDocument::Compact).size();
    };

    // Twenty posted while the page was busy: its next call carries a few of them, from the first.
    call("keep", {fn(4)}, 0);
    const KJSVariantList args{KJSVariant::fromString(text)};
    for (int i = 0; i < 20; ++i)
        KCoreProbe::kept[0]->call(&args);
    QJsonObject answer = raw.send(QJsonObject{{"op", "call"},
                                              {"obj", probe.value("id")},
                                              {"m", RawPage::memberId(probe, "echo")},
                                              {"args", QJsonArray{1}},
                                              {"a", 0},
                                              {"r", 0}});
    EXPECT_EQ(answer.value("v").toObject().value("v").toObject().value("data"), QJsonArray{1});
    EXPECT_EQ(answer.value("n"), 1);
    EXPECT_GT(answer.value("q").toArray().size(), 0);
    EXPECT_LT(answer.value("q").toArray().size(), 20);
    EXPECT_LE(size(answer), budget);

    // A call's own items past the bound go posted, in messages of the bound, numbered on from
    // the answer's, every one once and in order.
    raw.posted.clear();
    answer = call("callBack", {fn(5), 30}, 20);
    std::vector<QJsonObject> messages{answer};
    messages.insert(messages.end(), raw.posted.begin(), raw.posted.end());
    ASSERT_GT(raw.posted.size(), 1u);
    double next = 21;
    for (const QJsonObject& message : messages) {
        EXPECT_EQ(message.value("n").toDouble(), next);
        EXPECT_LE(size(message), budget);
        next += message.value("q").toArray().size();
    }
    QJsonArray expected;
    for (int i = 0; i < 30; ++i)
        expected.append(QJsonArray{"c", 5, QJsonArray{i}});
    expected.append(QJsonArray{"d", 5});
    EXPECT_EQ(itemsOf(messages), expected);

    // A value past the bound is refused after the member ran; a callback's, before it is sent.
    const int calls = KCoreProbe::calls;
    const QString large(5000, QLatin1Char('y'));
    EXPECT_TRUE(call("echo", {large}, 52).value("e").toString().startsWith("the value is too large for the bridge: "));
    EXPECT_EQ(KCoreProbe::calls, calls + 1);
    raw.posted.clear();
    const KJSVariantList tooLarge{KJSVariant::fromString(large)};
    EXPECT_EQ(KCoreProbe::kept[0]->call(&tooLarge), E_INVALIDARG);
    EXPECT_TRUE(raw.posted.empty());
}

TEST_F(CoreStream, ADispatchWritesItsArgumentsOnceAPageAndWhatWaitsIsBounded)
{
    page.core().setMostAnswer(qsizetype(64) << 10); // 16 KiB may wait, a kilobyte rides with each message
    dorodaz::KScriptPage& target = *page.core().page(raw.id());
    IKJSExtentionApiEvent* center = page.core().eventService()->classEventCenter(777);
    const CallerContext caller = raw.context();
    for (int i = 0; i < 3; ++i) {
        call("keep", {fn(10 + i)}, 0);
        const KJSVariant listener = KJSVariant::fromUnknown(KCoreProbe::kept.back().get());
        ASSERT_EQ(center->addEventListener("big", &caller, &listener, nullptr), S_OK);
    }
    const QString text(6000, QLatin1Char('a'));
    const KJSVariantList args{KJSVariant::fromString(text)};
    const CallerContext everyPage = CallerContext::allPages();

    // Three listeners, one text: the page's budget counts it once.
    ASSERT_EQ(center->dispatchEvent("big", &everyPage, &args), S_OK);
    EXPECT_LT(target.pendingBytes(), 6200);
    EXPECT_EQ(center->dispatchEvent("big", &everyPage, &args), S_OK);
    // Past the bound a dispatch is refused; a small item still goes.
    EXPECT_EQ(center->dispatchEvent("big", &everyPage, &args), E_OUTOFMEMORY);
    const KJSVariantList small{KJSVariant::fromInt(1)};
    EXPECT_EQ(KCoreProbe::kept[0]->call(&small), S_OK);
    // Each listener heard the whole text, and the posts asked the page to tell what it ran at once.
    QJsonArray heard;
    for (const QJsonObject& message : raw.posted) {
        EXPECT_EQ(message.value("k"), 1);
        for (const QJsonValue item : message.value("q").toArray())
            heard.append(item);
    }
    ASSERT_EQ(heard.size(), 7);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(heard[i], (QJsonArray{"c", 10 + i % 3, QJsonArray{text}}));
    // Once it ran them, there is room again.
    call("echo", {}, raw.posted.back().value("n").toDouble() + 6);
    EXPECT_EQ(target.pendingBytes(), 0);
    // Posted together, the calls after the first carry no text of their own: each takes that of
    // the item before it, even past what a message holds.
    raw.batches = true;
    raw.posted.clear();
    EXPECT_EQ(center->dispatchEvent("big", &everyPage, &args), S_OK);
    target.postUnsent();
    ASSERT_EQ(raw.posted.size(), 1u);
    EXPECT_EQ(raw.posted[0].value("q"),
              (QJsonArray{QJsonArray{"c", 10, QJsonArray{text}}, QJsonArray{"c", 11, 1}, QJsonArray{"c", 12, 1}}));
    // The bytes a page counts go with it.
    const std::int64_t budget = target.budgetId();
    ASSERT_GT(page.core().pendingOf(budget), 0);
    raw.close();
    EXPECT_EQ(page.core().pendingOf(budget), 0);
}

TEST_F(CoreStream, ALargeByteBlockIsTakenInPiecesOutsideTheStream)
{
    const QJsonObject manager = raw.bind("ByteBufferManager");
    const qint64 size = 2 * dorodaz::codec::kBytesPiece + 5;
    const QJsonObject buffer =
        raw.call(manager, "create", {QJsonObject{{"$", "o"}, {"v", QJsonObject{{"size", size}}}}}, 0)
            .value("v")
            .toObject()
            .value("v")
            .toObject()
            .value("data")
            .toObject();
    // Fills the block natively, as the library's members do.
    QByteArray written(int(size), '\0');
    for (qint64 i = 0; i < size; ++i)
        written[int(i)] = char(i * 7 % 251);
    {
        const auto data = ComPtr<IJSByteBufferData>::query(
            page.core().page(raw.id())->recordObject(buffer.value("id").toInt()), IID_IJSByteBufferData);
        ASSERT_TRUE(data);
        ASSERT_TRUE(data->saveData(written.constData(), std::int32_t(size), 0));
    }
    // An item waits, so that a request of the stream would carry it.
    call("keep", {fn(4)}, 0);
    const KJSVariantList args{KJSVariant::fromInt(1)};
    KCoreProbe::kept[0]->call(&args);

    const QJsonObject named = raw.call(buffer, "data", {}, 0).value("v").toObject();
    EXPECT_EQ(named.value("$"), "b");
    EXPECT_FALSE(named.contains("v"));
    EXPECT_EQ(named.value("size").toDouble(), double(size));
    QByteArray taken;
    while (taken.size() < size) {
        const QJsonObject piece =
            raw.send(QJsonObject{{"op", "bytes"}, {"id", named.value("id")}, {"at", taken.size()}});
        EXPECT_FALSE(piece.contains("q"));
        const QByteArray bytes = QByteArray::fromBase64(piece.value("v").toString().toLatin1());
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_LE(bytes.size(), dorodaz::codec::kBytesPiece);
        taken += bytes;
    }
    EXPECT_EQ(taken, written);
    // The pieces acknowledged nothing; the block went with its last piece.
    EXPECT_EQ(page.core().page(raw.id())->pendingItems(), 1u);
    EXPECT_EQ(raw.send(QJsonObject{{"op", "bytes"}, {"id", named.value("id")}, {"at", 0}}).value("e"), "no such bytes");
    // One the page leaves half taken goes with its next request of the stream.
    const QJsonObject again = raw.call(buffer, "data", {}, 0).value("v").toObject();
    raw.call(buffer, "getSize", {}, 0);
    EXPECT_EQ(raw.send(QJsonObject{{"op", "bytes"}, {"id", again.value("id")}, {"at", 0}}).value("e"), "no such bytes");
}

TEST(CoreCallbacks, CallsDuringACallRideBackWithTheAnswerInOrder)
{
    ProbeReset reset;
    ScriptPage page;
    addProbe(page);
    RawPage raw(page.core());
    const QJsonObject probe = raw.bind("CoreProbe");
    const QJsonObject answer = raw.call(probe, "callBack", {fn(3), 3});
    EXPECT_EQ(RawPage::queued(answer, "c"),
              (QJsonArray{QJsonArray{"c", 3, QJsonArray{0}}, QJsonArray{"c", 3, QJsonArray{1}},
                          QJsonArray{"c", 3, QJsonArray{2}}}));
    EXPECT_TRUE(raw.posted.empty());

    // Outside a call of that page the call is posted to it at once.
    raw.call(probe, "keep", {fn(4)});
    const KJSVariantList args{makeBstrVariant(u"later", -1)};
    EXPECT_EQ(KCoreProbe::kept[0]->call(&args), S_OK);
    ASSERT_EQ(raw.posted.size(), 1u);
    EXPECT_EQ(RawPage::queued(raw.posted[0], "c"), (QJsonArray{QJsonArray{"c", 4, QJsonArray{"later"}}}));

    // Through the callback invoker, as members with a kept function do.
    IJSCallbackInvoker* invoker = page.core().callbackInvoker();
    const KJSVariant function = KJSVariant::fromUnknown(KCoreProbe::kept[0].get());
    EXPECT_EQ(invoker->invoke(&KCoreProbe::callers[0], &function, &args, 1), S_OK);
    EXPECT_EQ(raw.posted.size(), 2u);
    const KJSVariant notAFunction = KJSVariant::fromInt(1);
    EXPECT_TRUE(FAILED(invoker->invoke(&KCoreProbe::callers[0], &notAFunction, &args, 1)));
    const CallerContext nobody{12345, 0};
    EXPECT_TRUE(FAILED(invoker->invoke(&nobody, &function, &args, 1)));
    EXPECT_EQ(raw.posted.size(), 2u);
}

TEST(CoreCallbacks, MembersSeeTheirCaller)
{
    ProbeReset reset;
    ScriptPage page;
    addProbe(page);
    EXPECT_EQ(page.core().currentCallerContext(), nullptr);
    page.call("CoreProbe.keep", {page.function()});
    ASSERT_EQ(KCoreProbe::callers.size(), 1u);
    EXPECT_EQ(KCoreProbe::callers[0], (CallerContext{page.browserId(), 1}));
    EXPECT_EQ(page.core().currentCallerContext(), nullptr);

    RawPage raw(page.core());
    IJSBrowser* browser = page.core().browser(raw.id());
    ASSERT_NE(browser, nullptr);
    QString text;
    browser->appId(&text);
    EXPECT_EQ(text, "raw");
    browser->browsersGroup()->pluginName(&text);
    EXPECT_EQ(text, "plugin");
}

TEST(CoreRelease, DroppedObjectGoesUnlessItsOwnCentreHasListeners)
{
    ScriptPage page;
    addProbe(page);
    RawPage raw(page.core());
    const QJsonObject probe = raw.bind("CoreProbe");
    const auto dataOf = [](const QJsonObject& answer) {
        return answer.value("v").toObject().value("v").toObject().value("data").toObject();
    };
    KCoreChild::destroyed = 0;
    KCoreTask::destroyed = 0;

    const QJsonObject child = dataOf(raw.call(probe, "child"));
    raw.send({{"op", "release"}, {"ids", QJsonArray{child.value("id")}}});
    EXPECT_EQ(KCoreChild::destroyed, 1);
    EXPECT_FALSE(raw.call(child, "ping").value("e").toString().isEmpty());

    const QJsonObject task = dataOf(raw.call(probe, "task"));
    raw.call(task, "addEventListener", {"progress", fn(5)});
    raw.send({{"op", "release"}, {"ids", QJsonArray{task.value("id")}}});
    EXPECT_EQ(KCoreTask::destroyed, 0);
    const QJsonObject heard = raw.call(task, "dispatchEvent", {"progress", true, 40});
    EXPECT_EQ(RawPage::queued(heard, "c"), (QJsonArray{QJsonArray{"c", 5, QJsonArray{40}}}));

    raw.call(task, "removeEventListener", {"progress"});
    raw.send({{"op", "release"}, {"ids", QJsonArray{task.value("id"), 999, "x"}}});
    EXPECT_EQ(KCoreTask::destroyed, 1);
    EXPECT_EQ(page.core().events().instanceCenterCount(), 0u);
}

// A page whose byte buffers fill its budget may hold some it has dropped: the refusal asks its bridge
// to collect, and once the page has released them it is asked no more.
TEST(CoreRelease, AFullBudgetAsksThePageToCollect)
{
    ScriptPage page;
    addProbe(page);
    RawPage raw(page.core());
    const QJsonObject manager = raw.bind("ByteBufferManager");
    const auto create = [&] {
        return raw.call(manager, "create", {QJsonObject{{"$", "o"}, {"v", QJsonObject{{"size", 1}}}}});
    };
    const auto envelope = [](const QJsonObject& answer) { return answer.value("v").toObject().value("v").toObject(); };
    QJsonArray held;
    QJsonObject answer = create();
    for (; envelope(answer).value("success") == true && held.size() < 5000; answer = create()) {
        ASSERT_FALSE(answer.contains("g")) << held.size();
        held.append(envelope(answer).value("data").toObject().value("id"));
    }
    EXPECT_EQ(held.size(), 1024);
    EXPECT_EQ(answer.value("g"), 1);

    raw.send({{"op", "release"}, {"ids", held}});
    answer = create();
    EXPECT_EQ(envelope(answer).value("success"), true);
    EXPECT_FALSE(answer.contains("g"));
}

TEST(CoreTracer, FilteredMembersAreHiddenFromThatPageOnly)
{
    class HidingTracer final : public IJSMemberTracer
    {
    public:
        bool filterMembers(const char*, const CallerContext* caller, MemberTable* table, MemberTable* filtered) override
        {
            if (caller->browserId != hideFrom)
                return false;
            for (const MemberEntry& entry : table->entries)
                if (entry.name != u"echo")
                    filtered->entries.push_back(entry);
            return true;
        }
        void beforeMemberCall(const char* scriptName, const CallerContext*, const MemberEntry* entry) override
        {
            traced.push_back(std::string(scriptName) + "." + QString::fromStdU16String(entry->name).toStdString());
        }
        std::int32_t hideFrom = 0;
        std::vector<std::string> traced;
    } tracer;

    ScriptPage page;
    addProbe(page);
    RawPage raw(page.core());
    tracer.hideFrom = raw.id();
    page.core().setMemberTracer(&tracer);

    const QJsonObject mine = page.bind("CoreProbe").toObject();
    const QJsonObject theirs = raw.bind("CoreProbe");
    EXPECT_TRUE(page.members(mine).contains("echo"));
    EXPECT_FALSE(page.members(theirs).contains("echo"));
    EXPECT_EQ(page.members(theirs).size(), page.members(mine).size() - 1);

    // Forging the hidden member's id does not reach it.
    const QJsonObject forged = raw.send(
        {{"op", "call"}, {"obj", theirs.value("id")}, {"m", RawPage::memberId(mine, "echo")}, {"args", QJsonArray{}}});
    EXPECT_FALSE(forged.value("e").toString().isEmpty());
    // The members left keep their own ids.
    EXPECT_EQ(raw.call(theirs, "child").value("v").toObject().value("v").toObject().value("success"), true);
    page.call("CoreProbe.echo");
    EXPECT_EQ(tracer.traced, (std::vector<std::string>{"ZuvEvazedazo.CoreProbe.child", "ZuvEvazedazo.CoreProbe.echo"}));
    page.core().setMemberTracer(nullptr);
}

TEST(CoreObjectManager, BindReturnPublishAndFind)
{
    dorodaz::KObjectManager objects;
    auto* probe = new KBindProbe;
    const KJSVariant argument = makeBstrVariant(u"view", -1);
    KJSVariant out;
    EXPECT_EQ(objects.bindObject(probe, nullptr, &argument, 0), E_POINTER);
    EXPECT_EQ(objects.bindObject(nullptr, &out, &argument, 0), E_POINTER);
    EXPECT_EQ(objects.bindObject(probe, &out, &argument, 0), S_OK);
    EXPECT_EQ(probe->argumentAtStart, &argument);
    EXPECT_EQ(out.unknown(), static_cast<IUnknown*>(static_cast<IJSExtentionObject*>(probe)));
    EXPECT_EQ(probe->refCount(), 1u); // the caller's reference passed to the value
    out.clear();

    KJSVariant result = makeBstrVariant(u"answer", -1);
    const OLECHAR* text = result.variant().bstrVal;
    KJSVariant target;
    EXPECT_EQ(objects.returnResult(nullptr, &result, &target), S_OK);
    EXPECT_EQ(target.variant().bstrVal, text);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(objects.returnResult(nullptr, &target, &target), S_OK);
    EXPECT_EQ(target.variant().bstrVal, text);
    EXPECT_EQ(objects.returnResult(nullptr, &target, nullptr), E_POINTER);

    MemberList list;
    const auto callback =
        +[](IJSExtentionObject*, const CallerContext*, const MemberArgs*, KJSVariant*, void*) { return S_OK; };
    const MemberParamDesc params[] = {{VT_BSTR, ParamAttribute::Required, u"name"}, {VT_I4, ParamAttribute::Optional}};
    EXPECT_EQ(objects.registerMember(&list, u"first", MemberKind::Method, 0x40, VT_JSON, callback, 2, params), S_OK);
    EXPECT_EQ(objects.registerMember(&list, u"second", MemberKind::Getter, 0, VT_UNKNOWN, callback, 0, nullptr), S_OK);
    EXPECT_EQ(objects.registerMember(&list, nullptr, MemberKind::Method, 0, 0, callback, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(objects.registerMember(&list, u"third", MemberKind::Method, 0, 0, nullptr, 0, nullptr), E_INVALIDARG);
    MemberTable table;
    EXPECT_EQ(objects.buildMemberTable(&list, &table), S_OK);
    ASSERT_EQ(table.entries.size(), 2u);
    EXPECT_EQ(table.entries[0].params[1].name, u"");
    MemberTable published;
    EXPECT_EQ(objects.publishMemberTable(&table, &published), S_OK);
    EXPECT_EQ(published.entries.size(), 2u);
    EXPECT_EQ(objects.publishMemberTable(&table, nullptr), E_POINTER);

    EXPECT_EQ(objects.findMember(&table, 0, MemberKind::Method)->name, u"first");
    EXPECT_EQ(objects.findMember(&table, 1, MemberKind::Getter)->name, u"second");
    EXPECT_EQ(objects.findMember(&table, 1, MemberKind::Method), nullptr);
    EXPECT_EQ(objects.findMember(&table, 2, MemberKind::Method), nullptr);
    EXPECT_EQ(objects.findMember(nullptr, 0, MemberKind::Method), nullptr);
    EXPECT_EQ(objects.context(), objects.context());
    EXPECT_NE(objects.context(), 0u);
}

// The pages that count their budgets together share one key, which outlives none of them, and a
// watcher hears each page that closes.
TEST(CorePages, BudgetsCountAPageWithThosePartOfItAndWatchersHearEachClose)
{
    struct Watcher final : IJSPageWatcher
    {
        std::vector<std::int32_t> closed;
        void pageClosed(std::int32_t browserId) override { closed.push_back(browserId); }
    } watcher;
    ScriptPage first;
    dorodaz::KScriptCore& core = first.core();
    core.watchPages(&watcher);
    core.watchPages(&watcher); // once
    const std::int32_t page = core.openPage({}, nullptr);
    dorodaz::PageInfo partOf;
    partOf.budgetId = page;
    const std::int32_t frame = core.openPage(partOf, nullptr);
    const std::int32_t other = core.openPage({}, nullptr);
    EXPECT_EQ(dorodaz::pageBudgetKey({page, 0}), page);
    EXPECT_EQ(dorodaz::pageBudgetKey({frame, 0}), page);
    EXPECT_EQ(dorodaz::pageBudgetKey({other, 0}), other);

    core.closePage(frame);
    core.unwatchPages(&watcher);
    core.closePage(other);
    EXPECT_EQ(watcher.closed, std::vector<std::int32_t>{frame});
    // A caller whose page went counts with no page.
    EXPECT_NE(dorodaz::pageBudgetKey({frame, 0}), page);
    EXPECT_NE(dorodaz::pageBudgetKey({frame, 0}), dorodaz::pageBudgetKey({other, 0}));
    core.closePage(page);
}

namespace {
// A page that takes what is posted to it and drops it.
struct QuietPage final : dorodaz::IPageTransport
{
    void post(const QByteArray&) override {}
};
} // namespace

// A page runs two long tasks at a time with its frames, tasks and work without a promise alike;
// another page's long work does not wait behind them; a page that goes stops what runs and
// tells what waits that nobody hears it.
TEST(CoreLongWork, APageWithItsFramesRunsTwoAtATimeAndTakesThemWithIt)
{
    ScriptPage first;
    dorodaz::KScriptCore& core = first.core();
    dorodaz::KPromiseService& promises = core.promises();
    QuietPage quiet;
    const std::int32_t page = core.openPage({}, &quiet);
    dorodaz::PageInfo partOf;
    partOf.budgetId = page;
    const std::int32_t frame = core.openPage(partOf, &quiet);
    const std::int32_t other = core.openPage({}, &quiet);

    std::atomic<int> running{0}, most{0}, stopped{0};
    std::atomic<bool> release{false};
    const auto blocking = [&] {
        const int now = ++running;
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        while (!release && !dorodaz::longTaskAbandoned())
            std::this_thread::yield();
        if (dorodaz::longTaskAbandoned())
            ++stopped;
        --running;
    };
    for (const std::int32_t caller : {page, frame, page, frame, page}) {
        const CallerContext context{caller, 0};
        KJSVariant promise;
        ASSERT_EQ(promises.runLongTask(
                      &context, [&](KJSVariant&, QString&) { blocking(); }, &promise),
                  S_OK);
    }
    bool ranWaiting = false;
    std::optional<bool> heardWaiting;
    const CallerContext ofFrame{frame, 0};
    ASSERT_EQ(promises.runLongWork(
                  &ofFrame, [&] { ranWaiting = true; }, [&](bool heard) { heardWaiting = heard; }),
              S_OK);

    ASSERT_TRUE(ScriptPage::waitFor([&] { return running == 2; }));
    std::optional<bool> heardOther;
    const CallerContext ofOther{other, 0};
    ASSERT_EQ(promises.runLongWork(
                  &ofOther, [] {}, [&](bool heard) { heardOther = heard; }),
              S_OK);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return heardOther.has_value(); })) << "another page waits for none of them";
    EXPECT_TRUE(*heardOther);
    EXPECT_EQ(running, 2);

    core.closePage(frame);
    core.closePage(page);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return running == 0 && heardWaiting.has_value(); }));
    EXPECT_EQ(most, 2) << "at most two of the page's long tasks ran at once";
    EXPECT_EQ(stopped, 2) << "the two that ran stopped when their page went";
    EXPECT_FALSE(*heardWaiting) << "work that waited hears that its page went";
    EXPECT_FALSE(ranWaiting);
    EXPECT_EQ(promises.runLongWork(
                  &ofFrame, [] {}, [](bool) {}),
              E_FAIL)
        << "a page that went has no long work";
    core.closePage(other);
}

// A promise's value past what an answer may carry rejects it with the reason, and one within
// fulfils it, whatever the bound is.
TEST(CorePromises, AValuePastTheBoundRejectsThePromise)
{
    ScriptPage page;
    page.core().setMostAnswer(4096);
    dorodaz::KPromiseService& promises = page.core().promises();
    const CallerContext caller{page.browserId(), 1};
    const auto settled = [&](const QString& text) {
        KJSVariant result;
        const PromiseHandle handle = promises.createPromise(&caller, &result);
        promises.resolve(handle, KJSVariant::fromString(text));
        return page.await(QJsonObject{{"$", "p"}, {"id", double(std::uintptr_t(handle))}});
    };
    const auto within = settled(QString(4000, 'a'));
    EXPECT_TRUE(within.fulfilled);
    EXPECT_EQ(within.value, QString(4000, 'a'));
    const auto past = settled(QString(4096, 'a'));
    EXPECT_FALSE(past.fulfilled);
    EXPECT_EQ(past.value, "the value is too large for the bridge: 4103 bytes of JSON, at most 4096");
}
