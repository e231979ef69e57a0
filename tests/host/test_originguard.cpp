#include "originguard.h"

#include <gtest/gtest.h>

using namespace dorodaz::host;

TEST(OriginGuard, OriginOfTheFirstPage)
{
    const struct
    {
        const char* page;
        const char* origin;
    } cases[] = {
        {"file:///srv/pages/examples/index.html", "file://"},
        {"http://127.0.0.1:8000/a.html?x#y", "http://127.0.0.1:8000"},
        {"HTTP://Example.ORG:80/", "http://example.org"},
        {"https://example.org:443/a", "https://example.org"},
        {"https://example.org:8443/a", "https://example.org:8443"},
        {"http://[::1]:8000/", "http://[::1]:8000"},
        {"blob:http://127.0.0.1:8000/2f1a", "http://127.0.0.1:8000"},
        {"data:text/html,hi", ""},
        {"about:blank", ""},
        {"ftp://example.org/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KOriginGuard(QUrl(c.page)).origin(), c.origin) << c.page;
}

// The browser names a calling frame's origin: "file:///" for local files, empty for data: and
// sandboxed frames.
TEST(OriginGuard, AllowsOnlyFramesOfTheFirstPagesOrigin)
{
    const KOriginGuard local(QUrl("file:///srv/pages/page.html"));
    EXPECT_TRUE(local.allows(QUrl("file:///")));
    EXPECT_FALSE(local.allows(QUrl()));
    EXPECT_FALSE(local.allows(QUrl("http://127.0.0.1:8000")));

    const KOriginGuard served(QUrl("http://127.0.0.1:8000/page.html"));
    EXPECT_TRUE(served.allows(QUrl("http://127.0.0.1:8000")));
    EXPECT_TRUE(served.allows(QUrl("http://127.0.0.1:8000/")));
    for (const char* other : {"http://127.0.0.1:8001", "https://127.0.0.1:8000", "http://localhost:8000", "file:///",
                              "data:text/html,x", ""})
        EXPECT_FALSE(served.allows(QUrl(other))) << other;

    const KOriginGuard opaque(QUrl("data:text/html,x"));
    EXPECT_FALSE(opaque.allows(QUrl()));
    EXPECT_FALSE(opaque.allows(QUrl("data:text/html,x")));
}

TEST(OriginGuard, NavigationLeavesTheOrigin)
{
    const KOriginGuard served(QUrl("http://127.0.0.1:8000/page.html"));
    EXPECT_FALSE(served.leavesOrigin(QUrl("http://127.0.0.1:8000/next.html")));
    EXPECT_FALSE(served.leavesOrigin(QUrl("about:blank")));
    EXPECT_TRUE(served.leavesOrigin(QUrl("http://127.0.0.1:8001/")));
    EXPECT_TRUE(served.leavesOrigin(QUrl("data:text/html,x")));
}
