#include "httpserver.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <algorithm>
#include <memory>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

TestHttpServer::TestHttpServer(const QString& certificate, const QString& key) : m_certificate(certificate), m_key(key)
{
    listen(QHostAddress::LocalHost);
}

QString TestHttpServer::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_certificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"), QString::number(serverPort()),
             path);
}

void TestHttpServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = nullptr;
    if (m_certificate.isEmpty()) {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
    } else {
        auto* tls = new QSslSocket(this);
        tls->setSocketDescriptor(descriptor);
        QFile cert(m_certificate);
        QFile key(m_key);
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        tls->setLocalCertificate(QSslCertificate(cert.readAll()));
        tls->setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        connect(tls, qOverload<const QList<QSslError>&>(&QSslSocket::sslErrors), tls, [tls] { tls->abort(); });
        tls->startServerEncryption();
        socket = tls;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.erase(socket);
        socket->deleteLater();
    });
}

void TestHttpServer::onReadable(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        SeenRequest request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length", "0").toInt();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        m_seen.push_back(request);
        const QByteArray route =
            request.path.left(request.path.indexOf('?') < 0 ? request.path.size() : request.path.indexOf('?'));
        const auto it = m_routes.find(route);
        if (it != m_routes.end())
            it->second(request, socket);
        else
            respond(socket, 200, request.method);
    }
}

void TestHttpServer::respond(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& extraHeaders)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
                  "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body);
}

void TestHttpServer::respondOpenEnded(QTcpSocket* socket, int status, const QByteArray& headers)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\nConnection: close\r\n" +
                  headers + "\r\n");
}

void TestHttpServer::respondLarge(QTcpSocket* socket, qint64 bytes, bool open)
{
    if (open)
        respondOpenEnded(socket, 200);
    else
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bytes) + "\r\n\r\n");
    auto left = std::make_shared<qint64>(bytes);
    const auto more = [socket, left, open] {
        static const QByteArray block(1 << 20, 'b');
        while (*left > 0 && socket->bytesToWrite() < (4 << 20)) {
            const qint64 n = std::min<qint64>(*left, block.size());
            socket->write(block.constData(), n);
            *left -= n;
        }
        if (*left == 0 && open) {
            *left = -1;
            socket->disconnectFromHost();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

bool LoopbackHosts::listen(int count)
{
    for (int i = 0; i < count; ++i) {
        auto server = std::make_unique<QTcpServer>();
        const QHostAddress address(QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1));
        if (!server->listen(address, m_port))
            return false;
        m_port = server->serverPort();
        QObject::connect(server.get(), &QTcpServer::newConnection, server.get(),
                         [this, s = server.get()] { accept(*s); });
        m_servers.push_back(std::move(server));
    }
    return true;
}

void LoopbackHosts::accept(QTcpServer& server)
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        ++m_held;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            --m_held;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            const QByteArray head = socket->peek(4096);
            if (!head.contains("\r\n\r\n") || head.startsWith("GET /hold "))
                return;
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
    }
}
