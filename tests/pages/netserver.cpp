// Serves what the network page talks to, then runs a command and ends with its status:
//
//     netserver -- PROGRAM ARGUMENTS...
//
// In the arguments "{net}" becomes the address of a plain server, "{peer}" that of a second one on
// another port (another origin of the same host), "{tls}" that of one with an untrusted
// certificate, and "{dir}" a fresh folder for downloads. With "{hosts}" in an argument, servers
// listen on 1,200 loopback addresses 127.1.x.y (i from 0: x = i / 250, y = i % 250 + 1) at the one
// port "{hosts}" becomes; the plain server's "/held" counts the connections they hold open.
// "/big?mb=N" answers N MiB of "b" (with "&open", without a length, ended by the close), and
// "/cookies" the number of cookies the request carried and the length of its Cookie header.

#include "childrun.h"
#include "httpserver.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

namespace {

// Writes a piece every few milliseconds until the socket goes, so that a download can be cancelled.
void trickle(QTcpSocket* socket)
{
    auto* timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(QByteArray(1000, 't')); });
    timer->start(20);
}

QByteArray queryValue(const QByteArray& path, const QByteArray& key)
{
    const QUrlQuery query(QUrl(QString::fromUtf8(path)));
    return query.queryItemValue(QString::fromUtf8(key)).toUtf8();
}

void addRoutes(TestHttpServer& server)
{
    server.route("/big", [](const SeenRequest& request, QTcpSocket* socket) {
        const bool open = QUrlQuery(QUrl(QString::fromUtf8(request.path))).hasQueryItem(QStringLiteral("open"));
        TestHttpServer::respondLarge(socket, queryValue(request.path, "mb").toLongLong() << 20, open);
    });
    server.route("/cookies", [](const SeenRequest& request, QTcpSocket* socket) {
        const QByteArray cookie = request.headers.value("cookie");
        const int count = cookie.isEmpty() ? 0 : int(cookie.count("; ")) + 1;
        TestHttpServer::respond(socket, 200, QByteArray::number(count) + ' ' + QByteArray::number(cookie.size()));
    });
    server.route("/echo", [](const SeenRequest& request, QTcpSocket* socket) {
        QByteArray headers;
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
            if (it.key().startsWith("x-") || it.key() == "cookie")
                headers += '"' + it.key() + "\":\"" + it.value() + "\",";
        }
        headers.chop(headers.endsWith(',') ? 1 : 0);
        TestHttpServer::respond(socket, 200,
                                "{\"method\":\"" + request.method + "\",\"body\":\"" + request.body +
                                    "\",\"headers\":{" + headers + "}}",
                                "Set-Cookie: fromServer=1\r\n");
    });
    // What arrived, byte for byte: the body in hex and its content type.
    server.route("/seen", [](const SeenRequest& request, QTcpSocket* socket) {
        TestHttpServer::respond(socket, 200,
                                "{\"body\":\"" + request.body.toHex() + "\",\"type\":\"" +
                                    request.headers.value("content-type") + "\"}");
    });
    server.route("/missing",
                 [](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 404, "not here"); });
    server.route("/hold", [](const SeenRequest&, QTcpSocket*) {});
    server.route("/stream", [](const SeenRequest&, QTcpSocket* socket) {
        TestHttpServer::respondOpenEnded(socket, 200);
        socket->write("caf\xc3");
        QTimer::singleShot(100, socket, [socket] {
            socket->write("\xa9!");
            socket->disconnectFromHost();
        });
    });
    server.route("/bin", [](const SeenRequest&, QTcpSocket* socket) {
        TestHttpServer::respond(socket, 200, QByteArray("\x00\x80\xff\xc3", 4));
    });
    server.route("/file", [](const SeenRequest&, QTcpSocket* socket) {
        TestHttpServer::respond(socket, 200, QByteArray(100000, 'f'));
    });
    server.route("/slow", [](const SeenRequest&, QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n");
        trickle(socket);
    });
    // 200,000 bytes in pieces a few milliseconds apart: a download with progress that ends.
    server.route("/paced", [](const SeenRequest&, QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n");
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, left = 20]() mutable {
            socket->write(QByteArray(10000, 'p'));
            if (--left == 0) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(5);
    });
    server.route("/short", [](const SeenRequest&, QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(50, 's'));
        socket->disconnectFromHost();
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) != QLatin1String("--") || arguments.size() < 2) {
        std::fputs("usage: netserver -- PROGRAM ARGUMENTS...\n", stderr);
        return 2;
    }
    arguments.removeFirst();

    TestHttpServer plain;
    TestHttpServer peer;
    TestHttpServer tls(QStringLiteral(DZ_TEST_DATA "/untrusted.pem"), QStringLiteral(DZ_TEST_DATA "/untrusted.key"));
    QTemporaryDir dir;
    if (!plain.isListening() || !peer.isListening() || !tls.isListening() || !dir.isValid()) {
        std::fputs("netserver: cannot listen on the loopback address\n", stderr);
        return 1;
    }
    addRoutes(plain);
    addRoutes(peer);
    LoopbackHosts hosts;
    if (arguments.join(QChar()).contains(QLatin1String("{hosts}")) && !hosts.listen(1200)) {
        std::fputs("netserver: cannot listen on the loopback addresses\n", stderr);
        return 1;
    }
    plain.route("/held", [&hosts](const SeenRequest&, QTcpSocket* socket) {
        TestHttpServer::respond(socket, 200, QByteArray::number(hosts.held()), "Access-Control-Allow-Origin: *\r\n");
    });
    tls.route("/secret", [](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 200, "s"); });
    for (QString& argument : arguments) {
        argument.replace(QLatin1String("{net}"), plain.url({}));
        argument.replace(QLatin1String("{peer}"), peer.url({}));
        argument.replace(QLatin1String("{tls}"), tls.url({}));
        argument.replace(QLatin1String("{dir}"), dir.path());
        argument.replace(QLatin1String("{hosts}"), QString::number(hosts.port()));
    }

    return runChild(app, arguments);
}
