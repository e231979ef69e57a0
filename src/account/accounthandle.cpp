#include "account/accounthandle.h"

#include "account/membertiers.h"
#include "dorodaz/application.h"
#include "values/conversions.h"

namespace {

const QString kWebAccount = QStringLiteral("commonweb");

QString missingParameters() { return QStringLiteral("missing required parameters."); }

// Whether the options hold a value under the key; an empty text counts, null does not.
bool hasValue(IJSONValue& options, const QString& key)
{
    KJSVariant value;
    return SUCCEEDED(options.getValue(key, value)) && !value.isNullOrEmpty();
}

QVariantList changeList(const QList<plovane::PrivilegeChangeInfo>& changes)
{
    QVariantList list;
    for (const plovane::PrivilegeChangeInfo& change : changes)
        list.push_back(QVariantMap{{QStringLiteral("id"), change.id}, {QStringLiteral("type"), change.type}});
    return list;
}

// The text fields of a record under their keys.
template <class Record, std::size_t N>
QVariantMap textFields(const Record& record, const std::pair<const char*, QString Record::*> (&fields)[N])
{
    QVariantMap map;
    for (const auto& [key, field] : fields)
        map.insert(QLatin1String(key), record.*field);
    return map;
}

bool isPrivilegeEvent(AccountEvent event)
{
    return event == AccountEvent::PrivilegeChanged || event == AccountEvent::PrivilegeChangedWithDetail;
}

} // namespace

QString accountEventName(AccountEvent event)
{
    switch (event) {
    case AccountEvent::Login:
        return QStringLiteral("event.account.login");
    case AccountEvent::Logout:
        return QStringLiteral("event.account.logout");
    case AccountEvent::UserInfoChanged:
        return QStringLiteral("event.user.info.changed");
    case AccountEvent::MemberInfoChanged:
        return QStringLiteral("event.account.Member.info.changed");
    case AccountEvent::PrivilegeChanged:
        return QStringLiteral("event.account.privilegechanged");
    case AccountEvent::PrivilegeChangedWithDetail:
        return QStringLiteral("event.account.privilegechangedwithdetail");
    }
    return {};
}

KJsApiAccountHandle* KJsApiAccountHandle::getInstance()
{
    // The application owns the handle; the static only watches it, so that nothing deletes it
    // twice at exit and nothing reaches it once the application has gone.
    static QPointer<KJsApiAccountHandle> instance;
    if (!instance && QCoreApplication::instance())
        instance = new KJsApiAccountHandle(QCoreApplication::instance());
    return instance;
}

KJsApiAccountHandle::KJsApiAccountHandle(QObject* parent) : QObject(parent), m_sdk(KCoreApplication::getAccountSDK())
{
    if (!m_sdk)
        return;
    m_confirmId = m_sdk->generateConfirmId();
    using Sdk = plovane::KAccountSdkProxy;
    connect(m_sdk, &Sdk::currentAccountChanged, this, &KJsApiAccountHandle::onLoginInfoChanged);
    connect(m_sdk, &Sdk::loginInfoChanged, this, &KJsApiAccountHandle::onLoginInfoChanged);
    connect(m_sdk, &Sdk::userInfoChanged, this, &KJsApiAccountHandle::onUserInfoChanged);
    connect(m_sdk, &Sdk::privilegeInfoChanged, this, &KJsApiAccountHandle::onPrivilegeInfoChanged);
    connect(m_sdk, &Sdk::privilegeInfoChangedWithDetail, this, &KJsApiAccountHandle::onPrivilegeInfoChangedWithDetail);
    if (m_sdk->isEnable(kWebAccount))
        connect(m_sdk, &Sdk::memberInfoChanged, this, &KJsApiAccountHandle::onMemberInfoChanged);
}

void KJsApiAccountHandle::init(IKJSExtentionApiEvent* center)
{
    if (!m_eventTarget)
        m_eventTarget = center;
}

