#include "lane.h"

#include "win32/wholefile.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace xferlane {

namespace {

// What the reply may hold unread; the rest waits in the socket, so memory stays flat. Less than
// a few pieces leaves the transfer waiting on the reply's turns more than on the network.
constexpr qint64 kReadBuffer = 4 << 20;
// The body goes to the file through one buffer of this size, kept for the transfer.
constexpr qint64 kPiece = 1 << 20;
// The file is made durable when it is put in place. So that this does not wait for the whole
// body to reach the disk, the system is asked to start writing each such stretch as it comes.
constexpr qint64 kWriteBehind = 8 << 20;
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

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The save path as it stands, for a task that judges nothing: a whole new file in its folder.
class SaveAsNamed final : public VOvirivuvParams::SaveFile
{
public:
    explicit SaveAsNamed(win32::WholeFile file) : m_file(std::move(file)) {}
    int descriptor() const override { return m_file.fd(); }
    bool putInPlace() override { return m_file.putInPlace(); }

private:
    win32::WholeFile m_file;
};

std::unique_ptr<VOvirivuvParams::SaveFile> saveFileFor(const VOvirivuvParams& params, QString& error)
{
    if (const auto& target = params.saveTarget())
        return target(error);
    win32::WholeFile file = win32::wholeFileFor(params.savePath(), 0644);
    if (file.isValid())
        return std::make_unique<SaveAsNamed>(std::move(file));
    error = systemError(errno);
    return nullptr;
}

} // namespace

Transfer::Transfer(quint64 id, const VOvirivuvParams& params, std::shared_ptr<Control> control)
    : m_id(id), m_params(params), m_control(std::move(control))
{}

Transfer::~Transfer() { release(); }

void Transfer::start(QNetworkAccessManager& access)
{
    QString error;
    m_save = saveFileFor(m_params, error);
    if (!m_save) {
        finish(VOvirivuvErrorInfo::FileError, error);
        return;
    }
    QNetworkRequest request(QUrl(m_params.url()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setPriority(requestPriority(m_params.priority()));
    for (const auto& [name, value] : m_params.headers())
        request.setRawHeader(name.toUtf8(), value.toUtf8());

    m_reply = access.get(request);
    m_reply->setReadBufferSize(kReadBuffer);
    connect(m_reply, &QNetworkReply::readyRead, this, &Transfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &Transfer::onFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &Transfer::onReplyProgress);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Transfer::heard);
    // A server that never answers, or stops sending, would hold the transfer's turn for good.
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    m_idle->setInterval(std::max(m_params.idleTimeout(), 1));
    connect(m_idle, &QTimer::timeout, this, [this] {
        finish(VOvirivuvErrorInfo::TimedOut,
               QStringLiteral("nothing came from the server for %1 ms").arg(m_idle->interval()));
    });
    m_idle->start();
}

void Transfer::heard()
{
    if (m_idle && !m_over)
        m_idle->start();
}

void Transfer::onReplyProgress(qint64 received, qint64 total)
{
    heard();
    const qint64 step = total > 0 ? std::max<qint64>(total / 100, 1) : kUnknownTotalStep;
    if (m_lastTold >= 0 && received - m_lastTold < step && received != total)
        return;
    m_lastTold = received;
    emit progressed(total, received);
}

void Transfer::onReadyRead()
{
    if (!m_reply || !m_save || m_over)
        return;
    if (m_piece.isEmpty())
        m_piece.resize(int(kPiece));
    qint64 n;
    while ((n = m_reply->read(m_piece.data(), kPiece)) > 0) {
        // Every byte counted: a disk that fills in the middle of a piece says so.
        if (!win32::writeAll(m_save->descriptor(), m_piece.constData(), n)) {
            finish(VOvirivuvErrorInfo::FileError, systemError(errno));
            return;
        }
        m_written += n;
    }
    writeBehind();
}

void Transfer::onFinished()
{
    if (m_over || !m_reply)
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        finish(m_reply->error(), m_reply->errorString());
        return;
    }
    onReadyRead();
    if (m_over)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && m_written != length.toLongLong()) {
        finish(VOvirivuvErrorInfo::Truncated, QStringLiteral("the body ended before its announced length"));
        return;
    }
    {
        // A cancel either comes first and nothing is put in place, or comes too late. The file
        // is put in place outside the lock: that may take a while, and a cancel need not wait.
        QMutexLocker lock(&m_control->mutex);
        if (m_control->givenUp) {
            lock.unlock();
            finish(VOvirivuvErrorInfo::Cancelled, QStringLiteral("download cancelled"));
            return;
        }
        m_control->placing = true;
    }
    // Synced as it is put in place, so that a crash leaves the old file or the whole new one.
    if (!m_save->putInPlace()) {
        finish(VOvirivuvErrorInfo::FileError, systemError(errno));
        return;
    }
    m_save.reset();
    finish(VOvirivuvErrorInfo::None, {});
}

