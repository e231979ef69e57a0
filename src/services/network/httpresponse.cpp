#include "services/network/httpresponse.h"

#include <QTimerEvent>

namespace {
constexpr std::int32_t kDefaultTimeout = 10000;

// A reply that reported an error still runs until it finishes, but it has ended: aborting it
// would report a second error, which Qt refuses with a warning of its own.
bool stillRunning(const QNetworkReply* reply)
{
    return reply && reply->isRunning() && reply->error() == QNetworkReply::NoError;
}
} // namespace

ApiHttpResponse::ApiHttpResponse(QObject* parent, QNetworkReply* reply, std::int32_t id)
    : QObject(parent), m_id(id), m_reply(reply)
{}

void ApiHttpResponse::watchReply(std::int32_t timeout)
{
    m_timeout = timeout > 0 ? timeout : kDefaultTimeout;
    connectReply();
}

void ApiHttpResponse::send(QNetworkReply* reply)
{
    m_reply = reply;
    connectReply();
}

void ApiHttpResponse::connectReply()
{
    if (!m_reply || m_watching)
        return;
    m_watching = true;
    connect(m_reply, &QNetworkReply::finished, this, &ApiHttpResponse::onDone);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &ApiHttpResponse::onError);
    connect(m_reply, &QNetworkReply::readyRead, this, &ApiHttpResponse::onDataReady);
}

void ApiHttpResponse::start()
{
    m_state = Running;
    m_timer.start(m_timeout, this);
}

void ApiHttpResponse::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId())
        return QObject::timerEvent(event);
    m_timer.stop(); // once
    onTimeout();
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
    if (m_state != Running)
        return;
    m_state = Failed;
    m_networkError = code;
    disconnectReply();
    emit dataReady();
    emit done();
}

void ApiHttpResponse::abort()
{
    if (stillRunning(m_reply))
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
    m_timer.stop();
    if (m_reply && m_watching)
        m_reply->disconnect(this);
    m_watching = false; // once is enough: an ended request is let go of right after
}

void ApiHttpResponse::release()
{
    m_timer.stop();
    disconnectReply();
    if (QNetworkReply* reply = m_reply.data()) {
        // Only a timed-out request still runs here. Nobody hears it any more, and left running it
        // would hold one of the few connections to its server for as long as the server takes.
        if (stillRunning(reply))
            reply->abort();
        reply->deleteLater();
    }
    m_reply = nullptr;
    deleteLater();
}

qint64 ApiHttpResponse::available() const { return m_reply && m_reply->isOpen() ? m_reply->bytesAvailable() : 0; }

qint64 ApiHttpResponse::contentLength() const
{
    bool known = false;
    const qint64 length = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known) : 0;
    return known ? length : -1;
}

QByteArray ApiHttpResponse::read(qint64 most)
{
    if (!m_reply || !m_reply->isOpen() || most <= 0)
        return {};
    // Reads of a block at least as large as the device's own buffer go straight from the reply,
    // so no answer, however short, makes a block of its own: one is kept for every answer (all of
    // them are read on the GUI thread), and the body is copied out at its own size.
    static QByteArray block(64 * 1024, Qt::Uninitialized);
    QByteArray body;
    body.reserve(int(std::min(m_reply->bytesAvailable(), most)));
    for (qint64 n; body.size() < most &&
                   (n = m_reply->read(block.data(), std::min(qint64(block.size()), most - body.size()))) > 0;)
        body.append(block.constData(), int(n));
    return body;
}

void ApiHttpResponse::readInto(QByteArray& body, qint64 most)
{
    if (!m_reply || !m_reply->isOpen() || most <= 0)
        return;
    const int at = body.size();
    body.resize(at + int(most));
    const qint64 n = m_reply->read(body.data() + at, most);
    body.resize(at + int(std::max<qint64>(n, 0)));
}
