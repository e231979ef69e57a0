#include "dorodaz/account/localaccount.h"

#include "dorodaz/logger.h"
#include "dorodaz/profile.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QInputDialog>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <cstring>

namespace dorodaz {

namespace {

const QString kModule = QStringLiteral("account");

QDateTime readTime(const QJsonValue& value)
{
    return value.isString() ? QDateTime::fromString(value.toString(), Qt::ISODate) : QDateTime();
}

qint64 integer(const QJsonValue& value) { return qint64(value.toDouble()); }

QString writeTime(const QDateTime& time) { return time.toUTC().toString(Qt::ISODate); }

QString systemUserName()
{
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("user") : user;
}

// The defaults of a profile that has no account file yet.
QJsonObject defaultAccountFile()
{
    const QString later = writeTime(QDateTime::currentDateTimeUtc().addYears(1));
    const QString now = writeTime(QDateTime::currentDateTimeUtc());
    auto privilege = [&](const char* id, qint64 value, int tier) {
        return QJsonObject{{"id", id}, {"value", value}, {"consumed", 0}, {"expire_time", later}, {"tier", tier}};
    };
    return QJsonObject{
        {"user", QJsonObject{{"email", ""}, {"country", ""}, {"loginMode", "local"}, {"status", "normal"}}},
        {"company", QJsonObject{}},
        {"tier", 10}, // the basic tier
        {"tier_expire_time", later},
        {"services", QJsonArray{}},
        {"privileges", QJsonArray{privilege("cloud_space", 5, 10), privilege("pdf_convert", 20, 20),
                                  privilege("ocr_pages", 100, 30), privilege("ai_writing", 500, 40)}},
        {"merchandises", QJsonArray{QJsonObject{{"sku_key", "basic"},
                                                {"type", "member"},
                                                {"name", "BasicUser"},
                                                {"effect_time", now},
                                                {"expire_time", later}}}},
        {"flows", QJsonArray{}},
    };
}

// The origin of an address: scheme, host and port, the port filled in from the scheme.
QString originOf(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const int port = url.port(url.scheme() == QLatin1String("https")  ? 443
                              : url.scheme() == QLatin1String("http") ? 80
                                                                      : -1);
    return QStringLiteral("%1://%2:%3").arg(url.scheme().toLower(), url.host().toLower(), QString::number(port));
}

} // namespace

// The one local account: its records, its privileges and its session -------------------------

class KLocalAccountSdk::Account final : public plovane::IAccount, public plovane::IPrivilege
{
public:
    static constexpr int kBasicTier = 10;

    Account(KLocalAccountSdk& sdk, QJsonObject file) : m_sdk(sdk), m_file(std::move(file)) { refreshRecords(); }

    const QJsonObject& file() const { return m_file; }
    // The tier the queries answer: the kept one while signed in; signed out, nobody is a member
    // beyond the basic tier, and the kept tier waits for the next sign-in.
    int tier() const { return m_loggedIn ? m_file.value("tier").toInt(kBasicTier) : kBasicTier; }

    void setTier(int tier)
    {
        m_file.insert("tier", tier);
        const QString now = writeTime(QDateTime::currentDateTimeUtc());
        const QString later = writeTime(QDateTime::currentDateTimeUtc().addYears(1));
        m_file.insert("tier_expire_time", later);
        QJsonArray merchandises = m_file.value("merchandises").toArray();
        merchandises.append(QJsonObject{{"sku_key", QStringLiteral("tier_%1").arg(tier)},
                                        {"type", "member"},
                                        {"name", QStringLiteral("Membership tier %1").arg(tier)},
                                        {"effect_time", now},
                                        {"expire_time", later}});
        m_file.insert("merchandises", merchandises);
        refreshRecords();
    }

    void signIn(const QString& name)
    {
        m_name = name;
        // A session id of 128 random bits; it never leaves this process's memory except as the
        // authentication of a request to a listed service.
        QByteArray bits(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bits.data()), 4);
        m_session.sessionId = QString::fromLatin1(bits.toHex());
        m_loggedIn = true;
        refreshRecords();
    }

