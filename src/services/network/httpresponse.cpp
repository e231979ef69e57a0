#include "services/network/httpresponse.h"

namespace {

// A device reads ahead into a block of its own, of this size, for any read that asks for less,
// even one that what it already holds answers; the reads below ask for at least as much.
constexpr qint64 kDeviceChunk = qint64(16) << 10;
constexpr qint64 kReadBlock = qint64(64) << 10;

// The block reads go through, one for every answer, as all of them are read on the GUI thread.
char* readBlock()
{
    static QByteArray block(int(kReadBlock), Qt::Uninitialized);
    return block.data();
}

} // namespace

bool ApiHttpResponse::end(State state, std::int32_t code, std::int32_t httpStatusCode)
{
    if (m_state != Running)
        return false;
    m_state = state;
    m_networkError = code;
    m_httpStatusCode = httpStatusCode;
    return true;
}

void ApiHttpResponse::release()
{
    if (QNetworkReply* reply = m_reply.data()) {
        // Nobody hears it any more, and left running it would hold one of the few connections to
        // its server for as long as the server takes.
        if (replyRunning())
            reply->abort();
        reply->deleteLater();
    }
    m_reply = nullptr;
}

bool ApiHttpResponse::replyRunning() const
{
    return m_reply && m_reply->isRunning() && m_reply->error() == QNetworkReply::NoError;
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
    // so no answer, however short, makes a block of its own, and the body is copied out at its
    // own size.
    QByteArray body;
    body.reserve(int(std::min(m_reply->bytesAvailable(), most)));
    for (qint64 n;
         body.size() < most && (n = m_reply->read(readBlock(), std::min(kReadBlock, most - body.size()))) > 0;)
        body.append(readBlock(), int(n));
    return body;
}

void ApiHttpResponse::readInto(QByteArray& body)
{
    if (!m_reply || !m_reply->isOpen())
        return;
    const qint64 held = m_reply->bytesAvailable();
    if (held >= kDeviceChunk) {
        const int at = body.size();
        body.resize(at + int(held));
        const qint64 n = m_reply->read(body.data() + at, held);
        body.resize(at + int(std::max<qint64>(n, 0)));
        return;
    }
    if (const qint64 n = m_reply->read(readBlock(), kDeviceChunk); n > 0)
        body.append(readBlock(), int(n));
}
