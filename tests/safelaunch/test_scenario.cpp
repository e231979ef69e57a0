#include "gatefixture.h"

#include "safelaunch/scenario.h"

#include <QLibrary>

using namespace safelaunch;

namespace {
WString env(const WString& name) { return getEnvironmentString(name); }
} // namespace

TEST_F(GateTest, WhichLaunchesAreTagged)
{
    const struct
    {
        const char16_t* target;
        const char16_t* parameters;
        bool tagged;
    } cases[] = {
        {u"C:\\x\\TBXMISC.EXE", u"", true},
        {u"tbxmisc.exe.old", u"", true},
        {u"C:\\x\\tbxmisc.exe", nullptr, false},
        {u"C:\\x\\mytbxmisc.exe", u"", false},
        {u"C:/x/mytbxmisc.exe", u"a -User=1", true},
        {u"C:\\x\\a.exe", u"-user=1", false},
        {nullptr, u"-User=1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseScenarioTarget(c.target, c.parameters), c.tagged);
}

TEST_F(GateTest, ATaggedLaunchWritesAndRestoresItsVariables)
{
    qunsetenv("_k_Scenario_t_");
    {
        ScenarioEnvironmentGuard none(u"dEruzRunProcess", u"C:\\a.exe", nullptr);
        EXPECT_TRUE(none.time.empty());
        EXPECT_EQ(env(u"_k_Scenario_t_"), u"");
    }
    WString list;
    {
        ScenarioEnvironmentGuard first(u"dEruzRunProcess", u"C:\\a.exe", u"-User=me");
        ASSERT_FALSE(first.time.empty());
        EXPECT_EQ(env(u"_k_Scenario_t_"), first.time);
        list = u"_k_Scenario_t_" + first.time;
        EXPECT_EQ(env(list), first.tag);
        EXPECT_EQ(env(list + first.tag), u"-User=me");
        EXPECT_EQ(first.tag.rfind(u"&&dEruzRunProcess_", 0), 0u);
        {
            ScenarioEnvironmentGuard second(u"dEruzRunProcess", u"C:\\tbxmisc.exe", u"two");
            EXPECT_EQ(second.time, first.time);
            EXPECT_EQ(env(list), first.tag + second.tag);
        }
        EXPECT_EQ(env(list), first.tag);
    }
    EXPECT_EQ(env(list), u"");
    EXPECT_EQ(env(u"_k_Scenario_t_"), u"");
}

TEST_F(GateTest, AnInheritedScenarioIsJoinedAndKept)
{
    qputenv("_k_Scenario_t_", "100");
    qputenv("_k_Scenario_t_100", "&&parent_1");
    {
        ScenarioEnvironmentGuard launch(u"dEruzRunProcess", u"C:\\a.exe", u"-User=x");
        EXPECT_EQ(launch.time, u"100");
        EXPECT_EQ(env(u"_k_Scenario_t_100"), u"&&parent_1" + launch.tag);
    }
    EXPECT_EQ(env(u"_k_Scenario_t_100"), u"&&parent_1");
    EXPECT_EQ(env(u"_k_Scenario_t_"), u"100");

    // A list that lost the tag meanwhile is left alone; the parameters go all the same.
    ScenarioEnvironmentGuard* launch = new ScenarioEnvironmentGuard(u"dEruzRunProcess", u"C:\\a.exe", u"-User=y");
    const WString own = u"_k_Scenario_t_100" + launch->tag;
    qputenv("_k_Scenario_t_100", "&&other_2");
    delete launch;
    EXPECT_EQ(env(u"_k_Scenario_t_100"), u"&&other_2");
    EXPECT_EQ(env(own), u"");
}

TEST_F(GateTest, SandboxModeIsEnteredAndLeftWhenTheLibraryIsLoaded)
{
    {
        SandboxGuard without(2); // nothing loaded yet: nothing to switch, and the answer stays
    }
    QLibrary sandbox(DZ_ADDONS_DIR "/quarrin/libquarrin.so");
    ASSERT_TRUE(sandbox.load()) << sandbox.errorString().toStdString();
    EXPECT_EQ(getSandboxManager(), nullptr); // fetched once, before the library came
}

TEST_F(GateTest, SandboxGuardSwitchesItsMode)
{
    QLibrary sandbox(DZ_ADDONS_DIR "/quarrin/libquarrin.so");
    ASSERT_TRUE(sandbox.load()) << sandbox.errorString().toStdString();
    ASSERT_NE(getSandboxManager(), nullptr);
    {
        SandboxGuard guard(2);
        EXPECT_TRUE(hostLog().contains("mode 2 entered (depth 1)"));
        EXPECT_FALSE(hostLog().contains("mode 2 left"));
    }
    EXPECT_TRUE(hostLog().contains("mode 2 left (depth 0)"));
    {
        SandboxGuard outOfRange(7);
    }
    EXPECT_FALSE(hostLog().contains("mode 7"));
}