    void signOut()
    {
        m_loggedIn = false;
        m_session.sessionId.clear();
        refreshRecords();
    }

    QStringList services() const
    {
        QStringList origins;
        for (const QJsonArray entries = m_file.value("services").toArray(); const QJsonValue& service : entries)
            if (const QString origin = originOf(QUrl(service.toString())); !origin.isEmpty())
                origins << origin;
        return origins;
    }

    // IAccount
    const AccountSessionInfo* sessionInfo() const override { return &m_session; }
    const AccountUserInfo* userInfo() const override { return &m_user; }
    const AccountMemberInfo* memberInfo() const override { return &m_member; }
    const AccountCompanyInfo* companyInfo() const override { return &m_company; }
    QList<const AccountListEntry*> accountList() const override
    {
        QList<const AccountListEntry*> list;
        if (m_loggedIn)
            list << &m_entry;
        return list;
    }
    bool isLoggedIn() const override { return m_loggedIn; }
    QString userId() const override { return m_user.userId; }
    bool isOrvMember() const override { return tier() == 15 || tier() == 20 || tier() == 30; }
    bool isLumoxMember() const override { return tier() == 12; }
    bool isPrimeMember() const override { return tier() == 40; }
    bool isCompanyMember() const override { return tier() >= 100; }
    bool isMultiAccount() const override { return accountList().size() > 1; }
    plovane::IPrivilege* privilege() override { return this; }

    // IPrivilege
    void getPrivilegeInfoAsync(const QStringList& ids,
                               std::function<void(const plovane::PrivilegeInfoMap&)> done) override
    {
        plovane::PrivilegeInfoMap map;
        getPrivilegeInfo(ids, map, 0, false);
        later(nullptr, [done = std::move(done), map] { done(map); });
    }

    void getPrivilegeInfo(const QStringList& ids, plovane::PrivilegeInfoMap& out, int, bool) override
    {
        for (const QJsonObject& p : granted()) {
            const QString id = p.value("id").toString();
            if (ids.contains(id))
                out.insert(id, {id, true, integer(p.value("value")), consumedOf(id), readTime(p.value("expire_time"))});
        }
    }

    void getMerchandises(plovane::_MerchandiseList& out) override
    {
        out.serverTime = QDateTime::currentDateTimeUtc();
        if (!m_loggedIn)
            return;
        for (const QJsonArray entries = m_file.value("merchandises").toArray(); const QJsonValue& value : entries) {
            const QJsonObject m = value.toObject();
            out.merchandises.push_back({m.value("sku_key").toString(), m.value("type").toString(),
                                        m.value("name").toString(), readTime(m.value("effect_time")),
                                        readTime(m.value("expire_time"))});
        }
    }

    void getPrivilegeDetail(
        const QString& privilegeId, QObject* context,
        std::function<void(plovane::PrivilegeStatus, const QList<plovane::_PrivilegeDetailInfo>&)> done) override
    {
        QList<plovane::_PrivilegeDetailInfo> details;
        const QJsonArray skus = m_file.value("merchandises").toArray();
        const QJsonObject sku = skus.isEmpty() ? QJsonObject() : skus.last().toObject();
        for (const QJsonObject& p : granted()) {
            if (p.value("id").toString() != privilegeId)
                continue;
            details.push_back({privilegeId,
                               sku.value("sku_key").toString(),
                               sku.value("type").toString(),
                               sku.value("name").toString(),
                               {},
                               integer(p.value("value")),
                               consumedOf(privilegeId),
                               readTime(sku.value("effect_time")),
                               readTime(p.value("expire_time"))});
        }
        later(context, [done = std::move(done), details, status = status()] { done(status, details); });
    }

