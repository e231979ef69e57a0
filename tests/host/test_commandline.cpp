#include "commandline.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace dorodaz::host;

TEST(CommandLine, DefaultsWithoutArguments)
{
    const ParsedCommandLine parsed = parseCommandLine({});
    EXPECT_TRUE(parsed.error.isEmpty());
    EXPECT_FALSE(parsed.options.headless);
    EXPECT_TRUE(parsed.options.profile.isEmpty());
    EXPECT_EQ(parsed.options.timeoutSeconds, 60);
    EXPECT_TRUE(parsed.options.page.isEmpty());
}

TEST(CommandLine, TakesEveryOptionInAnyOrder)
{
    const ParsedCommandLine parsed =
        parseCommandLine({"page.html", "--timeout", "2.5", "--headless", "--profile", "/tmp/p"});
    ASSERT_TRUE(parsed.error.isEmpty()) << qPrintable(parsed.error);
    EXPECT_TRUE(parsed.options.headless);
    EXPECT_EQ(parsed.options.profile, "/tmp/p");
    EXPECT_EQ(parsed.options.timeoutSeconds, 2.5);
    EXPECT_EQ(parsed.options.page, "page.html");

    const ParsedCommandLine joined = parseCommandLine({"--timeout=3", "--profile=dir"});
    ASSERT_TRUE(joined.error.isEmpty()) << qPrintable(joined.error);
    EXPECT_EQ(joined.options.timeoutSeconds, 3);
    EXPECT_EQ(joined.options.profile, "dir");
}

TEST(CommandLine, RefusesBadUsage)
{
    const QStringList cases[] = {
        {"--bogus"},          {"-h"},
        {"--headless=yes"},   {"--timeout"},
        {"--timeout", "abc"}, {"--timeout", "0"},
        {"--timeout", "-1"},  {"--timeout", "inf"},
        {"--timeout", "nan"}, {"--timeout", "1e9"},
        {"--timeout="},       {"--profile"},
        {"--profile="},       {"a.html", "b.html"},
    };
    for (const QStringList& arguments : cases)
        EXPECT_FALSE(parseCommandLine(arguments).error.isEmpty()) << qPrintable(arguments.join(' '));
}

TEST(CommandLine, PageAddresses)
{
    const struct
    {
        const char* page;
        const char* url; // empty: refused
    } cases[] = {
        {"http://127.0.0.1:8000/a.html?x=1", "http://127.0.0.1:8000/a.html?x=1"},
        {"HTTPS://example.org/", "https://example.org/"},
        {"file:///tmp/a.html", "file:///tmp/a.html"},
        {"a.html", "file:///srv/pages/a.html"},
        {"sub/a b.html", "file:///srv/pages/sub/a%20b.html"},
        {"/abs/a.html", "file:///abs/a.html"},
        {"http://", ""},
        {"http:a.html", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageUrl(c.page, "/srv/pages").toString(QUrl::FullyEncoded), c.url) << c.page;
}

TEST(CommandLine, StartPageInstalledBesideTheProgram)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("share/dorodaz/examples") && QDir(root.path()).mkpath("bin"));
    QFile page(root.filePath("share/dorodaz/examples/index.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    EXPECT_EQ(startPage(root.filePath("bin")), QUrl::fromLocalFile(QFileInfo(page).canonicalFilePath()));
}
