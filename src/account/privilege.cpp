#include "account/privilege.h"

#include "dorodaz/application.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"
#include "win32/text.h"

#include <QJsonArray>

namespace {

constexpr MemberFlags kPrivilegeFlags{0x80000};
const QString kIdsKey = QStringLiteral("privilege_ids");

QString missingParameters() { return QStringLiteral("missing required parameters."); }

// The signed-in account's privileges, or null once the failure has been answered.
plovane::IPrivilege* obtainPrivilege(MemberCall& call)
{
    plovane::KAccountSdkProxy* sdk = KCoreApplication::getAccountSDK();
    if (!sdk) {
        call.fail(ErrorCode::Failed, QStringLiteral("Accountsdk is not initialized."));
        return nullptr;
    }
    plovane::IAccount* account = sdk->getAccount(QString());
    plovane::IPrivilege* privilege = account ? account->privilege() : nullptr;
    if (!privilege)
        call.fail(ErrorCode::Failed, QStringLiteral("PrivilegePtr is null."));
    return privilege;
}

// The options argument; a value that is no object reads as an object without keys.
ComPtr<IJSONValue> optionsOf(MemberCall& call)
{
    if (auto options = call.object(0))
        return options;
    return ComPtr<IJSONValue>::adopt(static_cast<IJSONValue*>(makeJsonObject().detach()));
}

// The value under "privilege_ids", empty when it is absent, empty or null.
KJSVariant idsValue(IJSONValue& options)
{
    KJSVariant value;
    options.getValue(kIdsKey, value);
    return value;
}

bool isMissing(const KJSVariant& value)
{
    return value.isNullOrEmpty() || (value.vt() == VT_BSTR && variantToQVariant(value).toString().isEmpty());
}

// One id as a text, an array as the texts of its elements.
bool readPrivilegeIds(const KJSVariant& value, QStringList& out)
{
    const QVariant ids = variantToQVariant(value);
    if (ids.isNull())
        return false;
    out = ids.toStringList();
    return !out.isEmpty();
}

enum class IdsRead { Missing, Empty, Ok };

// The ids of the options' "privilege_ids", which must be given.
IdsRead requiredPrivilegeIds(MemberCall& call, QStringList& ids)
{
    const KJSVariant value = idsValue(*optionsOf(call).get());
    if (isMissing(value))
        return IdsRead::Missing;
    return readPrivilegeIds(value, ids) ? IdsRead::Ok : IdsRead::Empty;
}

qint64 seconds(const QDateTime& time) { return time.toSecsSinceEpoch(); }

IJSPromiseService* promiseService()
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    return core ? core->promiseService() : nullptr;
}

// Settles through the service of the moment; an answer after the core has gone is dropped.
void resolve(PromiseHandle promise, const QVariant& value)
{
    if (IJSPromiseService* promises = promiseService())
        promises->resolve(promise, variantFromQVariant(value));
}

// The end of every promise member: the promise is made, then the SDK request started with it.
template <class Start> HRESULT startRequest(MemberCall& call, Start start)
{
    plovane::IPrivilege* privilege = obtainPrivilege(call);
    if (!privilege)
        return S_FALSE;
    const PromiseHandle promise = promiseService()->createPromise(call.caller(), call.result());
    if (!promise)
        return call.reject(QStringLiteral("pPromise is null."));
    start(*privilege, promise);
    return S_OK;
}

HRESULT noPromiseService(MemberCall& call, const QString& message = QStringLiteral("Promise Service is Null"))
{
    return call.fail(ErrorCode::Failed, message);
}

qint64 number(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toVariant().toLongLong();
}

QVariantMap numbers(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    QVariantMap row;
    for (const char* key : keys)
        row.insert(QLatin1String(key), number(object, key));
    return row;
}

} // namespace

// The object ----------------------------------------------------------------------------------

KJsApiPrivilege& KJsApiPrivilege::instance()
{
    static KJsApiPrivilege privilege;
    return privilege;
}

KJsApiPrivilege::~KJsApiPrivilege()
{
    // Only while it is still alive: normally the application has deleted it already.
    delete m_requests.data();
}

