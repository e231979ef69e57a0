/*
 * Sets timing points on a page by hand and checks the timestamps and durations that Profile
 * derives from them. It also checks the identifiers given for tracing, and calls the service
 * directly for a caller that is no page.
 */
#include "dorodaz/script/page.h"
#include "framework/membercall.h"
#include "scriptpage.h"
#include "services/profile.h"
#include "values/kjsonvalue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using Timing = dorodaz::KScriptPage::Timing;

namespace {

class ProfileTest : public ::testing::Test
{
protected:
    // Hands the milliseconds straight to the page's own record, so durations are exact and no test
    // has to wait.
    void mark(std::initializer_list<std::pair<Timing, std::int64_t>> points)
    {
        for (const auto& [point, msecs] : points)
            page.core().page(page.browserId())->markTiming(point, msecs);
    }
    ScriptPage page;
};

} // namespace

TEST_F(ProfileTest, TimingsAndTheirDurations)
{
    mark({{Timing::Creating, 1000},
          {Timing::Created, 1010},
          {Timing::LoadStarted, 2000},
          {Timing::DocumentReady, 2300},
          {Timing::LoadFinished, 2500}});
    // Durations are differences of two marks: c_l is 2500 - 2000 = 500 and c_cb is 1010 - 1000 =
    // 10. The whole object is compared, so an extra member would fail too.
    EXPECT_EQ(
        page.call("Profile.getProfileInfo"),
        ok(QJsonObject{
            {"c_l", 500}, {"c_cb", 10}, {"c_l_ts", 2000}, {"c_cb_ts", 1000}, {"c_lf_ts", 2500}, {"c_cbf_ts", 1010}}));
    const QJsonObject info = page.call("Profile.getBrowserTraceInfo")["data"].toObject();
    EXPECT_EQ(info["c_l_rd"], 300);
    EXPECT_EQ(info["c_l_rd_ts"], 2300);
    EXPECT_EQ(info["sessionid"], "");
    // No mark above sets this pair, so only bounds can be checked.
    EXPECT_GE(info["c_cb_ld"].toDouble(), 0);
    EXPECT_GT(info["c_cb_ld_ts"].toDouble(), 0) << "the script core's start";
    // QJsonObject returns its keys sorted, hence the alphabetical list.
    EXPECT_EQ(info.keys(), QStringList({"appid", "browserid", "c_cb", "c_cb_ld", "c_cb_ld_ts", "c_cb_ts", "c_cbf_ts",
                                        "c_l", "c_l_rd", "c_l_rd_ts", "c_l_ts", "c_lf_ts", "pid", "sessionid"}));
}

TEST_F(ProfileTest, ADurationNeverRunsBackwards)
{
    // Both ends lie before the start: 1500 - 2000 and 0 - 2000 are negative and are answered as 0,
    // while the timestamp 1500 is passed on unchanged.
    mark({{Timing::LoadStarted, 2000}, {Timing::DocumentReady, 0}, {Timing::LoadFinished, 1500}});
    const QJsonObject info = page.call("Profile.getBrowserTraceInfo")["data"].toObject();
    EXPECT_EQ(info["c_l"], 0);
    EXPECT_EQ(info["c_l_rd"], 0);
    EXPECT_EQ(info["c_lf_ts"], 1500);
}

TEST_F(ProfileTest, TraceIdsAreTexts)
{
    EXPECT_EQ(page.call("Profile.getBrowserTraceId", {"ignored"}),
              ok(QJsonObject{{"pid", QString::number(QCoreApplication::applicationPid())},
                             {"appid", "test-view"},
                             {"browserid", QString::number(page.browserId())}}));
    // 4242 is not taken from this process, so the browser must report the id the page was opened
    // with.
    const std::int32_t other = page.core().openPage({QStringLiteral("other-view"), nullptr, {}, 2, 4242}, nullptr);
    IJSBrowser* browser = page.core().browser(other);
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->processId(), 4242);
}

TEST(Profile, ACallerThatIsNoPageIsRefused)
{
    ScriptPage page;
    KJsApiProfile profile;
    const CallerContext stranger{99, 0};
    KJSVariant result;
    MemberCall call(&stranger, nullptr, &result, nullptr);
    // S_FALSE still counts as success in COM; the refusal itself is told by the code and message
    // in the result.
    EXPECT_EQ(profile.answer(call, {}), S_FALSE);
    const auto envelope = ComPtr<IJSONValue>::query(result.unknown(), IID_IJSONValue);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->getInt(QStringLiteral("code"), 0), 1);
    EXPECT_EQ(envelope->getString(QStringLiteral("msg"), {}), QStringLiteral("Browser is not in browser group."));
}
