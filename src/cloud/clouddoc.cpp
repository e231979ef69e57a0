/*
 * Checks cloud-document calls from pages and passes them on to the host's cloud service. A typical
 * member runs precheck for the level it needs, validates its options, then starts one operation on
 * a new KCloudDocApiCaller that holds the call's result; a failed check rejects the call before
 * such an object exists. Separately, one KCloudDocEventHandle listens to the cloud proxy and
 * dispatches login and roaming-mode changes to all pages. It needs the event centre that the first
 * initialize gives it.
 */
#include "cloud/clouddoc.h"

#include "cloud/ombrel/ombrelapi.h"
#include "cloud/sarn/clouddocapicaller.h"
#include "cloud/uploadfiletask.h"
#include "dorodaz/account/accountsdk.h"
#include "dorodaz/application.h"
#include "dorodaz/cloud/cloudsvrproxy.h"
#include "services/pathchecks.h"
#include "values/conversions.h"

#include <mutex>

namespace {

const QString kWrongParameters = QStringLiteral("wrong parameters.");

// Each level includes those before it: Login also demands the account, and Account also demands
// the service.
enum class Needs { Service, Account, Login };

// The checks a cloud-document member makes before it sends: the service, then the account SDK
// with its account, then the login. Empty when they pass.
QString precheck(Needs needs, plovane::IAccount** account = nullptr)
{
    if (!KCoreApplication::cloudSvrProxy())
        return QStringLiteral("Cloud service error.");
    // Stops before the account SDK is touched, so members that need no user id work without an
    // account.
    if (needs == Needs::Service)
        return {};
    plovane::KAccountSdkProxy* sdk = KCoreApplication::getAccountSDK();
    plovane::IAccount* current = sdk ? sdk->getAccount(QString()) : nullptr;
    if (!current)
        return QStringLiteral("Get account SDK error.");
    if (needs == Needs::Login && !current->isLoggedIn())
        return QStringLiteral("User not login");
    // Written only when every check has passed; callers must not use the pointer after a non-empty
    // error.
    if (account)
        *account = current;
    return {};
}

// The call's result goes to the new object, so the member must return what the object's method
// returns and not answer the call a second time.
KCloudDocApiCaller* newCaller(MemberCall& call) { return new KCloudDocApiCaller(call.caller(), call.result()); }

} // namespace

bool checkRequiredArgs(const QVariantMap& options, const RequiredArgSpec& spec, QString& error)
{
    for (const RequiredArg& arg : spec) {
        const auto it = options.constFind(arg.key);
        if (it == options.cend()) {
            error = QStringLiteral("missing required parameters.");
            return false;
        }
        // Compares the stored type and does not try a conversion: the string "3" fails for an Int
        // key, and so does a number held as a double, even a whole one.
        if (int(it->type()) != arg.type) {
            error = kWrongParameters;
            return false;
        }
    }
    return true;
}

QVariantMap optionsMap(MemberCall& call, std::size_t i) { return jsonObjectToVariantMap(call.object(i).get()); }

void KJsApiCloudDoc::registerMethods(const CallerContext*, MemberList& list)
{
    using namespace param;
    using T = KJsApiCloudDoc;
    constexpr MemberFlags checked{0x50}, plain{0x40}, open{0x200};
    // Members that answer through a KCloudDocApiCaller declare VT_UNKNOWN as their result;
    // getRoamingMode does not, as it returns the mode itself.
    MemberRegistrar<T>(list)
        .getter<&T::Ombrelapi>(u"Ombrelapi")
        .method<&T::getCloudCachedFile>(u"getCloudCachedFile", {text}, checked, VT_UNKNOWN)
        .method<&T::uploadFile2CloudFolder>(u"uploadFile2CloudFolder", {object}, checked, VT_UNKNOWN)
        .method<&T::openCloudFolder>(u"openCloudFolder", {text}, checked, VT_UNKNOWN)
        .method<&T::getDefaultWorkSpace>(u"getDefaultWorkSpace", {}, plain, VT_UNKNOWN)
        .method<&T::createUploadFileTask>(u"createUploadFileTask", {rest(object)}, MemberFlags{0x380}, VT_UNKNOWN)
        .method<&T::getMyCloudDocumentsLocalPath>(u"getMyCloudDocumentsLocalPath", {}, open, VT_UNKNOWN)
        .method<&T::syncFolder>(u"syncFolder", {object}, open, VT_UNKNOWN)
        .method<&T::saveToCloudDir>(u"saveToCloudDir", {text}, checked, VT_UNKNOWN)
        .method<&T::getRoamingMode>(u"getRoamingMode", {}, checked)
        .method<&T::changeRoamingMode>(u"changeRoamingMode", {boolean}, checked, VT_UNKNOWN)
        .method<&T::getPersonalPrivateGroup>(u"getPersonalPrivateGroup", {}, open, VT_UNKNOWN);
}

