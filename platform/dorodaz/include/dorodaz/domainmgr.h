#pragma once
// The host's domain manager: the service addresses the suite talks to, by key.

#include <QHash>
#include <QString>

class KDomainMgr
{
public:
    virtual ~KDomainMgr() = default;
    // The address for `key`, or the empty text when the key is unknown. This default reads the
    // profile's "domains.json", an object of key and address.
    virtual QString getDomainUrl(const QString& key);
    // The value that follows `key` (such as "csrf=") in a cookie text, up to the next ";".
    static QString parseKeyFromCookie(const QString& cookie, const QString& key);
};

// The record the data-collection service fills; the fourth text is the service's cookie text.
struct KDcRecord
{
    QString texts[4];
    QStringList list;
    QString more[6];
    quint16 word = 0;
    quint8 byte = 0;
};

class IKDcService
{
public:
    virtual ~IKDcService() = default;
    virtual void record(KDcRecord& record) = 0;
};
