#pragma once
// The reply of one request and the one way the request ended: Finished, Failed or TimedOut. It is
// part of the request's record: the network handle hears the reply's signals and the time-out and
// tells it what happened, so that a request holds no object, timer or signal of its own. What the
// reply says after the end is not heard: the handle asks whether the request still runs.

#include <QNetworkReply>
#include <QPointer>

class ApiHttpResponse
{
public:
    enum State : std::uint32_t { Running = 1, Finished = 2, TimedOut = 3, Failed = 4 };

    // The reply of a request sent.
    void send(QNetworkReply* reply) { m_reply = reply; }
    // Ends a running request as `state`, for Failed with the reply's `code` and HTTP status. False
    // when the request had ended already.
    bool end(State state, std::int32_t code = 0, std::int32_t httpStatusCode = 0);
    // Lets go of the reply once the request has been answered, its connections going with it. A
    // reply still running (after a time-out, or when its request was given up) is aborted, which
    // gives its connection back.
    void release();

    // The reply; null when nothing was sent or it has been let go of.
    QNetworkReply* reply() const { return m_reply.data(); }
    // Whether the reply runs and has reported no error: one that has still runs until it
    // finishes, but aborting it would report a second error, which Qt refuses with a warning.
    bool replyRunning() const;

    // What the reply holds now, at most `most` bytes; it is consumed.
    QByteArray read(qint64 most);
    // All the reply holds now, added to the end of `body`.
    void readInto(QByteArray& body);
    // How many bytes the reply holds now, and how long the server says the body is (-1: unsaid).
    qint64 available() const;
    qint64 contentLength() const;

    State state() const { return m_state; }
    bool isError() const { return m_state == Failed; }
    bool isTimeout() const { return m_state == TimedOut; }
    std::int32_t networkError() const { return m_networkError; }
    std::int32_t httpStatusCode() const { return m_httpStatusCode; }

private:
    State m_state = Running;
    std::int32_t m_networkError = 0;
    std::int32_t m_httpStatusCode = 0;
    QPointer<QNetworkReply> m_reply;
};
