#pragma once
// The host application object: the Qt application with the host's services hung on it.

#include <QApplication>
#include <QPointer>
#include <QWidget>

class KPluginManager;
class KDomainMgr;
class IKDcService;

class KCoreApplication : public QApplication
{
    Q_OBJECT
public:
    KCoreApplication(int& argc, char** argv);
    // The running host application, or null (also when the application is a plain Qt one).
    static KCoreApplication* instance();

    QWidget* mainWindow() const { return m_mainWindow; }
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    // The plug-in manager the host installed, or null; the host owns it.
    KPluginManager* getPluginMgr() const { return m_pluginMgr; }
    void setPluginMgr(KPluginManager* manager) { m_pluginMgr = manager; }
    // The domain manager and the data-collection service the host installed, or null; not owned.
    KDomainMgr* getDomainMgr() const { return m_domainMgr; }
    void setDomainMgr(KDomainMgr* manager) { m_domainMgr = manager; }
    IKDcService* dcService() const { return m_dcService; }
    void setDcService(IKDcService* service) { m_dcService = service; }

private:
    QPointer<QWidget> m_mainWindow;
    KPluginManager* m_pluginMgr = nullptr;
    KDomainMgr* m_domainMgr = nullptr;
    IKDcService* m_dcService = nullptr;
};
