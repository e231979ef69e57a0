// The cloud API kit of this machine. It has no cloud to ask: each web request is decoded and
// answered, on the kit's own thread, with a JSON echo of what was asked, so that a page sees the
// whole road from its options to its result.

#include "ombrelapi/ombrelapi.h"
#include "ombrelapi_others_types.h"
#include "thriftbytes.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct Request
{
    QString method;
    QByteArray bytes;
    OmbrelApiCallbackRef callback;
};

QByteArray answer(const Request& request)
{
    ombrelapi::OmbrelApiResult result;
    ombrelapi::others::WebCommonRequestArg arg;
    if (request.method != QLatin1String("others.webCommonRequest") || !thriftFromByteArray(request.bytes, arg)) {
        result.resultState = 1;
        result.message = "bad request";
    } else {
        const auto user = arg.baseInfo.extraParam.find("userId");
        result.userId = user == arg.baseInfo.extraParam.end() ? std::string() : user->second;
        result.httpStatusCode = 200;
        result.host = arg.hostNode;
        result.api = arg.api;
        const QJsonObject echo{
            {QStringLiteral("hostNode"), QString::fromStdString(arg.hostNode)},
            {QStringLiteral("api"), QString::fromStdString(arg.api)},
            {QStringLiteral("contextType"), QString::fromStdString(arg.contextType)},
            {QStringLiteral("authType"), arg.authType},
            {QStringLiteral("reqType"), arg.reqType},
            {QStringLiteral("requestKey"), QString::fromStdString(arg.baseInfo.requestKey)},
            {QStringLiteral("timeout"), arg.baseInfo.timeout},
            {QStringLiteral("reqBody"), QJsonDocument::fromJson(QByteArray::fromStdString(arg.reqBody)).object()},
        };
        ombrelapi::DirectJsonResult json;
        json.jsonValue = QJsonDocument(echo).toJson(QJsonDocument::Compact).toStdString();
        QByteArray data;
        thriftToByteArray(json, data);
        result.resultData = data.toStdString();
    }
    QByteArray bytes;
    thriftToByteArray(result, bytes);
    return bytes;
}

// One thread answers the requests in order; stopping waits for the one in hand.
class Worker
{
public:
    ~Worker() { stop(); }

    bool post(Request request)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return false;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_queue.push_back(std::move(request));
        m_wake.notify_one();
        return true;
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_queue.clear();
            m_wake.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        for (;;) {
            Request request;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopped || !m_queue.empty(); });
                if (m_stopped)
                    return;
                request = std::move(m_queue.front());
                m_queue.pop_front();
            }
            const QByteArray result = answer(request);
            if (const auto callback = request.callback.lock())
                callback->onResult(result);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;
    std::thread m_thread;
    bool m_stopped = false;
};

Worker& worker()
{
    static Worker w;
    return w;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) bool OmbrelApiInit() { return true; }

__attribute__((visibility("default"))) void OmbrelApiFree() { worker().stop(); }

__attribute__((visibility("default"))) bool OmbrelApiCall(const QString& method, const QByteArray& request,
                                                          OmbrelApiCallbackRef callback)
{
    return worker().post(Request{method, request, std::move(callback)});
}
}
