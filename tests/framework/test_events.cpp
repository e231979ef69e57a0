// The four event members, the object's event centre, and the Event object that every page shares.

#include "dorodaz/script/page.h"
#include "dorodaz/script/scriptcore.h"
#include "dorodaz/script/services.h"
#include "framework/events.h"
#include "scriptpage.h"
#include "values/kjsonvalue.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// Remembers what each member handed it and answers with `status`.
class RecordingCentre final : public IKJSExtentionApiEvent
{
public:
    HRESULT addEventListener(const QString& name, const CallerContext* caller, const KJSVariant* callback,
                             void* extra) override
    {
        record("add", name, caller, callback, extra);
        return status;
    }
    HRESULT removeEventListener(const QString& name, const CallerContext* caller, const KJSVariant* callback,
                                void* extra) override
    {
        record("remove", name, caller, callback, extra);
        return status;
    }
    HRESULT dispatchEvent(const QString& name, const CallerContext* target, const KJSVariantList* args) override
    {
        record("dispatch", name, target, nullptr, nullptr);
        this->args = *args;
        return status;
    }
    HRESULT getAllEventInfo(KJSVariant* result) override
    {
        operation = "info";
        *result = KJSVariant::fromInt(1234);
        return status;
    }

    HRESULT status = S_OK;
    std::string operation;
    QString name;
    CallerContext caller;
    const KJSVariant* callbackSeen = nullptr;
    KJSVariant callback;
    void* extra = nullptr;
    KJSVariantList args;

private:
    void record(const char* op, const QString& n, const CallerContext* c, const KJSVariant* cb, void* x)
    {
        operation = op;
        name = n;
        caller = *c;
        callbackSeen = cb;
        callback = cb ? *cb : KJSVariant();
        extra = x;
    }
};

// Arguments of one member call, owned here.
struct Call
{
    explicit Call(KJSVariantList values) : items(std::move(values)), args{items.size(), items.data()} {}
    MemberCall call(void* extra = nullptr) { return MemberCall(&caller, &args, &result, extra); }

    KJSVariantList items;
    MemberArgs args;
    const CallerContext caller{5, 50};
    KJSVariant result;
};

KJSVariant text(const char16_t* t) { return makeBstrVariant(t, -1); }

class KEventProbe : public KJCExtendJsEventObj<KEventProbe>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.EventProbe";
    void registerMethods(const CallerContext*, MemberList&) {}
};

class KTaskProbe : public KJCExtendJsObj_InstanceLevelEvent<KTaskProbe>
{
public:
    static constexpr const char* scriptName = "";
    static constexpr CreationMode creationMode = CreationMode::Child;
    void registerMethods(const CallerContext*, MemberList&) {}
};

// A second page on the same core that speaks raw messages.
class RawPage final : private dorodaz::IPageTransport
{
public:
    explicit RawPage(dorodaz::KScriptCore& core) : m_core(core), m_id(core.openPage({"raw", nullptr, {}, 2}, this)) {}
    QJsonObject send(const QJsonObject& request)
    {
        return QJsonDocument::fromJson(m_core.handleMessage(m_id, QJsonDocument(request).toJson())).object();
    }
    QJsonObject call(const QJsonObject& bound, const QString& member, const QJsonArray& args)
    {
        for (const QJsonArray entries = bound.value("m").toArray(); const QJsonValue& m : entries)
            if (m.toArray().at(0) == member)
                return send({{"op", "call"}, {"obj", bound.value("id")}, {"m", m.toArray().at(2)}, {"args", args}});
        ADD_FAILURE() << "no member " << member.toStdString();
        return {};
    }
    // The functions the page was asked to call, from answers and posted messages alike.
    static std::vector<QJsonArray> callsIn(const QJsonObject& message)
    {
        std::vector<QJsonArray> calls;
        for (const QJsonArray entries = message.value("q").toArray(); const QJsonValue& item : entries)
            if (item.toArray().at(0) == QLatin1String("c"))
                calls.push_back(item.toArray());
        return calls;
    }
    std::vector<QJsonObject> posted;

private:
    void post(const QByteArray& message) override { posted.push_back(QJsonDocument::fromJson(message).object()); }
    dorodaz::KScriptCore& m_core;
    std::int32_t m_id;
};

} // namespace

