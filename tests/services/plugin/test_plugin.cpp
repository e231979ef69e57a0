#include "qtprinters.h"
#include "scriptpage.h"

#include "dorodaz/application.h"
#include "dorodaz/plugins/kplugin.h"
#include "dorodaz/plugins/kpluginmanager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

class Plugins : public ::testing::Test
{
protected:
    Plugins()
    {
        m_manager->addSearchFolder(QStringLiteral(DZ_PLUGIN_FOLDER));
        KCoreApplication::setPluginMgr(m_manager.get());
    }
    ~Plugins() override { KCoreApplication::setPluginMgr(nullptr); }

    QJsonValue sample() { return m_page.call("PluginManager.getPlugin", {"sample"})["data"]; }
    QJsonValue call(const QJsonValue& plugin, const char* member, const QJsonArray& args = {})
    {
        return m_page.callOn(plugin, member, args);
    }
    // Steps until the final one, which must come.
    std::vector<QJsonArray> stepsUntilTheEnd(const ScriptPage::Function& f)
    {
        const auto ended = [&] {
            const auto& calls = m_page.calls(f);
            return !calls.empty() && calls.back().at(0)["step"] != "Progress";
        };
        EXPECT_TRUE(ScriptPage::waitFor(ended));
        return m_page.calls(f);
    }

    std::unique_ptr<KPluginManager> m_manager = std::make_unique<KPluginManager>();
    ScriptPage m_page;
};

} // namespace

TEST_F(Plugins, FindingAPlugin)
{
    EXPECT_EQ(m_page.call("PluginManager.getPlugin", {""}), failed(3, "invalid plugin"));
    EXPECT_EQ(m_page.call("PluginManager.getPlugin", {"missing"}), failed(3, "invalid plugin"));
    EXPECT_EQ(m_page.call("PluginManager.getPlugin", {"../plugins/sample"}), failed(3, "invalid plugin"));
    // A page that belongs to no plug-in names none.
    EXPECT_EQ(m_page.call("PluginManager.getPlugin"), failed(3, "invalid plugin"));
    EXPECT_EQ(sample()["$"], "n");
    KCoreApplication::setPluginMgr(nullptr);
    EXPECT_EQ(m_page.call("PluginManager.getPlugin", {"sample"}), failed(3, "plugin manager is null"));
}

TEST_F(Plugins, LoadReportsEveryStepThenTheEnd)
{
    const QJsonValue plugin = sample();
    EXPECT_EQ(call(plugin, "getProp", {"version"}), ok("1.0.0"));
    EXPECT_EQ(call(plugin, "resourceFilePath", {"index.html"}), failed(3, "plugin is not ready"));

    const auto steps = m_page.function();
    EXPECT_EQ(call(plugin, "load", {QJsonObject{}, steps}), ok(2));
    EXPECT_EQ(call(plugin, "frameworkFilePath", {"README.txt"}), failed(3, "plugin is not ready"));
    const auto heard = stepsUntilTheEnd(steps);
    ASSERT_GE(heard.size(), 3u);
    qint64 received = 0;
    for (std::size_t i = 0; i + 1 < heard.size(); ++i) {
        const QJsonObject step = heard[i].at(0).toObject();
        EXPECT_EQ(step["step"], "Progress");
        EXPECT_GT(step["receivedBytes"].toDouble(), received);
        received = qint64(step["receivedBytes"].toDouble());
        EXPECT_EQ(step["totalBytes"], heard[0].at(0)["totalBytes"]);
    }
    EXPECT_EQ(received, qint64(heard[0].at(0)["totalBytes"].toDouble()));
    EXPECT_EQ(heard.back().at(0), (QJsonObject{{"step", "Succeeded"}}));

    // Nothing follows the final step, and a ready plug-in answers its state without a callback.
    const auto again = m_page.function();
    EXPECT_EQ(call(plugin, "load", {QJsonObject{}, again}), ok(3));
    ScriptPage::waitFor([] { return false; }, 50);
    EXPECT_EQ(m_page.calls(steps).size(), heard.size());
    EXPECT_TRUE(m_page.calls(again).empty());

    const QString folder = QDir::cleanPath(QStringLiteral(DZ_PLUGIN_FOLDER "/sample"));
    EXPECT_EQ(call(plugin, "resourceFilePath", {"index.html"}), ok(folder + "/resources/index.html"));
    EXPECT_EQ(call(plugin, "frameworkFilePath", {"README.txt"}), ok(folder + "/framework/README.txt"));
    EXPECT_EQ(call(plugin, "resourceFilePath", {"../plugin.json"}), ok(""));
}

