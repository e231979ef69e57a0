#include "skinfixture.h"

#include "views/skin.h"

TEST_F(SkinTest, ListsItsMembersThenTheEventMembers)
{
    const QStringList members = page.members(page.bind("Skin"));
    EXPECT_EQ(members, (QStringList{"addSkinChangeListener", "removeSkinChangeListener", "getCurrentSkinName",
                                    "switchSkin", "getSkinHintConfig", "getSkinGradientConfig", "getSkinColorConfig",
                                    "getSkinConfig", "getFileTypeIconInfo", "getSkinIconPathInfo", "addEventListener",
                                    "removeEventListener", "dispatchEvent", "getAllEventInfo"}));
}

TEST_F(SkinTest, SwitchSkinRecordsAppliesAndRemembers)
{
    EXPECT_EQ(page.call("Skin.getCurrentSkinName"), ok("light"));
    EXPECT_EQ(page.call("Skin.switchSkin", {""}), failed(1, "empty skin name param"));
    EXPECT_EQ(skin->userUsingSkin("local", "orvoffice"), "");

    EXPECT_EQ(page.call("Skin.switchSkin", {"no-such-skin"}), failed(3, "switch skin failed"));
    EXPECT_EQ(skin->userUsingSkin("local", "orvoffice"), "no-such-skin"); // the choice stays recorded
    EXPECT_TRUE(skin->currentUserSkinHistory().isEmpty());
    EXPECT_EQ(page.call("Skin.getCurrentSkinName"), ok("light"));
    EXPECT_EQ(page.call("Skin.switchSkin", {"../light"}), failed(3, "switch skin failed"));

    EXPECT_EQ(page.call("Skin.switchSkin", {"dark"}), ok());
    EXPECT_EQ(page.call("Skin.getCurrentSkinName"), ok("dark"));
    EXPECT_EQ(skin->userUsingSkin("local", "orvoffice"), "dark");
    EXPECT_EQ(skin->currentUserSkinHistory(), QStringList{"dark"});
}

TEST_F(SkinTest, TheHostStartsWithTheRecordedSkinOrLight)
{
    const std::pair<const char*, const char*> cases[] = {{"dark", "dark"}, {"no-such-skin", "light"}, {"", "light"}};
    for (const auto& [recorded, drawn] : cases) {
        skin->setUserUsingSkin("local", recorded, {"orvoffice"});
        KSkin started;
        EXPECT_TRUE(started.applyUserSkin("orvoffice", "light")) << recorded;
        EXPECT_EQ(page.call("Skin.getCurrentSkinName"), ok(drawn)) << recorded;
    }
}

TEST_F(SkinTest, AChangeIsHeardOnceHoweverManyPagesBoundTheSkin)
{
    const auto heard = page.function();
    const auto alsoHeard = page.function();
    EXPECT_EQ(page.call("Skin.addSkinChangeListener", {heard}), ok());
    EXPECT_EQ(page.call("Skin.addEventListener", {"skinchangeevent", alsoHeard}), js::undefined());
    // Each binding of the one object initialises it again.
    for (int i = 0; i < 3; ++i) {
        KJSVariant out;
        const KJSVariant none;
        ASSERT_EQ(KJsApiSkin::createInstance(&out, &none), S_OK);
    }
    EXPECT_EQ(page.call("Skin.switchSkin", {"dark"}), ok());
    EXPECT_EQ(page.calls(heard), std::vector<QJsonArray>{QJsonArray()});
    EXPECT_EQ(page.calls(alsoHeard).size(), 1u);

    EXPECT_EQ(page.call("Skin.removeSkinChangeListener", {heard}), ok());
    emit skin->skinChanged();
    EXPECT_EQ(page.calls(heard).size(), 1u);
    EXPECT_EQ(page.calls(alsoHeard).size(), 2u);
}

TEST(SkinWithoutHost, SwitchSkinNeedsTheSkinObject)
{
    ScriptPage page;
    EXPECT_EQ(page.call("Skin.switchSkin", {"dark"}), failed(3, "skin is nullptr"));
    EXPECT_EQ(page.call("Skin.getCurrentSkinName"), ok(""));
    EXPECT_EQ(page.call("Skin.getFileTypeIconInfo", {QJsonObject{}}), failed(3, "empty fileFilter"));
    EXPECT_EQ(page.call("Skin.getSkinIconPathInfo", {QJsonObject{}}), failed(1, "empty fileFilter"));
}

TEST(SkinWithCloudSkin, OnlyThePublishedCloudSkinIsHeard)
{
    KSkin skin(QCoreApplication::instance());
    KLiteSkin cloud;
    QCoreApplication::instance()->setProperty("OrvCloudSkinInstance", QVariant::fromValue<QObject*>(&cloud));
    ScriptPage page;
    const auto heard = page.function();
    EXPECT_EQ(page.call("Skin.addSkinChangeListener", {heard}), ok());
    emit skin.skinChanged();
    EXPECT_TRUE(page.calls(heard).empty());
    emit cloud.skinChanged();
    EXPECT_EQ(page.calls(heard).size(), 1u);
    QCoreApplication::instance()->setProperty("OrvCloudSkinInstance", QVariant());
}
