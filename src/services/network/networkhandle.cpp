#include "services/network/networkhandle.h"

#include "services/network/cookiejar.h"
#include "services/network/filereply.h"
#include "services/network/httpresponse.h"
#include "values/kjsonvalue.h"
#include "xferlane/vovirivuv.h"

#include "dorodaz/account/accountsdk.h"
#include "dorodaz/application.h"
#include "qmr/kcc.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>

namespace {

const QString kSessionCookie = QStringLiteral("orv_sid");
const QString kInvalidId = QStringLiteral("Invalid Request Id!");
const QString kAuthFailed = QStringLiteral("Attach Auth Cookies And Headers Fail!");
const QString kTooLargeAnswer = QStringLiteral("too large: the answer is more than the bridge carries at once");
const QString kTooMuchPending = QStringLiteral("too much is waiting to be delivered to the page");

QString tooManyWaiting()
{
    return QStringLiteral("too many requests waiting: a page may have %1 waiting their turn")
        .arg(KApiNetworkHandle::kMostWaiting);
}

QString tooMuchHeld()
{
    return QStringLiteral("too large: the responses of a page may hold at most %1 bytes at once")
        .arg(KApiNetworkHandle::kMostHeld);
}

bool isTextEncoding(const QString& encoding)
{
    return encoding.compare(QLatin1String("Hex"), Qt::CaseInsensitive) != 0 &&
           encoding.compare(QLatin1String("Base64"), Qt::CaseInsensitive) != 0;
}

// How many bytes at the end of `bytes` begin a UTF-8 character that is not complete yet.
int incompleteUtf8Tail(const QByteArray& bytes)
{
    const int n = bytes.size();
    for (int back = 1; back <= std::min(3, n); ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// A text that holds no characters, as the page reads it: "".
KJSVariant emptyText()
{
    KJSVariant text;
    text.setBstr(nullptr, 0);
    return text;
}

// The text of UTF-8 bytes, which it lets go of: ASCII, as most bodies are, is widened straight
// into the value, without a QString between.
KJSVariant textOf(QByteArray& bytes)
{
    if (bytes.isEmpty())
        return emptyText();
    const QByteArray utf8 = std::exchange(bytes, {});
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return makeAsciiVariant(utf8.constData(), utf8.size());
    return KJSVariant::fromString(QString::fromUtf8(utf8));
}

HRESULT invokeCallback(const CallerContext& context, const KJSVariant& callback, IUnknown* object)
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSCallbackInvoker* invoker = core ? core->callbackInvoker() : nullptr;
    if (!invoker)
        return E_FAIL;
    const KJSVariantList args{KJSVariant::fromUnknown(object)};
    return invoker->invoke(&context, &callback, &args, 1);
}

// Whether the provider sends the session to `url`: it is asked to authenticate a scratch request,
// which goes nowhere.
bool sendsSessionTo(plovane::IAuthProvider* provider, const QString& method, const QUrl& url)
{
    QNetworkRequest probe(url);
    return provider && provider->attachAuth(probe, method, url);
}

constexpr std::int32_t kDefaultTimeout = 10000;

// The earliest deadline first; of two at once, the one made first.
constexpr auto laterDeadline = [](const auto& a, const auto& b) {
    return a.at != b.at ? a.at > b.at : a.serial > b.serial;
};

constexpr qint64 kNanosecondsPerMs = 1000000;

// Deadlines are kept to the nanosecond, so that none is taken as due before its time.
qint64 steadyNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// A stretch of the handle's own work, entered by everything that may let go of a request: the
// record of a request let go of within it is destroyed only once the outermost one ends, as the
// frames of the handle below may still read it (a page's function, called with an answer, may
// make, abort or end other requests of the page before the call returns).
class KApiNetworkHandle::Working
{
public:
    explicit Working(KApiNetworkHandle& handle) : m_handle(handle) { ++m_handle.m_working; }
    ~Working()
    {
        // Still counted while the records go, in case letting go of one calls back in.
        while (m_handle.m_working == 1 && !m_handle.m_ended.empty()) {
            const Requests::node_type last = std::move(m_handle.m_ended.back());
            m_handle.m_ended.pop_back();
        }
        --m_handle.m_working;
    }
    Working(const Working&) = delete;
    Working& operator=(const Working&) = delete;

private:
    KApiNetworkHandle& m_handle;
};

bool isUsingTbxsidEnabled()
{
    static const bool enabled =
        qmr::kcc::value(QStringLiteral("orvoffice/common/usingTbxsidEnabled"), true, qmr::kcc::ReadOptions{}).toBool();
    return enabled;
}

KApiNetworkHandle::KApiNetworkHandle(QObject* parent) : QObject(parent)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &KApiNetworkHandle::dropPendingRequests);
    m_plainRequest.setRawHeader("X-Requested-With", "XMLHttpRequest");
    m_plainRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    m_addressed = m_plainRequest;
}

