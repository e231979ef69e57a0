#pragma once
// The host's usage reporting. The local default keeps every event in the profile's
// usage/events.log, a JSON line an event; nothing leaves the machine.

#include <QHash>
#include <QString>

enum KDcProbability : int {
    KDcAlways = 1,
    KDcOneInHundred = 100,
    KDcOneInThousand = 1000,
};

class KDcInfoC
{
public:
    virtual ~KDcInfoC() = default;
    // The installed service, or null when the host runs without usage reporting.
    static KDcInfoC* instance();
    // Installs a service (not owned); null removes it.
    static void setInstance(KDcInfoC* service);

    virtual void postGeneralEvent(const QString& eventName, const QHash<QString, QString>& content, unsigned a,
                                  unsigned b, KDcProbability probability, bool immediate) = 0;
};

class KDcInfoCLocal final : public KDcInfoC
{
public:
    void postGeneralEvent(const QString& eventName, const QHash<QString, QString>& content, unsigned a, unsigned b,
                          KDcProbability probability, bool immediate) override;
};
