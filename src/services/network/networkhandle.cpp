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

} // namespace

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
}

void KApiNetworkHandle::dropPendingRequests()
{
    // Nobody hears these answers any more. The access manager goes while the application still
    // runs: its transfer thread then takes apart what it holds for each request, which it would
    // leave behind if the manager went only with the application.
    for (const auto& pending : m_requests) {
        if (pending.second && pending.second->response)
            pending.second->response->disconnectReply();
    }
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

HttpRequestRet* KApiNetworkHandle::createCallbackRequest(const HttpRequestParam& params, const CallerContext& context,
                                                         const KJSVariant& callback)
{
    HttpRequestRet* record = createRequest(params, context);
    if (record)
        record->callback = callback;
    return record;
}

HttpRequestRet* KApiNetworkHandle::createPromiseRequest(const HttpRequestParam& params, const CallerContext& context,
                                                        PromiseHandle promise)
{
    HttpRequestRet* record = createRequest(params, context);
    if (record) {
        record->isPromise = true;
        record->promise = promise;
    }
    return record;
}

HttpRequestRet* KApiNetworkHandle::createRequest(const HttpRequestParam& given, const CallerContext& context)
{
    if (!m_accessManager) {
        m_accessManager = new QNetworkAccessManager(this);
        m_accessManager->setCookieJar(new KRequestCookieJar);
    }
    // Asked each time: the core that pages call through may have been replaced.
    if (ITBXJSCore* core = dorodaz::GetTBXJSCore())
        core->watchPages(this);
    HttpRequestParam params = given;
    QNetworkRequest request(params.address);
    if (params.id >= 1 && m_requests.count(params.id)) {
        m_lastError = kInvalidId;
        return nullptr;
    }
    const std::int64_t pageKey = dorodaz::pageBudgetKey(context);
    if (const auto it = m_pages.find(pageKey); it != m_pages.end() && it->second.waitingCount >= kMostWaiting) {
        m_lastError = tooManyWaiting();
        return nullptr;
    }
    request.setRawHeader("X-Requested-With", "XMLHttpRequest");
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
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    auto* record = new HttpRequestRet(this);
    const std::int32_t id = params.id >= 1 ? params.id : freeRequestId();
    auto* response = new ApiHttpResponse(this, nullptr, id);
    // Only a stream is answered piece by piece; any other request gathers its body as it comes and
    // is answered once, at its end.
    connect(response, &ApiHttpResponse::dataReady, this, &KApiNetworkHandle::onResponseDataReady);
    connect(response, &ApiHttpResponse::done, this, &KApiNetworkHandle::onResponseDone);
    // The time-out runs from the call, a wait for the request's turn included.
    response->watchReply(params.timeout);
    response->start();
    record->response = response;
    record->responseEncoding = params.responseEncoding;
    record->streaming = params.enableStreaming;
    record->context = context;
    record->page = pageKey;
    m_requests[id] = record;
    sendOrWait(record, request, std::move(params));
    return record;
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
    page.waiting.emplace_back(record);
    ++page.waitingCount;
}

void KApiNetworkHandle::send(HttpRequestRet* record, const QNetworkRequest& request, const HttpRequestParam& params)
{
    record->fileTarget = params.fileTarget;
    record->fileSource = params.fileSource;
    QNetworkReply* reply = sendRequest(request, params);
    // What is not sent holds nothing; it ends by its time-out.
    if (reply) {
        record->inFlight = true;
        ++m_pages[record->page].inFlight;
        // A stream's reply holds a few pieces at most; past them the server waits for the page.
        if (record->streaming)
            reply->setReadBufferSize(2 * kMostPiece);
    }
    record->response->send(reply);
}

void KApiNetworkHandle::sendWaiting(std::int64_t key)
{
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
        const QPointer<HttpRequestRet> next = page.waiting.front();
        page.waiting.pop_front();
        if (!next || !next->unsent)
            continue; // answered while it waited
        const std::unique_ptr<HttpRequestRet::Unsent> unsent = std::move(next->unsent);
        --page.waitingCount;
        QNetworkRequest& request = unsent->request;
        HttpRequestParam& params = unsent->params;
        if (params.address.isLocalFile()) {
            if (!isSafeRequest(params)) {
                next->response->fail(QNetworkReply::ContentAccessDenied); // answers and removes it
                continue;
            }
            request.setUrl(params.address);
        }
        send(next, request, params);
    }
}

