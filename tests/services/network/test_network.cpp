/*
 * Exercises the page's requests from the call down to the bytes a loopback server receives, and
 * back to the answer a function hears or a promise settles with. A call is answered twice: at
 * once, with an id or a refusal, and later, from the event loop, with the outcome. Tests therefore
 * check the first answer directly and wait for the second, or hold a request open on the server to
 * act while it is in flight. The request handle, the id counter and the profile are shared by the
 * process, so ids are compared with a value drawn in the same test. The last tests call the helper
 * functions and the cookie jar directly.
 */
#include "fakeauth.h"
#include "httpserver.h"
#include "scriptpage.h"
#include "services/network/cookiejar.h"
#include "services/network/networkhandle.h"
#include "services/network/requestparam.h"

#include "dorodaz/profile.h"
#include "qmr/kcc.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The object a page's function hears later. It is compared whole, so an extra or missing field
// fails the test too. The immediate answers of a call are compared with ok and failed instead.
QJsonObject answer(bool success, const QString& msg, const QString& data)
{
    return {{"success", success}, {"msg", msg}, {"data", data}};
}

// The error is JSON text within "msg" and not an object, so the order of the keys and the lack of
// spaces count. netError(203, 404) gives {"errorcode":203,"httpStatusCode":404}.
QString netError(int code, int status)
{
    return QString(R"({"errorcode":%1,"httpStatusCode":%2})").arg(code).arg(status);
}

// A page with a server, and the answers one function has heard.
struct NetworkPage
{
    // Declared first, so the account is in place before the page makes a call and is taken away
    // after the page and the server have gone.
    FakeAuthSdk sdk;
    ScriptPage page;
    TestHttpServer server;

    // Gives the immediate answer only. The callback hears the outcome once the event loop runs.
    QJsonObject request(const QJsonObject& options, ScriptPage::Function callback)
    {
        return page.call("Network.httpRequest", {options, callback}).toObject();
    }
    // Sends a request and waits for its one answer.
    QJsonObject roundTrip(const QJsonObject& options)
    {
        // A new function for each trip, so that the first call it records is the answer to this
        // request and to no earlier one.
        const auto heard = page.function();
        QJsonObject sent = request(options, heard);
        // A refused request calls no function; its refusal is handed back at once, where waiting
        // would only run out the clock.
        if (!sent["success"].toBool())
            return sent;
        // If nothing is heard, the result is an object that equals no expected answer, so the
        // comparison fails and shows why.
        if (!ScriptPage::waitFor([&] { return !page.calls(heard).empty(); }))
            return {{"never", "answered"}};
        return page.calls(heard).front().at(0).toObject();
    }
    QJsonObject awaitFetch(const QJsonObject& options)
    {
        // Puts both parts of the settled promise into one object, so that a single comparison
        // covers them.
        const ScriptPage::Settled settled = page.await(page.call("Network.fetch", {options}));
        return {{"fulfilled", settled.fulfilled}, {"value", settled.value}};
    }
};

// A route that holds the request open, and keeps the socket for the test to write to.
TestHttpServer::Route holdInto(QPointer<QTcpSocket>& held)
{
    // Writes to the variable of the test, which can thus wait for it to be set as a sign that the
    // request has arrived. A further request to the route replaces the socket, and the pointer
    // turns null when the socket is deleted.
    return [&held](const SeenRequest&, QTcpSocket* socket) { held = socket; };
}

// A route that starts an answer without a length, the body left to the test.
TestHttpServer::Route streamInto(QPointer<QTcpSocket>& held)
{
    // The headers go out before the socket is handed over, so a test that sees it set can write
    // body bytes straight away.
    return [&held](const SeenRequest&, QTcpSocket* socket) {
        TestHttpServer::respondOpenEnded(socket, 200);
        held = socket;
    };
}

} // namespace

TEST(Network, ListsItsSevenMembersInOrder)
{
    ScriptPage page;
    // The names are compared letter by letter, "genarateRequestId" included, because scripts call
    // them by that spelling.
    EXPECT_EQ(page.members(page.bind("Network")),
              QStringList({"isConnected", "download", "cancelDownload", "httpRequest", "fetch", "abortRequest",
                           "genarateRequestId"}));
}

TEST(Network, OptionsThatAreNoObjectOrLackAnAddressAreRefused)
{
    ScriptPage page;
    const auto heard = page.function();
    for (const QJsonValue& bad : {QJsonValue(42), QJsonValue("text"), js::undefined()}) {
        EXPECT_EQ(page.call("Network.httpRequest", {bad, heard}), failed(1, "wrong parameters."));
        EXPECT_EQ(page.call("Network.abortRequest", {bad}), failed(1, "wrong parameters."));
        EXPECT_EQ(page.call("Network.download", {bad, heard}), failed(1, "wrong parameters."));
        EXPECT_EQ(page.call("Network.cancelDownload", {bad}), failed(1, "wrong parameters."));
        // Unlike the other calls, a fetch with bad options still returns a promise, which is
        // rejected with the bare message instead of a failure object.
        const auto rejected = page.await(page.call("Network.fetch", {bad}));
        EXPECT_FALSE(rejected.fulfilled);
        EXPECT_EQ(rejected.value, "wrong parameters.");
    }
    // Reading the counter draws a number from it. If the refused requests below draw none, the
    // next draw is exactly one higher.
    const int before = page.call("Network.genarateRequestId").toObject()["data"].toInt();
    for (const QJsonObject& options : {QJsonObject{}, QJsonObject{{"url", ""}, {"id", 5}}}) {
        EXPECT_EQ(page.call("Network.httpRequest", {options, heard}), failed(1, "missing required parameters."));
        const auto rejected = page.await(page.call("Network.fetch", {options}));
        EXPECT_EQ(rejected.value, "missing required parameters.");
    }
    // No counter value went to the refused requests.
    EXPECT_EQ(page.call("Network.genarateRequestId"), ok(before + 1));
    EXPECT_TRUE(page.calls(heard).empty());
}

