// The script-object base: reference counting, interface queries, the class id and the road of a member call.

#include "dorodaz/script/scriptcore.h"
#include "framework/jsobject.h"
#include "framework/objectwarp.h"
#include "values/kjsonvalue.h"

#include <gtest/gtest.h>

namespace {

class KProbe : public KJCExtendJsObj<KProbe>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Probe";
    static constexpr CreationMode creationMode = CreationMode::Child;
    static inline int destroyed = 0;
    static inline int calls = 0;

    ~KProbe() override { ++destroyed; }
    void registerMethods(const CallerContext*, MemberList& list)
    {
        MemberRegistrar<KProbe>(list)
            .method<&KProbe::echo>(u"echo", {param::any})
            .method<&KProbe::refuse>(u"refuse")
            .getter<&KProbe::value>(u"value");
    }
    HRESULT echo(MemberCall& call)
    {
        ++calls;
        return call.succeed(KJSVariant(call.arg(0)));
    }
    HRESULT refuse(MemberCall& call)
    {
        ++calls;
        return call.fail(ErrorCode::Failed, "refused");
    }
    HRESULT value(MemberCall& call)
    {
        ++calls;
        *call.result() = KJSVariant::fromInt(5);
        return S_OK;
    }
};

class KSingleProbe : public KJCExtendJsObj<KSingleProbe>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.SingleProbe";
    void registerMethods(const CallerContext*, MemberList&) {}
};

struct TracerCall
{
    std::string scriptName;
    CallerContext caller;
    std::u16string member;
};

class RecordingTracer final : public IJSMemberTracer
{
public:
    bool filterMembers(const char*, const CallerContext*, MemberTable*, MemberTable*) override { return false; }
    void beforeMemberCall(const char* scriptName, const CallerContext* caller, const MemberEntry* entry) override
    {
        calls.push_back({scriptName, *caller, entry->name});
    }
    std::vector<TracerCall> calls;
};

// A script core of its own, installed for the test.
class ObjectBase : public ::testing::Test
{
protected:
    ObjectBase() { dorodaz::SetTBXJSCore(&core); }
    ~ObjectBase() override { dorodaz::SetTBXJSCore(nullptr); }

    // A bound probe with its members registered; the value holds the host's reference.
    KProbe* boundProbe()
    {
        EXPECT_EQ(KProbe::createInstance(&bound, nullptr), S_OK);
        auto* probe = static_cast<KProbe*>(bound.unknown());
        EXPECT_EQ(probe->registerMembers(&caller, &published), S_OK);
        return probe;
    }
    std::uint32_t idOf(const char16_t* name) const
    {
        for (const MemberEntry& entry : published.entries)
            if (entry.name == name)
                return entry.id;
        ADD_FAILURE() << "no member";
        return 0;
    }

    dorodaz::KScriptCore core;
    const CallerContext caller{7, 70};
    KJSVariant bound;
    MemberTable published;
};

ComPtr<IJSONValue> envelopeOf(const KJSVariant& value)
{
    return ComPtr<IJSONValue>::query(value.unknown(), IID_IJSONValue);
}

} // namespace