void KJsApiPrivilege::registerMethods(const CallerContext*, MemberList& list)
{
    using E = AccountEvent;
    using R = PrivilegetRequestHandle;
    using namespace param;
    MemberRegistrar<KJsApiPrivilege>(list)
        .method<&KJsApiPrivilege::listen<E::PrivilegeChanged, true>>(u"addPrivilegeListener", {unknown},
                                                                     kPrivilegeFlags)
        .method<&KJsApiPrivilege::listen<E::PrivilegeChanged, false>>(u"removePrivilegeListener", {unknown},
                                                                      kPrivilegeFlags)
        .method<&KJsApiPrivilege::listen<E::PrivilegeChangedWithDetail, true>>(u"addPrivilegeDetailListener", {unknown},
                                                                               kPrivilegeFlags)
        .method<&KJsApiPrivilege::listen<E::PrivilegeChangedWithDetail, false>>(u"removePrivilegeDetailListener",
                                                                                {unknown}, kPrivilegeFlags)
        .method<&KJsApiPrivilege::getPrivilegeInfo>(u"getPrivilegeInfo", {object}, kPrivilegeFlags)
        .method<&KJsApiPrivilege::getMerchandises>(u"getMerchandises", {}, kPrivilegeFlags)
        .method<&KJsApiPrivilege::viaRequests<&R::getPrivilegeInfoAsync>>(u"getPrivilegeInfoAsync", {object},
                                                                          kPrivilegeFlags)
        .method<&KJsApiPrivilege::viaRequests<&R::getPrivilegeDetail>>(u"getPrivilegeDetail", {object}, kPrivilegeFlags)
        .method<&KJsApiPrivilege::viaRequests<&R::listUserConsumedFlow>>(u"listUserConsumedFlow", {object},
                                                                         kPrivilegeFlags)
        .method<&KJsApiPrivilege::viaRequests<&R::listPrivilegeConsumedFlow>>(u"listPrivilegeConsumedFlow", {object},
                                                                              kPrivilegeFlags);
}

void KJsApiPrivilege::initialize()
{
    // The host initialises the object at every read of Account.Privilege. The handle stays: the
    // requests still pending hold it as their context, and a new one would lose their answers.
    if (!m_requests)
        m_requests = new PrivilegetRequestHandle(QCoreApplication::instance());
    if (KJsApiAccountHandle* handle = KJsApiAccountHandle::getInstance())
        handle->initPrivilegeEvents(eventCenter());
}

HRESULT KJsApiPrivilege::getPrivilegeInfo(MemberCall& call)
{
    QStringList ids;
    switch (requiredPrivilegeIds(call, ids)) {
    case IdsRead::Missing:
        return call.fail(ErrorCode::BadArgument, missingParameters());
    case IdsRead::Empty:
        return call.fail(ErrorCode::Failed, QStringLiteral("Privilege ids list is empty."));
    case IdsRead::Ok:
        break;
    }
    plovane::IPrivilege* privilege = obtainPrivilege(call);
    if (!privilege)
        return S_FALSE;
    plovane::PrivilegeInfoMap map;
    privilege->getPrivilegeInfo(ids, map, 0, false);
    QVariantList data;
    for (const plovane::_PrivilegeInfo& info : map)
        data.push_back(QVariantMap{{QStringLiteral("id"), info.id},
                                   {QStringLiteral("value"), info.value},
                                   {QStringLiteral("expireTime"), seconds(info.expireTime)}});
    return call.succeed(data);
}

HRESULT KJsApiPrivilege::getMerchandises(MemberCall& call)
{
    plovane::IPrivilege* privilege = obtainPrivilege(call);
    if (!privilege)
        return S_FALSE;
    plovane::_MerchandiseList list;
    privilege->getMerchandises(list);
    QVariantList merchandises;
    for (const plovane::_MerchandiseInfo& m : list.merchandises)
        merchandises.push_back(QVariantMap{{QStringLiteral("sku_key"), m.skuKey},
                                           {QStringLiteral("name"), m.name},
                                           {QStringLiteral("type"), m.type},
                                           {QStringLiteral("effect_time"), seconds(m.effectTime)},
                                           {QStringLiteral("expire_time"), seconds(m.expireTime)}});
    return call.succeed(QVariantMap{{QStringLiteral("merchandises"), merchandises},
                                    {QStringLiteral("server_time"), seconds(list.serverTime)}});
}

// The asynchronous members --------------------------------------------------------------------

HRESULT PrivilegetRequestHandle::getPrivilegeInfoAsync(MemberCall& call)
{
    if (!promiseService())
        return noPromiseService(call, QStringLiteral("Promise Service is Null."));
    QStringList ids;
    switch (requiredPrivilegeIds(call, ids)) {
    case IdsRead::Missing:
        return call.fail(ErrorCode::BadArgument, missingParameters());
    case IdsRead::Empty:
        return call.reject(QStringLiteral("Privilege ids list is empty."));
    case IdsRead::Ok:
        break;
    }
    return startRequest(call, [&](plovane::IPrivilege& privilege, PromiseHandle promise) {
        privilege.getPrivilegeInfoAsync(ids, [promise](const plovane::PrivilegeInfoMap& map) {
            QVariantList data;
            for (const plovane::_PrivilegeInfo& info : map)
                data.push_back(QVariantMap{{QStringLiteral("id"), info.id},
                                           {QStringLiteral("value"), info.value},
                                           {QStringLiteral("expire_time"), seconds(info.expireTime)},
                                           {QStringLiteral("consumed"), info.consumed},
                                           {QStringLiteral("cache_available"), info.cacheAvailable}});
            resolve(promise, data);
        });
    });
}

