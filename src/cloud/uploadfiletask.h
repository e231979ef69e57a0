#pragma once
// Upload tasks: KUploadFileTask asks the cloud service to upload one file and follows the
// transfer until it ends; KJsApiUploadFileTask is its script object, with an event centre of its
// own, so that the listeners of one task hear only that task.

#include "cloud/sarn/sarnipcwrapper.h"
#include "framework/events.h"

#include <QTimer>
#include <QVariantMap>

#include <memory>

class KUploadFileTask : public QObject
{
    Q_OBJECT
public:
    explicit KUploadFileTask(const QString& filePath, QObject* parent = nullptr);

    void setAutoRename(bool autoRename) { m_autoRename = autoRename; }
    void setBusinessSource(const QString& source) { m_businessSource = source; }
    void setCloudDir(const QStringList& dir) { m_cloudDir = dir; }

    // Each is true when its request went out.
    bool start();
    bool cancel();
    bool restart();

    QString upload();
    QString requestCancel();
    QString pollTaskState();

signals:
    void sigStarted(const QVariantMap& payload);
    void sigProgressChanged(const QVariantMap& payload);
    void sigFinished(const QVariantMap& payload);

private:
    void onUploadResponse(quint64 transfer, bool ok, const orv::sarn::SarnIpcResult& result);
    void onTaskStateResponse(quint64 transfer, bool ok, const orv::sarn::SarnIpcResult& result);
    void finish(const QVariantMap& payload);
    QVariantMap payload(const orv::sarn::SarnIpcResult& result) const;
    static QString currentUserId();

    const QString m_filePath;
    QString m_businessSource;
    QStringList m_cloudDir;
    bool m_autoRename = true;
    KSarnIpcWrapper m_ipcWrapper;
    QString m_taskId;
    QTimer m_pollTimer;
    // Each upload request starts a new transfer; replies about an older one are dropped.
    quint64 m_transfer = 0;
    bool m_finished = false;
};

class KJsApiUploadFileTask : public KJCExtendJsObj_InstanceLevelEvent<KJsApiUploadFileTask>
{
public:
    static constexpr const char* scriptName = "";
    static constexpr CreationMode creationMode = CreationMode::Child;
    // ZuvEvazedazo.CloudDoc.createUploadFileTask(options).
    static HRESULT create(MemberCall& call);

    ~KJsApiUploadFileTask() override;
    void registerMethods(const CallerContext*, MemberList& list);
    void initialize() override;

    HRESULT start(MemberCall& call);
    HRESULT cancel(MemberCall& call);
    HRESULT restart(MemberCall& call);

private:
    HRESULT run(MemberCall& call, bool (KUploadFileTask::*step)(), const char* failure);
    void relay(const QString& eventName, const QVariantMap& payload);

    // Deleted on a later turn: the task may be in the middle of a signal when the page lets go.
    struct LaterDelete
    {
        void operator()(QObject* object) const { object->deleteLater(); }
    };
    std::unique_ptr<KUploadFileTask, LaterDelete> m_task;
};
