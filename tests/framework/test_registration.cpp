// Member registration: once a class, event members on top, the tracer's filtered copy, and the rows themselves.

#include "dorodaz/script/scriptcore.h"
#include "framework/events.h"
#include "scriptpage.h"
#include "services/event.h"
#include "values/kjsonvalue.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class KRegProbe : public KJCExtendJsObj<KRegProbe>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.RegProbe";
    static inline int registrations = 0;

    void registerMethods(const CallerContext*, MemberList& list)
    {
        ++registrations;
        using namespace param;
        MemberRegistrar<KRegProbe>(list)
            .method<&KRegProbe::plain>(u"plain")
            .method<&KRegProbe::typed>(u"typed", {named(u"path", text), optional(integer), rest(any)},
                                       MemberFlags{0x80}, VT_BOOL)
            .method<&KRegProbe::throwsStd>(u"throwsStd")
            .method<&KRegProbe::throwsOther>(u"throwsOther")
            .getter<&KRegProbe::plain>(u"Child");
    }
    HRESULT plain(MemberCall& call) { return call.succeed(); }
    HRESULT typed(MemberCall& call) { return call.succeed(); }
    HRESULT throwsStd(MemberCall&) { throw std::runtime_error("boom"); }
    HRESULT throwsOther(MemberCall&) { throw 42; }
};

class KRegEvents : public KJCExtendJsEventObj<KRegEvents>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.RegEvents";
    void registerMethods(const CallerContext*, MemberList& list)
    {
        MemberRegistrar<KRegEvents>(list).method<&KRegEvents::ping>(u"ping");
    }
    HRESULT ping(MemberCall& call) { return call.succeed(); }
};

// Answers as told, and gives the first member alone as its copy.
class FilteringTracer final : public IJSMemberTracer
{
public:
    bool filterMembers(const char* scriptName, const CallerContext* caller, MemberTable* table,
                       MemberTable* filtered) override
    {
        seen.push_back({scriptName, *caller, table});
        if (filter)
            filtered->entries.assign(table->entries.begin(), table->entries.begin() + 1);
        return filter;
    }
    void beforeMemberCall(const char*, const CallerContext*, const MemberEntry*) override {}

    struct Seen
    {
        std::string scriptName;
        CallerContext caller;
        MemberTable* table;
    };
    bool filter = false;
    std::vector<Seen> seen;
};

std::vector<std::u16string> namesOf(const MemberTable& table)
{
    std::vector<std::u16string> names;
    for (const MemberEntry& entry : table.entries)
        names.push_back(entry.name);
    return names;
}

class Registration : public ::testing::Test
{
protected:
    Registration() { dorodaz::SetTBXJSCore(&core); }
    ~Registration() override { dorodaz::SetTBXJSCore(nullptr); }

    dorodaz::KScriptCore core;
    const CallerContext caller{2, 20};
};

const std::vector<std::u16string> kEventMembers{u"addEventListener", u"removeEventListener", u"dispatchEvent",
                                                u"getAllEventInfo"};

} // namespace

TEST_F(Registration, RunsOncePerClassAndPublishesTheSameTable)
{
    KRegProbe::registrations = 0;
    auto first = ComPtr<KRegProbe>::adopt(new KRegProbe);
    auto second = ComPtr<KRegProbe>::adopt(new KRegProbe);
    MemberTable a, b;
    EXPECT_EQ(first->registerMembers(&caller, &a), S_OK);
    EXPECT_EQ(second->registerMembers(&caller, &b), S_OK);
    EXPECT_EQ(KRegProbe::registrations, 1);
    EXPECT_EQ(namesOf(a), (std::vector<std::u16string>{u"plain", u"typed", u"throwsStd", u"throwsOther", u"Child"}));
    EXPECT_EQ(namesOf(b), namesOf(a));
    for (std::size_t i = 0; i < a.entries.size(); ++i)
        EXPECT_EQ(a.entries[i].id, b.entries[i].id);
}

TEST_F(Registration, WithoutCoreNothingIsRegisteredAndTheNextRequestTries)
{
    KRegProbe::registrations = 0;
    auto probe = ComPtr<KRegProbe>::adopt(new KRegProbe);
    dorodaz::SetTBXJSCore(nullptr);
    MemberTable table;
    EXPECT_EQ(probe->registerMembers(&caller, &table), E_FAIL);
    EXPECT_EQ(KRegProbe::registrations, 0);
    EXPECT_TRUE(KRegProbe::classRef().isEmpty());
    dorodaz::SetTBXJSCore(&core);
    EXPECT_EQ(probe->registerMembers(&caller, &table), S_OK);
    EXPECT_EQ(KRegProbe::registrations, 1);
    EXPECT_EQ(table.entries.size(), 5u);
}