void KJsApiAccountHandle::initPrivilegeEvents(IKJSExtentionApiEvent* center)
{
    if (!m_privilegeTarget)
        m_privilegeTarget = center;
}

HRESULT KJsApiAccountHandle::addListener(IKJSExtentionApiEvent* center, AccountEvent event, MemberCall& call)
{
    if (center)
        center->addEventListener(accountEventName(event), call.caller(), &call.arg(0), call.extra());
    return call.succeed();
}

HRESULT KJsApiAccountHandle::removeListener(IKJSExtentionApiEvent* center, AccountEvent event, MemberCall& call)
{
    if (center)
        center->removeEventListener(accountEventName(event), call.caller(), &call.arg(0), call.extra());
    return call.succeed();
}

// Events ------------------------------------------------------------------------------------

void KJsApiAccountHandle::fire(AccountEvent event, QVariantMap data)
{
    data.insert(QStringLiteral("callstatus"), QStringLiteral("ok"));
    const KJSVariantList args{variantFromQVariant(data)};
    const CallerContext everyPage = CallerContext::allPages();
    const QString name = accountEventName(event);
    if (m_eventTarget)
        m_eventTarget->dispatchEvent(name, &everyPage, &args);
    if (m_eventTarget && isPrivilegeEvent(event) && m_privilegeTarget && m_privilegeTarget != m_eventTarget)
        m_privilegeTarget->dispatchEvent(name, &everyPage, &args);
}

void KJsApiAccountHandle::onLoginInfoChanged()
{
    if (!m_sdk || !m_sdk->isEnable(kWebAccount))
        return;
    if (plovane::IAccount* account = m_sdk->getAccount(QString())) {
        QVariantMap data{{QStringLiteral("isSwitching"), m_sdk->isSwitching()}};
        if (!account->isLoggedIn()) {
            fire(AccountEvent::Logout, data);
        } else {
            data.insert(QStringLiteral("userId"), account->userId());
            data.insert(QStringLiteral("userName"), account->userInfo()->nickName);
            data.insert(QStringLiteral("orvsid"), account->sessionInfo()->sessionId);
            // The SDK's id of the sign-in; a page compares it with the one login answered.
            data.insert(QStringLiteral("confirmId"),
                        m_sdk->query(QStringLiteral("login.params.confirmId"), QVariant()).toString());
            fire(AccountEvent::Login, data);
        }
    }
    if (!m_confirmId.isEmpty())
        QMetaObject::invokeMethod(m_sdk->getInternealSdk(), "confirmLoginSuccess", Q_ARG(QString, m_confirmId));
}

void KJsApiAccountHandle::onMemberInfoChanged()
{
    if (!m_sdk || !m_eventTarget)
        return;
    if (plovane::IAccount* account = m_sdk->getAccount(QString()))
        fire(AccountEvent::MemberInfoChanged,
             {{QStringLiteral("data"), QString::fromUtf8(account->memberInfo()->rawData)}});
}

void KJsApiAccountHandle::onPrivilegeInfoChanged() { fire(AccountEvent::PrivilegeChanged, {}); }

void KJsApiAccountHandle::onPrivilegeInfoChangedWithDetail(const QList<plovane::PrivilegeChangeInfo>& privileges,
                                                           const QList<plovane::PrivilegeChangeInfo>& skus)
{
    fire(AccountEvent::PrivilegeChangedWithDetail,
         {{QStringLiteral("privilege"), changeList(privileges)}, {QStringLiteral("sku"), changeList(skus)}});
}

void KJsApiAccountHandle::onUserInfoChanged() { fire(AccountEvent::UserInfoChanged, {}); }

// Sign-in, sign-out and upgrade --------------------------------------------------------------