TEST(Network, SendsEachMethodWithItsBody)
{
    NetworkPage net;
    // The verb is matched whatever its case, and data sent with GET or DELETE is dropped. The
    // encodings are undone before sending: hex 68656c6c6f becomes "hello" and base64 AAH/ the
    // bytes 00 01 ff. A number is sent as its text. In the last case the data given directly is
    // used though the file named beside it doesn't exist.
    const struct
    {
        QJsonObject options;
        QByteArray method;
        QByteArray body;
    } cases[] = {
        {{{"url", net.server.url("/m")}}, "GET", ""},
        {{{"url", net.server.url("/m")}, {"type", "get"}, {"data", "ignored"}}, "GET", ""},
        {{{"url", net.server.url("/m")}, {"type", "pOsT"}, {"data", "a=1"}}, "POST", "a=1"},
        {{{"url", net.server.url("/m")}, {"type", "put"}, {"data", "68656c6c6f"}, {"dataEncoding", "HEX"}},
         "PUT",
         "hello"},
        {{{"url", net.server.url("/m")}, {"type", "POST"}, {"data", "AAH/"}, {"dataEncoding", "base64"}},
         "POST",
         QByteArray("\x00\x01\xff", 3)},
        {{{"url", net.server.url("/m")}, {"type", "DELETE"}, {"data", "ignored"}}, "DELETE", ""},
        {{{"url", net.server.url("/m")}, {"type", "custom"}, {"customVerb", "PATCH"}, {"data", "p"}}, "PATCH", "p"},
        {{{"url", net.server.url("/m")}, {"type", "POST"}, {"data", 12}}, "POST", "12"},
        {{{"url", net.server.url("/m")}, {"type", "POST"}, {"data", true}}, "POST", "-1"}, // OLE text of true
        {{{"url", net.server.url("/m")}, {"type", "POST"}, {"data", "d"}, {"file", "/nonexistent"}}, "POST", "d"},
    };
    for (const auto& c : cases) {
        const std::size_t before = net.server.seen().size();
        // For a path without a route the server answers with the verb it received, which is why
        // the answer's data must equal the method.
        EXPECT_EQ(net.roundTrip(c.options), answer(true, "", QString::fromLatin1(c.method)))
            << QJsonDocument(c.options).toJson().toStdString();
        // Exactly one more request: nothing is sent twice, and back() below is sure to be this
        // one.
        ASSERT_EQ(net.server.seen().size(), before + 1);
        EXPECT_EQ(net.server.seen().back().method, c.method);
        EXPECT_EQ(net.server.seen().back().body, c.body);
    }
}

TEST(Network, ABodyFromAFileIsReadOnlyFromARegularFile)
{
    NetworkPage net;
    QTemporaryDir dir;
    const QString regular = dir.filePath("body.txt");
    QFile file(regular);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("from the file");
    // Closed before the request, so that the text has left the buffer when the file is read.
    file.close();
    const QString pipe = dir.filePath("pipe");
    // No one writes to this pipe, so a plain open for reading would block the thread, and with it
    // the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    EXPECT_EQ(net.roundTrip({{"url", net.server.url("/f")}, {"type", "POST"}, {"file", regular}}),
              answer(true, "", "POST"));
    EXPECT_EQ(net.server.seen().back().body, "from the file");
    // A device, a pipe or a folder gives an empty body, which sends nothing: the request times out
    // instead of hanging the host or reading without end.
    for (const QString& path : {QStringLiteral("/dev/zero"), pipe, dir.path()}) {
        const std::size_t before = net.server.seen().size();
        // The short time-out ends the wait for a request that is accepted and given an id but
        // never sent.
        EXPECT_EQ(net.roundTrip({{"url", net.server.url("/f")}, {"type", "POST"}, {"file", path}, {"timeout", 50}}),
                  answer(false, "time out", ""))
            << path.toStdString();
        EXPECT_EQ(net.server.seen().size(), before);
    }
}

TEST(Network, RequestsThatSelectNoSendingTimeOut)
{
    NetworkPage net;
    // Four ways to be accepted and yet not sent: a verb that is known only through customVerb, a
    // POST without a body, data that is an object, and text that isn't the hex it claims to be.
    // roundTrip hands back a refusal as it is, so "time out" also proves that the call itself
    // succeeded.
    for (const QJsonObject& options : {
             QJsonObject{{"url", net.server.url("/x")}, {"type", "patch"}, {"data", "p"}, {"timeout", 30}},
             QJsonObject{{"url", net.server.url("/x")}, {"type", "POST"}, {"timeout", 30}},
             QJsonObject{
                 {"url", net.server.url("/x")}, {"type", "POST"}, {"data", QJsonObject{{"a", 1}}}, {"timeout", 30}},
             QJsonObject{{"url", net.server.url("/x")},
                         {"type", "PUT"},
                         {"data", "zz"},
                         {"dataEncoding", "hex"},
                         {"timeout", 30}},
         })
        EXPECT_EQ(net.roundTrip(options), answer(false, "time out", ""));
    EXPECT_TRUE(net.server.seen().empty());
}

TEST(Network, TheAccountAuthenticatesEveryRequest)
{
    NetworkPage net;
    EXPECT_EQ(net.roundTrip({{"url", net.server.url("/a?q=1")}, {"type", "post"}, {"data", "b"}}),
              answer(true, "", "POST"));
    // The provider is asked with the verb in capitals, though the page wrote "post", and with the
    // full address including its query.
    EXPECT_EQ(net.sdk.provider.seen, QStringList{"POST " + net.server.url("/a?q=1")});
    EXPECT_EQ(net.server.seen().back().headers.value("x-auth"), "from-provider");

    // Without a provider, or without the SDK, nothing is sent and no id is used.
    const int before = net.page.call("Network.genarateRequestId").toObject()["data"].toInt();
    const auto heard = net.page.function();
    const QJsonObject options{{"url", net.server.url("/a")}};
    net.sdk.hasProvider = false;
    EXPECT_EQ(net.request(options, heard), failed(3, "Attach Auth Cookies And Headers Fail!"));
    // Takes the account away altogether, where the step before only left it without a provider.
    // Both lead to the same refusal.
    KCoreApplication::setAccountSDK(nullptr);
    EXPECT_EQ(net.request(options, heard), failed(3, "Attach Auth Cookies And Headers Fail!"));
    const auto rejected = net.page.await(net.page.call("Network.fetch", {options}));
    EXPECT_FALSE(rejected.fulfilled);
    EXPECT_EQ(rejected.value, "Attach Auth Cookies And Headers Fail!");
    EXPECT_EQ(net.page.call("Network.genarateRequestId"), ok(before + 1));
    // The one request is the successful one at the top.
    EXPECT_EQ(net.server.seen().size(), 1u);
}