HRESULT PrivilegetRequestHandle::getPrivilegeDetail(MemberCall& call)
{
    if (!promiseService())
        return noPromiseService(call);
    // One id, as a text, under the plural key.
    const QString id = optionsOf(call)->getString(kIdsKey, QString());
    if (id.isEmpty())
        return call.reject(missingParameters());
    return startRequest(call, [&](plovane::IPrivilege& privilege, PromiseHandle promise) {
        privilege.getPrivilegeDetail(
            id, this, [promise](plovane::PrivilegeStatus, const QList<plovane::_PrivilegeDetailInfo>& details) {
                QVariantList data;
                for (const plovane::_PrivilegeDetailInfo& d : details)
                    data.push_back(QVariantMap{{QStringLiteral("privilege_id"), d.privilegeId},
                                               {QStringLiteral("purchase_key"), d.purchaseKey},
                                               {QStringLiteral("purchase_type"), d.purchaseType},
                                               {QStringLiteral("merchandise_name"), d.merchandiseName},
                                               {QStringLiteral("value"), d.value},
                                               {QStringLiteral("consumed"), d.consumed},
                                               {QStringLiteral("create_time"), seconds(d.createTime)},
                                               {QStringLiteral("expire_time"), seconds(d.expireTime)}});
                resolve(promise, data);
            });
    });
}

HRESULT PrivilegetRequestHandle::listUserConsumedFlow(MemberCall& call)
{
    if (!promiseService())
        return noPromiseService(call);
    const auto options = call.object(0);
    const QVariantMap body = jsonObjectToVariantMap(options.get());
    return startRequest(call, [&](plovane::IPrivilege& privilege, PromiseHandle promise) {
        privilege.listUserConsumedFlow(body, this, [promise](plovane::PrivilegeStatus status, const QJsonObject& json) {
            QVariantList rows;
            const QJsonObject privileges =
                json.value(QStringLiteral("data")).toObject().value(QStringLiteral("privileges")).toObject();
            for (auto it = privileges.begin(); it != privileges.end(); ++it) {
                QVariantMap row = numbers(it.value().toObject(), {"consumed", "client_version", "channel", "source",
                                                                  "flow_id", "create_time"});
                row.insert(QStringLiteral("privilege_id"), it.key());
                rows.push_back(row);
            }
            resolve(promise, QVariantMap{{QStringLiteral("status"), int(status)}, {QStringLiteral("data"), rows}});
        });
    });
}

HRESULT PrivilegetRequestHandle::listPrivilegeConsumedFlow(MemberCall& call)
{
    if (!promiseService())
        return noPromiseService(call);
    const auto options = optionsOf(call);
    QVariantMap body;
    std::vector<QString> keys;
    options->keys(keys);
    for (const QString& key : keys) {
        KJSVariant value;
        options->getValue(key, value);
        if (key != kIdsKey) {
            const OLECHAR* text = value.toBstr();
            body.insert(key, win32::toQString(text));
            continue;
        }
        QStringList ids;
        if (!readPrivilegeIds(value, ids))
            return call.reject(QStringLiteral("Pid list is empty."));
        body.insert(kIdsKey, ids.join(QLatin1Char(',')));
    }
    return startRequest(call, [&](plovane::IPrivilege& privilege, PromiseHandle promise) {
        privilege.listPrivilegeConsumedFlow(
            body, this, [promise](plovane::PrivilegeStatus status, const QJsonObject& json) {
                QVariantList rows;
                for (const QJsonArray entries = json.value(QStringLiteral("data")).toArray();
                     const QJsonValue& item : entries) {
                    const QJsonObject flow = item.toObject();
                    QVariantMap row =
                        numbers(flow, {"flow_id", "consumed", "create_time", "client_version", "channel", "source"});
                    row.insert(QStringLiteral("privilege_id"), flow.value(QStringLiteral("privilege_id")).toString());
                    rows.push_back(row);
                }
                resolve(promise, QVariantMap{{QStringLiteral("status"), int(status)}, {QStringLiteral("data"), rows}});
            });
    });
}