TEST(EventsDispatch, TargetAndArgumentsFollowIsInsidePlugin)
{
    const struct
    {
        const char* label;
        KJSVariantList args;
        bool toCaller;
        std::vector<std::int32_t> eventArgs;
    } cases[] = {
        {"name only", {text(u"x")}, true, {}},
        {"false",
         {text(u"x"), KJSVariant::fromBool(false), KJSVariant::fromInt(1), KJSVariant::fromInt(2)},
         false,
         {1, 2}},
        {"true", {text(u"x"), KJSVariant::fromBool(true), KJSVariant::fromInt(1)}, true, {1}},
        {"zero", {text(u"x"), KJSVariant::fromInt(0)}, false, {}},
        {"text", {text(u"x"), text(u"abc")}, false, {}}, // no boolean form: read as false
    };
    for (const auto& c : cases) {
        RecordingCentre centre;
        centre.status = E_FAIL; // never reported
        Call call(c.args);
        MemberCall member = call.call();
        EXPECT_EQ(eventmembers::dispatch(&centre, member), S_OK) << c.label;
        EXPECT_EQ(centre.operation, "dispatch");
        EXPECT_EQ(centre.name, "x");
        EXPECT_EQ(centre.caller, c.toCaller ? call.caller : CallerContext::allPages()) << c.label;
        ASSERT_EQ(centre.args.size(), c.eventArgs.size()) << c.label;
        for (std::size_t i = 0; i < c.eventArgs.size(); ++i)
            EXPECT_EQ(centre.args[i].variant().lVal, c.eventArgs[i]);
    }

    // The event's arguments are copies: a text shares its buffer.
    RecordingCentre centre;
    Call call({text(u"x"), KJSVariant::fromBool(false), text(u"payload")});
    MemberCall member = call.call();
    eventmembers::dispatch(&centre, member);
    ASSERT_EQ(centre.args.size(), 1u);
    EXPECT_EQ(centre.args[0].variant().bstrVal, call.items[2].variant().bstrVal);
}

TEST(EventsListeners, AddHandsTheArgumentItselfAndRemoveAnEmptyValueWhenNoneCame)
{
    RecordingCentre centre;
    centre.status = 0x12345; // returned as it is
    int extra = 0;
    Call add({text(u"ping"), KJSVariant::fromInt(9)});
    MemberCall adding = add.call(&extra);
    EXPECT_EQ(eventmembers::add(&centre, adding), 0x12345);
    EXPECT_EQ(centre.callbackSeen, &add.items[1]);
    EXPECT_EQ(centre.caller, add.caller);
    EXPECT_EQ(centre.extra, &extra);

    Call removeAll({text(u"ping")});
    MemberCall removing = removeAll.call();
    EXPECT_EQ(eventmembers::remove(&centre, removing), 0x12345);
    EXPECT_EQ(centre.operation, "remove");
    EXPECT_EQ(centre.callback.vt(), VT_EMPTY);

    Call removeOne({text(u"ping"), KJSVariant::fromInt(9)});
    MemberCall removingOne = removeOne.call();
    eventmembers::remove(&centre, removingOne);
    EXPECT_EQ(centre.callback.variant().lVal, 9);

    // Without arguments nothing is read past the count.
    Call bare({});
    MemberCall adding2 = bare.call();
    eventmembers::add(&centre, adding2);
    EXPECT_EQ(centre.name, "");
    EXPECT_EQ(centre.callbackSeen->vt(), VT_EMPTY);
}

