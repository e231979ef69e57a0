#include "skinfixture.h"

namespace {
const QString pageBackground = "rgba(244, 246, 249, 1)";
}

TEST_F(SkinTest, ColoursComeFromTheThemeOrTheDefault)
{
    const QJsonObject config{{"StartPage", QJsonObject{{"background", "#000000"}, {"unknown", 12}}},
                             {"CommonThemePalette", QJsonObject{{"highlight", ""}}},
                             {"NotAClass", 5}};
    EXPECT_EQ(page.call("Skin.getSkinColorConfig", {QJsonObject{{"config", config}}}),
              ok(QJsonObject{{"StartPage", QJsonObject{{"background", pageBackground}, {"unknown", "12"}}},
                             {"CommonThemePalette", QJsonObject{{"highlight", "rgba(43, 109, 229, 0.501961)"}}}}));
    EXPECT_EQ(page.call("Skin.switchSkin", {"dark"}), ok());
    EXPECT_EQ(page.call("Skin.getSkinColorConfig",
                        {QJsonObject{{"config", QJsonObject{{"StartPage", QJsonObject{{"background", ""}}}}}}}),
              ok(QJsonObject{{"StartPage", QJsonObject{{"background", "rgba(20, 21, 23, 1)"}}}}));
}

TEST_F(SkinTest, ARequestWithoutConfigIsRefused)
{
    for (const char* member :
         {"Skin.getSkinColorConfig", "Skin.getSkinHintConfig", "Skin.getSkinGradientConfig", "Skin.getSkinConfig"}) {
        EXPECT_EQ(page.call(member, {QJsonObject{}}), failed(1, "empty config json obj")) << member;
        EXPECT_EQ(page.call(member, {"no object"}), failed(1, "empty config json obj")) << member;
        EXPECT_EQ(page.call(member, {QJsonObject{{"config", 1}}}), failed(1, "empty config json obj")) << member;
        EXPECT_EQ(page.call(member, {QJsonObject{{"config", QJsonObject{}}}}), ok(QJsonObject{})) << member;
    }
}

TEST_F(SkinTest, HintsAreIntegers)
{
    const QJsonObject config{{"StartPage", QJsonObject{{"radius", 3}, {"missing", 7}, {"text", "9"}}}};
    EXPECT_EQ(page.call("Skin.getSkinHintConfig", {QJsonObject{{"config", config}}}),
              ok(QJsonObject{{"StartPage", QJsonObject{{"radius", 8}, {"missing", 7}, {"text", 9}}}}));
}

TEST_F(SkinTest, GradientsDescribeTheQtGradient)
{
    const QJsonObject config{{"StartPage", QJsonObject{{"banner", ""}, {"accent", ""}, {"none", "x"}}}};
    const QJsonObject banner{{"type", "LinearGradient"},
                             {"spread", "PadSpread"},
                             {"coordinateMode", "ObjectMode"},
                             {"stops", QJsonArray{QJsonObject{{"color", "rgba(43,109,229,1)"}, {"position", 0}},
                                                  QJsonObject{{"color", "rgba(122,167,245,1)"}, {"position", 1}}}},
                             {"start", QJsonObject{{"x", 0}, {"y", 0}}},
                             {"finalStop", QJsonObject{{"x", 1}, {"y", 0}}}};
    EXPECT_EQ(page.call("Skin.getSkinGradientConfig", {QJsonObject{{"config", config}}}),
              ok(QJsonObject{
                  {"StartPage", QJsonObject{{"banner", banner}, {"accent", "rgba(43, 109, 229, 1)"}, {"none", "x"}}}}));
}

TEST_F(SkinTest, GetSkinConfigTakesTheKindFromEachDefault)
{
    const QJsonObject config{{"StartPage", QJsonObject{{"radius", 1},
                                                       {"background", "#fff"},
                                                       {"text", "RGB(0,0,0)"},
                                                       {"banner", "Linear-Gradient(red, blue)"},
                                                       {"ratio", 1.5},
                                                       {"label", "plain"}}}};
    const QJsonObject answer =
        page.call("Skin.getSkinConfig", {QJsonObject{{"config", config}}}).toObject().value("data").toObject();
    const QJsonObject values = answer.value("StartPage").toObject();
    EXPECT_EQ(values.value("radius"), 8);
    EXPECT_EQ(values.value("background"), pageBackground);
    EXPECT_EQ(values.value("text"), "rgba(31, 35, 41, 1)");
    EXPECT_EQ(values.value("banner").toObject().value("type"), "LinearGradient");
    EXPECT_EQ(values.value("ratio"), "1.5");
    EXPECT_EQ(values.value("label"), "plain");
}
