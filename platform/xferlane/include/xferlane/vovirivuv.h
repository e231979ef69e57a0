#pragma once
// Download tasks: the manager hands out a task id for a set of parameters, a task attached to
// that id saves the address to the file. The file appears whole or not at all: the body goes to
// a temporary file beside it, renamed over the target on success. Every outcome is signalled
// from the event loop, never from within run().
//
// The transfers of all tasks run on one thread of the library's own, through one access manager
// (one more for those that go past the proxy). Each group of tasks (a page's, say) has at most
// VOvirivuvTask::kInFlight transfers under way at a time, whatever other groups hold; its others
// wait their turn in the order they were run, holding no socket and no file. A transfer that
// receives nothing for its idle time-out fails with QNetworkReply's TimeoutError. A task's
// signals come on the thread it lives in.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace xferlane {
class Transfer;
struct Control;
} // namespace xferlane

struct VOvirivuvErrorInfo
{
    enum Code : int {
        None = 0,
        Cancelled = 5,    // as the network layer's own code for an aborted operation
        FileError = 1001, // the target could not be written
        Truncated = 1002, // the body ended before its announced length
        BadParams = 1003, // no address, no path, or a scheme the task may not use
        TimedOut = 4,     // as the network layer's own code: nothing came for the idle time-out
    };
    int code = None; // a network error code, or one of the above
    QString message;
};
Q_DECLARE_METATYPE(VOvirivuvErrorInfo)

class VOvirivuvParams
{
public:
    enum Operation : int {
        Get = 2,       // through the system's proxy settings
        DirectGet = 5, // straight to the server, past any proxy
    };
    enum Priority : int { Low = 1, Normal = 2, High = 3 };

    VOvirivuvParams& setUrl(const QString& url);
    VOvirivuvParams& setSavePath(const QString& path);
    VOvirivuvParams& setOperation(Operation operation);
    VOvirivuvParams& setPriority(Priority priority);
    // A label for the task's log lines.
    VOvirivuvParams& setTag(const QString& tag);
    // Whether https addresses may be fetched; plain http always may.
    VOvirivuvParams& setEnableSSL(bool enable);
    VOvirivuvParams& setHeader(const QString& name, const QString& value);
    // The group whose turns the task waits for (0 unless set).
    VOvirivuvParams& setGroup(qint64 group);
    // How long a transfer under way may receive nothing before it fails.
    VOvirivuvParams& setIdleTimeout(int milliseconds);
    // Where the body goes, made once the download's turn comes: a new file, open for writing,
    // put where the download's path leads only when the body is whole. It goes, with what was
    // written, unless it was put in place.
    class SaveFile
    {
    public:
        virtual ~SaveFile() = default;
        virtual int descriptor() const = 0;
        // Puts the written file in place; false (errno says why) when that failed.
        virtual bool putInPlace() = 0;
    };
    // Judges the place and makes its save file; null, with `error` saying why, when the place
    // may not or cannot be written. Without one, the save path is written as it stands.
    using SaveTarget = std::function<std::unique_ptr<SaveFile>(QString& error)>;
    VOvirivuvParams& setSaveTarget(SaveTarget target);

    QString url() const { return m_url; }
    QString savePath() const { return m_savePath; }
    Operation operation() const { return m_operation; }
    Priority priority() const { return m_priority; }
    QString tag() const { return m_tag; }
    bool enableSSL() const { return m_enableSSL; }
    const QList<QPair<QString, QString>>& headers() const { return m_headers; }
    const SaveTarget& saveTarget() const { return m_saveTarget; }
    qint64 group() const { return m_group; }
    int idleTimeout() const { return m_idleTimeout; }

private:
    QString m_url;
    QString m_savePath;
    Operation m_operation = Get;
    Priority m_priority = Normal;
    QString m_tag;
    bool m_enableSSL = false;
    QList<QPair<QString, QString>> m_headers;
    SaveTarget m_saveTarget;
    qint64 m_group = 0;
    int m_idleTimeout = 60000;
};

class VOvirivuvMgr
{
public:
    static VOvirivuvMgr* defaultInstance();

    // Keeps the parameters until a task attaches to the id; ids start at 1 and are never reused.
    quint64 createTask(const VOvirivuvParams& params);
    // The parameters of an id no task has attached to yet; false for any other id.
    bool takeParams(quint64 taskId, VOvirivuvParams& out);

private:
    QMutex m_mutex;
    quint64 m_lastId = 0;
    std::map<quint64, VOvirivuvParams> m_pending;
};

class VOvirivuvTask : public QObject
{
    Q_OBJECT
public:
    // Transfers of one group under way at once.
    static constexpr int kInFlight = 6;

    explicit VOvirivuvTask(QObject* parent = nullptr);
    ~VOvirivuvTask() override;

    // Takes over the parameters of `taskId` from `manager` (the default manager when null).
    bool attach(quint64 taskId, VOvirivuvMgr* manager);
    // Starts the download, or puts it in line behind those under way; false when nothing is
    // attached or the task has already run.
    bool run();
    // Stops a running or waiting download and discards what it wrote; onError follows with
    // Cancelled. False when the task is not running, or its file is being put in place.
    bool cancel();
    bool isRunning() const;

signals:
    // The announced total first (-1 when the server gave none), then the bytes received so far.
    void onProgress(quint64 taskId, qint64 total, qint64 received);
    void onError(quint64 taskId, VOvirivuvErrorInfo info);
    // The saved file's path.
    void onSuccess(quint64 taskId, QString path);

private:
    void onTransferProgress(qint64 total, qint64 received);
    void onTransferFailed(int code, const QString& message);
    void onTransferDone();
    void fail(int code, const QString& message);
    // Gives the transfer up, if it has not ended: it stops, and tells nothing more.
    void release();

    quint64 m_taskId = 0;
    bool m_attached = false;
    bool m_started = false;
    bool m_ended = false;
    VOvirivuvParams m_params;
    std::shared_ptr<xferlane::Control> m_control;
};