void Transfer::writeBehind()
{
    const qint64 written = m_written;
    if (written - m_writtenBehind < kWriteBehind)
        return;
    // Only a start: the writing goes on while more of the body comes.
    ::sync_file_range(m_save->descriptor(), m_writtenBehind, written - m_writtenBehind, SYNC_FILE_RANGE_WRITE);
    m_writtenBehind = written;
}

// Ends the transfer: what was written goes unless the file is in place, and the task hears once.
void Transfer::finish(int code, const QString& message)
{
    if (m_over)
        return;
    m_over = true;
    release();
    if (code == VOvirivuvErrorInfo::None)
        emit placed();
    else
        emit failed(code, message);
    emit over(m_id);
}

void Transfer::release()
{
    if (m_idle)
        m_idle->stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_save.reset(); // what was written goes with it
}

Lane& Lane::instance()
{
    // Never destroyed: its thread is stopped when the application goes, and a task that goes
    // after that finds it stopped.
    static Lane* lane = new Lane;
    return *lane;
}

Lane::Lane() : m_thread(new QThread)
{
    m_thread->setObjectName(QStringLiteral("downloads"));
    moveToThread(m_thread);
    m_thread->start();
    qAddPostRoutine(&Lane::shutdown);
}

void Lane::shutdown()
{
    Lane& lane = instance();
    if (lane.m_stopped.exchange(true))
        return;
    QMetaObject::invokeMethod(
        &lane, [&lane] { lane.clear(); }, Qt::BlockingQueuedConnection);
    lane.m_thread->quit();
    lane.m_thread->wait();
}

void Lane::enqueue(std::unique_ptr<Transfer> transfer)
{
    if (m_stopped)
        return;
    Transfer* t = transfer.release();
    t->moveToThread(m_thread);
    QMetaObject::invokeMethod(
        this, [this, t] { admit(t); }, Qt::QueuedConnection);
}

void Lane::drop(quint64 id)
{
    if (!m_stopped)
        QMetaObject::invokeMethod(
            this, [this, id] { remove(id); }, Qt::QueuedConnection);
}

void Lane::admit(Transfer* transfer)
{
    connect(transfer, &Transfer::over, this, [this](quint64 id) {
        if (const auto it = m_running.find(id); it != m_running.end()) {
            --m_groups[it->second->group()].running;
            // Its signals are being sent: it goes once that is over.
            it->second->deleteLater();
            m_running.erase(it);
        }
        startWaiting();
    });
    std::list<Transfer*>& waiting = m_groups[transfer->group()].waiting;
    m_waitingById.emplace(transfer->id(), waiting.insert(waiting.end(), transfer));
    startWaiting();
}

void Lane::remove(quint64 id)
{
    if (const auto it = m_waitingById.find(id); it != m_waitingById.end()) {
        Transfer* transfer = *it->second;
        m_groups[transfer->group()].waiting.erase(it->second);
        m_waitingById.erase(it);
        delete transfer;
        startWaiting();
        return;
    }
    if (const auto it = m_running.find(id); it != m_running.end()) {
        Transfer* transfer = it->second;
        m_running.erase(it);
        --m_groups[transfer->group()].running;
        transfer->disconnect(this);
        delete transfer;
        startWaiting();
    }
}

void Lane::startWaiting()
{
    // A transfer that ends within its start comes back here: the loop below goes on for it.
    if (m_starting)
        return;
    m_starting = true;
    for (bool started = true; started;) {
        started = false;
        for (auto& [key, group] : m_groups) {
            while (group.running < VOvirivuvTask::kInFlight && !group.waiting.empty()) {
                Transfer* transfer = group.waiting.front();
                group.waiting.pop_front();
                m_waitingById.erase(transfer->id());
                m_running.emplace(transfer->id(), transfer);
                ++group.running;
                started = true;
                // A transfer that cannot open its file ends within start.
                transfer->start(access(transfer->direct()));
            }
        }
    }
    // Only here, where no loop above walks them, do groups with nothing left go.
    std::erase_if(m_groups, [](const auto& g) { return g.second.running <= 0 && g.second.waiting.empty(); });
    m_starting = false;
}

void Lane::clear()
{
    for (auto& [key, group] : m_groups)
        for (Transfer* transfer : group.waiting)
            delete transfer;
    m_groups.clear();
    m_waitingById.clear();
    for (auto& [id, transfer] : m_running) {
        transfer->disconnect(this);
        delete transfer;
    }
    m_running.clear();
    m_proxied.reset();
    m_direct.reset();
}

QNetworkAccessManager& Lane::access(bool direct)
{
    std::unique_ptr<QNetworkAccessManager>& manager = direct ? m_direct : m_proxied;
    if (!manager) {
        manager = std::make_unique<QNetworkAccessManager>();
        if (direct)
            manager->setProxy(QNetworkProxy::NoProxy);
    }
    return *manager;
}

} // namespace xferlane
