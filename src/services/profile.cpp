#include "services/profile.h"

#include "values/kjsonvalue.h"

#include <QHash>
#include <QVariant>

namespace {

constexpr const char* kProfileInfo[] = {"c_l", "c_cb", "c_l_ts", "c_cb_ts", "c_lf_ts", "c_cbf_ts"};
constexpr const char* kTraceId[] = {"pid", "appid", "browserid"};
constexpr const char* kTraceInfo[] = {"pid",     "appid",    "sessionid", "browserid", "c_l",
                                      "c_cb",    "c_l_ts",   "c_l_rd",    "c_cb_ld",   "c_cb_ts",
                                      "c_lf_ts", "c_cbf_ts", "c_l_rd_ts", "c_cb_ld_ts"};

// A span of time that never runs backwards.
std::int64_t duration(std::int64_t start, std::int64_t end) { return end - start > 0 ? end - start : 0; }

// Every value a member may answer: texts for the ids, numbers for the timings.
QHash<QString, QVariant> pageValues(ITBXJSCore& core, IJSBrowser& browser, std::int32_t browserId)
{
    const std::int64_t* t = browser.timingRecord();
    const std::int64_t creating = t[0], created = t[1], loadStarted = t[2], ready = t[3], loadFinished = t[4];
    IJSCoreObject* coreObject = core.coreObject();
    const std::int64_t coreStart = coreObject ? coreObject->startTime() : 0;
    const std::int64_t coreReady = coreObject ? coreObject->readyTime() : 0;
    QString appId;
    browser.appId(&appId);
    const auto number = [](std::int64_t v) { return QVariant(qlonglong(v)); };
    return {
        {QStringLiteral("pid"), QString::number(std::uint32_t(browser.processId()))},
        {QStringLiteral("appid"), appId},
        {QStringLiteral("sessionid"), QString()},
        {QStringLiteral("browserid"), QString::number(browserId)},
        {QStringLiteral("c_l"), number(duration(loadStarted, loadFinished))},
        {QStringLiteral("c_cb"), number(duration(creating, created))},
        {QStringLiteral("c_l_rd"), number(duration(loadStarted, ready))},
        {QStringLiteral("c_cb_ld"), number(duration(coreStart, coreReady))},
        {QStringLiteral("c_cb_ts"), number(creating)},
        {QStringLiteral("c_cbf_ts"), number(created)},
        {QStringLiteral("c_l_ts"), number(loadStarted)},
        {QStringLiteral("c_l_rd_ts"), number(ready)},
        {QStringLiteral("c_lf_ts"), number(loadFinished)},
        {QStringLiteral("c_cb_ld_ts"), number(coreStart)},
    };
}

} // namespace

void KJsApiProfile::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiProfile>(list)
        .method<&KJsApiProfile::trace<kProfileInfo>>(u"getProfileInfo")
        .method<&KJsApiProfile::trace<kTraceId>>(u"getBrowserTraceId")
        .method<&KJsApiProfile::trace<kTraceInfo>>(u"getBrowserTraceInfo");
}

HRESULT KJsApiProfile::answer(MemberCall& call, std::span<const char* const> keys)
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    const std::int32_t browserId = call.caller() ? call.caller()->browserId : -1;
    IJSBrowser* browser = core ? core->browser(browserId) : nullptr;
    if (!browser)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("Browser is not in browser group."));
    const QHash<QString, QVariant> values = pageValues(*core, *browser, browserId);
    auto data = makeJsonObject();
    for (const char* key : keys) {
        const QString name = QLatin1String(key);
        const QVariant& value = values[name];
        if (value.userType() == QMetaType::QString)
            data->setString(name, value.toString());
        else
            data->setInt64(name, value.toLongLong());
    }
    return call.succeedObject(data.get());
}
