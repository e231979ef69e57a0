#include "xferlane/vovirivuv.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

namespace {

// What the reply may hold unread; the rest waits in the socket, so memory stays flat.
constexpr qint64 kReadBuffer = 1 << 20;
// Progress is told at most once a hundredth of the total, or once a MiB when the total is unknown.
constexpr qint64 kUnknownTotalStep = 1 << 20;

QNetworkRequest::Priority requestPriority(VOvirivuvParams::Priority priority)
{
    switch (priority) {
    case VOvirivuvParams::Low:
        return QNetworkRequest::LowPriority;
    case VOvirivuvParams::High:
        return QNetworkRequest::HighPriority;
    default:
        return QNetworkRequest::NormalPriority;
    }
}

} // namespace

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
    m_file = std::make_unique<QSaveFile>(m_params.savePath());
    if (!m_file->open(QIODevice::WriteOnly)) {
        fail(VOvirivuvErrorInfo::FileError, m_file->errorString());
        return true;
    }

    m_access = std::make_unique<QNetworkAccessManager>();
    if (m_params.operation() == VOvirivuvParams::DirectGet)
        m_access->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setPriority(requestPriority(m_params.priority()));
    for (const auto& [name, value] : m_params.headers())
        request.setRawHeader(name.toUtf8(), value.toUtf8());

    m_reply = m_access->get(request);
    m_reply->setReadBufferSize(kReadBuffer);
    connect(m_reply, &QNetworkReply::readyRead, this, &VOvirivuvTask::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &VOvirivuvTask::onFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &VOvirivuvTask::onReplyProgress);
    return true;
}

void VOvirivuvTask::onReplyProgress(qint64 received, qint64 total)
{
    const qint64 step = total > 0 ? std::max<qint64>(total / 100, 1) : kUnknownTotalStep;
    if (m_lastTold >= 0 && received - m_lastTold < step && received != total)
        return;
    m_lastTold = received;
    emit onProgress(m_taskId, total, received);
}

bool VOvirivuvTask::cancel()
{
    if (!isRunning())
        return false;
    fail(VOvirivuvErrorInfo::Cancelled, QStringLiteral("download cancelled"));
    return true;
}

void VOvirivuvTask::onReadyRead()
{
    if (!m_reply || !m_file)
        return;
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray piece = m_reply->read(kReadBuffer);
        if (m_file->write(piece) != piece.size()) {
            fail(VOvirivuvErrorInfo::FileError, m_file->errorString());
            return;
        }
    }
}

void VOvirivuvTask::onFinished()
{
    if (m_ended || !m_reply)
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(m_reply->error(), m_reply->errorString());
        return;
    }
    onReadyRead();
    if (m_ended)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && m_file->pos() != length.toLongLong()) {
        fail(VOvirivuvErrorInfo::Truncated, QStringLiteral("the body ended before its announced length"));
        return;
    }
    if (!m_file->commit()) {
        fail(VOvirivuvErrorInfo::FileError, m_file->errorString());
        return;
    }
    m_ended = true;
    const QString path = m_params.savePath();
    release();
    QMetaObject::invokeMethod(
        this, [this, path] { emit onSuccess(m_taskId, path); }, Qt::QueuedConnection);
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
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
    if (m_access) {
        m_access.release()->deleteLater();
    }
}