TEST_F(Plugins, OptionsAreFilteredAndTwoLoadsBothHear)
{
    const QJsonValue plugin = sample();
    EXPECT_EQ(call(plugin, "load", {"not options", m_page.function()}), failed(1, "wrong parameters."));
    // Unknown option and mode become 0: a load in the background. The host would start nothing
    // for either as it stands.
    const auto first = m_page.function();
    const auto second = m_page.function();
    EXPECT_EQ(call(plugin, "load", {QJsonObject{{"option", 3}, {"mode", 7}}, first}), ok(2));
    EXPECT_EQ(call(plugin, "load", {QJsonObject{}, second}), ok(2));
    const auto a = stepsUntilTheEnd(first);
    const auto b = stepsUntilTheEnd(second);
    EXPECT_EQ(a, b);
    // Option 4 with mode 1 loads a plug-in that is not loaded yet before answering.
    KPluginManager fresh;
    fresh.addSearchFolder(QStringLiteral(DZ_PLUGIN_FOLDER));
    KCoreApplication::setPluginMgr(&fresh);
    const QJsonValue other = m_page.call("PluginManager.getPlugin", {"sample"})["data"];
    const auto quiet = m_page.function();
    EXPECT_EQ(call(other, "load", {QJsonObject{{"option", 4}, {"mode", 1}}, quiet}), ok(3));
    EXPECT_TRUE(m_page.calls(quiet).empty());
    KCoreApplication::setPluginMgr(m_manager.get());
}

TEST_F(Plugins, TheFileOfAPageNamesThePluginWhoseFolderHoldsIt)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("roots"), second = dir.filePath("second");
    for (const char* folder : {"roots/alpha/resources", "roots/alpha/nested/beta", "second/alpha", "outside"}) {
        QDir().mkpath(dir.filePath(folder));
    }
    for (const char* file :
         {"roots/alpha/resources/p.html", "roots/alpha/nested/beta/x.html", "second/alpha/p.html", "outside/x.html"}) {
        QFile page(dir.filePath(file));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    QFile::link(dir.filePath("roots/alpha/resources/p.html"), dir.filePath("outside/into.html"));
    QFile::link(dir.filePath("outside/x.html"), dir.filePath("roots/alpha/out.html"));
    m_manager->addSearchFolder(root);
    m_manager->addSearchFolder(second);
    const struct
    {
        const char* file;
        const char* plugin;
    } cases[] = {
        {"roots/alpha/resources/p.html", "alpha"},
        {"roots/alpha/nested/beta/x.html", "alpha"}, // "beta" is no plug-in's folder
        {"roots/alpha/../alpha/resources/p.html", "alpha"},
        {"outside/into.html", "alpha"}, // judged where the link leads
        {"roots/alpha/out.html", ""},
        {"second/alpha/p.html", ""}, // the first folder's "alpha" is the plug-in
        {"outside/x.html", ""},
        {"roots/alpha/missing.html", ""},
        {"roots", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_manager->pluginOfFile(dir.filePath(c.file)), c.plugin) << c.file;
}

TEST_F(Plugins, CancelledAndFailedLoads)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("broken"));
    m_manager->addSearchFolder(dir.path());
    const QJsonValue broken = m_page.call("PluginManager.getPlugin", {"broken"})["data"];
    const auto never = m_page.function();
    EXPECT_EQ(call(broken, "load", {QJsonObject{}, never}), ok(int(KPlugin::LoadFailed)));
    EXPECT_TRUE(m_page.calls(never).empty());

    const QJsonValue plugin = sample();
    const auto steps = m_page.function();
    EXPECT_EQ(call(plugin, "load", {QJsonObject{}, steps}), ok(2));
    m_manager->getPlugin("sample")->cancelLoad();
    EXPECT_EQ(stepsUntilTheEnd(steps).back().at(0), (QJsonObject{{"step", "Canceled"}}));
}

TEST_F(Plugins, APluginThatWentAnswersInvalid)
{
    const QJsonValue plugin = sample();
    KCoreApplication::setPluginMgr(nullptr);
    m_manager.reset();
    for (const char* member : {"getProp", "resourceFilePath", "frameworkFilePath"})
        EXPECT_EQ(call(plugin, member, {"x"}), failed(3, "invalid plugin")) << member;
    EXPECT_EQ(call(plugin, "load", {QJsonObject{}, m_page.function()}), failed(3, "invalid plugin"));
}
