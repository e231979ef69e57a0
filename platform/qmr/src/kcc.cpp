/*
 * Keeps values by scope and key in an SQLite database of the current profile, the scope being the
 * options' user id. The free functions at the end get the one Store from Store::current(), which
 * opens it at first use and again when the profile changes. Values are stored as QDataStream
 * bytes, and a write is bounded by the size of its entry and by a running total for the whole
 * store. The flush functions sync their commit to the disk and hand the outcome to a callback.
 */
#include "qmr/kcc.h"

#include "dorodaz/profile.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>
#include <optional>

namespace qmr::kcc {

namespace {

// Qt keeps connections by name and replaces one when its name is added again, so the old Store has
// to close before the next one opens. A connection may be used only in the thread that made it,
// which ties the store's calls to one thread.
const QString kConnection = QStringLiteral("qmr.kcc");

QByteArray encode(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Fixed so that the stored bytes do not change form with the Qt in use; decode has to set the
    // same version.
    stream.setVersion(QDataStream::Qt_5_15);
    stream << value;
    return bytes;
}

std::optional<QVariant> decode(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_15);
    QVariant value;
    stream >> value;
    // Cut or unreadable bytes count as no value, so the caller's default applies. A stored null
    // QVariant decodes well and is not replaced by the default.
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    return value;
}

// A null text would bind as SQL NULL, which matches nothing.
QString column(const QString& scope) { return scope.isNull() ? QString(QLatin1String("")) : scope; }

// A file that is not a database, or fails its check, moves aside under a name of its own.
void setAside(const QString& file)
{
    QString target = file + QStringLiteral(".damaged");
    // The first damaged file gets the plain name. A later one adds the time in milliseconds, since
    // QFile::rename does not overwrite.
    if (QFileInfo::exists(target))
        target += QLatin1Char('-') + QString::number(QDateTime::currentMSecsSinceEpoch());
    QFile::rename(file, target);
    // The log and its index belong to the file just moved; left here, SQLite would find them
    // beside the new database of the same name.
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

// The open database of the current profile, with its statements prepared once. It closes with
// the application, while Qt's database drivers are still there.
class Store : public QObject
{
public:
    // Null means that there is no profile file or that the database could not be opened. A failure
    // is not remembered, so the next call tries again. Callers use the pointer for one operation
    // and do not keep it, as a change of profile deletes the object.
    static Store* current()
    {
        // Turns null by itself when the application deletes the Store as its child.
        static QPointer<Store> store;
        const QString file = dorodaz::KProfile::filePath(QStringLiteral("qmr/kcc.db"));
        if (file.isEmpty())
            return nullptr;
        if (store && store->m_file == file)
            return store;
        delete store; // the profile changed: close the old file first
        auto opened = std::make_unique<Store>(file);
        // A failed open gets one more try, on a fresh file once the old one has been set aside.
        if (!opened->open() && !(opened->reopenAfterSettingAside() && opened->open()))
            return nullptr;
        opened->setParent(QCoreApplication::instance());
        store = opened.release();
        return store;
    }

    explicit Store(QString file) : m_file(std::move(file)) {}
    ~Store() override { close(); }

    std::optional<QVariant> read(const QString& scope, const QString& key)
    {
        m_select->bindValue(0, column(scope));
        m_select->bindValue(1, key);
        std::optional<QVariant> value;
        if (m_select->exec() && m_select->next())
            value = decode(m_select->value(0).toByteArray());
        // Resets the statement: one left active would keep its read open, and a checkpoint could
        // not finish past it.
        m_select->finish();
        return value;
    }

    // Why writing these bytes under the key would pass a bound; empty when it would not.
    QString refusal(const QString& scope, const QString& key, const QByteArray& bytes)
    {
        const qint64 entry = entryBytes(scope, key, bytes);
        if (entry > kMostEntryBytes)
            return QStringLiteral("value too large: an entry may take %1 bytes, this one %2")
                .arg(QString::number(kMostEntryBytes), QString::number(entry));
        // The entry's present bytes come off first, since the write replaces them: with 100 bytes
        // in all, 30 of them under this key, an entry of 50 makes 120.
        if (m_total - storedBytes(scope, key) + entry > kMostStoreBytes)
            return QStringLiteral("the store is full: it holds at most %1 bytes").arg(kMostStoreBytes);
        return {};
    }

    // Checks the bounds itself, whether or not refusal() was asked before. False does not tell a
    // refused value from a failed statement.
    bool write(const QString& scope, const QString& key, const QVariant& value)
    {
        const QByteArray bytes = encode(value);
        if (!refusal(scope, key, bytes).isEmpty())
            return false;
        // Measured before the upsert, which replaces the row; the total would drift if the new
        // size were subtracted.
        const qint64 before = storedBytes(scope, key);
        m_upsert->bindValue(0, column(scope));
        m_upsert->bindValue(1, key);
        m_upsert->bindValue(2, bytes);
        const bool ok = m_upsert->exec();
        m_upsert->finish();
        if (ok)
            m_total += entryBytes(scope, key, bytes) - before;
        return ok;
    }

    // The number of values removed, or -1 when the statement failed.
    int erase(const QString& scope, const QString& key)
    {
        // Measured while the row is still there. The total changes only when a row really went.
        const qint64 before = storedBytes(scope, key);
        m_delete->bindValue(0, column(scope));
        m_delete->bindValue(1, key);
        const int removed = m_delete->exec() ? m_delete->numRowsAffected() : -1;
        m_delete->finish();
        if (removed > 0)
            m_total -= before;
        return removed;
    }

    // Runs `change` with every commit synced to the disk.
    template <class F> bool durably(F change)
    {
        // In WAL mode, NORMAL does not sync the log at each commit, so a power cut can lose the
        // latest ones; FULL does. The setting holds for the whole connection and is therefore put
        // back to what open() chose.
        exec(QStringLiteral("PRAGMA synchronous=FULL"));
        const bool ok = change();
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        return ok;
    }

    void checkpoint() { exec(QStringLiteral("PRAGMA wal_checkpoint(FULL)")); }

private:
    // Has to agree with the SQL expression in open(), or the total drifts. Bytes count, not
    // characters: scope "u", key "naïve" and a value of 10 bytes make 1 + 6 + 10 = 17.
    static qint64 entryBytes(const QString& scope, const QString& key, const QByteArray& bytes)
    {
        return scope.toUtf8().size() + key.toUtf8().size() + bytes.size();
    }

    // What the entry of the key takes now; 0 when there is none.
    qint64 storedBytes(const QString& scope, const QString& key)
    {
        m_size->bindValue(0, column(scope));
        m_size->bindValue(1, key);
        const qint64 bytes = m_size->exec() && m_size->next() ? m_size->value(0).toLongLong() : 0;
        m_size->finish();
        return bytes;
    }

    bool exec(const QString& statement)
    {
        QSqlQuery query(m_db);
        return query.exec(statement);
    }

    // The check runs before the journal mode and the table are touched, and the statements are
    // prepared after the table exists, since SQLite compiles them against it. After a false answer
    // the connection may still be registered; close() clears it.
    bool open()
    {
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        m_db.setDatabaseName(m_file);
        if (!m_db.open())
            return false;
        QSqlQuery check(m_db);
        if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next() ||
            check.value(0).toString() != QLatin1String("ok"))
            return false;
        // SQLite does not switch to WAL while another statement is active on the connection.
        check.finish();
        if (!exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
            !exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kv (scope TEXT NOT NULL, key TEXT NOT NULL, "
                                 "value BLOB NOT NULL, PRIMARY KEY (scope, key)) WITHOUT ROWID")))
            return false;
        QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
        m_select = prepare(QStringLiteral("SELECT value FROM kv WHERE scope = ? AND key = ?"));
        m_upsert = prepare(QStringLiteral("INSERT OR REPLACE INTO kv (scope, key, value) VALUES (?, ?, ?)"));
        m_delete = prepare(QStringLiteral("DELETE FROM kv WHERE scope = ? AND key = ?"));
        // Sizes in bytes: a text's as UTF-8, as it is stored.
        const QString entry = QStringLiteral("LENGTH(CAST(scope AS BLOB)) + LENGTH(CAST(key AS BLOB)) + LENGTH(value)");
        m_size = prepare(QStringLiteral("SELECT %1 FROM kv WHERE scope = ? AND key = ?").arg(entry));
        QSqlQuery total(m_db);
        // SUM over no rows is NULL, which COALESCE turns into 0. The table is summed only here;
        // write and erase keep the total up afterwards.
        if (!total.exec(QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM kv").arg(entry)) || !total.next())
            return false;
        m_total = total.value(0).toLongLong();
        return m_select && m_upsert && m_delete && m_size;
    }

    // The order matters: removeDatabase expects no query and no handle to be using the connection,
    // so the statements go first and m_db is emptied before it. A second call finds nothing left
    // to do, as when the destructor follows reopenAfterSettingAside.
    void close()
    {
        m_select.reset();
        m_upsert.reset();
        m_delete.reset();
        m_size.reset();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kConnection);
    }

    // Closes first, so that the connection no longer holds the file when it is renamed. True means
    // that open() is worth another try, not that the move succeeded.
    bool reopenAfterSettingAside()
    {
        close();
        if (!QFileInfo(m_file).isFile())
            return false; // not a damaged file but something in the way: leave it alone
        setAside(m_file);
        return true;
    }

    std::unique_ptr<QSqlQuery> prepare(const QString& statement)
    {
        auto query = std::make_unique<QSqlQuery>(m_db);
        if (!query->prepare(statement))
            return nullptr;
        return query;
    }

    QString m_file;
    QSqlDatabase m_db;
    std::unique_ptr<QSqlQuery> m_select;
    std::unique_ptr<QSqlQuery> m_upsert;
    std::unique_ptr<QSqlQuery> m_delete;
    std::unique_ptr<QSqlQuery> m_size;
    qint64 m_total = 0; // the bytes of every entry, as entryBytes counts them
};

// Without an application the callback runs at once, inside the flush call. Otherwise it waits for
// the event loop of the application's thread, with its own copies of the arguments, so a flush
// called on that thread returns before it runs.
void report(FlushCallback done, bool ok, const QString& key, const QVariant& value,
            const QMap<QString, QVariant>& record)
{
    if (!done)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        done(ok, key, value, record);
        return;
    }
    QMetaObject::invokeMethod(
        app, [done, ok, key, value, record] { done(ok, key, value, record); }, Qt::QueuedConnection);
}

} // namespace

