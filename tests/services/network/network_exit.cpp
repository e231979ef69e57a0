// A process that quits with requests in flight: a request and a fetch that the server never
// answers and a download still coming in. The application quits as a host's does, from its
// event loop, then the page, the server and the statics go. It must end with status 0 and leave
// nothing behind.

#include "fakeauth.h"
#include "httpserver.h"
#include "scriptpage.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeAuthSdk sdk;
    ScriptPage page;
    TestHttpServer server;
    server.route("/hold", [](const SeenRequest&, QTcpSocket*) {});
    server.route("/slow", [](const SeenRequest&, QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n" + QByteArray(1000, 's'));
    });
    QTemporaryDir folder;
    if (!server.isListening() || !folder.isValid())
        return 2;

    const auto heard = page.function();
    if (page.call("Network.httpRequest", {QJsonObject{{"url", server.url("/hold")}}, heard}).toObject()["success"] !=
        true)
        return 3;
    page.call("Network.fetch", {QJsonObject{{"url", server.url("/hold")}}});
    const auto steps = page.function();
    page.call("Network.download",
              {QJsonObject{{"url", server.url("/slow")}, {"path", folder.filePath("slow.bin")}}, steps});
    if (!ScriptPage::waitFor([&] { return server.seen().size() == 3 && !page.calls(steps).empty(); }))
        return 4;
    if (!page.calls(heard).empty())
        return 5;

    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
