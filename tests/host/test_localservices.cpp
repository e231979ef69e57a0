#include "localservices.h"
#include "profilejson.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QNetworkCookie>
#include <QTemporaryDir>

using dorodaz::host::KLocalDcService;

namespace {

QNetworkCookie cookie(const char* name, const char* value, const char* domain, const char* path = "/")
{
    QNetworkCookie c(name, value);
    c.setDomain(QString::fromLatin1(domain));
    c.setPath(QString::fromLatin1(path));
    return c;
}

QString cookieText(KLocalDcService& dc)
{
    KDcRecord record;
    dc.record(record);
    return record.texts[3];
}

} // namespace

TEST(LocalDcService, TheCookieTextIsTheBrowsersForTheDataCollectionAddress)
{
    QTemporaryDir profile;
    ASSERT_TRUE(dorodaz::KProfile::open(profile.path()));
    KDomainMgr domains;
    KLocalDcService dc(domains);
    QNetworkCookieJar& jar = dc.browserCookies();
    jar.insertCookie(cookie("csrf", "t0k3n", "dc.example.com"));
    jar.insertCookie(cookie("sid", "1", ".example.com"));
    jar.insertCookie(cookie("csrf", "other", "elsewhere.example.org"));
    jar.insertCookie(cookie("deep", "x", "dc.example.com", "/api"));
    QNetworkCookie gone = cookie("old", "y", "dc.example.com");
    gone.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(-1));
    jar.insertCookie(gone);

    EXPECT_EQ(cookieText(dc), "") << "no address, no cookies";
    const struct
    {
        const char* address;
        const char* text;
    } cases[] = {
        {"https://dc.example.com/", "csrf=t0k3n; sid=1"},
        {"https://dc.example.com/api/v1", "deep=x; csrf=t0k3n; sid=1"}, // the longer path first
        {"https://elsewhere.example.org/", "csrf=other"},
        {"https://unknown.example.net/", ""},
        {"not an address", ""},
    };
    for (const auto& c : cases) {
        writeProfileJson("domains.json", {{"dc", c.address}});
        EXPECT_EQ(cookieText(dc), c.text) << c.address;
    }
}