void KApiNetworkHandle::pageClosed(std::int32_t browserId)
{
    // Nobody hears these answers any more. Those waiting go first, so that none of them is sent
    // when a request of the page ends below.
    std::vector<std::int32_t> gone;
    std::set<std::int64_t> keys;
    for (const auto& [id, record] : m_requests)
        if (record && record->context.browserId == browserId) {
            gone.push_back(id);
            keys.insert(record->page);
            if (record->response)
                record->response->disconnect(this);
        }
    for (const std::int32_t id : gone)
        removeRequest(id); // a sent request's reply is aborted, which closes its socket
    // Their places in the queue go at once, not when the queue next moves.
    for (const std::int64_t key : keys) {
        const auto it = m_pages.find(key);
        if (it == m_pages.end())
            continue;
        std::erase_if(it->second.waiting, [](const QPointer<HttpRequestRet>& r) { return !r || !r->unsent; });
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

HttpRequestRet* KApiNetworkHandle::senderRecord()
{
    auto* response = qobject_cast<ApiHttpResponse*>(sender());
    if (!response)
        return nullptr;
    const auto it = m_requests.find(response->id());
    // An id may have passed to a newer request since; only the request's own response counts.
    if (it == m_requests.end() || !it->second || it->second->response != response)
        return nullptr;
    return it->second;
}

void KApiNetworkHandle::onResponseDataReady()
{
    HttpRequestRet* record = senderRecord();
    if (!record)
        return;
    if (record->streaming || record->response->state() != ApiHttpResponse::Running) {
        if (record->streaming)
            deliverResponse(record->response->id());
        return;
    }
    if (!gather(record))
        record->response->fail(QNetworkReply::UnknownContentError); // answered through its end
}

bool KApiNetworkHandle::gather(HttpRequestRet* record)
{
    ApiHttpResponse* response = record->response;
    const qint64 arriving = response->available();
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
        const qint64 told = response->contentLength();
        const qint64 grown = told >= wanted && told <= room ? told : std::min(std::max(wanted, 2 * before), room);
        body.reserve(int(grown));
        page.held += body.capacity() - before;
    }
    response->readInto(body, arriving);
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

void KApiNetworkHandle::onResponseDone()
{
    HttpRequestRet* record = senderRecord();
    if (!record)
        return;
    const std::int32_t id = record->response->id();
    if (!(record->streaming ? record->response->state() != ApiHttpResponse::Finished || endStream(record)
                            : deliverResponse(id)))
        return; // what is left goes when the page has room, then the request ends
    removeRequest(id);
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

bool KApiNetworkHandle::deliverResponse(std::int32_t id)
{
    const auto it = m_requests.find(id);
    HttpRequestRet* record = it != m_requests.end() ? it->second : nullptr;
    ApiHttpResponse* response = record ? record->response : nullptr;
    if (!response || record->ended)
        return true;
    if (!record->streaming && !response->isError() && !response->isTimeout())
        gather(record); // a failure to is told below
    if (!record->failure.isEmpty()) {
        record->ended = true;
        deliver(record, false, record->failure, {});
        return true;
    }
    if (response->isTimeout()) {
        record->ended = true;
        deliver(record, false, QStringLiteral("time out"), {});
        return true;
    }
    const bool failed = response->isError();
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
    body += response->read(record->streaming ? kMostPiece : std::max<qint64>(room, 0));
    if (record->streaming && isTextEncoding(record->responseEncoding))
        body.prepend(std::exchange(record->partialText, {}));
    const QString msg =
        failed ? QStringLiteral("{\"errorcode\":%1,\"httpStatusCode\":%2}")
                     .arg(QString::number(response->networkError()), QString::number(response->httpStatusCode()))
               : QString();
    deliver(record, !failed, msg, std::move(body));
    return true;
}

bool KApiNetworkHandle::deliverPieces(HttpRequestRet* record)
{
    const bool text = isTextEncoding(record->responseEncoding);
    for (;;) {
        if (record->stash.isEmpty()) {
            QByteArray body = record->response->read(kMostPiece);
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
            record->response->fail(QNetworkReply::UnknownContentError);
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
    const std::int32_t id = record->response->id();
    // Each try writes the piece anew: a page that stays busy is tried less often.
    record->retryMs = std::min(record->retryMs ? 2 * record->retryMs : kRetryMs, kMostRetryMs);
    QTimer::singleShot(record->retryMs, this, [this, id, record = QPointer<HttpRequestRet>(record)] {
        const auto it = m_requests.find(id);
        if (!record || it == m_requests.end() || it->second != record)
            return;
        record->retrying = false;
        if (record->ended)
            return;
        if (!record->streaming) {
            if (deliverResponse(id))
                removeRequest(id);
        } else if (record->response->state() != ApiHttpResponse::Finished) {
            deliverPieces(record);
        } else if (endStream(record)) {
            removeRequest(id);
        }
    });
}

HRESULT KApiNetworkHandle::deliver(HttpRequestRet* record, bool success, const QString& msg, QByteArray body, bool tell)
{
    record->answered = true;
    const auto answer = makeJsonObject();
    answer->setBool(QStringLiteral("success"), success);
    answer->setString(QStringLiteral("msg"), msg);
    QString data = QString::fromUtf8(transcodeBytes(body, QStringLiteral("UTF-8"), record->responseEncoding));
    body = QByteArray(); // one copy of the body at a time
    answer->setString(QStringLiteral("data"), data);
    data.clear();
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
    const auto it = m_requests.find(id);
    if (it == m_requests.end())
        return;
    HttpRequestRet* record = it->second;
    if (record && record->response)
        record->response->abort(); // answers and removes the request on the way
    const auto still = m_requests.find(id);
    if (still != m_requests.end() && still->second == record)
        removeRequest(id);
}

void KApiNetworkHandle::removeRequest(std::int32_t id)
{
    const auto it = m_requests.find(id);
    if (it == m_requests.end())
        return;
    HttpRequestRet* record = it->second;
    m_requests.erase(it);
    if (!record)
        return;
    if (record->unsent) {
        record->unsent.reset();
        --m_pages[record->page].waitingCount;
    }
    letGoOfBody(record);
    if (record->response)
        record->response->release();
    record->deleteLater();
    if (std::exchange(record->inFlight, false))
        --m_pages[record->page].inFlight;
    // Once the event loop is back: a request that ends within the closing of its page's frames
    // must not send one of another frame that closes right after, nor one that ends at once come
    // back here.
    const std::int64_t page = record->page;
    if (m_wakes.insert(page).second)
        QMetaObject::invokeMethod(
            this,
            [this, page] {
                m_wakes.erase(page);
                sendWaiting(page);
            },
            Qt::QueuedConnection);
}
