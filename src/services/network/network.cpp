#include "services/network/network.h"

#include "qmr/comfilter.h"
#include "qmr/dirs.h"
#include "services/network/networkhandle.h"
#include "services/pathchecks.h"
#include "values/kjsonvalue.h"
#include "win32/com.h"
#include "win32/netlistmgr.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

const QString kEmptyHandle = QStringLiteral("empty handle.");
const QString kMissingParameters = QStringLiteral("missing required parameters.");
const QString kWrongParameters = QStringLiteral("wrong parameters.");

// Why the request's options are refused (code 1) before anything is sent; empty when they are not.
QString refusalOf(HttpRequestParam& params)
{
    if (params.url.isEmpty())
        return kMissingParameters;
    if (params.headerCount > kMostHeaders)
        return QStringLiteral("too many headers: a request may carry %1").arg(kMostHeaders);
    if (params.cookieCount > kMostCookies)
        return QStringLiteral("too many cookies: a request may carry %1").arg(kMostCookies);
    if (!isSafeRequest(params))
        return kWrongParameters;
    return {};
}

// What every member but the connection test needs first: the network handle and, as its first
// argument, an option object. Null when the call has been answered with the failure.
KApiNetworkHandle* handleAndOptions(MemberCall& call, ComPtr<IJSONValue>& options)
{
    KApiNetworkHandle* handle = KApiNetworkHandle::instance();
    if (!handle) {
        call.fail(ErrorCode::Failed, kEmptyHandle);
        return nullptr;
    }
    options = call.object(0);
    if (!options) {
        call.fail(ErrorCode::BadArgument, kWrongParameters);
        return nullptr;
    }
    return handle;
}

} // namespace

void KJsApiNetwork::registerMethods(const CallerContext*, MemberList& list)
{
    const MemberParamDesc function = param::unknown;
    MemberRegistrar<KJsApiNetwork>(list)
        .method<&KJsApiNetwork::isConnected>(u"isConnected")
        .method<&KJsApiNetwork::download>(u"download", {param::object, function})
        .method<&KJsApiNetwork::cancelDownload>(u"cancelDownload", {param::object})
        .method<&KJsApiNetwork::httpRequest>(u"httpRequest", {param::object, function})
        .method<&KJsApiNetwork::fetch>(u"fetch", {param::object})
        .method<&KJsApiNetwork::abortRequest>(u"abortRequest", {param::object})
        .method<&KJsApiNetwork::genarateRequestId>(u"genarateRequestId");
}

HRESULT isConnectedToInternet(bool& connected, QString& error)
{
    connected = false;
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) {
        error = QStringLiteral("Initialize COM Fail!");
        return hr;
    }
    INetworkListManager* manager = nullptr;
    if (qmr::_ClsidInFilterList(CLSID_NetworkListManager, true)) {
        hr = E_FAIL;
        error = QStringLiteral("ClsidInFilterList");
    } else if (hr = CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager,
                                     reinterpret_cast<void**>(&manager));
               FAILED(hr) || !manager) {
        hr = FAILED(hr) ? hr : E_FAIL;
        error = QStringLiteral("Create NetworkListManager COM Instance Fail!");
    } else {
        VARIANT_BOOL answer = VARIANT_FALSE;
        hr = manager->get_IsConnectedToInternet(&answer);
        if (FAILED(hr))
            error = QStringLiteral("get_IsConnectedToInternet Fail!");
        else
            connected = answer == VARIANT_TRUE;
    }
    const ComPtr<INetworkListManager> release = ComPtr<INetworkListManager>::adopt(manager);
    CoUninitialize();
    return hr;
}

HRESULT KJsApiNetwork::isConnected(MemberCall& call)
{
    bool connected = false;
    QString error;
    if (FAILED(isConnectedToInternet(connected, error)))
        return call.fail(ErrorCode::Failed, error);
    return call.succeed(KJSVariant::fromBool(connected));
}

HRESULT KJsApiNetwork::httpRequest(MemberCall& call)
{
    ComPtr<IJSONValue> options;
    KApiNetworkHandle* handle = handleAndOptions(call, options);
    if (!handle)
        return S_FALSE;
    HttpRequestParam params = parseHttpRequestParam(options.get());
    if (const QString refusal = refusalOf(params); !refusal.isEmpty())
        return call.fail(ErrorCode::BadArgument, refusal);
    const std::int32_t id = handle->createCallbackRequest(std::move(params), *call.caller(), call.arg(1));
    if (!id)
        return call.fail(ErrorCode::Failed, handle->lastError());
    const auto answer = makeJsonObject();
    answer->setInt(QStringLiteral("id"), id);
    return call.succeedObject(answer.get());
}

