#pragma once
// Packing a folder into a ZIP archive and unpacking one, as tasks of the promise service.

#include "framework/membercall.h"

#include <QObject>
#include <QStringList>

class KCompressApiHandle : public QObject
{
public:
    // The one instance, a child of the application object; null before there is one.
    static KCompressApiHandle* instance();

    HRESULT compress(MemberCall& call);
    HRESULT decompress(MemberCall& call);

private:
    using QObject::QObject;
    enum class Direction { Pack, Unpack };
    HRESULT start(MemberCall& call, Direction direction);
};

// Writes every visible file and folder below `folder` into the archive at `archivePath`,
// breadth-first. An archive already there is replaced only by a whole new one.
// On false `why` (when given) says what failed, for the host's log.
bool compressFolder(const QString& archivePath, const QString& folder, QString* why = nullptr);
// Extracts every item of the archive below `folder`; an item bound for a forbidden place fails.
bool uncompressZipFile(const QString& archivePath, const QString& folder, QString* why = nullptr);
// The folder's visible entries, unsorted; `readable` (when given) is false for a folder that
// exists but cannot be listed.
QStringList listDirEntryPaths(const QString& dir, bool* readable = nullptr);
