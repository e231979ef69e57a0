#include "dorodaz/skin/kskin.h"

#include "dorodaz/profile.h"
#include "dorodaz/skin/kdrawhelper.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// {"users": {USER: {APP: SKIN}}, "history": {USER: [SKIN, ...]}}
QString storePath() { return dorodaz::KProfile::filePath(QStringLiteral("skin.json")); }

QJsonObject readStore() { return dorodaz::KProfile::readObject(storePath()); }

bool writeStore(const QJsonObject& store)
{
    return dorodaz::KProfile::isOpen() &&
           dorodaz::KProfile::writeAtomically(storePath(), QJsonDocument(store).toJson());
}

constexpr int kHistoryLength = 10;

} // namespace

KSkin::KSkin(QObject* parent, const QString& themeFolder) : KLiteSkin(parent), m_themeFolder(themeFolder) {}

KSkin::~KSkin()
{
    if (KDrawHelper::currentTheme() == &m_theme)
        KDrawHelper::setCurrentTheme(nullptr);
}

QString KSkin::getUserId() const { return QStringLiteral("local"); }

bool KSkin::setUserUsingSkin(const QString& userId, const QString& skinName, const QStringList& apps)
{
    QJsonObject store = readStore();
    QJsonObject users = store.value(QLatin1String("users")).toObject();
    QJsonObject user = users.value(userId).toObject();
    for (const QString& app : apps)
        user.insert(app, skinName);
    users.insert(userId, user);
    store.insert(QLatin1String("users"), users);
    return writeStore(store);
}

QString KSkin::userUsingSkin(const QString& userId, const QString& app) const
{
    return readStore().value(QLatin1String("users")).toObject().value(userId).toObject().value(app).toString();
}

QString KSkin::themePath(const QString& skinName) const
{
    const QString folder = m_themeFolder.isEmpty() ? QStringLiteral(":/dorodaz/themes") : m_themeFolder;
    return folder + QLatin1Char('/') + skinName + QStringLiteral(".xml");
}

bool KSkin::applySkin(const QString& skinName, bool)
{
    // A name is a file name here, never a path.
    if (skinName.isEmpty() || skinName.contains(QLatin1Char('/')) || skinName.contains(QLatin1Char('\\')) ||
        skinName.startsWith(QLatin1Char('.')))
        return false;
    // The theme drawn so far stays when the new one cannot be read.
    if (!m_theme.setupXml(themePath(skinName)))
        return false;
    KDrawHelper::setCurrentTheme(&m_theme);
    emit skinChanged();
    return true;
}

bool KSkin::applyUserSkin(const QString& app, const QString& fallback)
{
    return applySkin(userUsingSkin(getUserId(), app), true) || applySkin(fallback, true);
}

bool KSkin::addCurrentUserSkinHistory(const QString& skinName)
{
    QJsonObject store = readStore();
    QJsonObject history = store.value(QLatin1String("history")).toObject();
    QJsonArray names = history.value(getUserId()).toArray();
    for (int i = names.size() - 1; i >= 0; --i)
        if (names.at(i).toString() == skinName)
            names.removeAt(i);
    names.prepend(skinName);
    while (names.size() > kHistoryLength)
        names.removeLast();
    history.insert(getUserId(), names);
    store.insert(QLatin1String("history"), history);
    return writeStore(store);
}

QStringList KSkin::currentUserSkinHistory() const
{
    QStringList names;
    for (const QJsonArray entries = readStore().value(QLatin1String("history")).toObject().value(getUserId()).toArray();
         const QJsonValue& v : entries)
        names << v.toString();
    return names;
}