HRESULT KJsApiNetwork::fetch(MemberCall& call)
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSPromiseService* promises = core ? core->promiseService() : nullptr;
    if (!promises)
        return call.fail(ErrorCode::Failed, QStringLiteral("PromiseServiceNull"));
    KApiNetworkHandle* handle = KApiNetworkHandle::instance();
    if (!handle)
        return call.reject(kEmptyHandle);
    const auto options = call.object(0);
    if (!options)
        return call.reject(kWrongParameters);
    HttpRequestParam params = parseHttpRequestParam(options.get());
    if (const QString refusal = refusalOf(params); !refusal.isEmpty())
        return call.reject(refusal);
    PromiseHandle promise = promises->createPromise(call.caller(), call.result());
    if (!handle->createPromiseRequest(std::move(params), *call.caller(), promise)) {
        // Rejected at once, rather than replaced by another promise and left pending.
        promises->reject(promise, handle->lastError());
        return S_FALSE;
    }
    return S_OK;
}

HRESULT KJsApiNetwork::abortRequest(MemberCall& call)
{
    ComPtr<IJSONValue> options;
    KApiNetworkHandle* handle = handleAndOptions(call, options);
    if (!handle)
        return S_FALSE;
    handle->abortRequest(options->getInt(QStringLiteral("id"), 0));
    return call.succeed();
}

HRESULT KJsApiNetwork::genarateRequestId(MemberCall& call)
{
    KApiNetworkHandle* handle = KApiNetworkHandle::instance();
    return call.succeed(KJSVariant::fromInt(handle ? handle->freeRequestId() : nextRequestId()));
}

namespace {

// The new file of a download, made through the folder its path's judgement holds.
class PlacedSave final : public VOvirivuvParams::SaveFile
{
public:
    explicit PlacedSave(qmr::gate::NewFile file) : m_file(std::move(file)) {}
    int descriptor() const override { return m_file.fd(); }
    bool putInPlace() override { return m_file.putInPlace(); }

private:
    qmr::gate::NewFile m_file;
};

// Whether the text of a path ends in a name: not in a separator, "." or "..", after which the walk
// ends at a folder or at a name other than the last one the text shows.
bool endsInName(const QString& path)
{
    const QStringView last = QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return !last.isEmpty() && last != QLatin1String(".") && last != QLatin1String("..");
}

// A download waiting its turn holds no descriptor: its file is judged again when it starts, where
// the kernel reaches it then, and written beside that place through the folder the judgement
// holds, to be put in its stead once whole.
VOvirivuvParams::SaveTarget writtenWhereReached(const QString& path)
{
    return [path](QString& error) -> std::unique_ptr<VOvirivuvParams::SaveFile> {
        qmr::gate::Place place;
        if (!reachLegalPath(path, place) && !place.systemError()) {
            error = QStringLiteral("the file may not be written there");
            return nullptr;
        }
        qmr::gate::NewFile file(place, 0644, true);
        if (!file.isValid()) {
            const int why = place.isValid() ? errno : place.systemError();
            logUnwritten(QStringLiteral("a download"), path, why);
            error = QString::fromLocal8Bit(std::strerror(why));
            return nullptr;
        }
        return std::make_unique<PlacedSave>(std::move(file));
    };
}

} // namespace

HRESULT KJsApiNetwork::download(MemberCall& call)
{
    ComPtr<IJSONValue> options;
    KApiNetworkHandle* handle = handleAndOptions(call, options);
    if (!handle)
        return S_FALSE;
    const QString url = options->getString(QStringLiteral("url"), QString());
    if (url.isEmpty())
        return call.fail(ErrorCode::BadArgument, kMissingParameters);
    QString path = options->getString(QStringLiteral("path"), QString());
    qmr::gate::Place place;
    QString normalized;
    // A path the system failed to walk is judged again when the download starts, and its failure
    // to write told as the download's own. A folder is refused here, not by the download's failure.
    const bool reached = reachLegalPath(path, place, &normalized);
    const bool judged = reached ? isOrdinaryPlace(place) && !S_ISDIR(place.kind()) : place.systemError() != 0;
    // The name judged is the one the walk reaches and the file will bear.
    const QString written = reached ? place.path() : normalized;
    if (!judged || !endsInName(normalized) || !isValidFileName(written) || !qmr::dirs::isFileFormatSafe(written))
        return call.fail(ErrorCode::BadArgument, QStringLiteral("illegal path"));
    path = normalized;
    const bool directGet = options->getBool(QStringLiteral("directGet"), false);
    const QString id =
        handle->createDownloadTask(url, path, *call.caller(), call.arg(1), directGet, writtenWhereReached(normalized));
    const auto answer = makeJsonObject();
    answer->setString(QStringLiteral("id"), id);
    answer->setString(QStringLiteral("path"), path);
    return call.succeedObject(answer.get());
}

HRESULT KJsApiNetwork::cancelDownload(MemberCall& call)
{
    ComPtr<IJSONValue> options;
    KApiNetworkHandle* handle = handleAndOptions(call, options);
    if (!handle)
        return S_FALSE;
    const QString id = options->getString(QStringLiteral("id"), QString());
    if (id.isEmpty())
        return call.fail(ErrorCode::BadArgument, kMissingParameters);
    if (!handle->cancelDownload(id))
        return call.fail(ErrorCode::Failed, QStringLiteral("failed to cancel download task"));
    return call.succeed();
}
