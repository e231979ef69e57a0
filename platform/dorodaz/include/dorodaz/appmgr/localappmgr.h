#pragma once
// The app manager of this machine: a few built-in apps, and a store that keeps the entries a user
// collected in the profile's apps.json, so that they last from one run to the next.

#include "dorodaz/appmgr/kappmgr.h"

#include <QStringList>

#include <map>

namespace dorodaz {

class KLocalAppMgr final : public KAppMgr, private AppMgr::IKAppStoreProxy
{
public:
    KLocalAppMgr();

    static QString filePath();

    void notify(AppMgr::KAppNotify* notification) override;
    KAppObj* getApp(const QString& appId) override;

    QStringList collected() const { return m_collected; }

private:
    bool handleCommand(int command, QVariant* output, KAppContext* context, KAppObj* app) override;
    bool save() const;

    std::map<QString, KAppObj> m_apps;
    QStringList m_collected;
};

} // namespace dorodaz
