#include "cloud/uploadfiletask.h"

#include "cloud/clouddoc.h"
#include "cloud/sarn/sarnmessages.h"
#include "dorodaz/application.h"
#include "dorodaz/cloud/cloudsvrproxy.h"
#include "services/pathchecks.h"
#include "values/conversions.h"

#include <QRegularExpression>

#include <optional>

namespace {
constexpr int kPollIntervalMs = 1000;
const QString kTaskId = QStringLiteral("taskId");

// The leading decimal integer of a status text; none for a text without one or out of range.
std::optional<int> leadingInteger(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    bool ok = false;
    const int value = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
    return ok ? std::optional<int>(value) : std::nullopt;
}
} // namespace

KUploadFileTask::KUploadFileTask(const QString& filePath, QObject* parent) : QObject(parent), m_filePath(filePath)
{
    m_pollTimer.setInterval(kPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, &m_pollTimer, [this] { pollTaskState(); });
}

QString KUploadFileTask::currentUserId()
{
    KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy();
    if (!proxy || !proxy->isLoggedIn())
        return {};
    CloudLoginInfo info;
    proxy->loginInfo(&info);
    return info.userId;
}

bool KUploadFileTask::start() { return !upload().isEmpty(); }
bool KUploadFileTask::cancel() { return !requestCancel().isEmpty(); }

bool KUploadFileTask::restart()
{
    requestCancel();
    return !upload().isEmpty();
}

QString KUploadFileTask::upload()
{
    const auto arg =
        sarn::ipcArg(QStringLiteral("uploadFileToCloud"), {{"userId", sarn::utf8(currentUserId())},
                                                           {"callFrom", metaObject()->className()},
                                                           {"cloudDir", sarn::utf8(m_cloudDir.join(QLatin1Char('|')))},
                                                           {"filePath", sarn::utf8(m_filePath)},
                                                           {"businessSource", sarn::utf8(m_businessSource)},
                                                           {"autoRename", sarn::flag(m_autoRename)}});
    const quint64 transfer = m_transfer + 1;
    QString id =
        m_ipcWrapper.sarnIpcCall(arg, [this, transfer](bool ok, const QString&, const orv::sarn::SarnIpcResult& r) {
            onUploadResponse(transfer, ok, r);
        });
    // Once the new request is out, the transfer followed so far is no longer current, whatever
    // the request brings; when nothing went out, that transfer is still followed.
    if (!id.isEmpty()) {
        m_transfer = transfer;
        m_pollTimer.stop();
        m_taskId.clear();
        m_finished = false;
    }
    return id;
}

QString KUploadFileTask::requestCancel()
{
    if (m_taskId.isEmpty())
        return {};
    const auto arg = sarn::ipcArg(QStringLiteral("cancelTransferTask"), {{"taskId", sarn::utf8(m_taskId)}});
    return m_ipcWrapper.sarnIpcCall(arg, [](bool, const QString&, const orv::sarn::SarnIpcResult&) {});
}

QString KUploadFileTask::pollTaskState()
{
    const auto arg = sarn::ipcArg(QStringLiteral("getTaskState"),
                                  {{"userId", sarn::utf8(currentUserId())}, {"taskId", sarn::utf8(m_taskId)}});
    const quint64 transfer = m_transfer;
    return m_ipcWrapper.sarnIpcCall(arg, [this, transfer](bool ok, const QString&, const orv::sarn::SarnIpcResult& r) {
        onTaskStateResponse(transfer, ok, r);
    });
}

QVariantMap KUploadFileTask::payload(const orv::sarn::SarnIpcResult& result) const
{
    QVariantMap map = sarn::stringMapToVariantMap(result.resultMap);
    map.insert(kTaskId, m_taskId);
    return map;
}

void KUploadFileTask::finish(const QVariantMap& payload)
{
    m_pollTimer.stop();
    m_finished = true;
    emit sigFinished(payload);
}

void KUploadFileTask::onUploadResponse(quint64 transfer, bool ok, const orv::sarn::SarnIpcResult& result)
{
    if (transfer != m_transfer || m_finished)
        return;
    // The reply's text is the transfer's id when the service took the file; otherwise it is the
    // reason of the refusal, and there is no transfer whose id it could be.
    const QString text = sarn::text(result.result);
    const bool started = ok && result.resultCode == 0 && !text.isEmpty();
    m_taskId = started ? text : QString();
    if (started) {
        emit sigStarted(payload(result));
        m_pollTimer.start(kPollIntervalMs);
        return;
    }
    QVariantMap refused = payload(result);
    if (!text.isEmpty() && !refused.contains(QStringLiteral("msg")))
        refused.insert(QStringLiteral("msg"), text);
    refused.insert(QStringLiteral("status"), QStringLiteral("2"));
    if (!refused.contains(QStringLiteral("uploadErrorCode"))) {
        const auto check = result.resultMap.find("pathcheck_err");
        const bool pathRefused = check != result.resultMap.end() && check->second == "-1";
        refused.insert(QStringLiteral("uploadErrorCode"), pathRefused ? QStringLiteral("28") : QStringLiteral("1"));
    }
    finish(refused);
}

