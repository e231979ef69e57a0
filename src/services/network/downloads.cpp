// The network handle's downloads: one task of the download library per download, its events
// handed to the page's function, the task let go once it has ended.

#include "services/network/networkhandle.h"

#include "services/pathchecks.h"

#include "values/kjsonvalue.h"
#include "xferlane/vovirivuv.h"

#include <QFileInfo>

#include <cmath>

QString KApiNetworkHandle::createDownloadTask(const QString& url, const QString& path, const CallerContext& context,
                                              const KJSVariant& callback, bool directGet,
                                              VOvirivuvParams::SaveTarget target)
{
    if (url.isEmpty())
        return {};
    // So that the page's downloads end with it; asked each time, as for requests.
    if (ITBXJSCore* core = dorodaz::GetTBXJSCore())
        core->watchPages(this);
    VOvirivuvParams params;
    params.setUrl(url)
        .setSavePath(path)
        .setSaveTarget(std::move(target))
        .setOperation(directGet ? VOvirivuvParams::DirectGet : VOvirivuvParams::Get)
        .setPriority(VOvirivuvParams::Normal)
        .setTag(QStringLiteral("virurezuverud_download"))
        .setEnableSSL(true)
        // A page's downloads take turns among themselves, never with another page's.
        .setGroup(dorodaz::pageBudgetKey(context))
        .setHeader(QStringLiteral("Cache-Control"), QStringLiteral("max-age=900"))
        .setHeader(QStringLiteral("User-Agent"),
                   QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:48.0) Gecko/20100101 Firefox/48.0"));
    const quint64 taskId = VOvirivuvMgr::defaultInstance()->createTask(params);
    auto* task = new VOvirivuvTask;
    connect(task, &VOvirivuvTask::onSuccess, this, &KApiNetworkHandle::onDownloadSuccess);
    connect(task, &VOvirivuvTask::onError, this, &KApiNetworkHandle::onDownloadError);
    connect(task, &VOvirivuvTask::onProgress, this, &KApiNetworkHandle::onDownloadProgress);
    task->attach(taskId, nullptr);
    task->run();
    if (auto replaced = std::exchange(m_downloadTasks[taskId], std::unique_ptr<VOvirivuvTask>(task)))
        replaced.release()->deleteLater();
    m_downloadCallbacks[taskId] = DownloadCallback{context, callback, path};
    notifyDownloadStep(taskId, QStringLiteral("download.start"), QString());
    return QString::number(taskId);
}

bool KApiNetworkHandle::cancelDownload(const QString& id)
{
    const quint64 taskId = id.toULongLong(nullptr, 10);
    const auto it = m_downloadTasks.find(taskId);
    if (it == m_downloadTasks.end() || !it->second)
        return false;
    return it->second->cancel();
}

void KApiNetworkHandle::notifyDownloadStep(quint64 taskId, const QString& step, const QString& data)
{
    const auto it = m_downloadCallbacks.find(taskId);
    if (it == m_downloadCallbacks.end())
        return;
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSCallbackInvoker* invoker = core ? core->callbackInvoker() : nullptr;
    if (!invoker)
        return;
    const auto event = makeJsonObject();
    event->setString(QStringLiteral("id"), QString::number(taskId));
    event->setString(QStringLiteral("downloadStep"), step);
    event->setString(QStringLiteral("data"), data);
    const KJSVariantList args{KJSVariant::fromUnknown(event.get())};
    invoker->invoke(&it->second.context, &it->second.callback, &args, 1);
}

void KApiNetworkHandle::onDownloadProgress(quint64 taskId, qint64 first, qint64 second)
{
    notifyDownloadStep(taskId, QStringLiteral("download.progress"), progressRatioText(first, second));
}

void KApiNetworkHandle::onDownloadError(quint64 taskId, const VOvirivuvErrorInfo& info)
{
    if (const auto it = m_downloadCallbacks.find(taskId);
        info.code == VOvirivuvErrorInfo::FileError && it != m_downloadCallbacks.end())
        logUnwritten(QStringLiteral("Network.download"), it->second.path, info.message);
    notifyDownloadStep(taskId, QStringLiteral("download.error"),
                       QStringLiteral("errorMsg:%1,errorCode:%2").arg(info.message, QString::number(info.code)));
    releaseDownload(taskId);
}

void KApiNetworkHandle::onDownloadSuccess(quint64 taskId, const QString&)
{
    notifyDownloadStep(taskId, QStringLiteral("download.end"), QString());
    releaseDownload(taskId);
}

void KApiNetworkHandle::dropDownloadsOf(std::int32_t browserId)
{
    std::vector<quint64> gone;
    for (const auto& [taskId, callback] : m_downloadCallbacks)
        if (callback.context.browserId == browserId)
            gone.push_back(taskId);
    // The task stops where it is, now rather than when it goes: nothing it wrote stays, and it
    // tells nothing more.
    for (const quint64 taskId : gone) {
        if (const auto it = m_downloadTasks.find(taskId); it != m_downloadTasks.end() && it->second) {
            it->second->disconnect(this);
            it->second->cancel();
        }
        releaseDownload(taskId);
    }
}

void KApiNetworkHandle::releaseDownload(quint64 taskId)
{
    const auto it = m_downloadTasks.find(taskId);
    if (it != m_downloadTasks.end()) {
        // Its signal is being delivered: the task goes once that is over.
        if (it->second)
            it->second.release()->deleteLater();
        m_downloadTasks.erase(it);
    }
    m_downloadCallbacks.erase(taskId);
}

QString progressRatioText(qint64 total, qint64 received)
{
    const double ratio = total > 0 ? double(received) / double(total) : 0.0;
    return QString::number(std::isfinite(ratio) && ratio > 0 ? ratio : 0.0, 'g', 6);
}

bool isValidFileName(const QString& path)
{
    static const QString kForbidden = QStringLiteral("\\/:*?\"<>|");
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty())
        return false;
    return std::none_of(kForbidden.cbegin(), kForbidden.cend(), [&](QChar c) { return name.contains(c); });
}
