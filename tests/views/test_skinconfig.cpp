#include "skinfixture.h"

#include "dorodaz/application.h"
#include "dorodaz/plugins/kpluginconfig.h"
#include "dorodaz/plugins/kpluginmanager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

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

namespace {

QJsonValue toWire(const QJsonValue& value)
{
    if (!value.isObject())
        return value;
    QJsonObject members;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        members.insert(it.key(), toWire(it.value()));
    return QJsonObject{{"$", "o"}, {"v", members}};
}

QJsonValue fromWire(const QJsonValue& value)
{
    const QJsonObject tagged = value.toObject();
    if (tagged.value("$") != QLatin1String("o"))
        return value;
    QJsonObject plain;
    const QJsonObject members = tagged.value("v").toObject();
    for (auto it = members.begin(); it != members.end(); ++it)
        plain.insert(it.key(), fromWire(it.value()));
    return plain;
}

// A page of a plug-in, spoken to in the bridge's own requests.
class PluginPage final : private dorodaz::IPageTransport
{
public:
    PluginPage(dorodaz::KScriptCore& core, const QString& plugin) : m_core(core)
    {
        m_id = core.openPage({QStringLiteral("plugin-view"), nullptr, plugin, 2}, this);
        m_skin = request({{"op", "bind"}, {"name", "Skin"}}).value("v").toObject();
    }
    QJsonValue call(const QString& member, const QJsonObject& argument)
    {
        int id = -1;
        for (const QJsonArray entries = m_skin.value("m").toArray(); const QJsonValue& entry : entries)
            if (entry.toArray().at(0) == member)
                id = entry.toArray().at(2).toInt();
        return fromWire(
            request({{"op", "call"}, {"obj", m_skin.value("id")}, {"m", id}, {"args", QJsonArray{toWire(argument)}}})
                .value("v"));
    }

private:
    QJsonObject request(const QJsonObject& message)
    {
        return QJsonDocument::fromJson(m_core.handleMessage(m_id, QJsonDocument(message).toJson())).object();
    }
    void post(const QByteArray&) override {}

    dorodaz::KScriptCore& m_core;
    std::int32_t m_id = 0;
    QJsonObject m_skin;
};

// A plug-in's own theme in its folder.
void writePluginTheme(const QString& folder)
{
    QDir(folder).mkpath(".");
    QFile theme(folder + "/custom.mvx");
    ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
    theme.write(R"(<theme name="custom">
  <class name="StartPage_light"><color key="accent" value="#010203"/><hint key="radius" value="3"/></class>
  <class name="StartPage_dark"><color key="accent" value="#040506"/></class>
</theme>)");
}

} // namespace

TEST_F(SkinTest, APluginsPagesReadItsOwnThemeFirst)
{
    QTemporaryDir plugins;
    writePluginTheme(plugins.filePath("myplugin"));
    KPluginManager manager;
    manager.addSearchFolder(plugins.path());
    KCoreApplication::setPluginMgr(&manager);

    PluginPage plugin(page.core(), "myplugin");
    const QJsonObject config{{"config", QJsonObject{{"StartPage", QJsonObject{{"accent", ""}, {"text", ""}}}}}};
    EXPECT_EQ(
        plugin.call("getSkinColorConfig", config),
        ok(QJsonObject{{"StartPage", QJsonObject{{"accent", "rgba(1, 2, 3, 1)"}, {"text", "rgba(31, 35, 41, 1)"}}}}));
    EXPECT_EQ(plugin.call("getSkinHintConfig", {{"config", QJsonObject{{"StartPage", QJsonObject{{"radius", 1}}}}}}),
              ok(QJsonObject{{"StartPage", QJsonObject{{"radius", 3}}}}));
    // Other pages keep the host's theme.
    EXPECT_EQ(page.call("Skin.getSkinColorConfig", {config}),
              ok(QJsonObject{
                  {"StartPage", QJsonObject{{"accent", "rgba(43, 109, 229, 1)"}, {"text", "rgba(31, 35, 41, 1)"}}}}));
    // The plug-in's classes follow the skin.
    ASSERT_EQ(page.call("Skin.switchSkin", {"dark"}), ok());
    EXPECT_EQ(plugin.call("getSkinColorConfig", config).toObject().value("data").toObject().value("StartPage"),
              (QJsonObject{{"accent", "rgba(4, 5, 6, 1)"}, {"text", "rgba(232, 234, 237, 1)"}}));
    KCoreApplication::setPluginMgr(nullptr);
}

// The theme lies where the host finds the plug-in, its pool of installed plug-ins included.
TEST_F(SkinTest, APluginOfThePoolReadsItsTheme)
{
    writePluginTheme(kpluginconfig::pluginPoolDir() + "/poolplugin");
    KPluginManager manager;
    KCoreApplication::setPluginMgr(&manager);
    PluginPage plugin(page.core(), "poolplugin");
    EXPECT_EQ(plugin.call("getSkinColorConfig", {{"config", QJsonObject{{"StartPage", QJsonObject{{"accent", ""}}}}}}),
              ok(QJsonObject{{"StartPage", QJsonObject{{"accent", "rgba(1, 2, 3, 1)"}}}}));
    KCoreApplication::setPluginMgr(nullptr);
}