TEST(Network, WithTheSwitchOffTheSessionGoesAsACookieAndLeavesWithIt)
{
    NetworkPage net;
    // Read by the first request of the process.
    ASSERT_TRUE(qmr::kcc::setValue(QStringLiteral("orvoffice/common/usingTbxsidEnabled"), false));
    // The page's own value for orv_sid gives way to the session's when the address belongs to the
    // service; its other cookie is sent along unchanged.
    EXPECT_EQ(
        net.roundTrip({{"url", net.server.url("/a")}, {"cookie", QJsonObject{{"orv_sid", "page's"}, {"p", "1"}}}}),
        answer(true, "", "GET"));
    // The provider is only asked whether the address is its service's; its header goes nowhere.
    EXPECT_EQ(net.sdk.provider.seen, QStringList{"GET " + net.server.url("/a")});
    EXPECT_EQ(net.sdk.askedAccounts, QStringList{"common"});
    EXPECT_EQ(net.server.seen().back().headers.value("cookie"), "orv_sid=session-1; p=1");
    EXPECT_FALSE(net.server.seen().back().headers.contains("x-auth"));

    // Another origin of the same host is not the service: cookies know no ports, yet neither the
    // session nor the jar's copy of it goes there. A page's own cookie of that name goes as given.
    TestHttpServer other;
    // Marks this port as not the service's for the fake provider. Both servers share a host, so
    // the jar alone couldn't tell them apart.
    net.sdk.provider.otherPorts << QUrl(other.url({})).port();
    // Sends one request and reads the cookie header the server got. A server that has seen nothing
    // gives a marker, since back() on an empty list is undefined.
    const auto cookieAt = [&](TestHttpServer& server, const QJsonObject& cookie) {
        net.roundTrip({{"url", server.url("/b")}, {"cookie", cookie}});
        return server.seen().empty() ? QByteArray("<nothing>") : server.seen().back().headers.value("cookie");
    };
    // The page's cookie p, placed with the first request, follows the host to the other port; the
    // session cookie is held back.
    EXPECT_EQ(cookieAt(other, {}), "p=1");
    EXPECT_TRUE(cookieAt(net.server, {}).contains("orv_sid=session-1"));
    EXPECT_EQ(cookieAt(other, {{"orv_sid", "mine"}}), "p=1; orv_sid=mine");
    // The session is read for the service's requests only.
    EXPECT_EQ(net.sdk.askedAccounts, (QStringList{"common", "common"}));

    // Signed out: the session cookie is taken out of the jar, the page's others stay.
    net.sdk.account.session.sessionId.clear();
    EXPECT_EQ(net.roundTrip({{"url", net.server.url("/a")}}), answer(true, "", "GET"));
    EXPECT_EQ(net.server.seen().back().headers.value("cookie"), "p=1");
}

TEST(Network, HeadersAndCookiesReachTheServer)
{
    NetworkPage net;
    // The server tries to set a cookie of its own, which must not turn up in the next request.
    net.server.route("/set", [](const SeenRequest&, QTcpSocket* socket) {
        TestHttpServer::respond(socket, 200, "set", "Set-Cookie: fromServer=1\r\n");
    });
    // Numbers are turned into text, both as header and as cookie values, and a cookie without a
    // name is passed over: what arrives is "a=x; b=2".
    const QJsonObject options{{"url", net.server.url("/set")},
                              {"header", QJsonObject{{"X-One", "1"}, {"X-Number", 7}}},
                              {"cookie", QJsonObject{{"a", "x"}, {"", "skipped"}, {"b", 2}}}};
    EXPECT_EQ(net.roundTrip(options), answer(true, "", "set"));
    const SeenRequest first = net.server.seen().back();
    EXPECT_EQ(first.headers.value("x-requested-with"), "XMLHttpRequest");
    EXPECT_EQ(first.headers.value("x-one"), "1");
    EXPECT_EQ(first.headers.value("x-number"), "7");
    EXPECT_EQ(first.headers.value("cookie"), "a=x; b=2");

    // The jar keeps what pages placed and nothing the server set; a page's header wins.
    EXPECT_EQ(net.roundTrip({{"url", net.server.url("/again")}, {"header", QJsonObject{{"X-Requested-With", "me"}}}}),
              answer(true, "", "GET"));
    // No cookies are given this time, so both come from the jar, and fromServer isn't among them.
    EXPECT_EQ(net.server.seen().back().headers.value("cookie"), "a=x; b=2");
    // The default value is only put in where the page has set no header of that name.
    EXPECT_EQ(net.server.seen().back().headers.value("x-requested-with"), "me");
    // A cookie or header value that is no object gives nothing.
    EXPECT_EQ(net.roundTrip({{"url", net.server.url("/again")}, {"cookie", "a=1"}, {"header", 5}}),
              answer(true, "", "GET"));
}

TEST(Network, LineBreaksInHeadersCookiesOrVerbsSendNothing)
{
    NetworkPage net;
    const QString url = net.server.url("/inject");
    const auto heard = net.page.function();
    // Each case hides a line break in a different place: header value, header name, cookie value,
    // cookie name and verb. Written out as it stands, the break would end the line and let the
    // rest, such as "X-Evil: 1", pass as a header of its own.
    for (const QJsonObject& options : {
             QJsonObject{{"url", url}, {"header", QJsonObject{{"X-A", "1\r\nX-Evil: 1"}}}},
             QJsonObject{{"url", url}, {"header", QJsonObject{{"X-A\nX-Evil", "1"}}}},
             QJsonObject{{"url", url}, {"cookie", QJsonObject{{"c", "v\r\nX-Evil: 1"}}}},
             QJsonObject{{"url", url}, {"cookie", QJsonObject{{"c\n", "v"}}}},
             QJsonObject{
                 {"url", url}, {"type", "CUSTOM"}, {"customVerb", "GET / HTTP/1.1\r\nX-Evil: 1\r\n"}, {"data", "d"}},
         }) {
        EXPECT_EQ(net.request(options, heard), failed(1, "wrong parameters."));
        const auto rejected = net.page.await(net.page.call("Network.fetch", {options}));
        EXPECT_FALSE(rejected.fulfilled);
        EXPECT_EQ(rejected.value, "wrong parameters.");
    }
    // The condition is never met, so this runs the event loop for 50 ms. Without it the server
    // would have seen nothing simply because nothing had been processed yet.
    ScriptPage::waitFor([] { return false; }, 50);
    EXPECT_TRUE(net.server.seen().empty());
    EXPECT_TRUE(net.page.calls(heard).empty());
}

