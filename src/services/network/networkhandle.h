#pragma once
// The process's network handle: the one access manager, the pending requests by id and the
// downloads by task id. Everything here runs on the GUI thread.
//
// A page (all its frames and the views it opened, by dorodaz::pageBudgetKey) has at most
// kMostInFlight requests on the network at once; the rest wait their turn in the order they came,
// holding no socket and no file, their time-out running, at most kMostWaiting of them. The bodies
// its responses gather hold at most kMostHeld bytes in all, and a streamed body goes in pieces of at
// most kMostPiece bytes. A page that closes or navigates gives up its requests, waiting or sent,
// unanswered, and its downloads; these take turns within the page.

#include "qmr/pathgate.h"
#include "services/network/httpresponse.h"
#include "services/network/requestparam.h"
#include "values/kjsvariant.h"
#include "xferlane/vovirivuv.h"

#include <QBasicTimer>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class VOvirivuvTask;
struct VOvirivuvErrorInfo;

// One pending request: where its answer goes, its reply and how it ended. It is the one thing the
// host makes for a request, beside what Qt makes for the reply.
struct HttpRequestRet
{
    std::int32_t id = 0;
    std::uint64_t serial = 0; // tells it from a later request that takes its id
    ApiHttpResponse response;
    PromiseHandle promise = nullptr;
    CallerContext context;
    KJSVariant callback;
    QString responseEncoding;
    bool textBody = true; // the body goes as text, neither in Hex nor in Base64
    bool isPromise = false;
    bool streaming = false;
    // Streaming text: the start of a character whose end is still on its way.
    QByteArray partialText;
    // The body so far of a request answered at its end, counted in its page's held bytes.
    QByteArray body;
    // Why the request failed, when the host ended it: the answer's message.
    QString failure;
    bool ended = false; // its last answer has been given
    // A streamed piece that waits until its page has room, and whether a try is due.
    QByteArray stash;
    bool retrying = false;
    int retryMs = 0; // the wait before the last try
    bool answered = false;
    // A local file the request reads or writes, held until the request is let go.
    std::shared_ptr<const qmr::gate::Place> fileTarget;
    std::shared_ptr<const qmr::gate::Opened> fileSource;
    // The budget key of the page, and whether the request counts in its requests in flight.
    std::int64_t page = 0;
    bool inFlight = false;
    // What a request waiting its turn sends then.
    struct Unsent
    {
        QNetworkRequest request;
        HttpRequestParam params;
    };
    std::unique_ptr<Unsent> unsent;
};

struct DownloadCallback
{
    CallerContext context;
    KJSVariant callback;
    QString path; // the download's target, for the log
};

class KApiNetworkHandle : public QObject, private IJSPageWatcher
{
public:
    // Requests of a page on the network at once. Qt opens at most six connections to one server,
    // so this keeps ten servers busy at once, while a page holds no more than this many sockets,
    // far below the 1,024 descriptors a process commonly may have.
    static constexpr int kMostInFlight = 64;
    // Requests of a page waiting their turn: a record and its request take a few kilobytes, and a
    // page has no use for more than it could send in a while.
    static constexpr int kMostWaiting = 10000;
    // Bytes of bodies a page's requests gather. Each costs the host several times its size on its
    // way to the page (as text, as JSON, as the script that carries it), so a larger body goes in a
    // stream or to a file. A response that would take its page past this fails, and gives its bytes
    // back.
    static constexpr qint64 kMostHeld = qint64(64) << 20;
    // A piece of a streamed body: small enough to be delivered at once, whatever the encoding.
    static constexpr qint64 kMostPiece = qint64(4) << 20;
    // How soon a piece that found no room is tried again, at first and at most.
    static constexpr int kRetryMs = 10;
    static constexpr int kMostRetryMs = 320;

    static KApiNetworkHandle* instance();
    ~KApiNetworkHandle() override;

    // The id of the request made, or 0 when it was refused (lastError says why).
    std::int32_t createCallbackRequest(HttpRequestParam params, const CallerContext& context,
                                       const KJSVariant& callback);
    std::int32_t createPromiseRequest(HttpRequestParam params, const CallerContext& context, PromiseHandle promise);
    void abortRequest(std::int32_t id);
    QString lastError() const { return m_lastError; }
    // A value of the request-id counter that no pending request holds.
    std::int32_t freeRequestId();
    // Requests made and not yet let go of.
    std::size_t pendingRequests() const { return m_requests.size() + m_ended.size(); }

    QString createDownloadTask(const QString& url, const QString& path, const CallerContext& context,
                               const KJSVariant& callback, bool directGet, VOvirivuvParams::SaveTarget target = {});
    bool cancelDownload(const QString& id);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    class Working;
    using Requests = std::map<std::int32_t, HttpRequestRet>;

    explicit KApiNetworkHandle(QObject* parent);

