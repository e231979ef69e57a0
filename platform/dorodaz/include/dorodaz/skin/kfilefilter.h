#pragma once
// The host's file filter: which file-type icon stands for which suffixes or application types.

#include <QMap>
#include <QStringList>

class KFileFilter
{
public:
    enum FileTypeGroup { Local = 0, Online = 1, Shared = 2, Other = -1 };

    // The built-in table: a handful of document icons with their suffixes, and icons that
    // stand for an application type alone.
    KFileFilter();
    virtual ~KFileFilter() = default;

    // The filter the host installed, or null; not owned.
    static KFileFilter* instance();
    static void setInstance(KFileFilter* filter);

    // Icon name to its suffixes (group 0) or to a list whose first element is its type.
    QMap<QString, QStringList> getFileTypeIconExtMap(FileTypeGroup group) const;
    bool hasFileTypeIcon(const QString& suffix, const QString& type, bool online) const;
    QString getAppTypeFromExt(const QString& suffix) const;

private:
    QMap<int, QMap<QString, QStringList>> m_groups;
    QMap<QString, QString> m_typeOfSuffix;
};

// Serves skin icons to pages: SCHEME://skinicon/AREA/WIDTH/HEIGHT/NAME is a PNG.
class KSkinImageSchemeHandler
{
public:
    static QString schemeName();
    // The PNG of such an address; empty for one that names no icon.
    static QByteArray image(const QString& address);
};
