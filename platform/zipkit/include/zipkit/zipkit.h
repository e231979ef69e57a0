#pragma once
// The ZIP archive kit: writes archives from files and folder entries, and extracts the items of an
// archive below a base folder. Names are UTF-8 in the archive; large files and archives of
// 65,535 items or more get ZIP64 records.
//
// Every operation but the two that open answers 0 on success and a non-zero status otherwise.
// Extraction checks each item's CRC, makes no links and writes nothing outside the base folder,
// also not through a link that is already there or is swapped in meanwhile; an item that fails
// leaves the file it was to replace as it was. What is written is reached through a folder the
// caller holds open, one name at a time, and never through a link.

#include <QString>

namespace zipkit {

struct Archive;
using Handle = Archive*;

enum Status : int {
    Ok = 0,
    BadHandle = 1,
    IoError = 2,
    BadName = 3,
    BadData = 4,
    Refused = 5,
};

// The longest base folder and item name, in UTF-16 units with the terminator.
inline constexpr int kMaxPath = 260;

struct ItemRecord
{
    int index = 0;             // the item count for index -1
    char16_t name[kMaxPath]{}; // relative: drives, leading separators and parent steps removed
    bool isFolder = false;
    qint64 size = 0;
};

// Told of each file the kit makes beside its target (an archive while it is written, an item while
// it is extracted) just before it makes it, and again once that file has taken its name or is gone,
// both with the folder it is in and its name there; so that a caller can note what a process
// killed meanwhile would leave. Either may be null.
struct PartWatcher
{
    bool (*making)(int folder, const QByteArray& name) = nullptr;
    void (*ended)(int folder, const QByteArray& name) = nullptr;
};
void setPartWatcher(PartWatcher watcher);

// Starts an archive named `name` in the open folder `folder` (a descriptor, which the kit
// duplicates). The archive is written beside it under a temporary name and takes the place of a
// file or link there only when it is closed with `commit`.
Handle createArchive(int folder, const QString& name, const char* password);
int addFile(Handle archive, const QString& entryName, const QString& sourcePath);
int addFolder(Handle archive, const QString& entryName);

Handle openArchive(const QString& path, const char* password);
// The folder the items go below: an open descriptor of an existing folder, duplicated by the kit.
int setBaseDir(Handle archive, int folder);
// Index -1 gives the number of items in `item->index`.
int getItem(Handle archive, int index, ItemRecord* item);
// Writes item `index` to `name` below the base folder, replacing a file there, with the folders it
// needs (the base folder itself one level only). The item is written beside its name and takes
// it only once whole and sound.
int extractItem(Handle archive, int index, const QString& name);

// Finishes and closes a written archive (in its place when `commit`, else it is removed), or
// closes a read one. Non-zero when the archive could not be finished.
int closeArchive(Handle archive, bool commit = true);

} // namespace zipkit
