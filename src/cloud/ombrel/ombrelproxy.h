#pragma once
// The cloud API kit: the library found in the plug-in folder and bound once, and the callback
// of one request, which decodes the kit's result and hands it to the GUI thread.

#include "ombrelapi/ombrelapi.h"

#include <QLibrary>
#include <QObject>

class KOmbrelApiProxy : public QObject
{
    Q_OBJECT
public:
    static KOmbrelApiProxy& instance();

    bool load();
    // True when the request was handed to the kit, which gets a weak reference to the callback.
    bool call(const QByteArray& request, const std::shared_ptr<IOmbrelApiCallback<QByteArray>>& callback);

private:
    KOmbrelApiProxy() = default;
    void onAboutToQuit();

    QLibrary m_library; // its destruction leaves the library loaded
    OmbrelApiInitFn m_init = nullptr;
    OmbrelApiFreeFn m_free = nullptr;
    OmbrelApiCallFn m_call = nullptr;
};

class KOmbrelCallback : public QObject, public IOmbrelApiCallback<QByteArray>
{
    Q_OBJECT
public:
    // Made on the GUI thread, where it reads the account it compares results with.
    static std::shared_ptr<IOmbrelApiCallback<QByteArray>> create();
    static KOmbrelCallback* from(const std::shared_ptr<IOmbrelApiCallback<QByteArray>>& callback)
    {
        return static_cast<KOmbrelCallback*>(callback.get());
    }

    bool query(const QString&) override { return false; }
    // On the kit's thread: decodes, checks the user and emits finished.
    void onResult(const QByteArray& result) override;

signals:
    void finished(bool ok, int resultState, int qNetworkError, int httpStatusCode, const QByteArray& json);

private:
    KOmbrelCallback() = default;
    QString m_currentUserId;
};

// The kit library's full path, or empty; an empty outcome is looked for again next time.
QString ombrelApiLibraryPath();
// The signed-in account's user id, or empty.
QString currentAccountUserId();
