#include "cloud/ombrel/ombrelproxy.h"

#include "dorodaz/account/accountsdk.h"
#include "dorodaz/application.h"
#include "dorodaz/plugins/kpluginmanager.h"
#include "ombrelapi_types.h"
#include "qmr/runtime.h"
#include "thriftbytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

QString ombrelApiLibraryPath()
{
    static QString stored;
    if (!stored.isEmpty())
        return stored;
    KPluginManager* plugins = KCoreApplication::getPluginMgr();
    if (!plugins)
        return {};
    QString path = plugins->getPluginPath(QStringLiteral("ombrelapi"), true);
    if (!path.isEmpty()) {
        path += QDir::separator() + qmr::getLibFileName(QStringLiteral("ombrelapi"));
        if (!QFileInfo::exists(path))
            path.clear();
    }
    stored = path;
    return stored;
}

QString currentAccountUserId()
{
    plovane::KAccountSdkProxy* sdk = KCoreApplication::getAccountSDK();
    plovane::IAccount* account = sdk ? sdk->getAccount(QString()) : nullptr;
    return account && account->isLoggedIn() ? account->userId() : QString();
}

KOmbrelApiProxy& KOmbrelApiProxy::instance()
{
    static KOmbrelApiProxy proxy;
    return proxy;
}

bool KOmbrelApiProxy::load()
{
    if (m_library.isLoaded())
        return true;
    const QString path = ombrelApiLibraryPath();
    if (path.isEmpty())
        return false;
    m_library.setFileName(path);
    if (!m_library.load())
        return false;
    m_init = reinterpret_cast<OmbrelApiInitFn>(m_library.resolve("OmbrelApiInit"));
    m_free = reinterpret_cast<OmbrelApiFreeFn>(m_library.resolve("OmbrelApiFree"));
    m_call = reinterpret_cast<OmbrelApiCallFn>(m_library.resolve("OmbrelApiCall"));
    if (!m_init || !m_free || !m_call)
        return false;
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, app, [this] { onAboutToQuit(); });
    return true;
}

bool KOmbrelApiProxy::call(const QByteArray& request, const std::shared_ptr<IOmbrelApiCallback<QByteArray>>& callback)
{
    if (!m_library.isLoaded() && !load())
        return false;
    if (!m_call)
        return false;
    m_call(QStringLiteral("others.webCommonRequest"), request, callback);
    return true;
}

void KOmbrelApiProxy::onAboutToQuit()
{
    if (m_free)
        m_free();
    m_init = nullptr;
    m_free = nullptr;
    m_call = nullptr;
}

std::shared_ptr<IOmbrelApiCallback<QByteArray>> KOmbrelCallback::create()
{
    auto* callback = new KOmbrelCallback;
    callback->m_currentUserId = currentAccountUserId();
    // The last reference may go on the kit's thread; the object is deleted on its own.
    return std::shared_ptr<IOmbrelApiCallback<QByteArray>>(callback, [](IOmbrelApiCallback<QByteArray>* c) {
        auto* object = static_cast<KOmbrelCallback*>(c);
        if (QThread::currentThread() == object->thread())
            delete object;
        else
            object->deleteLater();
    });
}

void KOmbrelCallback::onResult(const QByteArray& result)
{
    ombrelapi::OmbrelApiResult decoded;
    thriftFromByteArray(result, decoded); // what decodes in part is passed on
    ombrelapi::DirectJsonResult json;
    thriftFromStdString(decoded.resultData, json);
    const QString resultUser = QString::fromStdString(decoded.userId);
    const bool ok = resultUser.isEmpty() || resultUser.compare(m_currentUserId, Qt::CaseInsensitive) == 0;
    emit finished(ok, decoded.resultState, decoded.qNetworkError, decoded.httpStatusCode,
                  QByteArray::fromStdString(json.jsonValue));
}