    // At the end of the application: requests still in flight end unanswered.
    void dropPendingRequests();
    HttpRequestRet* createRequest(HttpRequestParam params, const CallerContext& context);
    // Sends the request now, or has it wait behind its page's requests in flight.
    void sendOrWait(HttpRequestRet* record, const QNetworkRequest& request, HttpRequestParam params);
    void send(HttpRequestRet* record, const QNetworkRequest& request, const HttpRequestParam& params);
    // Sends what waits of the page while it has room.
    void sendWaiting(std::int64_t page);
    void pageClosed(std::int32_t browserId) override;
    bool attachAuthentication(QNetworkRequest& request, HttpRequestParam& params);
    void placeCookies(const HttpRequestParam& params);
    QNetworkReply* sendRequest(const QNetworkRequest& request, const HttpRequestParam& params);
    // The pending request of this id and serial; null when it has been let go of.
    HttpRequestRet* pending(std::int32_t id, std::uint64_t serial);
    bool isPending(const HttpRequestRet* record) const;
    // Takes the request out of those pending: its reply and body go now, the record itself once the
    // handle's work that may still use it is done.
    void removeRequest(HttpRequestRet* record);

    // What the reply and the time-out tell.
    void onReplyData(std::int32_t id, std::uint64_t serial);
    void onReplyFinished(std::int32_t id, std::uint64_t serial);
    void timeOut(HttpRequestRet* record);
    // Ends a running request as failed with `code`, as the reply would report it.
    void fail(HttpRequestRet* record, std::int32_t code, std::int32_t httpStatusCode = 0);
    // Ends a running request as `state` and answers what is due of it.
    void endRequest(HttpRequestRet* record, ApiHttpResponse::State state, std::int32_t code = 0,
                    std::int32_t httpStatusCode = 0);
    // A piece of the body arrived, or the request ended other than by finishing: a stream hears it,
    // any other request gathers it.
    void heard(HttpRequestRet* record);
    // The request has ended: it is answered, unless that waits for room in its page, and let go of.
    void answerEnd(HttpRequestRet* record);
    // The time-outs: each running request's deadline in one heap, the earliest first, behind one
    // timer. An entry whose request has gone stays until it is due or swept out.
    void addDeadline(const HttpRequestRet& record, std::int32_t timeout);
    void sweepDeadlines();
    void armTimeouts();

    // False while the answer waits for room in its page, to be tried again soon.
    bool deliverResponse(HttpRequestRet* record);
    // S_OK once the page has the answer, or nobody hears it; E_OUTOFMEMORY while the page has no
    // room for it, E_INVALIDARG when it is more than the bridge carries: with `tell` the page then
    // hears why instead.
    HRESULT deliver(HttpRequestRet* record, bool success, const QString& msg, QByteArray body, bool tell = true);
    // Streams what has arrived in pieces; false when a piece waits for room (tried again soon) or
    // the request has failed.
    bool deliverPieces(HttpRequestRet* record);
    void deliverLater(HttpRequestRet* record);
    // The rest of a stream that finished; false while a piece of it waits for room.
    bool endStream(HttpRequestRet* record);
    // Takes what has arrived of a body answered at its end into the record, within the page's
    // bound; false when that would pass it, and the request has then failed.
    bool gather(HttpRequestRet* record);
    void letGoOfBody(HttpRequestRet* record);

    void notifyDownloadStep(quint64 taskId, const QString& step, const QString& data);
    void onDownloadProgress(quint64 taskId, qint64 first, qint64 second);
    void onDownloadError(quint64 taskId, const VOvirivuvErrorInfo& info);
    void onDownloadSuccess(quint64 taskId, const QString& text);
    void releaseDownload(quint64 taskId);
    // The downloads of a page that closed end unheard, and what they wrote goes.
    void dropDownloadsOf(std::int32_t browserId);

    // Downloads still running when the application goes end with it; their files stay as they were.
    std::map<quint64, std::unique_ptr<VOvirivuvTask>> m_downloadTasks;
    std::map<quint64, DownloadCallback> m_downloadCallbacks;
    QPointer<QNetworkAccessManager> m_accessManager;
    // What every request starts from: the header the member adds, its cookies left unsaved; and
    // that with the address of the last request.
    QNetworkRequest m_plainRequest;
    QNetworkRequest m_addressed;
    QUrl m_addressedUrl;
    Requests m_requests;
    // Requests let go of during the handle's work, destroyed when the outermost part of it ends.
    std::vector<Requests::node_type> m_ended;
    int m_working = 0; // how deep the handle's work is nested
    std::uint64_t m_lastSerial = 0;
    QString m_lastError;
    struct Deadline
    {
        qint64 at; // nanoseconds of the steady clock
        std::uint64_t serial;
        std::int32_t id;
    };
    std::vector<Deadline> m_deadlines;
    QBasicTimer m_timeouts;
    qint64 m_timeoutsAt = 0; // when the timer is due, while it runs
    // A request waiting its turn.
    struct Waiting
    {
        std::int32_t id;
        std::uint64_t serial;
    };
    struct PageRequests
    {
        int inFlight = 0;
        qint64 held = 0; // bytes of bodies gathered
        // In the order they came; those answered meanwhile (a time-out, an abort) are skipped.
        std::deque<Waiting> waiting;
        int waitingCount = 0; // of those not yet answered
    };
    std::map<std::int64_t, PageRequests> m_pages;
    std::set<std::int64_t> m_wakes; // pages whose waiting requests are to be sent soon
};

// Whether requests are signed by the account's authentication provider (the default) rather than
// carrying the session as a cookie; read once for the process.
bool isUsingTbxsidEnabled();
// The page-visible text of a progress ratio: "0" while the total is unknown.
QString progressRatioText(qint64 total, qint64 received);
// Whether the file-name part of `path` is present and free of the characters no file name holds.
bool isValidFileName(const QString& path);
