#pragma once
// The watcher of one reply: it turns the reply's signals and a single-shot timeout into exactly
// one end, Finished, Failed or TimedOut, and tells the network handle through dataReady and done.

#include <QBasicTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

class ApiHttpResponse : public QObject
{
    Q_OBJECT
public:
    enum State : std::uint32_t { Created = 0, Running = 1, Finished = 2, TimedOut = 3, Failed = 4 };

    // `reply` may be null when nothing was sent; `id` is the request's id.
    ApiHttpResponse(QObject* parent, QNetworkReply* reply, std::int32_t id);

    // dataReady tells of each piece of the body as it arrives, and of the end of a request that
    // failed or timed out.
    void watchReply(std::int32_t timeout);
    void start();
    // The reply of a request sent after it started, watched as watchReply asked; null: nothing sent.
    void send(QNetworkReply* reply);
    // Ends a running request as failed with `code`, as the reply would report it.
    void fail(std::int32_t code);
    // Stops the request: a running reply is aborted and reports the cancellation at once; a request
    // that was never sent, or whose reply is no longer running, fails the same way.
    void abort();
    void disconnectReply();
    // Lets go of the reply and of this watcher once the request has been answered. A reply still
    // running after a time-out is aborted, which gives its connection back.
    void release();

    // What the reply holds now, at most `most` bytes; it is consumed.
    QByteArray read(qint64 most);
    // The same, added to the end of `body`, which has room for it.
    void readInto(QByteArray& body, qint64 most);
    // How many bytes the reply holds now, and how long the server says the body is (-1: unsaid).
    qint64 available() const;
    qint64 contentLength() const;

    State state() const { return m_state; }
    bool isError() const { return m_state == Failed; }
    bool isTimeout() const { return m_state == TimedOut; }
    std::int32_t id() const { return m_id; }
    std::int32_t networkError() const { return m_networkError; }
    std::int32_t httpStatusCode() const { return m_httpStatusCode; }

signals:
    void dataReady();
    void done();

public slots:
    void onDataReady();
    void onDone();
    void onTimeout();
    void onError(QNetworkReply::NetworkError code);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void connectReply();

    State m_state = Created;
    std::int32_t m_id;
    std::int32_t m_timeout = -1;
    QBasicTimer m_timer;
    QPointer<QNetworkReply> m_reply;
    bool m_watching = false; // connected to the reply's signals
    std::int32_t m_networkError = 0;
    std::int32_t m_httpStatusCode = 0;
};