TEST(Network, LocalAddressesOfPipesAndDevicesAreRefused)
{
    NetworkPage net;
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const auto heard = net.page.function();
    // Opening a pipe waits for its other end, which would stop the host.
    for (const char* type : {"GET", "PUT"}) {
        for (const QString& path : {pipe, QStringLiteral("/dev/zero")}) {
            const QJsonObject options{{"url", QUrl::fromLocalFile(path).toString()}, {"type", type}, {"data", "x"}};
            // The refusal comes from the call itself, before anything is opened. A time-out
            // couldn't help here, since a blocked open keeps the event loop from running.
            EXPECT_EQ(net.request(options, heard), failed(1, "wrong parameters.")) << type << path.toStdString();
            EXPECT_EQ(net.page.await(net.page.call("Network.fetch", {options})).value, "wrong parameters.");
        }
    }
    // A regular file is read as ever.
    const QString regular = dir.filePath("plain.txt");
    QFile file(regular);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain");
    file.close();
    // A file address goes through the same call and answer as a web address, with the file's text
    // as data.
    EXPECT_EQ(net.roundTrip({{"url", QUrl::fromLocalFile(regular).toString()}}), answer(true, "", "plain"));
}

TEST(Network, BodiesGoToLocalFilesOnlyAtLegalPaths)
{
    NetworkPage net;
    // A place in the program's own profile, where a page must not be able to write.
    const QString forbidden = dorodaz::KProfile::filePath("planted.txt");
    const QJsonObject options{{"url", QUrl::fromLocalFile(forbidden).toString()}, {"type", "PUT"}, {"data", "x"}};
    const auto heard = net.page.function();
    EXPECT_EQ(net.request(options, heard), failed(1, "wrong parameters."));
    EXPECT_EQ(net.page.await(net.page.call("Network.fetch", {options})).value, "wrong parameters.");
    // The refusal has to come before the file is opened for writing, or an empty one would be left
    // behind.
    EXPECT_FALSE(QFile::exists(forbidden));

    QTemporaryDir dir;
    const QString allowed = dir.filePath("put.txt");
    // The same request with a path in a temporary folder goes through. There is no response body,
    // so the data is empty.
    EXPECT_EQ(net.roundTrip({{"url", QUrl::fromLocalFile(allowed).toString()}, {"type", "PUT"}, {"data", "x"}}),
              answer(true, "", ""));
    QFile written(allowed);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "x");
}

TEST(Network, ErrorsCarryTheirCodeStatusAndBody)
{
    NetworkPage net;
    net.server.route("/missing",
                     [](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 404, "not here"); });
    // The body of the error page still reaches the function as data, while code and status travel
    // in "msg". 203 is the value of Qt's ContentNotFoundError.
    EXPECT_EQ(net.roundTrip({{"url", net.server.url("/missing")}}), answer(false, netError(203, 404), "not here"));
    const QJsonObject rejected = net.awaitFetch({{"url", net.server.url("/missing")}});
    // A rejected promise carries only the error text; the body is not passed on.
    EXPECT_EQ(rejected, (QJsonObject{{"fulfilled", false}, {"value", netError(203, 404)}}));
    EXPECT_EQ(net.awaitFetch({{"url", net.server.url("/fine")}}),
              (QJsonObject{{"fulfilled", true}, {"value", answer(true, "", "GET")}}));
    // Nothing listens on port 1 of loopback.
    EXPECT_EQ(net.roundTrip({{"url", "http://127.0.0.1:1/"}}), answer(false, netError(1, 0), ""));
}

TEST(Network, AnUntrustedCertificateIsRefused)
{
    FakeAuthSdk sdk;
    ScriptPage page;
    TestHttpServer tls(QStringLiteral(DZ_TEST_DATA "/untrusted.pem"), QStringLiteral(DZ_TEST_DATA "/untrusted.key"));
    const auto heard = page.function();
    page.call("Network.httpRequest", {QJsonObject{{"url", tls.url("/secret")}}, heard});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(heard).empty(); }));
    // The handshake fails before any HTTP is spoken, so the status is 0 here as well.
    EXPECT_EQ(page.calls(heard).front().at(0), answer(false, netError(6, 0), ""));
    // The request line and headers were never written to the connection.
    EXPECT_TRUE(tls.seen().empty());
}

TEST(Network, ResponseEncodings)
{
    NetworkPage net;
    // The length is given because the first byte is zero, at which a plain C string would end. The
    // bytes aren't valid UTF-8 either, so they come through only if they are encoded from the raw
    // body.
    const QByteArray binary("\x00\x80\xff\xc3", 4);
    net.server.route("/bin",
                     [&](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 200, binary); });
    // The encoding's name is matched whatever its case. In base64 the bytes 00 80 ff make "AID/"
    // and the remaining c3 makes "ww==".
    const struct
    {
        QString encoding;
        QString data;
    } cases[] = {{"Hex", "0080ffc3"}, {"hEX", "0080ffc3"}, {"base64", "AID/ww=="}, {"BASE64", "AID/ww=="}};
    for (const auto& c : cases)
        EXPECT_EQ(net.roundTrip({{"url", net.server.url("/bin")}, {"responseEncoding", c.encoding}}),
                  answer(true, "", c.data));
    net.server.route(
        "/text", [](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 200, "caf\xc3\xa9"); });
    // Five bytes on the wire become four characters, as c3 a9 together are one.
    EXPECT_EQ(net.roundTrip({{"url", net.server.url("/text")}, {"responseEncoding", "UTF-8"}}),
              answer(true, "", QString::fromUtf8("caf\xc3\xa9")));
}

// The access manager opens at most six connections to one server. A timed-out request that kept
// its connection while the server hangs would, six times over, leave every later request to that
// server waiting in the queue until it too timed out.
TEST(Network, TimedOutRequestsGiveUpTheirConnections)
{
    NetworkPage net;
    // Takes a socket for each request that got through to the server, which may be fewer than were
    // made, since some can time out while still in the queue.
    std::vector<QPointer<QTcpSocket>> held;
    net.server.route("/hold", [&held](const SeenRequest&, QTcpSocket* socket) { held.emplace_back(socket); });
    const auto timedOut = net.page.function();
    // Two more than the six connections allowed, so the case of a request that times out before it
    // gets a connection is covered too.
    constexpr std::size_t kHung = 8;
    for (std::size_t i = 0; i < kHung; ++i)
        net.request({{"url", net.server.url("/hold")}, {"timeout", 40}}, timedOut);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return net.page.calls(timedOut).size() == kHung; }));
    for (const auto& call : net.page.calls(timedOut))
        EXPECT_EQ(call.at(0), answer(false, "time out", ""));
    // Each was answered once, and nothing more comes of it.
    ScriptPage::waitFor([] { return false; }, 50);
    // Aborting a timed-out reply makes it finish, and that must not be passed on as a second
    // answer.
    EXPECT_EQ(net.page.calls(timedOut).size(), kHung);
    // This request needs a connection to the same server. It succeeds within its 5000 ms only if
    // the hung ones have given theirs up.
    EXPECT_EQ(net.roundTrip({{"url", net.server.url("/fine")}, {"timeout", 5000}}).value("success"), true);
    // The server sees each hung connection closed.
    EXPECT_TRUE(ScriptPage::waitFor([&] {
        // A deleted socket counts as closed, as does one still in the course of closing.
        return std::all_of(held.begin(), held.end(), [](const QPointer<QTcpSocket>& s) {
            return !s || s->state() != QAbstractSocket::ConnectedState;
        });
    }));
}

