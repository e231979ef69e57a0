#include "dorodaz/quorrel/localquorrel.h"

#include "dorodaz/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>

namespace dorodaz {

namespace {

QJsonObject readConfig()
{
    QFile file(KLocalQuorrel::filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString recordKey(qint64 projectId, qint64 id)
{
    return projectId < 0 ? QString::number(id) : QStringLiteral("%1/%2").arg(projectId).arg(id);
}

class Record final : public KQuorrelData
{
public:
    explicit Record(QString text) : m_text(std::move(text)) {}
    QString text() const override { return m_text; }

private:
    QString m_text;
};

QString recordText(const QJsonObject& config, const QString& key)
{
    const QJsonValue value = config.value(QStringLiteral("data")).toObject().value(key);
    if (value.isUndefined() || value.isString())
        return value.toString();
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

} // namespace

KLocalQuorrel::KLocalQuorrel()
{
    QDir().mkpath(QFileInfo(filePath()).absolutePath());
    m_config = readConfig();
    // The folder too: an editor that replaces the file leaves a watch on the old one behind.
    m_watcher.addPath(QFileInfo(filePath()).absolutePath());
    watchFile();
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &KLocalQuorrel::reload);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &KLocalQuorrel::reload);
}

QString KLocalQuorrel::filePath() { return KProfile::filePath(QStringLiteral("remote/tessaly.json")); }

void KLocalQuorrel::watchFile()
{
    if (QFileInfo::exists(filePath()) && !m_watcher.files().contains(filePath()))
        m_watcher.addPath(filePath());
}

void KLocalQuorrel::addWatch(qint64 childId, QObject* receiver, const char* slot)
{
    addWatch(-1, childId, receiver, slot);
}

void KLocalQuorrel::addWatch(qint64 projectId, qint64 childId, QObject* receiver, const char* slot)
{
    if (!receiver || !slot || !*slot)
        return;
    // SLOT() puts a code digit before the signature.
    const char* signature = (*slot >= '0' && *slot <= '9') ? slot + 1 : slot;
    // Watches whose receiver went are let go now and then, so that they never pile up.
    if (m_watches.size() >= 2 * m_keptAtLastPrune) {
        std::erase_if(m_watches, [](const Watch& w) { return !w.receiver; });
        m_keptAtLastPrune = std::max<std::size_t>(m_watches.size(), 64);
    }
    m_watches.push_back({projectId, childId, receiver, QMetaObject::normalizedSignature(signature)});
}

QString KLocalQuorrel::watched(const QJsonObject& config, const Watch& watch) const
{
    const QString key = recordKey(watch.first, watch.second);
    const QJsonValue group = config.value(QStringLiteral("groups")).toObject().value(key);
    return recordText(config, key) + QLatin1Char('\n') +
           QString::fromUtf8(QJsonDocument(group.toObject()).toJson(QJsonDocument::Compact));
}

void KLocalQuorrel::reload()
{
    watchFile();
    const QJsonObject before = std::exchange(m_config, readConfig());
    if (before == m_config)
        return;
    std::erase_if(m_watches, [](const Watch& w) { return !w.receiver; });
    const std::vector<Watch> watches = m_watches; // a slot may add watches
    for (const Watch& watch : watches) {
        if (!watch.receiver || watched(before, watch) == watched(m_config, watch))
            continue;
        const QMetaObject* meta = watch.receiver->metaObject();
        const int index = meta->indexOfSlot(watch.slot.constData());
        if (index >= 0)
            meta->method(index).invoke(watch.receiver, Qt::DirectConnection, Q_ARG(qint64, watch.first),
                                       Q_ARG(qint64, watch.second));
    }
}

std::shared_ptr<KQuorrelData> KLocalQuorrel::getData(qint64 childId) { return getData(-1, childId); }

std::shared_ptr<KQuorrelData> KLocalQuorrel::getData(qint64 projectId, qint64 childId)
{
    const QString key = recordKey(projectId, childId);
    if (!m_config.value(QStringLiteral("data")).toObject().contains(key))
        return nullptr;
    return std::make_shared<Record>(recordText(m_config, key));
}

QJsonObject KLocalQuorrel::getMostApplicableGroupConfig(qint64 projectId, qint64 moduleGroupId)
{
    return m_config.value(QStringLiteral("groups")).toObject().value(recordKey(projectId, moduleGroupId)).toObject();
}

QJsonObject KLocalQuorrel::getTessalyConfig(const QString& functionKey, kts::ProjectType)
{
    return m_config.value(QStringLiteral("functions")).toObject().value(functionKey).toObject();
}

QString KLocalQuorrel::translateContext(const QString& placeholder, kts::ProjectType, const QString& defaultText)
{
    const QJsonValue text = m_config.value(QStringLiteral("texts")).toObject().value(placeholder);
    return text.isString() ? text.toString() : defaultText;
}

} // namespace dorodaz