    void listUserConsumedFlow(const QVariantMap&, QObject* context,
                              std::function<void(plovane::PrivilegeStatus, const QJsonObject&)> done) override
    {
        // For each privilege the total consumed and the details of its latest flow.
        QJsonObject privileges;
        for (const QJsonObject& flow : flows()) {
            const QString id = flow.value("privilege_id").toString();
            QJsonObject row = flow;
            row.remove("privilege_id");
            row.insert("consumed",
                       integer(privileges.value(id).toObject().value("consumed")) + integer(flow.value("consumed")));
            privileges.insert(id, row);
        }
        const QJsonObject answer{{"data", QJsonObject{{"privileges", privileges}}}};
        later(context, [done = std::move(done), answer, status = status()] { done(status, answer); });
    }

    void listPrivilegeConsumedFlow(const QVariantMap& body, QObject* context,
                                   std::function<void(plovane::PrivilegeStatus, const QJsonObject&)> done) override
    {
        const QStringList wanted = body.value("privilege_ids").toString().split(',', Qt::SkipEmptyParts);
        QJsonArray rows;
        for (const QJsonObject& flow : flows())
            if (wanted.isEmpty() || wanted.contains(flow.value("privilege_id").toString()))
                rows.append(flow);
        const QJsonObject answer{{"data", rows}};
        later(context, [done = std::move(done), answer, status = status()] { done(status, answer); });
    }

    // The privileges the current tier grants, in the file's order.
    QList<QJsonObject> granted() const
    {
        QList<QJsonObject> list;
        if (!m_loggedIn)
            return list;
        for (const QJsonArray entries = m_file.value("privileges").toArray(); const QJsonValue& value : entries)
            if (value.toObject().value("tier").toInt() <= tier())
                list << value.toObject();
        return list;
    }

private:
    // Answers come on a later turn of the event loop, and not at all once the context has gone.
    template <class F> void later(QObject* context, F f)
    {
        QTimer::singleShot(0, context ? context : &m_sdk, std::move(f));
    }

    plovane::PrivilegeStatus status() const
    {
        return m_loggedIn ? plovane::PrivilegeStatus::Success : plovane::PrivilegeStatus::NotLoggedIn;
    }

    QList<QJsonObject> flows() const
    {
        QList<QJsonObject> list;
        if (m_loggedIn)
            for (const QJsonArray entries = m_file.value("flows").toArray(); const QJsonValue& value : entries)
                list << value.toObject();
        return list;
    }

    qint64 consumedOf(const QString& privilegeId) const
    {
        qint64 consumed = 0;
        for (const QJsonArray entries = m_file.value("privileges").toArray(); const QJsonValue& value : entries)
            if (value.toObject().value("id").toString() == privilegeId)
                consumed += integer(value.toObject().value("consumed"));
        for (const QJsonObject& flow : flows())
            if (flow.value("privilege_id").toString() == privilegeId)
                consumed += integer(flow.value("consumed"));
        return consumed;
    }

