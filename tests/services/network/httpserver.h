#pragma once
// A small HTTP/1.1 server on loopback for tests: it records every request as it saw it and
// answers each path through a route; an unknown path answers 200 with the method as the body.

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct SeenRequest
{
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

class TestHttpServer : public QTcpServer
{
public:
    // With a certificate and key (PEM files), connections speak TLS.
    explicit TestHttpServer(const QString& certificate = {}, const QString& key = {});

    using Route = std::function<void(const SeenRequest& request, QTcpSocket* socket)>;
    void route(const QByteArray& path, Route route) { m_routes[path] = std::move(route); }

    QString url(const QString& path) const;
    const std::vector<SeenRequest>& seen() const { return m_seen; }

    static void respond(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& extraHeaders = {});
    // Starts an answer without a length: the body follows in writes until the socket closes.
    static void respondOpenEnded(QTcpSocket* socket, int status, const QByteArray& headers = {});
    // Answers `bytes` of "b", written as the socket takes them, so that the server holds a few
    // megabytes of the body at most however large it is; `open`: without a length, ended by the close.
    static void respondLarge(QTcpSocket* socket, qint64 bytes, bool open = false);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadable(QTcpSocket* socket);

    QString m_certificate;
    QString m_key;
    std::map<QByteArray, Route> m_routes;
    std::vector<SeenRequest> m_seen;
    std::map<QTcpSocket*, QByteArray> m_buffers;
};

// Servers on many loopback addresses at one port, each a host of its own: the i-th (from 0) is
// 127.1.x.y with x = i / 250 and y = i % 250 + 1. "/hold" is held open without an answer, anything
// else answered "ok" and closed.
class LoopbackHosts
{
public:
    bool listen(int count);
    quint16 port() const { return m_port; }
    // Connections open now.
    int held() const { return m_held; }

private:
    void accept(QTcpServer& server);

    std::vector<std::unique_ptr<QTcpServer>> m_servers;
    quint16 m_port = 0;
    int m_held = 0;
};
