#pragma once
// The one thread on which every download's transfer runs: its access managers, the transfers
// under way and those waiting their turn.

#include "xferlane/vovirivuv.h"

#include <QMutex>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>

#include <QNetworkAccessManager>

class QNetworkReply;
class QThread;
class QTimer;

namespace xferlane {

// What a task and its transfer share across the two threads.
struct Control
{
    QMutex mutex;
    bool givenUp = false; // the task was cancelled or went: nothing more is told, nothing kept
    bool placing = false; // the file is being put in place, or is there: a cancel comes too late
};

// One download on the lane's thread: the request, and the body written to the file as it comes.
// It opens the file only when its turn comes.
class Transfer : public QObject
{
    Q_OBJECT
public:
    Transfer(quint64 id, const VOvirivuvParams& params, std::shared_ptr<Control> control);
    ~Transfer() override;

    quint64 id() const { return m_id; }
    qint64 group() const { return m_params.group(); }
    bool direct() const { return m_params.operation() == VOvirivuvParams::DirectGet; }
    void start(QNetworkAccessManager& access);

signals:
    // The announced total (-1 when unknown) and the bytes received so far.
    void progressed(qint64 total, qint64 received);
    void failed(int code, const QString& message);
    void placed();
    // For the lane: this transfer is over, whatever the outcome.
    void over(quint64 id);

private:
    void onReadyRead();
    void onReplyProgress(qint64 received, qint64 total);
    void onFinished();
    void writeBehind();
    // Something came: the idle time-out starts again.
    void heard();
    void finish(int code, const QString& message);
    void release();

    quint64 m_id;
    VOvirivuvParams m_params;
    std::shared_ptr<Control> m_control;
    bool m_over = false;
    qint64 m_lastTold = -1; // bytes at the last progress signal
    QPointer<QNetworkReply> m_reply;
    QTimer* m_idle = nullptr; // a child, on the lane's thread once started
    std::unique_ptr<VOvirivuvParams::SaveFile> m_save;
    qint64 m_written = 0; // bytes of the body written to the save file
    QByteArray m_piece;
    qint64 m_writtenBehind = 0; // bytes of the file the system was asked to start writing
};

class Lane : public QObject
{
    Q_OBJECT
public:
    static Lane& instance();

    // From the transfer's own thread: it moves to the lane and waits its turn.
    void enqueue(std::unique_ptr<Transfer> transfer);
    // From any thread: the transfer goes, waiting or under way, and the next one starts.
    void drop(quint64 id);

private:
    Lane();
    static void shutdown();

    void admit(Transfer* transfer);
    void remove(quint64 id);
    void startWaiting();
    void clear();
    QNetworkAccessManager& access(bool direct);

    QThread* m_thread = nullptr;
    std::atomic<bool> m_stopped{false};
    bool m_starting = false;
    // Owned by the lane, on its thread. A group is there while it has a transfer waiting or under way.
    struct Group
    {
        std::list<Transfer*> waiting;
        int running = 0;
    };
    std::map<qint64, Group> m_groups;
    std::unordered_map<quint64, std::list<Transfer*>::iterator> m_waitingById;
    std::unordered_map<quint64, Transfer*> m_running;
    std::unique_ptr<QNetworkAccessManager> m_proxied;
    std::unique_ptr<QNetworkAccessManager> m_direct;
};

} // namespace xferlane
