/*
 * Puts small JSON files into a page's profile, calls members of Orvoffice and Product through that
 * page, and compares the answers with those files or with what Qt and the system report. The
 * fixture is built anew for each test, so each one has its own ScriptPage. Files have to be
 * written before the call that depends on them.
 */
#include "dorodaz/profile.h"
#include "qmr/info.h"
#include "qmr/runtime.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QHostInfo>
#include <QJsonDocument>
#include <QLocale>

#include <pwd.h>
#include <unistd.h>

namespace {

class ProductTest : public ::testing::Test
{
protected:
    // The parent folder is made first, since a name such as "usage/detail.json" lies in one that
    // may not exist yet. A failed ASSERT_TRUE leaves only this helper; the test that called it
    // runs on.
    void write(const QString& relative, const QJsonObject& content)
    {
        const QString path = page.profile() + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(dorodaz::KProfile::writeAtomically(path, QJsonDocument(content).toJson()));
    }
    // Uses EXPECT_EQ because ASSERT macros cannot stand in a function that returns a value. A
    // refused call is therefore reported, and the test goes on with whatever "data" holds.
    QJsonValue data(const QString& member, const QJsonArray& args = {})
    {
        const QJsonValue answer = page.call(member, args);
        EXPECT_EQ(answer["success"], true) << member.toStdString();
        return answer["data"];
    }
    ScriptPage page;
};

} // namespace

TEST_F(ProductTest, OrvofficeAnswersTheSuitesAndTheMachinesFacts)
{
    write("usage/detail.json", {{"version", "12.1.0"}, {"channel", "beta"}});
    EXPECT_EQ(page.members(page.bind("Orvoffice")),
              QStringList({"getOrvVersion", "getApplicationName", "getGuid", "getUuid", "getHdid", "getChannel",
                           "getComputerName", "getSystemUserName", "getOrvofficeInstallPath", "getCurrentOrvDpi"}));
    EXPECT_EQ(page.call("Orvoffice.getOrvVersion", {"ignored"}), ok("12.1.0"));
    EXPECT_EQ(page.call("Orvoffice.getChannel"), ok("beta"));
    EXPECT_EQ(page.call("Orvoffice.getApplicationName"), ok(QCoreApplication::applicationName()));
    EXPECT_EQ(page.call("Orvoffice.getComputerName"), ok(QHostInfo::localHostName()));
    // The expected name belongs to the effective user, so the environment has no say in it.
    EXPECT_EQ(page.call("Orvoffice.getSystemUserName"), ok(QString::fromLocal8Bit(getpwuid(geteuid())->pw_name)));
    EXPECT_EQ(page.call("Orvoffice.getOrvofficeInstallPath"), ok(page.profile() + "/suite"));
    EXPECT_EQ(page.call("Orvoffice.getCurrentOrvDpi"), ok(qmr::dpiScaled()));
}

TEST_F(ProductTest, IdentifiersAreMadeOnceAndKept)
{
    const QJsonValue guid = data("Orvoffice.getGuid");
    const QJsonValue uuid = data("Orvoffice.getUuid");
    const QJsonValue hdid = data("Orvoffice.getHdid");
    for (const QJsonValue& id : {guid, uuid, hdid})
        EXPECT_FALSE(id.toString().isEmpty());
    // Only guid and uuid must differ; hdid just has to be non-empty.
    EXPECT_NE(guid, uuid);
    EXPECT_EQ(data("Orvoffice.getGuid"), guid);
    // Read after the calls, so the file shows that the identifiers handed out are also the ones
    // stored.
    QFile file(page.profile() + "/usage/detail.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject kept = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(kept["guid"], guid);
    EXPECT_EQ(kept["uuid"], uuid);
    EXPECT_EQ(kept["hdid"], hdid);
}

TEST_F(ProductTest, ConfigurationValuesAndProductStrings)
{
    write("qmr/configs.json", {{"url", "https://example.invalid/"}, {"5", 42}, {"big", 1e20}, {"n", "17"}});
    write("qmr/kcmc.json", {{"K", QJsonObject{{"37", "every source"}, {"2", "second"}}},
                            {"OnlyFocusOnPDF", QJsonObject{{"support", true}}},
                            {"BaseApiProduct", QJsonObject{{"productName", "Office"}}}});
    EXPECT_EQ(page.call("Product.getConfigString", {"url"}), ok("https://example.invalid/"));
    EXPECT_EQ(page.call("Product.getConfigString", {"none"}), ok(""));
    EXPECT_EQ(page.call("Product.getConfigInt", {5}), ok(42)) << "a number argument names the key by its text";
    EXPECT_EQ(page.call("Product.getConfigInt", {"n"}), ok(17));
    // 1e20 lies far outside the range of an int and gives 0, the same answer as a call without a
    // key.
    EXPECT_EQ(page.call("Product.getConfigInt", {"big"}), ok(0));
    EXPECT_EQ(page.call("Product.getConfigInt"), ok(0));
    // Without "option" the text under "37" is chosen; with the number 2 it is the one under "2".
    // An unknown key still succeeds with an empty text, while a bare string in place of the object
    // is refused.
    EXPECT_EQ(page.call("Product.getProductString", {QJsonObject{{"key", "K"}}}), ok("every source"));
    EXPECT_EQ(page.call("Product.getProductString", {QJsonObject{{"key", "K"}, {"option", 2}}}), ok("second"));
    EXPECT_EQ(page.call("Product.getProductString", {QJsonObject{{"key", "none"}}}), ok(""));
    EXPECT_EQ(page.call("Product.getProductString", {"K"}), failed(1, "wrong parameters."));
    EXPECT_EQ(page.call("Product.isPDFStandAlone"), ok(true));
    EXPECT_EQ(page.call("Product.getAppVersionInfo"),
              ok(QJsonObject{{"platform", qmr::info::platform()}, {"product", "Office"}}));
}

TEST_F(ProductTest, WithoutConfigurationTheSwitchIsOff)
{
    EXPECT_EQ(page.call("Product.isPDFStandAlone"), ok(false));
    // The member must be present and empty: a missing one would be undefined, which does not equal
    // "".
    EXPECT_EQ(page.call("Product.getAppVersionInfo")["data"]["product"], "");
}

TEST_F(ProductTest, LanguageInEitherFormat)
{
    const QString name = QLocale::system().name();
    const QString bcp47 = QString(name).replace('_', '-');
    const struct
    {
        // Format 0, as number or as text, gives hyphens, so "en_US" becomes "en-US"; format 1 or
        // none keeps the underscore.
        QJsonObject options;
        QString language;
    } cases[] = {
        {{}, name},
        {{{"format", 0}, {"bUseCache", true}}, bcp47},
        {{{"format", 1}}, name},
        {{{"format", "0"}}, bcp47},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page.call("Product.language", {c.options}), ok(c.language));
    EXPECT_EQ(page.call("Product.language", {1}), failed(1, "wrong parameters."));
}
