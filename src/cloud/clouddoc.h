#pragma once
// ZuvEvazedazo.CloudDoc: the cloud-document operations of the host's cloud service, each
// answered by a promise, the upload tasks and the cloud API kit object, and two events.

#include "framework/events.h"

#include <QObject>
#include <QVariantMap>

class KCloudSvrProxy;
namespace plovane {
class IAccount;
}

class KJsApiCloudDoc : public KJCExtendJsEventObj<KJsApiCloudDoc>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.CloudDoc";
    void registerMethods(const CallerContext*, MemberList& list);
    void initialize() override;

    HRESULT Ombrelapi(MemberCall& call);
    HRESULT getCloudCachedFile(MemberCall& call);
    HRESULT uploadFile2CloudFolder(MemberCall& call);
    HRESULT openCloudFolder(MemberCall& call);
    HRESULT getDefaultWorkSpace(MemberCall& call);
    HRESULT createUploadFileTask(MemberCall& call);
    HRESULT getMyCloudDocumentsLocalPath(MemberCall& call);
    HRESULT syncFolder(MemberCall& call);
    HRESULT saveToCloudDir(MemberCall& call);
    HRESULT getRoamingMode(MemberCall& call);
    HRESULT changeRoamingMode(MemberCall& call);
    HRESULT getPersonalPrivateGroup(MemberCall& call);
};

// Relays the proxy's login changes and roaming-mode notifications to the CloudDoc class's pages.
class KCloudDocEventHandle : public QObject
{
    Q_OBJECT
public:
    KCloudDocEventHandle();
    void setEventCenter(IKJSExtentionApiEvent* center) { m_eventCenter = center; }

private slots:
    void onNotifyActionsMapDefault(const QMap<QString, QString>& map);
    void onLoginStatusChanged();

private:
    IKJSExtentionApiEvent* m_eventCenter = nullptr;
};

// Required option keys with their QVariant types, checked in order.
struct RequiredArg
{
    QString key;
    int type; // QVariant::Type
};
using RequiredArgSpec = std::vector<RequiredArg>;

// The first absent key gives "missing required parameters.", the first value of another type
// "wrong parameters."; keys that `spec` does not name are not looked at.
bool checkRequiredArgs(const QVariantMap& options, const RequiredArgSpec& spec, QString& error);
// The option object of argument i as a map; empty when it is no object.
QVariantMap optionsMap(MemberCall& call, std::size_t i);
