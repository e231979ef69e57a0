#pragma once
// The facts the host's usage data carries: the product's version and channel and the ids of this
// installation, all in the profile's usage/detail.json. The ids are made on first use and kept;
// "version" and "channel" are read as the file gives them.

#include <QString>

class KDcInfoCDetail
{
public:
    // The file's "version", else the application's version.
    static QString getVersion();
    static QString getGuid();
    static QString getUuid();
    // A hardware id: a digest of the machine id where the system has one.
    static QString getHdid3();
    // The distribution channel; empty when the file names none.
    static QString getMC();
};