TEST(Network, EndedRequestsLetGoOfTheirResponsesAndReplies)
{
    NetworkPage net;
    net.server.route("/hold", [](const SeenRequest&, QTcpSocket*) {});
    net.server.route("/missing",
                     [](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 404, "no"); });
    const auto heard = net.page.function();
    // The four requests end in the four different ways: answered, failed with a status, timed out
    // without having been sent, and timed out while in flight.
    net.request({{"url", net.server.url("/fine")}}, heard);
    net.request({{"url", net.server.url("/missing")}}, heard);
    net.request({{"url", net.server.url("/x")}, {"type", "PATCH"}, {"timeout", 20}}, heard);
    net.request({{"url", net.server.url("/hold")}, {"timeout", 20}}, heard);
    // The held request may time out before the server has seen it.
    ASSERT_TRUE(ScriptPage::waitFor([&] { return net.page.calls(heard).size() == 4; }));
    // Adds up what an ended request could leave behind: its entry, an object directly under the
    // handle, and a reply at any depth, since replies need not be direct children.
    const auto live = [] {
        const KApiNetworkHandle* handle = KApiNetworkHandle::instance();
        return handle->pendingRequests() +
               handle->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly).size() +
               handle->findChildren<QNetworkReply*>().size();
    };
    // What stays is the access manager; the timed-out reply was aborted.
    EXPECT_TRUE(ScriptPage::waitFor([&] { return live() == 1; })) << live();
    EXPECT_EQ(net.page.calls(heard).size(), 4u);
}

// The time-outs of a page's requests share one timer: each ends no earlier than its own time and
// in the order they are due, a short one made after a long one included, and so does one whose
// deadline waited while many quick requests came and went.
TEST(Network, EachTimeOutRunsFromItsOwnCall)
{
    NetworkPage net;
    net.server.route("/hold", [](const SeenRequest&, QTcpSocket*) {});
    QElapsedTimer clock;
    clock.start();
    // One held request: its time-out, when it was made and when its answer was heard, on one
    // clock. -1 marks an answer that is still to come.
    struct Held
    {
        int timeout;
        qint64 made;
        qint64 heard = -1;
        QJsonValue answer;
    };
    std::vector<Held> held;
    // The callbacks keep references to the elements, so the vector must not grow beyond this.
    // There are three calls of hold: 2000, 800 and 60.
    held.reserve(3);
    const auto hold = [&](int timeout) {
        // The time is taken before the request is made, so the measured span can't come out
        // shorter than the true one.
        Held& h = held.emplace_back(Held{timeout, clock.elapsed()});
        net.request({{"url", net.server.url("/hold")}, {"timeout", timeout}},
                    net.page.function([&h, &clock](const QJsonArray& args) {
                        h.heard = clock.elapsed();
                        h.answer = args.at(0);
                    }));
    };
    hold(2000);
    // Each shorter time-out is made after 80 quick requests have come and gone, so the timer has
    // to be set anew for an earlier deadline while the first one, 2000, still waits.
    for (const int timeout : {800, 60}) {
        for (int i = 0; i < 80; ++i)
            ASSERT_EQ(net.roundTrip({{"url", net.server.url("/quick")}}), answer(true, "", "GET"));
        hold(timeout);
    }
    ASSERT_TRUE(ScriptPage::waitFor(
        [&] { return std::all_of(held.begin(), held.end(), [](const Held& h) { return h.heard >= 0; }); }));
    for (const Held& h : held) {
        EXPECT_EQ(h.answer, answer(false, "time out", "")) << h.timeout;
        // Compares each with its own start: late is allowed, early is not.
        EXPECT_GE(h.heard - h.made, h.timeout) << h.timeout;
    }
    // In the order they are due, whatever the order they were made in: of two due well apart,
    // the earlier is heard first (on a slow machine the quick requests can push the last one's
    // time past the others').
    for (const Held& a : held) {
        for (const Held& b : held) {
            // Deadlines within 50 ms of each other are left out as too close to tell. If the first
            // is made at 0 with 2000 and the second at 100 with 800, they are due at 2000 and 900,
            // so the second must be heard first.
            if (a.made + a.timeout + 50 < b.made + b.timeout) {
                EXPECT_LE(a.heard, b.heard) << a.timeout << " before " << b.timeout;
            }
        }
    }
}

// A page's function, called with an answer, may give up that request and take its id for a new
// one before the call returns; the new request is its own and is answered in its turn.
TEST(Network, AnIdGivenUpWhileItsAnswerIsHeardServesTheNextRequest)
{
    NetworkPage net;
    const auto second = net.page.function();
    // Runs inside the delivery of the first answer and calls back into the network code, so the
    // handle's list of requests changes while the old request is being ended.
    const auto first = net.page.function([&](const QJsonArray&) {
        // The request is already answered, so this counts as an unknown id and is fine; it brings
        // no second answer.
        EXPECT_EQ(net.page.call("Network.abortRequest", {QJsonObject{{"id", 90}}}), ok());
        // Id 90 has to be free by the time the function is called, or this would be refused as a
        // duplicate.
        EXPECT_EQ(net.request({{"url", net.server.url("/again")}, {"id", 90}}, second), ok(QJsonObject{{"id", 90}}));
    });
    EXPECT_EQ(net.request({{"url", net.server.url("/first")}, {"id", 90}}, first), ok(QJsonObject{{"id", 90}}));
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !net.page.calls(second).empty(); }));
    ScriptPage::waitFor([] { return false; }, 50);
    // One call only: the abort within the function has not been reported to it.
    ASSERT_EQ(net.page.calls(first).size(), 1u);
    EXPECT_EQ(net.page.calls(first).front().at(0), answer(true, "", "GET"));
    ASSERT_EQ(net.page.calls(second).size(), 1u);
    EXPECT_EQ(net.page.calls(second).front().at(0), answer(true, "", "GET"));
    // Nothing is left over. Had ending the first request removed whatever stood under id 90 after
    // the call, the second would have been lost instead of answered.
    EXPECT_EQ(KApiNetworkHandle::instance()->pendingRequests(), 0u);
}

