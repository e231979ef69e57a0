#pragma once
// The host application object: the Qt application with the host's services hung on it.

#include <QApplication>
#include <QPointer>
#include <QWidget>

class IKTabHost;
class KPluginManager;
class KCloudSvrProxy;
namespace plovane {
class KAccountSdkProxy;
}
class KDomainMgr;
class IKDcService;

class KCoreApplication : public QApplication
{
    Q_OBJECT
public:
    KCoreApplication(int& argc, char** argv);
    // The running host application, or null (also when the application is a plain Qt one).
    static KCoreApplication* instance();

    // The account SDK the host installed, or null; not owned.
    static plovane::KAccountSdkProxy* getAccountSDK();
    static void setAccountSDK(plovane::KAccountSdkProxy* sdk);

    // The cloud-service proxy the host installed, or null; not owned.
    static KCloudSvrProxy* cloudSvrProxy();
    static void setCloudSvrProxy(KCloudSvrProxy* proxy);

    QWidget* mainWindow() const { return m_mainWindow; }
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    // The tab host that shows web widgets as tabs, or null; the host owns it.
    virtual IKTabHost* tabHost() const { return m_tabHost; }
    void setTabHost(IKTabHost* host) { m_tabHost = host; }
    // The plug-in manager the host installed, or null; the host owns it. One for the process,
    // so that it is found also under an application that is not the host's.
    static KPluginManager* getPluginMgr();
    static void setPluginMgr(KPluginManager* manager);
    // The domain manager and the data-collection service the host installed, or null; not owned.
    static KDomainMgr* getDomainMgr();
    static void setDomainMgr(KDomainMgr* manager);
    static IKDcService* dcService();
    static void setDcService(IKDcService* service);

private:
    QPointer<QWidget> m_mainWindow;
    IKTabHost* m_tabHost = nullptr;
};