TEST(EventsListeners, EventNameIsTheArgumentsText)
{
    auto object = makeJsonObject();
    const struct
    {
        KJSVariant name;
        QString expected;
    } cases[] = {
        {KJSVariant::fromInt(5), "5"},
        {KJSVariant::fromDouble(1.5), "1.5"},
        {KJSVariant::fromUnknown(object.get()), ""},
        {KJSVariant::null(), ""},
        {makeBstrVariant(u"a\0b", 3), QString::fromUtf16(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        RecordingCentre centre;
        Call call({c.name, KJSVariant()});
        MemberCall member = call.call();
        eventmembers::add(&centre, member);
        EXPECT_EQ(centre.name, c.expected);
    }
}

TEST(EventsListeners, AllEventInfoIsWhateverTheCentreWrites)
{
    RecordingCentre centre;
    centre.status = S_FALSE;
    Call call({});
    MemberCall member = call.call();
    EXPECT_EQ(eventmembers::allInfo(&centre, member), S_FALSE);
    EXPECT_EQ(call.result.variant().lVal, 1234);
}

TEST(EventsCentre, WithoutCentreEveryMemberFails)
{
    Call call({text(u"x"), KJSVariant::fromInt(1)});
    MemberCall member = call.call();
    EXPECT_EQ(eventmembers::add(nullptr, member), E_FAIL);
    EXPECT_EQ(eventmembers::remove(nullptr, member), E_FAIL);
    EXPECT_EQ(eventmembers::dispatch(nullptr, member), E_FAIL);
    EXPECT_EQ(eventmembers::allInfo(nullptr, member), E_FAIL);
    EXPECT_TRUE(call.result.isEmpty());

    // An object with no script core has no centre, so its members fail the same way.
    KEventProbe probe;
    EXPECT_EQ(probe.eventCenter(), nullptr);
    EXPECT_EQ(probe.addEventListener(member), E_FAIL);
    EXPECT_EQ(probe.dispatchEvent(member), E_FAIL);
    KTaskProbe task;
    EXPECT_EQ(task.eventCenter(), nullptr);
    EXPECT_EQ(task.getAllEventInfo(member), E_FAIL);
}

TEST(EventsCentre, ClassCentreIsFetchedOnceAndSharedByTheClass)
{
    dorodaz::KScriptCore core;
    auto first = ComPtr<KEventProbe>::adopt(new KEventProbe);
    EXPECT_EQ(first->eventCenter(), nullptr); // no core yet: nothing kept
    dorodaz::SetTBXJSCore(&core);
    IKJSExtentionApiEvent* centre = first->eventCenter();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(first->eventCenter(), centre);
    auto second = ComPtr<KEventProbe>::adopt(new KEventProbe);
    EXPECT_EQ(second->eventCenter(), centre);
    EXPECT_EQ(core.eventService()->classEventCenter(std::uint32_t(first->classId())), centre);
    dorodaz::SetTBXJSCore(nullptr);
}

TEST(EventsCentre, InstanceCentreBelongsToTheObjectAndGoesBackWithIt)
{
    dorodaz::KScriptCore core;
    dorodaz::SetTBXJSCore(&core);
    auto first = ComPtr<KTaskProbe>::adopt(new KTaskProbe);
    auto second = ComPtr<KTaskProbe>::adopt(new KTaskProbe);
    IKJSExtentionApiEvent* centre = first->eventCenter();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(first->eventCenter(), centre);
    EXPECT_NE(second->eventCenter(), centre);
    EXPECT_EQ(core.events().instanceCenterCount(), 2u);
    first = nullptr;
    EXPECT_EQ(core.events().instanceCenterCount(), 1u);
    second = nullptr;
    EXPECT_EQ(core.events().instanceCenterCount(), 0u);
    dorodaz::SetTBXJSCore(nullptr);
}

TEST(EventsCentre, ObjectOutlivingItsCoreDoesNotReachBackIntoIt)
{
    auto core = std::make_unique<dorodaz::KScriptCore>();
    dorodaz::SetTBXJSCore(core.get());
    auto task = ComPtr<KTaskProbe>::adopt(new KTaskProbe);
    ASSERT_NE(task->eventCenter(), nullptr);
    // The core goes first, as at exit when a process-wide object still holds a task: its centres go
    // with it, and the task must not hand its centre back to a core that is gone.
    core.reset();
    EXPECT_EQ(dorodaz::GetTBXJSCore(), nullptr);
    task = nullptr;
}

TEST(EventsPages, EveryPageMeetsInTheEventCentre)
{
    ScriptPage page;
    RawPage other(page.core());
    const auto heard = page.function();
    EXPECT_TRUE(js::isUndefined(page.call("Event.addEventListener", {"news", heard})));

    const QJsonObject event = other.send({{"op", "bind"}, {"name", "Event"}}).value("v").toObject();
    // Only to the dispatching page: nobody listens there.
    other.call(event, "dispatchEvent", {"news", true, 1});
    EXPECT_TRUE(page.calls(heard).empty());
    // To every page: the listener of the first page hears it, posted since it is not in a call.
    other.call(event, "dispatchEvent", {"news", false, 1, "a"});
    ASSERT_EQ(page.calls(heard).size(), 1u);
    EXPECT_EQ(page.calls(heard)[0], (QJsonArray{1, "a"}));
    EXPECT_TRUE(other.posted.empty());

    // A listener's own page hears its dispatch with the answer.
    page.call("Event.dispatchEvent", {"news"});
    EXPECT_EQ(page.calls(heard).size(), 2u);
    EXPECT_EQ(page.calls(heard)[1], QJsonArray{});

    page.call("Event.removeEventListener", {"news"});
    other.call(event, "dispatchEvent", {"news", false});
    EXPECT_EQ(page.calls(heard).size(), 2u);
}

TEST(EventsPages, InstanceMembersWorkOnTheirOwnCentre)
{
    ScriptPage page;
    KJSVariant bound;
    ASSERT_EQ(KTaskProbe::createInstance(&bound, nullptr), S_OK);
    auto* task = static_cast<KTaskProbe*>(bound.unknown());
    const auto heard = page.function();
    Call add({text(u"progress"), KJSVariant()});
    // The listener's function comes from the page, as a member call would see it.
    add.items[1] = KJSVariant::adoptUnknown(page.core().page(page.browserId())->function(heard.id).detach());
    const CallerContext mine{page.browserId(), 1};
    MemberCall adding(&mine, &add.args, &add.result, nullptr);
    EXPECT_EQ(task->addEventListener(adding), S_OK);

    KJSVariantList args{KJSVariant::fromInt(50)};
    task->eventCenter()->dispatchEvent("progress", &mine, &args);
    ASSERT_EQ(page.calls(heard).size(), 1u);
    EXPECT_EQ(page.calls(heard)[0], QJsonArray{50});
    // Another object of the class has a centre of its own with nobody listening.
    auto other = ComPtr<KTaskProbe>::adopt(new KTaskProbe);
    other->eventCenter()->dispatchEvent("progress", &mine, &args);
    EXPECT_EQ(page.calls(heard).size(), 1u);
}
