#pragma once
// The runtime's key-value store: typed values, nested lists and maps included, kept in the
// profile ("qmr/kcc.db", SQLite) with one scope for each user. Every write is a transaction, so a
// process killed mid-write loses nothing written before; a damaged file is set aside and a new
// one started. Used from the GUI thread.

#include <QMap>
#include <QVariant>

namespace qmr::kcc {

struct ReadOptions
{
    int reserved = 0;
    QString userId; // empty: the scope of no user
};

struct WriteOptions
{
    int reserved = 0;
    QString userId;
};

// Called once for each accepted flush, on the GUI thread, after the write reached the disk (ok)
// or failed; `record` is what the caller handed to the flush.
using FlushCallback = void (*)(bool ok, const QString& key, const QVariant& value,
                               const QMap<QString, QVariant>& record);

// What the store holds at most: one entry (its user id, key and value as stored), and all of
// them together, so that the file, which every start checks whole, stays small. A write past
// either is refused; removals always go.
inline constexpr qint64 kMostEntryBytes = qint64(1) << 20;
inline constexpr qint64 kMostStoreBytes = qint64(16) << 20;

// Why the store would refuse to write the value (an entry or the store past its bound); empty
// when it would take it, or cannot tell.
QString refusal(const QString& key, const QVariant& value, const WriteOptions& options = {});

QVariant value(const QString& key, const QVariant& defaultValue, const ReadOptions& options = {});
// The same read, made after everything written so far is on the disk.
QVariant flushRead(const QString& key, const QVariant& defaultValue, const ReadOptions& options = {});
// False when the store cannot be opened, refuses the write or the write failed.
bool setValue(const QString& key, const QVariant& value, const WriteOptions& options = {});
// False when nothing was removed.
bool remove(const QString& key, const WriteOptions& options = {});

// Writes and syncs to the disk, then reports. False (and no report) when the store refuses at once,
// as for a write past its bounds.
bool flushWrite(const QString& key, const QVariant& value, FlushCallback done, const QMap<QString, QVariant>& record,
                const WriteOptions& options = {});
// Removes and syncs; the report's value is the one removed (invalid when there was none).
bool flushRemove(const QString& key, FlushCallback done, const QMap<QString, QVariant>& record,
                 const WriteOptions& options = {});

} // namespace qmr::kcc
