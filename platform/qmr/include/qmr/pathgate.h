#pragma once
// Where the kernel reaches a path, held open so that what is judged is what is acted on, and the
// one way to open a file a page names: regular files only, never blocking.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include "win32/wholefile.h"

#include <functional>

namespace qmr::gate {

// The walk behind reach and reachFolder: with `throughLast` the last step is walked too.
bool walk(const QString& path, class Place& place, bool throughLast);

// A place reached one folder at a time from the root: links are resolved where they stand, before
// the parent steps that follow them, as the kernel does; "\" is a separator, as on the system the
// pages were made for. The folder that holds the place is kept open, so a folder swapped for a link
// after the walk changes nothing: everything done to the place goes through that folder. A link at
// the place itself is not followed: a write replaces it, a removal removes the link.
class Place
{
public:
    Place() = default;
    Place(Place&& other) noexcept;
    Place& operator=(Place&& other) noexcept;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place();

    // The place `name` in the folder held open as `folder` (which is duplicated; `path` is that
    // folder as text), for a walk that holds each folder itself. Invalid for a name that is no
    // single step.
    static Place within(int folder, const QString& path, const QByteArray& name);

    bool isValid() const { return m_folder >= 0; }
    // For a place that could not be reached because the system failed (out of descriptors or
    // memory, an input or output error), the errno value that says so; 0 when it was reached or
    // the path itself was at fault.
    int systemError() const { return m_systemError; }
    // The place as text: the real folders walked, then the missing ones, then the last name.
    QString path() const;
    // What lies below the held folder: "/" and each missing folder, then "/" and the last name.
    QString below() const { return below(QByteArray()); }
    // True when every folder up to the place exists.
    bool hasFolder() const { return m_missing.isEmpty(); }
    // What lies at the place without following a link there: the st_mode bits, 0 for nothing.
    unsigned kind() const;
    // Removes a link at the place, so that a write lands here and not where it pointed.
    bool dropLink() const;
    // Makes the missing folders and the place itself as a folder; false when any step fails.
    bool makeFolders();
    // Makes the missing folders above the place, not the place; false when any step fails.
    bool makeParents();
    // Opens the place for reading without following a link there and without blocking; anything
    // but a regular file is refused. -1 on failure, with errno saying why (EISDIR for a folder);
    // the descriptor is the caller's.
    int openForRead() const;
    // Opens the place for writing without following a link there and without blocking; `flags`
    // adds O_CREAT, O_EXCL or O_TRUNC. Anything but a regular file is refused. -1 on failure.
    int openForWrite(int flags) const;
    // Writes a whole new file beside the place through `write` (given the new file's descriptor)
    // and puts it in the place's stead only once it is complete; a link there is replaced.
    bool replace(const std::function<bool(int)>& write, unsigned mode = 0644) const;
    // The descriptor of the held folder, for NewFile; meaningful while this object lives.
    int folder() const { return m_folder; }
    const QByteArray& name() const { return m_name; }
    // Removes what is at the place: a file or link alone, a folder with all it holds (links inside
    // go, what they point to stays).
    bool removeAll() const;
    // Removes a file or a link at the place; never a folder.
    bool removeFile() const;

private:
    friend bool walk(const QString&, Place&, bool);
    static bool walkSteps(const QString& path, Place& place, bool throughLast);
    // `head` (the held folder by some name), then the missing folders and the last name.
    QString below(QByteArray head) const;
    int m_folder = -1;
    int m_systemError = 0;
    QString m_real;           // the held folder as text, "/" separated
    QByteArrayList m_missing; // folders between the held one and the place that do not exist
    QByteArray m_name;        // the last name; empty for the root
};

// A new file beside a place, made through the folder the place holds and written while it stays
// open, put in the place's stead only once it is whole and synced: nothing reaches the place by
// name meanwhile, and what was there stays as it was until then. It goes with this object unless
// it was put in place. Invalid when the place has folders still to make or is a folder, or when
// the file cannot be made; errno then says why.
class NewFile : public win32::WholeFile
{
public:
    NewFile() = default;
    // A file that takes a while to write is `noted` in the profile until it is put in place or gone,
    // so that a start after a host killed meanwhile removes it.
    explicit NewFile(const Place& place, unsigned mode = 0644, bool noted = false);
};

// Walks `path` (absolute) to the place the kernel would reach. False, with `place` invalid, when
// the path is relative, holds a NUL, a link loops, or a step that must be a folder is something else.
bool reach(const QString& path, Place& place);

// Where the kernel reaches `path`, as text; when it cannot be walked, the path cleaned with "\" read
// as the separator.
QString reachedPath(const QString& path);

// Walks `path` through its last step as well, a link there included, to an existing folder that
// becomes the place itself: `folder()` then holds that folder, for work inside it.
bool reachFolder(const QString& path, Place& place);

// Opens `path` for reading, through its links, when it names a regular file; a pipe, device,
// socket or folder is refused without being opened. -1 on failure; the descriptor is the caller's.
int openToRead(const QString& path);

// An open descriptor that closes with the object, and a name that reaches exactly that file, for
// code that takes names.
class Opened
{
public:
    explicit Opened(int fd = -1) : m_fd(fd) {}
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ~Opened();

    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    QString name() const;

private:
    int m_fd;
};

// Writes `contents` at the place as a whole new file (see NewFile), a link there replaced, never
// followed, at the moment of the call. When any step fails (a full disk, for one) the earlier file
// stays as it was, nothing is left beside it, and errno says why.
bool writeWhole(const Place& place, const QByteArray& contents, unsigned mode = 0644);
using win32::writeAll;

// Copies everything from one descriptor to the other, each from where it stands; false, with
// errno set, on any read or write error.
bool copyAll(int from, int to);

} // namespace qmr::gate