// Also empty when there is no store, so an empty answer does not promise that setValue will
// succeed.
QString refusal(const QString& key, const QVariant& value, const WriteOptions& options)
{
    Store* store = Store::current();
    return store ? store->refusal(options.userId, key, encode(value)) : QString();
}

QVariant value(const QString& key, const QVariant& defaultValue, const ReadOptions& options)
{
    Store* store = Store::current();
    if (!store)
        return defaultValue;
    return store->read(options.userId, key).value_or(defaultValue);
}

QVariant flushRead(const QString& key, const QVariant& defaultValue, const ReadOptions& options)
{
    Store* store = Store::current();
    if (!store)
        return defaultValue;
    store->checkpoint();
    return store->read(options.userId, key).value_or(defaultValue);
}

bool setValue(const QString& key, const QVariant& value, const WriteOptions& options)
{
    Store* store = Store::current();
    return store && store->write(options.userId, key, value);
}

// True only when an entry went. An absent key gives false here, while flushRemove reports it as a
// success.
bool remove(const QString& key, const WriteOptions& options)
{
    Store* store = Store::current();
    return store && store->erase(options.userId, key) > 0;
}

// The return value says that the write was tried, not that it worked: that is the `ok` of the
// callback. Without a store or with an empty key it is false, and `done` is not called.
bool flushWrite(const QString& key, const QVariant& value, FlushCallback done, const QMap<QString, QVariant>& record,
                const WriteOptions& options)
{
    Store* store = Store::current();
    if (!store || key.isEmpty())
        return false;
    const bool ok = store->durably([&] { return store->write(options.userId, key, value); });
    report(done, ok, key, value, record);
    return true;
}

bool flushRemove(const QString& key, FlushCallback done, const QMap<QString, QVariant>& record,
                 const WriteOptions& options)
{
    Store* store = Store::current();
    if (!store || key.isEmpty())
        return false;
    // Read before the erase, so that the callback can be given the value that went; null when
    // there was none.
    const QVariant removed = store->read(options.userId, key).value_or(QVariant());
    const bool ok = store->durably([&] { return store->erase(options.userId, key) >= 0; });
    report(done, ok, key, removed, record);
    return true;
}

} // namespace qmr::kcc
