#include "services/network/httpresponse.h"

namespace {
constexpr std::int32_t kDefaultTimeout = 10000;
}

ApiHttpResponse::ApiHttpResponse(QObject* parent, QNetworkReply* reply, std::int32_t id)
    : QObject(parent), m_id(id), m_reply(reply)
{
    m_timer.setSingleShot(true);
}

void ApiHttpResponse::watchReply(std::int32_t timeout)
{
    m_timeout = timeout > 0 ? timeout : kDefaultTimeout;
    connect(&m_timer, &QTimer::timeout, this, &ApiHttpResponse::onTimeout);
    if (m_reply) {
        connect(m_reply, &QNetworkReply::finished, this, &ApiHttpResponse::onDone);
        connect(m_reply, &QNetworkReply::errorOccurred, this, &ApiHttpResponse::onError);
        connect(m_reply, &QNetworkReply::readyRead, this, &ApiHttpResponse::onDataReady);
    }
    m_timer.setInterval(m_timeout);
}

void ApiHttpResponse::start()
{
    m_state = Running;
    m_timer.start();
}

void ApiHttpResponse::onDataReady()
{
    if (m_state == Running)
        emit dataReady();
}

void ApiHttpResponse::onDone()
{
    if (m_state != Running)
        return;
    m_state = Finished;
    disconnectReply();
    emit done();
}

void ApiHttpResponse::onError(QNetworkReply::NetworkError code)
{
    if (m_state != Running)
        return;
    m_httpStatusCode = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    fail(code);
}

void ApiHttpResponse::onTimeout()
{
    if (m_state != Running)
        return;
    m_state = TimedOut;
    disconnectReply();
    emit dataReady();
    emit done();
}

void ApiHttpResponse::fail(std::int32_t code)
{
    m_state = Failed;
    m_networkError = code;
    disconnectReply();
    emit dataReady();
    emit done();
}

void ApiHttpResponse::abort()
{
    if (m_reply && m_reply->isRunning())
        m_reply->abort(); // reports OperationCanceledError while still connected
    if (m_state == Running)
        fail(QNetworkReply::OperationCanceledError);
    disconnectReply();
    if (m_reply)
        m_reply->deleteLater();
    m_reply = nullptr;
}

void ApiHttpResponse::disconnectReply()
{
    disconnect(&m_timer, &QTimer::timeout, this, &ApiHttpResponse::onTimeout);
    if (m_reply)
        m_reply->disconnect(this);
}

void ApiHttpResponse::release()
{
    m_timer.stop();
    disconnectReply();
    if (QNetworkReply* reply = m_reply.data()) {
        // Only a timed-out request still runs here. Nobody hears it any more, and left running it
        // would hold one of the few connections to its server for as long as the server takes.
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
    m_reply = nullptr;
    deleteLater();
}

QByteArray ApiHttpResponse::readAll() { return m_reply && m_reply->isOpen() ? m_reply->readAll() : QByteArray(); }