void KJsApiCloudDoc::initialize()
{
    // One handle for the process; it gets the class's centre at the first initialize only.
    static KCloudDocEventHandle handle;
    static std::once_flag centreSet;
    // call_once makes a concurrent initialize wait until the centre is set, so none returns while
    // the handle still lacks it.
    std::call_once(centreSet, [this] { handle.setEventCenter(eventCenter()); });
}

HRESULT KJsApiCloudDoc::Ombrelapi(MemberCall& call)
{
    // Every read of the property binds a new object, written straight into the call's result.
    bindNewObject(new KJsApiOmbrelapi, CreationMode::Child, call.result(), nullptr);
    return S_OK;
}

HRESULT KJsApiCloudDoc::getCloudCachedFile(MemberCall& call)
{
    plovane::IAccount* account = nullptr;
    if (const QString error = precheck(Needs::Login, &account); !error.isEmpty())
        return call.reject(error);
    // account is non-null here because precheck returned no error.
    return newCaller(call)->getCloudFileCachePath(account->userId(), call.text(0));
}

HRESULT KJsApiCloudDoc::uploadFile2CloudFolder(MemberCall& call)
{
    plovane::IAccount* account = nullptr;
    if (const QString error = precheck(Needs::Account, &account); !error.isEmpty())
        return call.reject(error);
    // The order decides the message: with a numeric cloudPath and no files the error is "wrong
    // parameters.", as cloudPath is looked at first; with a proper cloudPath and no files it is
    // "missing required parameters."
    static const RequiredArgSpec spec{{QStringLiteral("cloudPath"), QVariant::String},
                                      {QStringLiteral("files"), QVariant::List}};
    const QVariantMap options = optionsMap(call, 0);
    QString error;
    if (!checkRequiredArgs(options, spec, error))
        return call.reject(error);
    const QVariantList list = options.value(QStringLiteral("files")).toList();
    QStringList files;
    // The spec proves only that files is a list, so each entry is checked here. One bad entry
    // refuses the whole upload: ["a.txt", 5] is rejected and a.txt is not sent either.
    for (const QVariant& file : list) {
        if (file.type() != QVariant::String)
            return call.reject(kWrongParameters);
        files << pagePath(file.toString());
    }
    // An empty list passes the type check above and is stopped here, so an upload has at least one
    // file.
    if (files.isEmpty())
        return call.reject(kWrongParameters);
    return newCaller(call)->uploadFilesToCloud(account->userId(), options.value(QStringLiteral("cloudPath")).toString(),
                                               files);
}

HRESULT KJsApiCloudDoc::openCloudFolder(MemberCall& call)
{
    plovane::IAccount* account = nullptr;
    // Needs::Account does not ask whether the user is logged in; only the account object must be
    // there to give a user id.
    if (const QString error = precheck(Needs::Account, &account); !error.isEmpty())
        return call.reject(error);
    const QString cloudPath = call.text(0);
    if (cloudPath.isEmpty())
        return call.reject(kWrongParameters);
    return newCaller(call)->openVirtualCloudDisk(account->userId(), cloudPath);
}

HRESULT KJsApiCloudDoc::getDefaultWorkSpace(MemberCall& call)
{
    // No user id is passed on, so the service check is enough.
    if (const QString error = precheck(Needs::Service); !error.isEmpty())
        return call.reject(error);
    return newCaller(call)->getDefaultWorkspace();
}

// Makes no check of its own; the call is handed on as it came.
HRESULT KJsApiCloudDoc::createUploadFileTask(MemberCall& call) { return KJsApiUploadFileTask::create(call); }

HRESULT KJsApiCloudDoc::getMyCloudDocumentsLocalPath(MemberCall& call)
{
    if (const QString error = precheck(Needs::Service); !error.isEmpty())
        return call.reject(error);
    return newCaller(call)->getMyCloudDocumentsLocalPath();
}

HRESULT KJsApiCloudDoc::syncFolder(MemberCall& call)
{
    if (const QString error = precheck(Needs::Service); !error.isEmpty())
        return call.reject(error);
    // userId comes from the page here and not from the signed-in account, which is why the
    // precheck asks for the service only.
    static const RequiredArgSpec spec{{QStringLiteral("userId"), QVariant::String},
                                      {QStringLiteral("groupId"), QVariant::String},
                                      {QStringLiteral("depth"), QVariant::Int}};
    const QVariantMap options = optionsMap(call, 0);
    QString error;
    if (!checkRequiredArgs(options, spec, error))
        return call.reject(error);
    // Optional, so it is not in the spec: when absent, an empty id is passed on, but a value that
    // is not a string is still refused.
    QString folderId;
    if (const auto it = options.constFind(QStringLiteral("folderId")); it != options.cend()) {
        if (it->type() != QVariant::String)
            return call.reject(kWrongParameters);
        folderId = it->toString();
    }
    // Also optional, and empty when absent. The values must already be strings, since the target
    // map holds nothing else: {"a": "1"} is accepted, while {"a": "1", "b": 2} rejects the whole
    // call and does not just drop b.
    QMap<QString, QString> extra;
    if (const auto it = options.constFind(QStringLiteral("extraParam")); it != options.cend()) {
        if (it->type() != QVariant::Map)
            return call.reject(kWrongParameters);
        const QVariantMap map = it->toMap();
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
            if (entry->type() != QVariant::String)
                return call.reject(kWrongParameters);
            extra.insert(entry.key(), entry->toString());
        }
    }
    return newCaller(call)->syncFolder(options.value(QStringLiteral("userId")).toString(),
                                       options.value(QStringLiteral("groupId")).toString(),
                                       options.value(QStringLiteral("depth")).toInt(), folderId, extra);
}