TEST(Network, AbortIsHeardBeforeAbortRequestAnswers)
{
    NetworkPage net;
    QPointer<QTcpSocket> held;
    net.server.route("/hold", holdInto(held));
    const auto heard = net.page.function();
    const int id = net.request({{"url", net.server.url("/hold")}}, heard)["data"].toObject()["id"].toInt();
    // Waits until the server has the request, so that the abort meets one that is really in
    // flight.
    ASSERT_TRUE(ScriptPage::waitFor([&] { return bool(held); }));
    EXPECT_EQ(net.page.call("Network.abortRequest", {QJsonObject{{"id", id}}}), ok());
    // There is no wait between the abort and this check: the function is called from within
    // abortRequest, before it returns.
    ASSERT_EQ(net.page.calls(heard).size(), 1u);
    EXPECT_EQ(net.page.calls(heard).front().at(0), answer(false, netError(5, 0), ""));
    // Unknown ids, 0 and a missing id are fine.
    for (const QJsonObject& options : {QJsonObject{{"id", id}}, QJsonObject{{"id", 0}}, QJsonObject{}})
        EXPECT_EQ(net.page.call("Network.abortRequest", {options}), ok());
}

TEST(Network, AnAbortedRequestThatWasNeverSentFails)
{
    NetworkPage net;
    const auto heard = net.page.function();
    // A verb that selects no sending, so the request stays pending without a network reply. The
    // abort can't rely on a reply to report the end and has to answer by itself.
    const QJsonObject unsent{{"url", net.server.url("/x")}, {"type", "PATCH"}, {"id", 40}};
    net.request(unsent, heard);
    net.page.call("Network.abortRequest", {QJsonObject{{"id", 40}}});
    ASSERT_EQ(net.page.calls(heard).size(), 1u);
    EXPECT_EQ(net.page.calls(heard).front().at(0), answer(false, netError(5, 0), ""));

    // The same id serves again, as the abort above has freed it.
    const QJsonValue promise = net.page.call("Network.fetch", {unsent});
    // Aborted before anyone waits for the promise; the rejection must still be found afterwards.
    net.page.call("Network.abortRequest", {QJsonObject{{"id", 40}}});
    const auto settled = net.page.await(promise);
    EXPECT_FALSE(settled.fulfilled);
    EXPECT_EQ(settled.value, netError(5, 0));
}

TEST(Network, IdsOfPagesAndOfTheCounterNeverCollide)
{
    NetworkPage net;
    QPointer<QTcpSocket> held;
    net.server.route("/hold", holdInto(held));
    const auto first = net.page.function();
    // With drawn at 10 the next draw gives 11. The page then claims 12 and 13, so the counter goes
    // on with 14 for a request and 15 for a draw.
    const int drawn = net.page.call("Network.genarateRequestId").toObject()["data"].toInt();
    EXPECT_EQ(net.page.call("Network.genarateRequestId"), ok(drawn + 1));
    // The page takes the next two counter values for itself.
    EXPECT_EQ(net.request({{"url", net.server.url("/hold")}, {"id", drawn + 2}}, first),
              ok(QJsonObject{{"id", drawn + 2}}));
    EXPECT_EQ(net.request({{"url", net.server.url("/hold")}, {"id", drawn + 3}}, first),
              ok(QJsonObject{{"id", drawn + 3}}));
    // The id is still in flight, so a second request can't have it; otherwise an abort or an
    // answer couldn't tell the two apart.
    EXPECT_EQ(net.request({{"url", net.server.url("/hold")}, {"id", drawn + 3}}, first),
              failed(3, "Invalid Request Id!"));
    // The counter passes over them, for requests and for pages alike.
    EXPECT_EQ(net.request({{"url", net.server.url("/hold")}}, first), ok(QJsonObject{{"id", drawn + 4}}));
    EXPECT_EQ(net.page.call("Network.genarateRequestId"), ok(drawn + 5));
    // Once answered, a page's id is free again.
    net.page.call("Network.abortRequest", {QJsonObject{{"id", drawn + 3}}});
    const auto second = net.page.function();
    // The same id now belongs to another function, with nothing left of its first use.
    EXPECT_EQ(net.request({{"url", net.server.url("/hold")}, {"id", drawn + 3}}, second),
              ok(QJsonObject{{"id", drawn + 3}}));
}

TEST(Network, TheTimerOfAnAbortedRequestLeavesALaterOneWithItsIdAlone)
{
    NetworkPage net;
    QPointer<QTcpSocket> held;
    net.server.route("/hold", holdInto(held));
    const auto old = net.page.function();
    // Aborted at once, well before its 40 ms are over, so its deadline falls while the next
    // request holds the same id.
    net.request({{"url", net.server.url("/hold")}, {"id", 77}, {"timeout", 40}}, old);
    net.page.call("Network.abortRequest", {QJsonObject{{"id", 77}}});
    const auto fresh = net.page.function();
    net.request({{"url", net.server.url("/hold")}, {"id", 77}}, fresh);
    // Another request's time-out, longer than the aborted one's, marks the time that has passed.
    const auto marker = net.page.function();
    // 120 ms is three times the aborted request's time, so once this one is heard the old deadline
    // has surely gone by.
    net.request({{"url", net.server.url("/hold")}, {"timeout", 120}}, marker);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !net.page.calls(marker).empty(); }));
    // Heard from the abort alone, with no time-out after it.
    EXPECT_EQ(net.page.calls(old).size(), 1u);
    EXPECT_TRUE(net.page.calls(fresh).empty());
    // The new request is still alive and can be aborted in the usual way, which shows it was not
    // dropped in silence.
    net.page.call("Network.abortRequest", {QJsonObject{{"id", 77}}});
    ASSERT_EQ(net.page.calls(fresh).size(), 1u);
    EXPECT_EQ(net.page.calls(fresh).front().at(0), answer(false, netError(5, 0), ""));
}