    void refreshRecords()
    {
        const QJsonObject user = m_file.value("user").toObject();
        auto text = [&](const char* key) { return user.value(QLatin1String(key)).toString(); };
        m_user = AccountUserInfo{};
        m_user.deviceStatus = user.value("deviceStatus").toInt();
        static const std::pair<QString AccountUserInfo::*, const char*> fields[] = {
            {&AccountUserInfo::email, "email"},         {&AccountUserInfo::phoneNumber, "phoneNumber"},
            {&AccountUserInfo::status, "status"},       {&AccountUserInfo::sex, "sex"},
            {&AccountUserInfo::loginMode, "loginMode"}, {&AccountUserInfo::country, "country"},
            {&AccountUserInfo::province, "province"},   {&AccountUserInfo::city, "city"},
            {&AccountUserInfo::address, "address"},     {&AccountUserInfo::postal, "postal"},
            {&AccountUserInfo::companyId, "companyId"}, {&AccountUserInfo::pic, "pic"},
        };
        for (const auto& [field, key] : fields)
            m_user.*field = text(key);
        for (const QJsonArray entries = user.value("roleList").toArray(); const QJsonValue& role : entries)
            m_user.roleList << role.toString();
        if (m_loggedIn) {
            // A name is one user: its id is derived from it, so it stays the same across sign-ins.
            m_user.userId = QString::fromLatin1(
                QCryptographicHash::hash(m_name.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
            m_user.nickName = m_user.account = m_name;
            m_user.regtime = text("regtime");
        }
        m_user.isPlus = isOrvMember();

        const QJsonObject company = m_file.value("company").toObject();
        auto companyText = [&](const char* key) { return company.value(QLatin1String(key)).toString(); };
        m_company = {companyText("name"),        companyText("email"),     companyText("phoneNumber"),
                     companyText("description"), companyText("address"),   companyText("city"),
                     companyText("country"),     companyText("province"),  companyText("postal"),
                     companyText("fax"),         companyText("companyId"), companyText("adminId")};

        const QDateTime expiry = readTime(m_file.value("tier_expire_time"));
        m_member = AccountMemberInfo{};
        m_member.level = QString::number(tier());
        m_member.updated = QDateTime::currentDateTimeUtc();
        m_member.tiers.insert(tier(), expiry);
        m_member.rawData = QJsonDocument(QJsonObject{{"tier", tier()}, {"expire_time", expiry.toSecsSinceEpoch()}})
                               .toJson(QJsonDocument::Compact);

        m_entry = AccountListEntry{};
        m_entry.isCurrentLogin = m_entry.isLogin = m_loggedIn;
        m_entry.userId = m_user.userId;
        m_entry.nickName = m_user.nickName;
        m_entry.status = m_user.status;
        m_entry.loginMode = m_user.loginMode;
        m_entry.companyId = m_company.companyId;
        m_entry.companyName = m_company.name;
    }

    KLocalAccountSdk& m_sdk;
    QJsonObject m_file;
    QString m_name;
    bool m_loggedIn = false;
    AccountSessionInfo m_session;
    AccountUserInfo m_user;
    AccountMemberInfo m_member;
    AccountCompanyInfo m_company;
    AccountListEntry m_entry;
};

// Authentication for the listed services only --------------------------------------------------

class KLocalAccountSdk::AuthProvider final : public plovane::IAuthProvider
{
public:
    explicit AuthProvider(const Account& account) : m_account(account) {}

    bool attachAuth(QNetworkRequest& request, const QString&, const QUrl& url) override
    {
        // The session goes only to the exact origins the profile lists: never to a look-alike
        // host, another port or a plain-text downgrade of a listed https service.
        if (!m_account.isLoggedIn() || !m_account.services().contains(originOf(url)))
            return false;
        request.setRawHeader("Authorization", "Bearer " + m_account.sessionInfo()->sessionId.toLatin1());
        return true;
    }

private:
    const Account& m_account;
};

// The SDK's inner object, which the host tells when a page saw its sign-in -----------------------

class KLocalAccountSdk::Internal final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void confirmLoginSuccess(const QString& confirmId) { confirmed = confirmId; }
    QString confirmed;
};

// The SDK ---------------------------------------------------------------------------------------

KLocalAccountSdk::KLocalAccountSdk(QObject* parent) : KAccountSdkProxy(parent), m_internal(new Internal(this))
{
    QJsonObject file = KProfile::readObject(filePath());
    const bool fresh = file.isEmpty();
    if (fresh)
        file = defaultAccountFile();
    m_account = std::make_unique<Account>(*this, file);
    m_auth = std::make_unique<AuthProvider>(*m_account);
    if (fresh)
        save();
}

KLocalAccountSdk::~KLocalAccountSdk() = default;

QString KLocalAccountSdk::filePath() { return KProfile::filePath(QStringLiteral("account.json")); }

const QList<int>& KLocalAccountSdk::tierLadder()
{
    static const QList<int> ladder{10, 20, 30, 40};
    return ladder;
}

plovane::IAccount* KLocalAccountSdk::getAccount(const QString& name) const
{
    // One account serves the current one and the web and common views of it.
    static const QStringList known{QString(), QStringLiteral("commonweb"), QStringLiteral("common")};
    return known.contains(name) ? m_account.get() : nullptr;
}

plovane::IAuthProvider* KLocalAccountSdk::getAuthProvider() { return m_auth.get(); }

bool KLocalAccountSdk::login(const QVariantMap& params)
{
    if (m_signingIn)
        return false; // one sign-in at a time
    m_signingIn = true;
    m_loginParams = params;
    QTimer::singleShot(0, this, [this] {
        const QString name = askName();
        m_signingIn = false;
        if (!name.isEmpty())
            signIn(name);
    });
    return true;
}

void KLocalAccountSdk::signIn(const QString& name)
{
    m_account->signIn(name);
    KxLoggerLite::write(KxLoggerLite::Level::Info, kModule, QStringLiteral("signed in as %1").arg(name));
    emit loginInfoChanged();
    emit userInfoChanged();
}

QString KLocalAccountSdk::askName() const
{
    // Without a display nobody could answer a dialog: sign in the system user.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal"))
        return systemUserName();
    bool accepted = false;
    // The dialog's parent is the window in front; no number a page passes becomes a widget.
    const QString name = QInputDialog::getText(QApplication::activeWindow(), QObject::tr("Sign in"),
                                               QObject::tr("Name:"), QLineEdit::Normal, systemUserName(), &accepted);
    return accepted ? name.trimmed() : QString();
}

bool KLocalAccountSdk::logout(const QVariantMap&)
{
    if (!m_account->isLoggedIn())
        return false;
    QTimer::singleShot(0, this, [this] {
        m_account->signOut();
        KxLoggerLite::write(KxLoggerLite::Level::Info, kModule, QStringLiteral("signed out"));
        emit loginInfoChanged();
        emit userInfoChanged(); // no longer a member
    });
    return true;
}

bool KLocalAccountSdk::upgradeMember(const QVariantMap&)
{
    // The parameters name the page and the source of the upgrade; locally they change nothing.
    const QList<int>& ladder = tierLadder();
    const int step = ladder.indexOf(m_account->tier());
    if (!m_account->isLoggedIn() || step < 0 || step + 1 >= ladder.size())
        return false;
    const QList<QJsonObject> before = m_account->granted();
    m_account->setTier(ladder[step + 1]);
    if (!save()) {
        // What the file does not hold did not happen: the account stays as it was.
        KxLoggerLite::write(
            KxLoggerLite::Level::Error, kModule,
            QStringLiteral("the account file was not written: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        m_account->setTier(ladder[step]);
        return false;
    }

    QList<plovane::PrivilegeChangeInfo> privileges;
    for (const QJsonObject& p : m_account->granted())
        if (!before.contains(p))
            privileges.push_back({p.value("id").toString(), 1});
    const QList<plovane::PrivilegeChangeInfo> skus{{QStringLiteral("tier_%1").arg(m_account->tier()), 1}};
    emit memberInfoChanged();
    emit privilegeInfoChanged();
    emit privilegeInfoChangedWithDetail(privileges, skus);
    return true;
}

QVariant KLocalAccountSdk::query(const QString& key, const QVariant& defaultValue)
{
    if (key == QLatin1String("login.params.confirmId"))
        return m_loginParams.value(QStringLiteral("confirmId"), defaultValue);
    return defaultValue;
}

bool KLocalAccountSdk::isEnable(const QString& name) const { return name == QLatin1String("commonweb"); }

QString KLocalAccountSdk::generateConfirmId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QObject* KLocalAccountSdk::getInternealSdk() const { return m_internal; }

QString KLocalAccountSdk::confirmedId() const { return m_internal->confirmed; }

bool KLocalAccountSdk::save() const
{
    // The session is not part of the file.
    return KProfile::writeAtomically(filePath(), QJsonDocument(m_account->file()).toJson());
}

} // namespace dorodaz

#include "localaccount.moc"