void KApiNetworkHandle::dropPendingRequests()
{
    // Nobody hears these answers any more. The access manager goes while the application still
    // runs: its transfer thread then takes apart what it holds for each request, which it would
    // leave behind if the manager went only with the application.
    for (auto& [id, record] : m_requests)
        if (QNetworkReply* reply = record.response.reply())
            reply->disconnect(this);
    m_timeouts.stop();
    m_deadlines.clear();
    delete m_accessManager.data();
}

KApiNetworkHandle::~KApiNetworkHandle()
{
    if (ITBXJSCore* core = dorodaz::GetTBXJSCore())
        core->unwatchPages(this);
}

KApiNetworkHandle* KApiNetworkHandle::instance()
{
    static KApiNetworkHandle* handle = new KApiNetworkHandle(QCoreApplication::instance());
    return handle;
}

std::int32_t KApiNetworkHandle::freeRequestId()
{
    std::int32_t id = nextRequestId();
    while (m_requests.count(id))
        id = nextRequestId();
    return id;
}

std::int32_t KApiNetworkHandle::createCallbackRequest(HttpRequestParam params, const CallerContext& context,
                                                      const KJSVariant& callback)
{
    HttpRequestRet* record = createRequest(std::move(params), context);
    if (!record)
        return 0;
    record->callback = callback;
    return record->id;
}

std::int32_t KApiNetworkHandle::createPromiseRequest(HttpRequestParam params, const CallerContext& context,
                                                     PromiseHandle promise)
{
    HttpRequestRet* record = createRequest(std::move(params), context);
    if (!record)
        return 0;
    record->isPromise = true;
    record->promise = promise;
    return record->id;
}