TEST_F(Registration, RowsCarryKindFlagsTypesAndParameters)
{
    auto probe = ComPtr<KRegProbe>::adopt(new KRegProbe);
    MemberTable table;
    probe->registerMembers(&caller, &table);
    const MemberEntry& plain = table.entries[0];
    EXPECT_EQ(plain.kind, MemberKind::Method);
    EXPECT_EQ(plain.flags, 0x40u);
    EXPECT_EQ(plain.returnType, VT_JSON);
    EXPECT_TRUE(plain.params.empty());

    const MemberEntry& typed = table.entries[1];
    EXPECT_EQ(typed.flags, 0x80u);
    EXPECT_EQ(typed.returnType, VT_BOOL);
    ASSERT_EQ(typed.params.size(), 3u);
    EXPECT_EQ(typed.params[0].type, VT_BSTR);
    EXPECT_EQ(typed.params[0].attribute, ParamAttribute::Required);
    EXPECT_EQ(typed.params[0].name, u"path");
    EXPECT_EQ(typed.params[1].type, VT_I4);
    EXPECT_EQ(typed.params[1].attribute, ParamAttribute::Optional);
    EXPECT_EQ(typed.params[2].type, VT_VARIANT);
    EXPECT_EQ(typed.params[2].attribute, ParamAttribute::Rest);

    const MemberEntry& child = table.entries[4];
    EXPECT_EQ(child.kind, MemberKind::Getter);
    EXPECT_EQ(child.returnType, VT_UNKNOWN);

    const std::pair<int, std::uint32_t> codes[] = {{0, VT_BSTR},    {1, VT_I4},       {2, VT_BOOL},
                                                   {3, VT_UNKNOWN}, {4, VT_JSON},     {5, VT_SAFEARRAY},
                                                   {6, VT_VARIANT}, {-1, VT_VARIANT}, {100, VT_VARIANT}};
    for (const auto& [code, vt] : codes)
        EXPECT_EQ(param::jsParamTypeToVarType(code), vt) << code;
}

TEST_F(Registration, EventClassesGetTheFourEventMembersLast)
{
    KJSVariant bound;
    ASSERT_EQ(KRegEvents::createInstance(&bound, nullptr), S_OK);
    MemberTable table;
    static_cast<KRegEvents*>(bound.unknown())->registerMembers(&caller, &table);
    std::vector<std::u16string> expected{u"ping"};
    expected.insert(expected.end(), kEventMembers.begin(), kEventMembers.end());
    EXPECT_EQ(namesOf(table), expected);

    const struct
    {
        std::uint32_t returnType;
        std::vector<MemberParam> params;
    } rows[] = {
        {VT_EMPTY,
         {{VT_BSTR, ParamAttribute::Required, u"eventName"}, {VT_VARIANT, ParamAttribute::Required, u"callback"}}},
        {VT_EMPTY,
         {{VT_BSTR, ParamAttribute::Required, u"eventName"}, {VT_VARIANT, ParamAttribute::Optional, u"callback"}}},
        {VT_EMPTY,
         {{VT_BSTR, ParamAttribute::Required, u"eventName"},
          {VT_BOOL, ParamAttribute::Optional, u"isInsidePlugin"},
          {VT_VARIANT, ParamAttribute::Rest, u""}}},
        {VT_SAFEARRAY, {}},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const MemberEntry& entry = table.entries[i + 1];
        EXPECT_EQ(entry.kind, MemberKind::Method);
        EXPECT_EQ(entry.flags, 0u);
        EXPECT_EQ(entry.returnType, rows[i].returnType);
        ASSERT_EQ(entry.params.size(), rows[i].params.size());
        for (std::size_t p = 0; p < entry.params.size(); ++p) {
            EXPECT_EQ(entry.params[p].type, rows[i].params[p].type);
            EXPECT_EQ(entry.params[p].attribute, rows[i].params[p].attribute);
            EXPECT_EQ(entry.params[p].name, rows[i].params[p].name);
        }
    }
}

TEST(RegistrationEvent, EventObjectHasOnlyTheFourMembers)
{
    ScriptPage page;
    const QJsonValue event = page.bind("Event");
    EXPECT_EQ(page.members(event),
              (QStringList{"addEventListener", "removeEventListener", "dispatchEvent", "getAllEventInfo"}));
}

TEST_F(Registration, TracerCopyIsPublishedForThatRequestOnly)
{
    auto probe = ComPtr<KRegProbe>::adopt(new KRegProbe);
    MemberTable table;
    probe->registerMembers(&caller, &table); // no tracer: the class table itself
    EXPECT_EQ(table.entries.size(), 5u);

    FilteringTracer tracer;
    core.setMemberTracer(&tracer);
    tracer.filter = true;
    MemberTable filtered;
    EXPECT_EQ(probe->registerMembers(&caller, &filtered), S_OK);
    EXPECT_EQ(namesOf(filtered), (std::vector<std::u16string>{u"plain"}));
    ASSERT_EQ(tracer.seen.size(), 1u);
    EXPECT_EQ(tracer.seen[0].scriptName, "ZuvEvazedazo.RegProbe");
    EXPECT_EQ(tracer.seen[0].caller, caller);
    EXPECT_EQ(tracer.seen[0].table, &KRegProbe::classRef());

    tracer.filter = false;
    MemberTable whole;
    EXPECT_EQ(probe->registerMembers(&caller, &whole), S_OK);
    EXPECT_EQ(whole.entries.size(), 5u);
    EXPECT_EQ(KRegProbe::classRef().entries.size(), 5u);
    EXPECT_EQ(tracer.seen.size(), 2u); // asked on every request
    core.setMemberTracer(nullptr);
}

TEST_F(Registration, NoExceptionLeavesAMember)
{
    auto probe = ComPtr<KRegProbe>::adopt(new KRegProbe);
    MemberTable table;
    probe->registerMembers(&caller, &table);
    const struct
    {
        std::uint32_t id;
        const char* message;
    } cases[] = {{2, "internal error: boom"}, {3, "internal error: unknown error"}};
    for (const auto& c : cases) {
        KJSVariant result, out;
        const MemberArgs none{};
        EXPECT_EQ(probe->callMember(&caller, c.id, &none, &result, &out, nullptr), S_FALSE);
        const auto envelope = ComPtr<IJSONValue>::query(out.unknown(), IID_IJSONValue);
        ASSERT_TRUE(envelope);
        EXPECT_FALSE(envelope->getBool("success", true));
        EXPECT_EQ(envelope->getInt("code", 0), 3);
        EXPECT_EQ(envelope->getString("msg", {}), c.message);
    }
}
