// A proxy on loopback that the browser of a command sends all its requests to, and that tells
// afterwards whether it saw any but the probe's:
//
//     proxyrec -- PROGRAM ARGUMENTS...
//
// It adds --proxy-server to QTWEBENGINE_CHROMIUM_FLAGS for the command. A request for
// http://probe.invalid/ is answered "ok", so that a page can show the browser goes through the
// proxy; every other request is answered 502 and recorded. It ends with the command's status, or
// 1 when the proxy saw another request or never saw the probe.

#include "childrun.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) != QLatin1String("--") || arguments.size() < 2) {
        std::fputs("usage: proxyrec -- PROGRAM ARGUMENTS...\n", stderr);
        return 2;
    }
    arguments.removeFirst();

    QTcpServer proxy;
    if (!proxy.listen(QHostAddress::LocalHost)) {
        std::fputs("proxyrec: cannot listen on the loopback address\n", stderr);
        return 1;
    }
    bool probed = false;
    QList<QByteArray> others;
    QObject::connect(&proxy, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = proxy.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                if (!socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine().trimmed();
                socket->readAll();
                if (line.startsWith("GET http://probe.invalid/ ")) {
                    probed = true;
                    socket->write("HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: 2\r\n"
                                  "Connection: close\r\n\r\nok");
                } else {
                    others.push_back(line);
                    socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                }
                socket->disconnectFromHost();
            });
        }
    });
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --proxy-server=http://127.0.0.1:" + QByteArray::number(proxy.serverPort());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());

    const int status = runChild(app, arguments);
    for (const QByteArray& line : others)
        std::fprintf(stderr, "proxyrec: the proxy saw %s\n", line.constData());
    if (!probed)
        std::fputs("proxyrec: the proxy never saw the probe: the browser did not use it\n", stderr);
    return probed && others.isEmpty() ? status : 1;
}
