#pragma once
// The one writer of whole files: a new file beside the target, made and written through the folder
// that holds the target, synced to the disk, then put in the target's stead with renameat. Until
// then nothing reaches the target by name, and what was there stays as it was; on any failure the
// new file goes and errno says why. Every write and the sync are checked: a library's word that a
// write succeeded is not taken.

#include <QByteArray>
#include <QString>

namespace win32 {

// Who is told of a new file's own name in its folder before the file is made, and again once it is
// gone or has taken the target's name: a writer that takes a while notes it, so that what a killed
// host left can be found.
struct WholeFileNotes
{
    void (*made)(int folder, const QByteArray& name);
    void (*gone)(int folder, const QByteArray& name);
};

class WholeFile
{
public:
    WholeFile() = default;
    // A new file beside `name` in the folder `folder` (a descriptor the object duplicates, so the
    // caller's may close). Invalid, with errno set, when `name` is empty or names a folder, or
    // when the file cannot be made.
    WholeFile(int folder, const QByteArray& name, unsigned mode = 0644, const WholeFileNotes* notes = nullptr);
    WholeFile(WholeFile&& other) noexcept;
    WholeFile& operator=(WholeFile&& other) noexcept;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    ~WholeFile();

    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Syncs the file, closes it and puts it in the target's stead, replacing a file or a link
    // there, never following one; without `replace`, only where nothing is (EEXIST otherwise). On
    // false (errno says why) the new file is gone and the target is as it was.
    bool putInPlace(bool replace = true);

private:
    void discard();
    void forget();     // the notes are told the file went
    int m_folder = -1; // the target's folder, held for as long as the file is
    int m_fd = -1;
    unsigned m_mode = 0644;
    const WholeFileNotes* m_notes = nullptr;
    QByteArray m_name;
    QByteArray m_temporary;
};

// Writes all of `contents` to the descriptor from where it stands, however the system splits it;
// false, with errno set (ENOSPC for a write that stopped short), on any error.
bool writeAll(int fd, const char* data, qint64 size);
inline bool writeAll(int fd, const QByteArray& contents) { return writeAll(fd, contents.constData(), contents.size()); }

// Writes `contents` as the whole new file `name` in the folder `folder`.
bool writeWholeAt(int folder, const QByteArray& name, const QByteArray& contents, unsigned mode = 0644);
// A new file beside the file that `path` names, for a file of the host's own: its folder is
// opened once, and everything goes through it. Invalid, with errno set, as a WholeFile is.
WholeFile wholeFileFor(const QString& path, unsigned mode = 0600);
// Writes `contents` as the whole new file that `path` names, as wholeFileFor makes it.
bool writeWholeFile(const QString& path, const QByteArray& contents, unsigned mode = 0600);

} // namespace win32
