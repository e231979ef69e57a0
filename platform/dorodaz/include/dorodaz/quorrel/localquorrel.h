#pragma once
// The local remote configuration: one JSON file in the profile, remote/tessaly.json, that the
// client watches, so that editing it reaches every watch whose record changed.
//
//     {"data":      {"5": "record of child 5", "12/5": "record of child 5 in project 12"},
//      "groups":    {"12/3": {...}},          project 12, module group 3
//      "functions": {"functionKey": {...}},
//      "texts":     {"placeholder": "text"}}
//
// A record that is no text is given as compact JSON.

#include "dorodaz/quorrel/kquorrel.h"

#include <QFileSystemWatcher>
#include <QPointer>

#include <vector>

namespace dorodaz {

class KLocalQuorrel final : public QObject, public KQuorrel
{
public:
    KLocalQuorrel();
    static QString filePath();

    void addWatch(qint64 childId, QObject* receiver, const char* slot) override;
    void addWatch(qint64 projectId, qint64 childId, QObject* receiver, const char* slot) override;
    std::shared_ptr<KQuorrelData> getData(qint64 childId) override;
    std::shared_ptr<KQuorrelData> getData(qint64 projectId, qint64 childId) override;
    QJsonObject getMostApplicableGroupConfig(qint64 projectId, qint64 moduleGroupId) override;
    QJsonObject getTessalyConfig(const QString& functionKey, kts::ProjectType type) override;
    QString translateContext(const QString& placeholder, kts::ProjectType type, const QString& defaultText) override;

private:
    struct Watch
    {
        qint64 first;
        qint64 second;
        QPointer<QObject> receiver;
        QByteArray slot; // normalised, without the SLOT() code
    };
    void reload();
    void watchFile();
    // What a watch sees of the configuration: its data record and its group, as text.
    QString watched(const QJsonObject& config, const Watch& watch) const;

    QFileSystemWatcher m_watcher;
    QJsonObject m_config;
    std::vector<Watch> m_watches;
    std::size_t m_keptAtLastPrune = 64;
};

} // namespace dorodaz