QVariantMap KJsApiAccountHandle::buildLoginParams(IJSONValue& options, const QString& confirmId)
{
    QVariantMap params{{QStringLiteral("src"), kWebAccount}, {QStringLiteral("confirmId"), confirmId}};
    for (const char* key : {"bizSrc", "loginSrc", "qrcode", "from"})
        params.insert(QLatin1String(key), options.getString(QLatin1String(key), QString()));
    for (const char* key : {"bShowModal", "bTopWindow"})
        params.insert(QLatin1String(key), options.getBool(QLatin1String(key), false));
    return params;
}

QVariantMap KJsApiAccountHandle::buildUpgradeMemberParams(IJSONValue& options, const QString& confirmId)
{
    QVariantMap params{{QStringLiteral("src"), kWebAccount}, {QStringLiteral("confirmId"), confirmId}};
    for (const char* key : {"payUrl", "csource"})
        params.insert(QLatin1String(key), options.getString(QLatin1String(key), QString()));
    if (options.contains(QStringLiteral("appName")))
        params.insert(QStringLiteral("appName"), options.getString(QStringLiteral("appName"), QString()));
    // Only a number to the SDK: a page's value never becomes a widget here.
    if (options.contains(QStringLiteral("parentWidget")))
        params.insert(QStringLiteral("parentWidget"), qint64(options.getInt64(QStringLiteral("parentWidget"), 0)));
    return params;
}

HRESULT KJsApiAccountHandle::login(MemberCall& call)
{
    if (!m_sdk)
        return call.fail(ErrorCode::Failed, QStringLiteral("Accountsdk is not initialized."));
    const auto options = call.object(0);
    if (!options || !hasValue(*options.get(), QStringLiteral("bizSrc")))
        return call.fail(ErrorCode::BadArgument, missingParameters());
    const bool started = m_sdk->login(buildLoginParams(*options.get(), m_confirmId));
    return call.succeed(QVariantMap{{QStringLiteral("login"), started}, {QStringLiteral("confirmId"), m_confirmId}});
}

HRESULT KJsApiAccountHandle::logout(MemberCall& call)
{
    if (!m_sdk)
        return call.fail(ErrorCode::Failed, QStringLiteral("Accountsdk is not initialized."));
    const QString logoutSrc = call.text(0);
    if (logoutSrc.isEmpty())
        return call.fail(ErrorCode::BadArgument, missingParameters());
    m_sdk->logout({{QStringLiteral("src"), kWebAccount}, {QStringLiteral("logoutSrc"), logoutSrc}});
    return call.succeed();
}

HRESULT KJsApiAccountHandle::upgradeMember(MemberCall& call)
{
    if (!m_sdk)
        return call.fail(ErrorCode::Failed, QStringLiteral("Accountsdk is not initialized."));
    const auto options = call.object(0);
    if (!options ||
        (!hasValue(*options.get(), QStringLiteral("csource")) && !hasValue(*options.get(), QStringLiteral("payUrl"))))
        return call.fail(ErrorCode::BadArgument, missingParameters());
    const bool started = m_sdk->upgradeMember(buildUpgradeMemberParams(*options.get(), m_confirmId));
    return call.succeed(QVariantMap{{QStringLiteral("upgradeMember"), started}});
}

// Queries -----------------------------------------------------------------------------------

HRESULT KJsApiAccountHandle::getUserId(MemberCall& call)
{
    return withCurrentAccount(call, [&](plovane::IAccount& account) { return call.succeed(account.userId()); });
}

