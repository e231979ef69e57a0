#include "services/network/networkhandle.h"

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
#include <QSet>

namespace {

const QString kSessionCookie = QStringLiteral("orv_sid");
const QString kInvalidId = QStringLiteral("Invalid Request Id!");
const QString kAuthFailed = QStringLiteral("Attach Auth Cookies And Headers Fail!");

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

void invokeCallback(const CallerContext& context, const KJSVariant& callback, IUnknown* object)
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSCallbackInvoker* invoker = core ? core->callbackInvoker() : nullptr;
    if (!invoker)
        return;
    const KJSVariantList args{KJSVariant::fromUnknown(object)};
    invoker->invoke(&context, &callback, &args, 1);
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
    if (!m_accessManager)
        m_accessManager = new QNetworkAccessManager(this);
    // Asked each time: the core that pages call through may have been replaced.
    if (ITBXJSCore* core = dorodaz::GetTBXJSCore())
        core->watchPages(this);
    HttpRequestParam params = given;
    QNetworkRequest request(params.address);
    if (params.id >= 1 && m_requests.count(params.id)) {
        m_lastError = kInvalidId;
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
    // Only a stream is answered piece by piece; any other request is answered once, at its end.
    if (params.enableStreaming)
        connect(response, &ApiHttpResponse::dataReady, this, &KApiNetworkHandle::onResponseDataReady);
    connect(response, &ApiHttpResponse::done, this, &KApiNetworkHandle::onResponseDone);
    // The time-out runs from the call, a wait for the request's turn included.
    response->watchReply(params.timeout, params.enableStreaming);
    response->start();
    record->response = response;
    record->responseEncoding = params.responseEncoding;
    record->streaming = params.enableStreaming;
    record->context = context;
    record->page = dorodaz::pageBudgetKey(context);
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
    }
    record->response->send(reply);
}

void KApiNetworkHandle::sendWaiting(std::int64_t key)
{
    // Looked up again each turn, in case a request sent ends at once.
    for (auto it = m_pages.find(key); it != m_pages.end(); it = m_pages.find(key)) {
        PageRequests& page = it->second;
        if (page.waiting.empty()) {
            if (page.inFlight == 0)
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
    for (const auto& [id, record] : m_requests)
        if (record && record->context.browserId == browserId) {
            gone.push_back(id);
            record->unsent.reset();
            if (record->response)
                record->response->disconnect(this);
        }
    for (const std::int32_t id : gone)
        removeRequest(id); // a sent request's reply is aborted, which closes its socket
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
    // The jar's cookies of the page's names are replaced by the page's, in one pass over each.
    QSet<QByteArray> names;
    for (auto it = params.cookie.cbegin(); it != params.cookie.cend(); ++it)
        names.insert(it.key().toUtf8());
    names.remove(QByteArray());
    QList<QNetworkCookie> cookies;
    for (const QNetworkCookie& cookie : jar->cookiesForUrl(url)) {
        if (!names.contains(cookie.name()))
            cookies.append(cookie);
    }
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
    if (record && record->streaming)
        deliverResponse(record->response->id());
}

void KApiNetworkHandle::onResponseDone()
{
    HttpRequestRet* record = senderRecord();
    if (!record)
        return;
    const std::int32_t id = record->response->id();
    if (!record->streaming) {
        deliverResponse(id);
    } else if (record->response->state() == ApiHttpResponse::Finished) {
        // The end of a stream: the last partial character, or, for a promise that no piece
        // settled, an empty answer. A function that heard no piece hears nothing.
        if (!record->partialText.isEmpty() || (record->isPromise && !record->answered))
            deliver(record, true, {}, std::exchange(record->partialText, {}));
    }
    removeRequest(id);
}

void KApiNetworkHandle::deliverResponse(std::int32_t id)
{
    const auto it = m_requests.find(id);
    HttpRequestRet* record = it != m_requests.end() ? it->second : nullptr;
    ApiHttpResponse* response = record ? record->response : nullptr;
    if (!response)
        return;
    if (response->isTimeout()) {
        deliver(record, false, QStringLiteral("time out"), {});
        return;
    }
    const bool failed = response->isError();
    QByteArray body = response->readAll();
    if (record->streaming && isTextEncoding(record->responseEncoding)) {
        body.prepend(std::exchange(record->partialText, {}));
        if (!failed) {
            const int tail = incompleteUtf8Tail(body);
            record->partialText = body.right(tail);
            body.chop(tail);
            if (body.isEmpty())
                return;
        }
    }
    const QString msg =
        failed ? QStringLiteral("{\"errorcode\":%1,\"httpStatusCode\":%2}")
                     .arg(QString::number(response->networkError()), QString::number(response->httpStatusCode()))
               : QString();
    deliver(record, !failed, msg, body);
}

void KApiNetworkHandle::deliver(HttpRequestRet* record, bool success, const QString& msg, const QByteArray& body)
{
    record->answered = true;
    const QByteArray encoded = transcodeBytes(body, QStringLiteral("UTF-8"), record->responseEncoding);
    const auto answer = makeJsonObject();
    answer->setBool(QStringLiteral("success"), success);
    answer->setString(QStringLiteral("msg"), msg);
    answer->setString(QStringLiteral("data"), QString::fromUtf8(encoded));
    if (!record->isPromise) {
        invokeCallback(record->context, record->callback, answer.get());
        return;
    }
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSPromiseService* promises = core ? core->promiseService() : nullptr;
    if (!promises)
        return;
    if (success)
        promises->resolve(record->promise, KJSVariant::fromUnknown(answer.get()));
    else
        promises->reject(record->promise, msg);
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
    record->unsent.reset();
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