TEST(Network, StreamingHandsOnEachPieceAndKeepsCharactersWhole)
{
    NetworkPage net;
    QPointer<QTcpSocket> held;
    net.server.route("/stream", streamInto(held));
    const auto heard = net.page.function();
    net.request({{"url", net.server.url("/stream")}, {"enableStreaming", true}}, heard);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return bool(held); }));
    // Writes one piece and waits until the page has heard it. Without the wait, two pieces could
    // arrive together and be handed on as one.
    const auto piece = [&](const QByteArray& bytes, std::size_t calls) {
        held->write(bytes);
        held->flush();
        return ScriptPage::waitFor([&] { return net.page.calls(heard).size() >= calls; });
    };
    // "é" and "€" split between pieces.
    ASSERT_TRUE(piece("caf\xc3", 1));
    // The first piece gave "caf" and its last byte, c3, was kept back. a9 completes it to one
    // character, and the e2 at the end is kept in turn until 82 ac arrive with the third piece.
    ASSERT_TRUE(piece("\xa9 \xe2", 2));
    ASSERT_TRUE(piece("\x82\xac!", 3));
    // Two of the three bytes of a character and then the close, so the third never comes.
    held->write("\xe2\x82");
    held->disconnectFromHost();
    ASSERT_TRUE(ScriptPage::waitFor([&] { return net.page.calls(heard).size() >= 4; }));
    // Leaves time for a fifth call, which would mean that the end was reported on top of the
    // remaining bytes.
    ScriptPage::waitFor([] { return false; }, 30);
    const std::vector<QJsonArray>& calls = net.page.calls(heard);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].at(0), answer(true, "", "caf"));
    EXPECT_EQ(calls[1].at(0), answer(true, "", QString::fromUtf8("\xc3\xa9 ")));
    EXPECT_EQ(calls[2].at(0), answer(true, "", QString::fromUtf8("\xe2\x82\xac!")));
    // What is left of a character at the end still reaches the page.
    EXPECT_EQ(calls[3].at(0), answer(true, "", QString::fromUtf8("\xe2\x82")));
}

TEST(Network, StreamingHexPiecesStayAsTheyCame)
{
    NetworkPage net;
    QPointer<QTcpSocket> held;
    net.server.route("/stream", streamInto(held));
    const auto heard = net.page.function();
    // With hex, bytes are no characters yet, so nothing may be kept back: c3 is handed on by
    // itself although UTF-8 would wait for a9.
    net.request({{"url", net.server.url("/stream")}, {"enableStreaming", true}, {"responseEncoding", "hex"}}, heard);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return bool(held); }));
    held->write("\xc3");
    // The second byte is written only after the first was heard, which keeps the two in separate
    // pieces.
    ASSERT_TRUE(ScriptPage::waitFor([&] { return net.page.calls(heard).size() == 1; }));
    held->write("\xa9");
    held->disconnectFromHost();
    ASSERT_TRUE(ScriptPage::waitFor([&] { return net.page.calls(heard).size() == 2; }));
    ScriptPage::waitFor([] { return false; }, 30);
    ASSERT_EQ(net.page.calls(heard).size(), 2u);
    EXPECT_EQ(net.page.calls(heard)[0].at(0), answer(true, "", "c3"));
    EXPECT_EQ(net.page.calls(heard)[1].at(0), answer(true, "", "a9"));
}

TEST(Network, StreamingFetchResolvesWithTheFirstPieceOrWithEmptyData)
{
    NetworkPage net;
    net.server.route("/empty",
                     [](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 200, ""); });
    // An empty body brings no piece to resolve with, so the end of the response has to settle the
    // promise or it would stay open for good.
    EXPECT_EQ(net.awaitFetch({{"url", net.server.url("/empty")}, {"enableStreaming", true}}),
              (QJsonObject{{"fulfilled", true}, {"value", answer(true, "", "")}}));
    // A promise settles once. The body here is short enough to come as a single piece, so the
    // first piece is the whole text.
    EXPECT_EQ(net.awaitFetch({{"url", net.server.url("/body")}, {"enableStreaming", true}}),
              (QJsonObject{{"fulfilled", true}, {"value", answer(true, "", "GET")}}));
}

TEST(Network, ConcurrentRequestsAreAnsweredEachToItsOwnFunction)
{
    NetworkPage net;
    QPointer<QTcpSocket> held;
    net.server.route("/hold", holdInto(held));
    const auto slow = net.page.function();
    const auto quick = net.page.function();
    net.request({{"url", net.server.url("/hold")}}, slow);
    // The slow request is known to be in flight before the quick one is made, so the two do
    // overlap.
    ASSERT_TRUE(ScriptPage::waitFor([&] { return bool(held); }));
    net.request({{"url", net.server.url("/quick")}}, quick);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !net.page.calls(quick).empty(); }));
    EXPECT_TRUE(net.page.calls(slow).empty());
    // The answer to the first request is written only now, after the second has been heard, so the
    // answers come in the reverse order of the calls.
    TestHttpServer::respond(held, 200, "slow");
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !net.page.calls(slow).empty(); }));
    EXPECT_EQ(net.page.calls(slow).front().at(0), answer(true, "", "slow"));
    EXPECT_EQ(net.page.calls(quick).front().at(0), answer(true, "", "GET"));
}

TEST(Network, ALargeBodyArrivesWholeAndInOrder)
{
    NetworkPage net;
    QByteArray body;
    // Running numbers with commas, up to at least 3145728 bytes. A chunk that was lost, doubled or
    // out of place would change the text, which a body of equal bytes would hide.
    for (int i = 0; body.size() < (3 << 20); ++i)
        body += QByteArray::number(i) + ',';
    net.server.route("/large",
                     [&body](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 200, body); });
    EXPECT_EQ(net.roundTrip({{"url", net.server.url("/large")}}), answer(true, "", QString::fromLatin1(body)));
    EXPECT_EQ(net.awaitFetch({{"url", net.server.url("/large")}}),
              (QJsonObject{{"fulfilled", true}, {"value", answer(true, "", QString::fromLatin1(body))}}));
}

