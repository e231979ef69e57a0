#pragma once
// The host's remote feature configuration: data records, group configurations, function
// configurations and texts, with watches that call a receiver's slot when a record changes.

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

namespace kts {
enum ProjectType : int {};
}

class KQuorrelData
{
public:
    virtual ~KQuorrelData() = default;
    virtual QString text() const = 0;
};

class KQuorrel
{
public:
    virtual ~KQuorrel() = default;
    // The installed client, or null when the host runs without one.
    static KQuorrel* getInstance();
    // Installs a client (not owned); null removes it.
    static void setInstance(KQuorrel* client);

    // The receiver's slot, a signature as SLOT() writes it, is called with two 64-bit integers
    // (the project id, or -1 for a record watched by its child id alone, and the second id)
    // each time the watched record changes, for as long as the receiver lives.
    virtual void addWatch(qint64 childId, QObject* receiver, const char* slot) = 0;
    virtual void addWatch(qint64 projectId, qint64 childId, QObject* receiver, const char* slot) = 0;
    virtual std::shared_ptr<KQuorrelData> getData(qint64 childId) = 0;
    virtual std::shared_ptr<KQuorrelData> getData(qint64 projectId, qint64 childId) = 0;
    virtual QJsonObject getMostApplicableGroupConfig(qint64 projectId, qint64 moduleGroupId) = 0;
    virtual QJsonObject getTessalyConfig(const QString& functionKey, kts::ProjectType type) = 0;
    virtual QString translateContext(const QString& placeholder, kts::ProjectType type, const QString& defaultText) = 0;
    // The name under which a configuration holds the field in the user's language: "title_en_US".
    static QString i18nFieldName(const QString& fieldName);
};