void KUploadFileTask::onTaskStateResponse(quint64 transfer, bool ok, const orv::sarn::SarnIpcResult& result)
{
    if (transfer != m_transfer || m_finished || m_taskId.isEmpty())
        return;
    const QVariantMap state = payload(result);
    if (!ok || result.resultCode != 0 || result.resultMap.empty()) {
        m_taskId.clear();
        return finish(state);
    }
    emit sigProgressChanged(state);
    // A listener may have started a new transfer meanwhile.
    if (transfer != m_transfer)
        return;
    const auto status = result.resultMap.find("status");
    const std::optional<int> code =
        status == result.resultMap.end() ? std::nullopt : leadingInteger(sarn::text(status->second));
    if (code == 1 || code == 2 || code == 6) {
        m_taskId.clear();
        finish(state);
    }
}

HRESULT KJsApiUploadFileTask::create(MemberCall& call)
{
    static const RequiredArgSpec spec{{QStringLiteral("filePath"), QVariant::String},
                                      {QStringLiteral("businessSource"), QVariant::String}};
    const QVariantMap options = optionsMap(call, 0);
    QString error;
    if (!checkRequiredArgs(options, spec, error))
        return call.fail(ErrorCode::BadArgument, error);
    QStringList cloudDir;
    if (const auto it = options.constFind(QStringLiteral("cloudDir")); it != options.cend()) {
        const QVariantList names = it->type() == QVariant::List ? it->toList() : QVariantList();
        for (const QVariant& name : names) {
            if (name.type() != QVariant::String)
                return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
            cloudDir << name.toString();
        }
    }
    if (!dorodaz::GetTBXJSCore())
        return call.fail(ErrorCode::Failed, QStringLiteral("Create upload file task failed."));
    auto task = std::make_unique<KUploadFileTask>(pagePath(options.value(QStringLiteral("filePath")).toString()));
    task->setBusinessSource(options.value(QStringLiteral("businessSource")).toString());
    task->setCloudDir(cloudDir);
    task->setAutoRename(options.value(QStringLiteral("autoRename")).toBool());
    KJSVariant bound;
    // The script object takes the task over in initialize.
    bindNewObject(new KJsApiUploadFileTask, CreationMode::Child, &bound, task.release());
    return call.succeed(bound);
}

KJsApiUploadFileTask::~KJsApiUploadFileTask()
{
    if (m_task)
        m_task->disconnect(); // the relays must not reach this object any more
}

void KJsApiUploadFileTask::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiUploadFileTask>(list)
        .method<&KJsApiUploadFileTask::start>(u"start")
        .method<&KJsApiUploadFileTask::cancel>(u"cancel")
        .method<&KJsApiUploadFileTask::restart>(u"restart");
}

void KJsApiUploadFileTask::initialize()
{
    auto* task = static_cast<KUploadFileTask*>(const_cast<void*>(creationArg()));
    if (!task)
        return;
    if (m_task)
        m_task->disconnect();
    m_task.reset(task);
    QObject::connect(task, &KUploadFileTask::sigStarted, task,
                     [this](const QVariantMap& p) { relay(QStringLiteral("cloud.upload.started"), p); });
    QObject::connect(task, &KUploadFileTask::sigProgressChanged, task,
                     [this](const QVariantMap& p) { relay(QStringLiteral("cloud.upload.progressChanged"), p); });
    QObject::connect(task, &KUploadFileTask::sigFinished, task,
                     [this](const QVariantMap& p) { relay(QStringLiteral("cloud.upload.finished"), p); });
}

void KJsApiUploadFileTask::relay(const QString& eventName, const QVariantMap& payload)
{
    IKJSExtentionApiEvent* center = eventCenter();
    if (!center)
        return;
    // A listener may let go of this object; it stays until the dispatch is over.
    const ComPtr<KJsApiUploadFileTask> keep(this);
    const KJSVariantList args{variantFromQVariant(payload)};
    const CallerContext everyListener = CallerContext::allPages();
    center->dispatchEvent(eventName, &everyListener, &args);
}

HRESULT KJsApiUploadFileTask::run(MemberCall& call, bool (KUploadFileTask::*step)(), const char* failure)
{
    if (!m_task)
        return call.fail(ErrorCode::Failed, QStringLiteral("task is null."));
    if (!(m_task.get()->*step)())
        return call.fail(ErrorCode::Failed, QString::fromLatin1(failure));
    return call.succeed(QVariant());
}

HRESULT KJsApiUploadFileTask::start(MemberCall& call)
{
    return run(call, &KUploadFileTask::start, "task start failed.");
}
HRESULT KJsApiUploadFileTask::cancel(MemberCall& call)
{
    return run(call, &KUploadFileTask::cancel, "task cancel failed.");
}
HRESULT KJsApiUploadFileTask::restart(MemberCall& call)
{
    return run(call, &KUploadFileTask::restart, "task restart failed.");
}