TEST_F(ObjectBase, QueryInterfaceGivesOnePointerForBothIds)
{
    KProbe* probe = boundProbe();
    void* asUnknown = nullptr;
    void* asObject = nullptr;
    EXPECT_EQ(probe->QueryInterface(IID_IUnknown, &asUnknown), S_OK);
    EXPECT_EQ(probe->QueryInterface(IID_IJSExtentionObject, &asObject), S_OK);
    EXPECT_EQ(asUnknown, asObject);
    EXPECT_EQ(asObject, static_cast<IJSExtentionObject*>(probe));
    EXPECT_EQ(probe->refCount(), 3u);
    probe->Release();
    probe->Release();

    for (const IID& other : {IID_IJSONValue, IID_IJSObjectWarp, IID_IDispatch}) {
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(probe->QueryInterface(other, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(probe->refCount(), 1u);
}

TEST_F(ObjectBase, NewObjectGoesWithTheHostsLastReference)
{
    KProbe::destroyed = 0;
    KProbe* probe = boundProbe();
    EXPECT_EQ(probe->refCount(), 1u);
    bound.clear();
    EXPECT_EQ(KProbe::destroyed, 1);
}

TEST_F(ObjectBase, SingletonNeverReachesZero)
{
    KJSVariant first, second;
    ASSERT_EQ(KSingleProbe::createInstance(&first, nullptr), S_OK);
    ASSERT_EQ(KSingleProbe::createInstance(&second, nullptr), S_OK);
    auto* single = static_cast<KSingleProbe*>(first.unknown());
    EXPECT_EQ(second.unknown(), first.unknown());
    EXPECT_EQ(single->refCount(), 3u);
    first.clear();
    second.clear();
    EXPECT_EQ(single->refCount(), 1u);
}

TEST_F(ObjectBase, ClassIdIsAskedOnceAndNeverCachedWithoutCore)
{
    dorodaz::SetTBXJSCore(nullptr);
    KSingleProbe single;
    EXPECT_EQ(std::uint32_t(single.classId()), 0x80004005u);

    dorodaz::SetTBXJSCore(&core);
    const std::int32_t id = single.classId();
    EXPECT_GE(id, 0);
    EXPECT_EQ(single.classId(), id);
    EXPECT_EQ(KSingleProbe().classId(), id);                // one id for the class
    EXPECT_EQ(core.classRegistry()->newClassId(0), id + 1); // the registry was asked once
}

TEST_F(ObjectBase, FailureAnswerStillReachesTheHost)
{
    KProbe* probe = boundProbe();
    KJSVariant result, out;
    const MemberArgs none{};
    EXPECT_EQ(probe->callMember(&caller, idOf(u"refuse"), &none, &result, &out, nullptr), S_FALSE);
    const auto envelope = envelopeOf(out);
    ASSERT_TRUE(envelope);
    EXPECT_FALSE(envelope->getBool("success", true));
    EXPECT_EQ(envelope->getInt("code", 0), 3);
    EXPECT_EQ(envelope->getString("msg", {}), "refused");

    KJSVariant argument = KJSVariant::fromInt(11);
    const MemberArgs one{1, &argument};
    EXPECT_EQ(probe->callMember(&caller, idOf(u"echo"), &one, &result, &out, nullptr), S_OK);
    EXPECT_EQ(envelopeOf(out)->getInt("data", 0), 11);
}

TEST_F(ObjectBase, UnknownMemberFailsWithoutCallingOrTracing)
{
    KProbe* probe = boundProbe();
    RecordingTracer tracer;
    core.setMemberTracer(&tracer);
    KProbe::calls = 0;
    KJSVariant result;
    KJSVariant out = KJSVariant::fromInt(-1);
    const MemberArgs none{};
    // An id the table lacks, and a getter's id asked for as a method.
    for (std::uint32_t id : {99u, 0xFFFFFFFFu, idOf(u"value")}) {
        EXPECT_EQ(probe->callMember(&caller, id, &none, &result, &out, nullptr), E_FAIL) << id;
        EXPECT_EQ(out.variant().lVal, -1);
    }
    EXPECT_EQ(probe->getMember(&caller, idOf(u"echo"), &out, &result, nullptr), E_FAIL);
    EXPECT_EQ(probe->putMember(&caller, idOf(u"value"), &result, nullptr), E_FAIL);
    EXPECT_EQ(KProbe::calls, 0);
    EXPECT_TRUE(tracer.calls.empty());
    core.setMemberTracer(nullptr);
}

TEST_F(ObjectBase, GetterValueIsHandedToTheHost)
{
    KProbe* probe = boundProbe();
    KJSVariant value, out;
    EXPECT_EQ(probe->getMember(&caller, idOf(u"value"), &out, &value, nullptr), S_OK);
    EXPECT_EQ(out.vt(), VT_I4);
    EXPECT_EQ(out.variant().lVal, 5);
}

TEST_F(ObjectBase, TracerHearsOfEachCallFirst)
{
    KProbe* probe = boundProbe();
    RecordingTracer tracer;
    core.setMemberTracer(&tracer);
    KJSVariant result, out;
    const MemberArgs none{};
    probe->callMember(&caller, idOf(u"echo"), &none, &result, &out, nullptr);
    probe->getMember(&caller, idOf(u"value"), &out, &result, nullptr);
    ASSERT_EQ(tracer.calls.size(), 2u);
    EXPECT_EQ(tracer.calls[0].scriptName, "ZuvEvazedazo.Probe");
    EXPECT_EQ(tracer.calls[0].caller, caller);
    EXPECT_EQ(tracer.calls[0].member, u"echo");
    EXPECT_EQ(tracer.calls[1].member, u"value");
    core.setMemberTracer(nullptr);
}

TEST_F(ObjectBase, WithoutCoreNothingIsCalled)
{
    KProbe* probe = boundProbe();
    const std::uint32_t echo = idOf(u"echo");
    dorodaz::SetTBXJSCore(nullptr);
    KProbe::calls = 0;
    KJSVariant result, out;
    const MemberArgs none{};
    EXPECT_EQ(probe->callMember(&caller, echo, &none, &result, &out, nullptr), E_FAIL);
    EXPECT_EQ(probe->getMember(&caller, idOf(u"value"), &out, &result, nullptr), E_FAIL);
    EXPECT_EQ(probe->putMember(&caller, echo, &result, nullptr), E_FAIL);
    MemberTable table;
    EXPECT_EQ(probe->registerMembers(&caller, &table), E_FAIL);
    EXPECT_EQ(KProbe::calls, 0);
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(ObjectBase, CreationArgumentAndMode)
{
    KProbe* probe = boundProbe();
    probe->getCreationMode(nullptr);
    std::uint32_t mode = 0;
    probe->getCreationMode(&mode);
    EXPECT_EQ(mode, 1u);
    const KJSVariant argument = KJSVariant::fromInt(3);
    probe->setCreationArg(&argument);
    EXPECT_EQ(probe->creationArg(), &argument);
    probe->setCreationMode(2);
    probe->getCreationMode(&mode);
    EXPECT_EQ(mode, 2u);
}

TEST_F(ObjectBase, WrapperIdIsModeAndClassId)
{
    // Class ids 1 to 4 go elsewhere, so the singleton gets 5.
    for (int i = 0; i < 4; ++i)
        core.classRegistry()->newClassId(0);
    KJSVariant value;
    ASSERT_EQ(KSingleProbe::createInstance(&value, nullptr), S_OK);
    IUnknown* single = value.unknown();
    KJSObjectWarp::wrap(value);
    const auto warp = ComPtr<IJSObjectWarp>::query(value.unknown(), IID_IJSObjectWarp);
    ASSERT_TRUE(warp);
    EXPECT_EQ(warp->objectId(), 0x30000005u);
    EXPECT_EQ(static_cast<IUnknown*>(warp->object()), single);
    void* out = nullptr;
    EXPECT_EQ(warp->QueryInterface(IID_IUnknown, &out), S_OK);
    warp->Release();
    EXPECT_EQ(warp->QueryInterface(IID_IJSONValue, &out), E_NOINTERFACE);

    // The wrapper holds the object while it lives.
    KProbe::destroyed = 0;
    KJSVariant child;
    ASSERT_EQ(KProbe::createInstance(&child, nullptr), S_OK);
    KJSVariant wrapped(child);
    KJSObjectWarp::wrap(wrapped);
    child.clear();
    EXPECT_EQ(KProbe::destroyed, 0);
    wrapped.clear();
    EXPECT_EQ(KProbe::destroyed, 1);

    // Anything that is no script object of the library stays as it is.
    auto json = makeJsonObject();
    KJSVariant plain = KJSVariant::fromUnknown(json.get());
    KJSObjectWarp::wrap(plain);
    EXPECT_EQ(plain.unknown(), static_cast<IUnknown*>(json.get()));
    KJSVariant number = KJSVariant::fromInt(1);
    KJSObjectWarp::wrap(number);
    EXPECT_EQ(number.vt(), VT_I4);
}