TEST(Network, IsConnectedAnswersFromTheMachineUnlessTheClassIsFiltered)
{
    ScriptPage page;
    const QJsonObject answered = page.call("Network.isConnected").toObject();
    // Whether there is a connection depends on the machine, so only the kind of the value is
    // checked.
    EXPECT_TRUE(answered["success"].toBool());
    EXPECT_TRUE(answered["data"].isBool());

    // The folder is made first, since the settings file is written into it.
    QDir().mkpath(dorodaz::KProfile::filePath("qmr"));
    ASSERT_TRUE(
        dorodaz::KProfile::writeAtomically(dorodaz::KProfile::filePath("qmr/kcmc.json"),
                                           R"({"com": {"filterList": ["{DCB00C01-570F-4A9B-8D69-199FDBA5723B}"]}})"));
    // The same page was answered a moment ago, so the filter list is looked up after the file has
    // changed and not remembered from the first call.
    EXPECT_EQ(page.call("Network.isConnected"), failed(3, "ClsidInFilterList"));
}

TEST(NetworkHelpers, ProgressRatioText)
{
    // The quotient is written with at most six digits and no trailing zeros: 1 of 3 gives 0.333333
    // and 50 of 200 gives 0.25. A total that is zero or unknown (-1), and a negative count, give
    // "0" instead of a division by zero or a negative ratio.
    const struct
    {
        qint64 total, received;
        const char* text;
    } cases[] = {{200, 50, "0.25"}, {2, 1, "0.5"}, {3, 1, "0.333333"}, {1, 1, "1"},
                 {0, 0, "0"},       {0, 5, "0"},   {-1, 7, "0"},       {10, -3, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(progressRatioText(c.total, c.received), c.text) << c.total << "/" << c.received;
}

TEST(NetworkHelpers, ValidFileNames)
{
    // A relative name passes here, so this check looks at the name only; that a download needs an
    // absolute path is decided elsewhere.
    for (const char* path : {"/tmp/a.txt", "/tmp/dir/b", "relative.bin"})
        EXPECT_TRUE(isValidFileName(path)) << path;
    // An empty path and one ending in a slash have no name to check. A backslash is refused as
    // well, although it is an ordinary character in a Linux file name.
    for (const char* path : {"/tmp/", "", "/tmp/a?.txt", "/tmp/a*.txt", "/tmp/a:b", "/tmp/a|b", "/tmp/a<b>",
                             "/tmp/a\"b", "/tmp/dir\\file"})
        EXPECT_FALSE(isValidFileName(path)) << path;
}

TEST(NetworkHelpers, TranscodeBytes)
{
    EXPECT_EQ(transcodeBytes("", "Hex", "Base64"), "");
    // The input is decoded by the first encoding and written in the second, so 68 69 turns into
    // "hi". Going from base64 to hex, as below, passes through the raw bytes.
    EXPECT_EQ(transcodeBytes("6869", "hex", "UTF-8"), "hi");
    EXPECT_EQ(transcodeBytes("aGk=", "BASE64", "Hex"), "6869");
    EXPECT_EQ(transcodeBytes("hi", "UTF-8", "base64"), "aGk=");
    // Encodings other than hex and base64 leave the bytes as they are, and an unknown name is no
    // error.
    EXPECT_EQ(transcodeBytes("hi", "latin1", "whatever"), "hi");
}

TEST(CookieJar, KeepsTheNewestOfAHostAndOfTheHostsInOrder)
{
    KRequestCookieJar jar;
    const QUrl a(QStringLiteral("http://a.test/x/page"));
    // Shows names and values in the jar's own order, which is what the checks are about.
    const auto names = [](const QList<QNetworkCookie>& cookies) {
        QStringList list;
        for (const QNetworkCookie& cookie : cookies)
            list << QString::fromUtf8(cookie.name() + '=' + cookie.value());
        return list.join(QLatin1Char(' '));
    };
    // The cookies are given no path, so each takes the folder of its address: "/x" for "/x/page"
    // and "/" for the bare host.
    const auto place = [&jar](const QUrl& url, const QByteArray& name, const QByteArray& value) {
        jar.setCookiesFromUrl({QNetworkCookie(name, value)}, url);
    };
    place(a, "one", "1");
    place(a, "two", "2");
    place(QUrl(QStringLiteral("http://a.test/")), "root", "r");
    place(a, "one", "again");                                         // placed again: the newest
    EXPECT_EQ(names(jar.cookiesForUrl(a)), "two=2 one=again root=r"); // longer paths first
    // Only the cookie with the path "/" fits here; those placed under "/x" don't.
    EXPECT_EQ(names(jar.cookiesForUrl(QUrl(QStringLiteral("http://a.test/y")))), "root=r");
    EXPECT_EQ(names(jar.cookiesForUrl(QUrl(QStringLiteral("http://b.test/x/page")))), "");
    // The first of the list is "two", since placing "one" again moved it behind.
    EXPECT_TRUE(jar.deleteCookie(jar.cookiesForUrl(a).first()));
    EXPECT_EQ(names(jar.cookiesForUrl(a)), "one=again root=r");

    // A host keeps the newest it may; the oldest go first.
    for (int i = 0; i < KRequestCookieJar::kMostOfHost + 5; ++i)
        place(a, "c" + QByteArray::number(i), "v");
    const QList<QNetworkCookie> kept = jar.cookiesForUrl(a);
    ASSERT_EQ(kept.size(), KRequestCookieJar::kMostOfHost);
    // With room for N, the host held "root" and "one" and then got N + 5 more. The seven oldest
    // go: those two and c0 to c4, which leaves c5 to c(N + 4).
    EXPECT_EQ(kept.first().name(), "c5");
    EXPECT_EQ(kept.last().name(), "c" + QByteArray::number(KRequestCookieJar::kMostOfHost + 4));

    // So do the hosts: the one placed in longest ago goes.
    for (int i = 0; i < KRequestCookieJar::kMostHosts; ++i)
        place(QUrl(QStringLiteral("http://h%1.test/").arg(i)), "h", "1");
    // As many new hosts as the jar holds push this one out together with its cookies, however many
    // it had.
    EXPECT_TRUE(jar.cookiesForUrl(a).isEmpty());
    // Each of these hosts has one cookie, so the count equals the number of hosts.
    EXPECT_EQ(jar.count(), KRequestCookieJar::kMostHosts);
    place(QUrl(QStringLiteral("http://h0.test/")), "h", "2"); // h0 is the newest again
    // One host more than fits. As h0 has just been renewed, h1 is now the oldest and has to make
    // room.
    place(a, "back", "1");
    EXPECT_EQ(names(jar.cookiesForUrl(QUrl(QStringLiteral("http://h0.test/")))), "h=2");
    EXPECT_TRUE(jar.cookiesForUrl(QUrl(QStringLiteral("http://h1.test/"))).isEmpty());
}