HRESULT KJsApiCloudDoc::saveToCloudDir(MemberCall& call)
{
    plovane::IAccount* account = nullptr;
    if (const QString error = precheck(Needs::Account, &account); !error.isEmpty())
        return call.reject(error);
    // The path comes first and the user id second, the reverse of the order in
    // openVirtualCloudDisk and uploadFilesToCloud.
    return newCaller(call)->saveToCloudDir(pagePath(call.text(0)), account->userId());
}

// Answers within the call: errors go through fail and the mode through succeed, where the members
// that use a KCloudDocApiCaller reject instead.
HRESULT KJsApiCloudDoc::getRoamingMode(MemberCall& call)
{
    plovane::IAccount* account = nullptr;
    if (const QString error = precheck(Needs::Login, &account); !error.isEmpty())
        return call.fail(ErrorCode::Failed, error);
    const AccountUserInfo* user = account->userInfo();
    // Without user info the mode is asked for with an empty user id.
    return call.succeed(KIpcLoginInfo::getInstance().makeRomaingMode(user ? user->userId : QString()));
}

HRESULT KJsApiCloudDoc::changeRoamingMode(MemberCall& call)
{
    // The login is required but the account itself is not used, so no pointer is asked for.
    if (const QString error = precheck(Needs::Login); !error.isEmpty())
        return call.reject(error);
    return newCaller(call)->changeRoamingMode(call.boolean(0));
}

HRESULT KJsApiCloudDoc::getPersonalPrivateGroup(MemberCall& call)
{
    if (const QString error = precheck(Needs::Service); !error.isEmpty())
        return call.reject(error);
    return newCaller(call)->getPersonalPrivateGroup();
}

KCloudDocEventHandle::KCloudDocEventHandle()
{
    // Runs once, when the first initialize builds the static handle, so the proxy must exist by
    // then for its events to be relayed.
    KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy();
    if (!proxy)
        return;
    // Connected by signature text, as the event object is known only as a QObject. A change to the
    // slot's name or parameters must be repeated in the string, or the connection fails at run
    // time; the connection below is checked by the compiler.
    if (QObject* events = proxy->sarnEventObject())
        connect(events, SIGNAL(signal_notifyActionsMapDefault(QMap<QString, QString>)), this,
                SLOT(onNotifyActionsMapDefault(QMap<QString, QString>)));
    connect(proxy, &KCloudSvrProxy::loginStatusChanged, this, &KCloudDocEventHandle::onLoginStatusChanged);
}

void KCloudDocEventHandle::onLoginStatusChanged()
{
    KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy();
    // Until setEventCenter has been called there is nowhere to dispatch to, and the change is
    // dropped.
    if (!m_eventCenter || !proxy)
        return;
    CloudLoginInfo info;
    // The state is read from the proxy at this moment, not taken from the signal, so pages get the
    // current value of isLogin.
    proxy->loginInfo(&info);
    const KJSVariantList args{variantFromQVariant(QVariantMap{{QStringLiteral("isLogin"), info.isLoggedIn}})};
    const CallerContext everyPage = CallerContext::allPages();
    m_eventCenter->dispatchEvent(QStringLiteral("clouddoc.loginstatus.changed"), &everyPage, &args);
}

void KCloudDocEventHandle::onNotifyActionsMapDefault(const QMap<QString, QString>& map)
{
    // The signal carries notifications of several kinds in one map form; those whose type is not
    // docCloudSyncStatus are ignored. For {"type": "docCloudSyncStatus", "data": "x"} the pages
    // receive just "x", and without a data key an empty string.
    if (!m_eventCenter || map.value(QStringLiteral("type")) != QLatin1String("docCloudSyncStatus"))
        return;
    const KJSVariantList args{variantFromQVariant(map.value(QStringLiteral("data")))};
    const CallerContext everyPage = CallerContext::allPages();
    m_eventCenter->dispatchEvent(QStringLiteral("clouddoc.roamingmode.changed"), &everyPage, &args);
}