HttpRequestRet* KApiNetworkHandle::createRequest(HttpRequestParam params, const CallerContext& context)
{
    if (!m_accessManager) {
        m_accessManager = new QNetworkAccessManager(this);
        m_accessManager->setCookieJar(new KRequestCookieJar);
    }
    // Asked each time: the core that pages call through may have been replaced.
    if (ITBXJSCore* core = dorodaz::GetTBXJSCore())
        core->watchPages(this);
    if (params.id >= 1 && m_requests.count(params.id)) {
        m_lastError = kInvalidId;
        return nullptr;
    }
    const std::int64_t pageKey = dorodaz::pageBudgetKey(context);
    if (const auto it = m_pages.find(pageKey); it != m_pages.end() && it->second.waitingCount >= kMostWaiting) {
        m_lastError = tooManyWaiting();
        return nullptr;
    }
    // Pages send many requests to one address: each starts as a copy of the last one made for it,
    // and only one that adds to it (a header, the account's signature) gets a block of its own.
    if (m_addressedUrl != params.address) {
        m_addressed = m_plainRequest;
        m_addressed.setUrl(params.address);
        m_addressedUrl = params.address;
    }
    QNetworkRequest request = m_addressed;
    for (auto it = params.header.cbegin(); it != params.header.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    // The type a POST carries when the page names none: the one Qt would send, which then tells
    // the host's output that it had to.
    if (params.type == QLatin1String("POST") && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (!attachAuthentication(request, params)) {
        m_lastError = kAuthFailed;
        return nullptr;
    }
    placeCookies(params);

    const std::int32_t id = params.id >= 1 ? params.id : freeRequestId();
    HttpRequestRet& record = m_requests.try_emplace(id).first->second;
    record.id = id;
    record.serial = ++m_lastSerial;
    record.responseEncoding = params.responseEncoding;
    record.textBody = isTextEncoding(params.responseEncoding);
    record.streaming = params.enableStreaming;
    record.context = context;
    record.page = pageKey;
    // The time-out runs from the call, a wait for the request's turn included.
    addDeadline(record, params.timeout > 0 ? params.timeout : kDefaultTimeout);
    sendOrWait(&record, request, std::move(params));
    return &record;
}

void KApiNetworkHandle::sendOrWait(HttpRequestRet* record, const QNetworkRequest& request, HttpRequestParam params)
{
    PageRequests& page = m_pages[record->page];
    if (page.inFlight < kMostInFlight && page.waiting.empty()) {
        send(record, request, params);
        return;
    }
    // A local file is judged again when its turn comes, where the kernel reaches it then.
    params.fileTarget.reset();
    params.fileSource.reset();
    params.address = QUrl(params.url, QUrl::TolerantMode);
    record->unsent = std::make_unique<HttpRequestRet::Unsent>(HttpRequestRet::Unsent{request, std::move(params)});
    page.waiting.push_back({record->id, record->serial});
    ++page.waitingCount;
}

void KApiNetworkHandle::send(HttpRequestRet* record, const QNetworkRequest& request, const HttpRequestParam& params)
{
    record->fileTarget = params.fileTarget;
    record->fileSource = params.fileSource;
    QNetworkReply* reply = sendRequest(request, params);
    // What is not sent holds nothing; it ends by its time-out.
    if (!reply)
        return;
    record->inFlight = true;
    ++m_pages[record->page].inFlight;
    // A stream's reply holds a few pieces at most; past them the server waits for the page.
    if (record->streaming)
        reply->setReadBufferSize(2 * kMostPiece);
    // Only a stream is answered piece by piece; any other request gathers its body as it comes and
    // is answered once, at its end, which is also when an error is told. The connections go with
    // the reply, and what it says once its request has ended or gone is not heard.
    const std::int32_t id = record->id;
    const std::uint64_t serial = record->serial;
    connect(reply, &QNetworkReply::finished, this, [this, id, serial] { onReplyFinished(id, serial); });
    connect(reply, &QNetworkReply::readyRead, this, [this, id, serial] { onReplyData(id, serial); });
    record->response.send(reply);
}

void KApiNetworkHandle::sendWaiting(std::int64_t key)
{
    const Working working(*this);
    // Looked up again each turn, in case a request sent ends at once.
    for (auto it = m_pages.find(key); it != m_pages.end(); it = m_pages.find(key)) {
        PageRequests& page = it->second;
        if (page.waiting.empty()) {
            if (page.inFlight == 0 && page.held == 0)
                m_pages.erase(it);
            return;
        }
        if (page.inFlight >= kMostInFlight)
            return;
        const Waiting first = page.waiting.front();
        page.waiting.pop_front();
        HttpRequestRet* next = pending(first.id, first.serial);
        if (!next || !next->unsent)
            continue; // answered while it waited
        const std::unique_ptr<HttpRequestRet::Unsent> unsent = std::move(next->unsent);
        --page.waitingCount;
        QNetworkRequest& request = unsent->request;
        HttpRequestParam& params = unsent->params;
        if (params.address.isLocalFile()) {
            if (!isSafeRequest(params)) {
                fail(next, QNetworkReply::ContentAccessDenied); // answers and removes it
                continue;
            }
            request.setUrl(params.address);
        }
        send(next, request, params);
    }
}

void KApiNetworkHandle::pageClosed(std::int32_t browserId)
{
    const Working working(*this);
    // Nobody hears these answers any more. Those waiting go first, so that none of them is sent
    // when a request of the page ends below.
    std::vector<HttpRequestRet*> gone;
    std::set<std::int64_t> keys;
    for (auto& [id, record] : m_requests)
        if (record.context.browserId == browserId) {
            gone.push_back(&record);
            keys.insert(record.page);
        }
    for (HttpRequestRet* record : gone)
        removeRequest(record); // a sent request's reply is aborted, which closes its socket
    // Their places in the queue go at once, not when the queue next moves.
    for (const std::int64_t key : keys) {
        const auto it = m_pages.find(key);
        if (it == m_pages.end())
            continue;
        std::erase_if(it->second.waiting, [this](const Waiting& w) {
            const HttpRequestRet* r = pending(w.id, w.serial);
            return !r || !r->unsent;
        });
        it->second.waiting.shrink_to_fit();
    }
    dropDownloadsOf(browserId);
}

bool KApiNetworkHandle::attachAuthentication(QNetworkRequest& request, HttpRequestParam& params)
{
    plovane::KAccountSdkProxy* sdk = QCoreApplication::instance() ? KCoreApplication::getAccountSDK() : nullptr;
    if (!sdk)
        return false;
    if (isUsingTbxsidEnabled()) {
        plovane::IAuthProvider* provider = sdk->getAuthProvider();
        if (!provider)
            return false;
        provider->attachAuth(request, params.type, request.url());
        return true;
    }
    // The session goes as a cookie instead, and only where the provider would send it; without a
    // session the cookie is taken out.
    if (sendsSessionTo(sdk->getAuthProvider(), params.type, request.url())) {
        const plovane::IAccount* account = sdk->getAccount(QStringLiteral("common"));
        const AccountSessionInfo* session = account ? account->sessionInfo() : nullptr;
        params.cookie.insert(kSessionCookie, session ? session->sessionId : QString());
    } else if (!params.cookie.contains(kSessionCookie)) {
        // Cookies know no ports: the copy the jar keeps for a service must not ride along to
        // another origin of the same host. A page's own cookie of that name goes as given.
        params.cookie.insert(kSessionCookie, QString());
    }
    return true;
}

void KApiNetworkHandle::placeCookies(const HttpRequestParam& params)
{
    if (params.cookie.isEmpty())
        return;
    QNetworkCookieJar* jar = m_accessManager->cookieJar();
    const QUrl& url = params.address;
    // The page's cookies take the place of the jar's of their names; one with an empty value
    // leaves what the jar holds. The jar bounds what a host keeps.
    QList<QNetworkCookie> cookies;
    for (auto it = params.cookie.cbegin(); it != params.cookie.cend(); ++it) {
        if (!it.key().isEmpty() && !it.value().isEmpty())
            cookies.append(QNetworkCookie(it.key().toUtf8(), it.value().toUtf8()));
    }
    jar->setCookiesFromUrl(cookies, url);
    // Adding cannot take a cookie out; a session cookie without a session must not linger.
    if (params.cookie.contains(kSessionCookie) && params.cookie.value(kSessionCookie).isEmpty()) {
        for (const QNetworkCookie& stale : jar->cookiesForUrl(url)) {
            if (stale.name() == kSessionCookie.toUtf8())
                jar->deleteCookie(stale);
        }
    }
}

QNetworkReply* KApiNetworkHandle::sendRequest(const QNetworkRequest& request, const HttpRequestParam& params)
{
    const QString& type = params.type;
    if (type == QLatin1String("GET"))
        return m_accessManager->get(request);
    if (type == QLatin1String("DELETE"))
        return m_accessManager->deleteResource(request);
    if (!sendsBody(type))
        return nullptr;
    const QByteArray body = transcodeBytes(params.data, params.dataEncoding, QStringLiteral("UTF-8"));
    if (body.isEmpty())
        return nullptr; // the request then ends by its time-out
    if (type == QLatin1String("POST"))
        return m_accessManager->post(request, body);
    if (type == QLatin1String("PUT"))
        return params.fileTarget ? putLocalFile(*params.fileTarget, body, request, m_accessManager)
                                 : m_accessManager->put(request, body);
    return m_accessManager->sendCustomRequest(request, params.customVerb.toUtf8(), body);
}

HttpRequestRet* KApiNetworkHandle::pending(std::int32_t id, std::uint64_t serial)
{
    const auto it = m_requests.find(id);
    // An id may have passed to a newer request since; only the request's own record counts.
    return it != m_requests.end() && it->second.serial == serial ? &it->second : nullptr;
}

bool KApiNetworkHandle::isPending(const HttpRequestRet* record) const
{
    const auto it = m_requests.find(record->id);
    return it != m_requests.end() && &it->second == record;
}

void KApiNetworkHandle::onReplyData(std::int32_t id, std::uint64_t serial)
{
    const Working working(*this);
    if (HttpRequestRet* record = pending(id, serial); record && record->response.state() == ApiHttpResponse::Running)
        heard(record);
}

void KApiNetworkHandle::onReplyFinished(std::int32_t id, std::uint64_t serial)
{
    const Working working(*this);
    HttpRequestRet* record = pending(id, serial);
    QNetworkReply* reply = record ? record->response.reply() : nullptr;
    if (!reply)
        return;
    // An error is told as the reply finishes, right after it reported it.
    if (const QNetworkReply::NetworkError error = reply->error(); error != QNetworkReply::NoError)
        return fail(record, error, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    if (record->response.end(ApiHttpResponse::Finished))
        answerEnd(record);
}

void KApiNetworkHandle::timeOut(HttpRequestRet* record) { endRequest(record, ApiHttpResponse::TimedOut); }

void KApiNetworkHandle::fail(HttpRequestRet* record, std::int32_t code, std::int32_t httpStatusCode)
{
    endRequest(record, ApiHttpResponse::Failed, code, httpStatusCode);
}

void KApiNetworkHandle::endRequest(HttpRequestRet* record, ApiHttpResponse::State state, std::int32_t code,
                                   std::int32_t httpStatusCode)
{
    if (!isPending(record) || !record->response.end(state, code, httpStatusCode))
        return;
    // A stream hears first how it ended; either may give up the request (a page's function may).
    heard(record);
    if (isPending(record))
        answerEnd(record);
}

void KApiNetworkHandle::heard(HttpRequestRet* record)
{
    if (record->streaming) {
        deliverResponse(record);
        return;
    }
    if (record->response.state() == ApiHttpResponse::Running && !gather(record))
        fail(record, QNetworkReply::UnknownContentError); // answered through its end
}

void KApiNetworkHandle::answerEnd(HttpRequestRet* record)
{
    if (!(record->streaming ? record->response.state() != ApiHttpResponse::Finished || endStream(record)
                            : deliverResponse(record)))
        return; // what is left goes when the page has room, then the request ends
    removeRequest(record);
}

void KApiNetworkHandle::addDeadline(const HttpRequestRet& record, std::int32_t timeout)
{
    if (m_deadlines.size() >= 2 * m_requests.size() + 64)
        sweepDeadlines();
    const qint64 at = steadyNanoseconds() + timeout * kNanosecondsPerMs;
    m_deadlines.push_back({at, record.serial, record.id});
    std::push_heap(m_deadlines.begin(), m_deadlines.end(), laterDeadline);
    if (!m_timeouts.isActive() || at < m_timeoutsAt)
        armTimeouts();
}

void KApiNetworkHandle::sweepDeadlines()
{
    std::erase_if(m_deadlines, [this](const Deadline& d) { return !pending(d.id, d.serial); });
    std::make_heap(m_deadlines.begin(), m_deadlines.end(), laterDeadline);
    if (m_deadlines.capacity() > 4 * m_deadlines.size() + 256)
        m_deadlines.shrink_to_fit();
}

void KApiNetworkHandle::armTimeouts()
{
    if (m_deadlines.empty()) {
        m_timeouts.stop();
        return;
    }
    m_timeoutsAt = m_deadlines.front().at;
    const qint64 wait = std::max<qint64>(m_timeoutsAt - steadyNanoseconds(), 0);
    m_timeouts.start(int((wait + kNanosecondsPerMs - 1) / kNanosecondsPerMs), Qt::PreciseTimer, this);
}

void KApiNetworkHandle::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timeouts.timerId())
        return QObject::timerEvent(event);
    m_timeouts.stop();
    const Working working(*this);
    // In the order they were due; a request made meanwhile is due later than now.
    for (const qint64 now = steadyNanoseconds(); !m_deadlines.empty() && m_deadlines.front().at <= now;) {
        const Deadline due = m_deadlines.front();
        std::pop_heap(m_deadlines.begin(), m_deadlines.end(), laterDeadline);
        m_deadlines.pop_back();
        if (HttpRequestRet* record = pending(due.id, due.serial))
            timeOut(record);
    }
    armTimeouts();
}

bool KApiNetworkHandle::gather(HttpRequestRet* record)
{
    ApiHttpResponse& response = record->response;
    const qint64 arriving = response.available();
    if (arriving <= 0 || !record->failure.isEmpty())
        return record->failure.isEmpty();
    PageRequests& page = m_pages[record->page];
    QByteArray& body = record->body;
    const qint64 before = body.capacity();
    const qint64 room = kMostHeld - (page.held - before); // for this body
    const qint64 wanted = body.size() + arriving;
    if (wanted > room) {
        record->failure = tooMuchHeld();
        letGoOfBody(record);
        return false;
    }
    if (wanted > before) {
        // The whole body at once where the server says its length and it fits, so that it is
        // never copied as it grows; else twice as much each time, within the page's room.
        const qint64 told = response.contentLength();
        const qint64 grown = told >= wanted && told <= room ? told : std::min(std::max(wanted, 2 * before), room);
        body.reserve(int(grown));
    }
    response.readInto(body);
    page.held += body.capacity() - before;
    // More than the reply said it held (a file that grew) may have passed the bound after all.
    if (body.capacity() > room) {
        record->failure = tooMuchHeld();
        letGoOfBody(record);
        return false;
    }
    return true;
}

void KApiNetworkHandle::letGoOfBody(HttpRequestRet* record)
{
    const qint64 held = record->body.capacity();
    record->body = QByteArray();
    if (held == 0)
        return;
    const auto it = m_pages.find(record->page);
    if (it != m_pages.end())
        it->second.held -= held;
}

bool KApiNetworkHandle::endStream(HttpRequestRet* record)
{
    if (record->ended)
        return true;
    if (!deliverPieces(record))
        return record->ended;
    // The end of a stream: the last partial character, or, for a promise that no piece settled, an
    // empty answer. A function that heard no piece hears nothing.
    if (!record->partialText.isEmpty() || (record->isPromise && !record->answered))
        deliver(record, true, {}, std::exchange(record->partialText, {}));
    record->ended = true;
    return true;
}

bool KApiNetworkHandle::deliverResponse(HttpRequestRet* record)
{
    ApiHttpResponse& response = record->response;
    if (record->ended)
        return true;
    if (!record->streaming && !response.isError() && !response.isTimeout())
        gather(record); // a failure to is told below
    if (!record->failure.isEmpty()) {
        record->ended = true;
        deliver(record, false, record->failure, {});
        return true;
    }
    if (response.isTimeout()) {
        record->ended = true;
        deliver(record, false, QStringLiteral("time out"), {});
        return true;
    }
    const bool failed = response.isError();
    if (record->streaming && !failed) {
        deliverPieces(record);
        return true;
    }
    if (!record->streaming && !failed) {
        // The whole body, once the page has room for it; until then it stays counted.
        const HRESULT hr = deliver(record, true, {}, record->body, false);
        if (hr == E_OUTOFMEMORY) {
            deliverLater(record);
            return false;
        }
        record->ended = true;
        letGoOfBody(record);
        if (FAILED(hr))
            deliver(record, false, kTooLargeAnswer, {});
        return true;
    }
    record->ended = true;
    // The body of an answer at its end, or what came with an error: a stream's error brings at most
    // a piece after what waits, any other the rest of what its page may hold.
    QByteArray body = std::exchange(record->stash, {});
    body += record->body;
    letGoOfBody(record);
    const auto page = m_pages.find(record->page);
    const qint64 room = kMostHeld - (page != m_pages.end() ? page->second.held : 0) - body.size();
    body += response.read(record->streaming ? kMostPiece : std::max<qint64>(room, 0));
    if (record->streaming && record->textBody)
        body.prepend(std::exchange(record->partialText, {}));
    const QString msg =
        failed ? QStringLiteral("{\"errorcode\":%1,\"httpStatusCode\":%2}")
                     .arg(QString::number(response.networkError()), QString::number(response.httpStatusCode()))
               : QString();
    deliver(record, !failed, msg, std::move(body));
    return true;
}

bool KApiNetworkHandle::deliverPieces(HttpRequestRet* record)
{
    const bool text = record->textBody;
    for (;;) {
        if (record->stash.isEmpty()) {
            QByteArray body = record->response.read(kMostPiece);
            if (body.isEmpty())
                return true;
            if (text) {
                body.prepend(std::exchange(record->partialText, {}));
                const int tail = incompleteUtf8Tail(body);
                record->partialText = body.right(tail);
                body.chop(tail);
                if (body.isEmpty())
                    continue;
            }
            record->stash = std::move(body);
        }
        const HRESULT hr = deliver(record, true, {}, record->stash, false);
        if (hr == E_OUTOFMEMORY) {
            // The page has not yet run what it was sent: the piece waits, and with it the reply,
            // whose bounded buffer holds the server back.
            deliverLater(record);
            return false;
        }
        if (FAILED(hr)) {
            // Every byte reaches the page, or it hears why the rest does not.
            record->ended = true;
            record->stash.clear();
            deliver(record, false, kTooLargeAnswer, {});
            fail(record, QNetworkReply::UnknownContentError);
            return false;
        }
        record->stash.clear();
        record->retryMs = 0;
    }
}

void KApiNetworkHandle::deliverLater(HttpRequestRet* record)
{
    if (std::exchange(record->retrying, true))
        return;
    const std::int32_t id = record->id;
    const std::uint64_t serial = record->serial;
    // Each try writes the piece anew: a page that stays busy is tried less often.
    record->retryMs = std::min(record->retryMs ? 2 * record->retryMs : kRetryMs, kMostRetryMs);
    QTimer::singleShot(record->retryMs, this, [this, id, serial] {
        const Working working(*this);
        HttpRequestRet* record = pending(id, serial);
        if (!record)
            return;
        record->retrying = false;
        if (record->ended)
            return;
        if (!record->streaming) {
            if (deliverResponse(record))
                removeRequest(record);
        } else if (record->response.state() != ApiHttpResponse::Finished) {
            deliverPieces(record);
        } else if (endStream(record)) {
            removeRequest(record);
        }
    });
}

HRESULT KApiNetworkHandle::deliver(HttpRequestRet* record, bool success, const QString& msg, QByteArray body, bool tell)
{
    record->answered = true;
    const auto answer = makeJsonObject();
    answer->setBool(QStringLiteral("success"), success);
    answer->adoptValue(QStringLiteral("msg"), msg.isEmpty() ? emptyText() : KJSVariant::fromString(msg));
    if (!record->textBody)
        body = transcodeBytes(body, QStringLiteral("UTF-8"), record->responseEncoding);
    answer->adoptValue(QStringLiteral("data"), textOf(body)); // one copy of the body at a time
    if (!record->isPromise) {
        const HRESULT hr = invokeCallback(record->context, record->callback, answer.get());
        if (hr != E_INVALIDARG && hr != E_OUTOFMEMORY)
            return S_OK;
        if (tell) {
            // The page hears why instead, which always goes.
            answer->setBool(QStringLiteral("success"), false);
            answer->setString(QStringLiteral("msg"), hr == E_INVALIDARG ? kTooLargeAnswer : kTooMuchPending);
            answer->setString(QStringLiteral("data"), QString());
            invokeCallback(record->context, record->callback, answer.get());
        }
        return hr;
    }
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSPromiseService* promises = core ? core->promiseService() : nullptr;
    if (!promises)
        return S_OK; // nobody to tell
    if (success)
        promises->resolve(record->promise, KJSVariant::fromUnknown(answer.get()));
    else
        promises->reject(record->promise, msg);
    return S_OK;
}

void KApiNetworkHandle::abortRequest(std::int32_t id)
{
    const Working working(*this);
    const auto it = m_requests.find(id);
    if (it == m_requests.end())
        return;
    HttpRequestRet* record = &it->second;
    // A running reply reports the cancellation at once, and its end answers and removes the
    // request; a request that was never sent, or whose reply is no longer running, fails the same.
    if (record->response.replyRunning())
        record->response.reply()->abort();
    if (isPending(record))
        fail(record, QNetworkReply::OperationCanceledError);
    if (isPending(record))
        removeRequest(record);
}

void KApiNetworkHandle::removeRequest(HttpRequestRet* record)
{
    const auto it = m_requests.find(record->id);
    if (it == m_requests.end() || &it->second != record)
        return;
    m_ended.push_back(m_requests.extract(it));
    PageRequests& page = m_pages[record->page];
    if (record->unsent) {
        record->unsent.reset();
        --page.waitingCount;
    }
    letGoOfBody(record);
    record->response.release();
    if (std::exchange(record->inFlight, false))
        --page.inFlight;
    const std::int64_t key = record->page;
    if (page.waiting.empty()) {
        // Nothing waits its turn: the page's entry goes with its last request and body.
        if (page.inFlight == 0 && page.held == 0 && !m_wakes.count(key))
            m_pages.erase(key);
        return;
    }
    // Once the event loop is back: a request that ends within the closing of its page's frames
    // must not send one of another frame that closes right after, nor one that ends at once come
    // back here.
    if (m_wakes.insert(key).second)
        QMetaObject::invokeMethod(
            this,
            [this, key] {
                m_wakes.erase(key);
                sendWaiting(key);
            },
            Qt::QueuedConnection);
}