HRESULT KJsApiAccountHandle::getUserInfo(MemberCall& call)
{
    return withCurrentAccount(call, [&](plovane::IAccount& account) {
        const AccountUserInfo& user = *account.userInfo();
        static const std::pair<const char*, QString AccountUserInfo::*> texts[] = {
            {"email", &AccountUserInfo::email},
            {"phoneNumber", &AccountUserInfo::phoneNumber},
            {"status", &AccountUserInfo::status},
            {"sex", &AccountUserInfo::sex},
            {"loginMode", &AccountUserInfo::loginMode},
            {"country", &AccountUserInfo::country},
            {"province", &AccountUserInfo::province},
            {"city", &AccountUserInfo::city},
            {"address", &AccountUserInfo::address},
            {"postal", &AccountUserInfo::postal},
            {"companyId", &AccountUserInfo::companyId},
            {"regtime", &AccountUserInfo::regtime},
            {"nickName", &AccountUserInfo::nickName},
            {"account", &AccountUserInfo::account},
            {"userId", &AccountUserInfo::userId},
            {"pic", &AccountUserInfo::pic},
            {"thumbnailLocalPath", &AccountUserInfo::thumbnailLocalPath},
        };
        QVariantMap info = textFields(user, texts);
        info.insert(QStringLiteral("deviceStatus"), QString::number(user.deviceStatus));
        info.insert(QStringLiteral("isPlus"), user.isPlus);
        info.insert(QStringLiteral("roleList"), user.roleList);
        return call.succeed(info);
    });
}

HRESULT KJsApiAccountHandle::getMemberInfo(MemberCall& call)
{
    return withCurrentAccount(call, [&](plovane::IAccount& account) {
        const AccountMemberInfo& member = *account.memberInfo();
        QVariantMap members;
        // Ascending tier ids; tiers the table does not know share the empty key, the last one winning.
        for (auto it = member.tiers.cbegin(); it != member.tiers.cend(); ++it)
            members.insert(memberTierName(it.key()), it.value().toString(Qt::TextDate));
        return call.succeed(QVariantMap{{QStringLiteral("members"), members},
                                        {QStringLiteral("rawData"), QString::fromUtf8(member.rawData)}});
    });
}

HRESULT KJsApiAccountHandle::getCompanyInfo(MemberCall& call)
{
    return withCurrentAccount(call, [&](plovane::IAccount& account) {
        const AccountCompanyInfo& company = *account.companyInfo();
        static const std::pair<const char*, QString AccountCompanyInfo::*> texts[] = {
            {"name", &AccountCompanyInfo::name},
            {"email", &AccountCompanyInfo::email},
            {"phoneNumber", &AccountCompanyInfo::phoneNumber},
            {"description", &AccountCompanyInfo::description},
            {"address", &AccountCompanyInfo::address},
            {"city", &AccountCompanyInfo::city},
            {"country", &AccountCompanyInfo::country},
            {"province", &AccountCompanyInfo::province},
            {"postal", &AccountCompanyInfo::postal},
            {"fax", &AccountCompanyInfo::fax},
            {"companyId", &AccountCompanyInfo::companyId},
            {"adminId", &AccountCompanyInfo::adminId},
        };
        return call.succeed(textFields(company, texts));
    });
}

HRESULT KJsApiAccountHandle::getAccountListInfo(MemberCall& call)
{
    if (!m_sdk)
        return call.fail(ErrorCode::Failed, QStringLiteral("Accountsdk is not initialized."));
    plovane::IAccount* account = m_sdk->getAccount(kWebAccount);
    if (!account)
        return call.fail(ErrorCode::Failed, QStringLiteral("Get account failed."));
    static const std::pair<const char*, QString AccountListEntry::*> texts[] = {
        {"userId", &AccountListEntry::userId},
        {"nickName", &AccountListEntry::nickName},
        {"avatarUrl", &AccountListEntry::avatarUrl},
        {"companyId", &AccountListEntry::companyId},
        {"companyName", &AccountListEntry::companyName},
        {"status", &AccountListEntry::status},
        {"reason", &AccountListEntry::reason},
        {"loginMode", &AccountListEntry::loginMode},
        {"company_logo", &AccountListEntry::companyLogo},
    };
    QVariantList list;
    for (const AccountListEntry* entry : account->accountList()) {
        QVariantMap item = textFields(*entry, texts);
        item.insert(QStringLiteral("is_current_login"), entry->isCurrentLogin);
        item.insert(QStringLiteral("is_company_account"), entry->isCompanyAccount);
        item.insert(QStringLiteral("is_login"), entry->isLogin);
        list.push_back(item);
    }
    return call.succeed(list);
}
