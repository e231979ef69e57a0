#pragma once
// One plug-in of the host: a folder with its description ("plugin.json"), its resources and its
// framework files. Loading reads and checks every file in the background, step by step on the
// event loop, and reports progress in bytes.

#include <QObject>
#include <QStringList>
#include <QVariant>

class QTimer;

class KPlugin : public QObject
{
    Q_OBJECT
public:
    enum State { NotLoaded = 0, LoadFailed = 1, Loading = 2, Ready = 3, Missing = 4 };
    // Load options: 0 loads unless ready, 1 loads again even when ready (2 and 4 act as 0).
    // Modes: 0 loads in the background, 1 loads before returning, without signals. Any other
    // option or mode starts nothing and answers the state as it is.
    enum Option : quint32 { LoadOnce = 0, Reload = 1 };
    enum Mode : quint32 { Background = 0, AtOnce = 1 };

    KPlugin(const QString& name, const QString& folder, QObject* parent = nullptr);

    State load(quint32 option, quint32 mode);
    State state() const { return m_state; }
    void cancelLoad();
    // A value of the description, or "name" and "path"; invalid when there is none.
    QVariant getProp(const char* name) const;
    // The plug-in's own folder.
    QString localPath() const { return m_folder; }
    // A file below the plug-in's "resources" or "framework" folder; empty for a path that leaves it.
    QString resourceFilePath(const QString& relativePath) const;
    QString frameworkFilePath(const QString& relativePath) const;

signals:
    void loadSuccess();
    void loadFailed();
    void loadCanceled();
    void loadProgress(qint64 totalBytes, qint64 receivedBytes);

private:
    bool begin();
    // Reads the next file; false when the load ended, one way or the other.
    bool step(bool notify);
    void end(State state, bool notify);
    QString below(const QString& folder, const QString& relativePath) const;

    QString m_name;
    QString m_folder;
    QVariantMap m_description;
    State m_state = NotLoaded;
    QStringList m_pending;
    qint64 m_total = 0;
    qint64 m_received = 0;
    QTimer* m_timer;
};
