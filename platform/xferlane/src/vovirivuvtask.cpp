#include "xferlane/vovirivuv.h"

#include "lane.h"

#include <QUrl>

using xferlane::Control;
using xferlane::Lane;
using xferlane::Transfer;

VOvirivuvTask::VOvirivuvTask(QObject* parent) : QObject(parent) { qRegisterMetaType<VOvirivuvErrorInfo>(); }

VOvirivuvTask::~VOvirivuvTask() { release(); }

bool VOvirivuvTask::attach(quint64 taskId, VOvirivuvMgr* manager)
{
    if (m_attached)
        return false;
    if (!(manager ? manager : VOvirivuvMgr::defaultInstance())->takeParams(taskId, m_params))
        return false;
    m_taskId = taskId;
    m_attached = true;
    return true;
}

bool VOvirivuvTask::isRunning() const { return m_started && !m_ended; }

bool VOvirivuvTask::run()
{
    if (!m_attached || m_started)
        return false;
    m_started = true;

    const QUrl url(m_params.url());
    const QString scheme = url.scheme().toLower();
    const bool allowed = scheme == QLatin1String("http") || (scheme == QLatin1String("https") && m_params.enableSSL());
    if (!url.isValid() || !allowed || m_params.savePath().isEmpty()) {
        fail(VOvirivuvErrorInfo::BadParams, QStringLiteral("bad download parameters"));
        return true;
    }
    m_control = std::make_shared<Control>();
    auto transfer = std::make_unique<Transfer>(m_taskId, m_params, m_control);
    // Queued: the transfer's signals come from the lane's thread, and end with this task.
    connect(transfer.get(), &Transfer::progressed, this, &VOvirivuvTask::onTransferProgress, Qt::QueuedConnection);
    connect(transfer.get(), &Transfer::failed, this, &VOvirivuvTask::onTransferFailed, Qt::QueuedConnection);
    connect(transfer.get(), &Transfer::placed, this, &VOvirivuvTask::onTransferDone, Qt::QueuedConnection);
    Lane::instance().enqueue(std::move(transfer));
    return true;
}

bool VOvirivuvTask::cancel()
{
    if (!isRunning())
        return false;
    {
        // Given up under the same lock as the look: the transfer either sees it or is putting its file in place.
        // A running task always has its control: run() makes it, and whatever drops it ends the task.
        QMutexLocker lock(&m_control->mutex);
        if (m_control->placing)
            return false;
        m_control->givenUp = true;
    }
    fail(VOvirivuvErrorInfo::Cancelled, QStringLiteral("download cancelled"));
    return true;
}

void VOvirivuvTask::onTransferProgress(qint64 total, qint64 received)
{
    if (!m_ended)
        emit onProgress(m_taskId, total, received);
}

void VOvirivuvTask::onTransferFailed(int code, const QString& message)
{
    if (m_ended)
        return;
    m_ended = true;
    m_control.reset();
    emit onError(m_taskId, VOvirivuvErrorInfo{code, message});
}

void VOvirivuvTask::onTransferDone()
{
    if (m_ended)
        return;
    m_ended = true;
    m_control.reset();
    emit onSuccess(m_taskId, m_params.savePath());
}

// Ends the task with a failure: nothing written stays, and the signal comes on a later turn.
void VOvirivuvTask::fail(int code, const QString& message)
{
    if (m_ended)
        return;
    m_ended = true;
    release();
    const VOvirivuvErrorInfo info{code, message};
    QMetaObject::invokeMethod(
        this, [this, info] { emit onError(m_taskId, info); }, Qt::QueuedConnection);
}

void VOvirivuvTask::release()
{
    if (!m_control)
        return;
    {
        QMutexLocker lock(&m_control->mutex);
        m_control->givenUp = true;
    }
    m_control.reset();
    Lane::instance().drop(m_taskId);
}
