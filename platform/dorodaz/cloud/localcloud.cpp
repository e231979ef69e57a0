/*
 * Answers the suite's cloud calls from a folder in the profile, with local file work in place of a
 * server. asyncCall turns a call into a Pending, schedule gives it a ticket and posts it, and
 * handle or handleSarn carries it out from the event loop. Tree walks and copies go through later,
 * uploads run on timers in m_transfers. Replies leave through release, which sends them to a
 * receiver in ticket order, whichever work ends first. Names chosen but not yet on disk are kept
 * in m_reserved, so parallel calls do not pick the same one.
 */
#include "dorodaz/cloud/localcloud.h"

#include "dorodaz/account/accountsdk.h"
#include "dorodaz/application.h"
#include "dorodaz/jsapi.h"
#include "dorodaz/logger.h"
#include "dorodaz/profile.h"
#include "qmr/dirs.h"
#include "qmr/pathgate.h"
#include "sarn_types.h"
#include "thriftbytes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorodaz {

using orv::sarn::StringMap;

namespace {

// One timer tick moves at most one chunk, so with a tick every 20 ms an upload runs at no more
// than about 12.5 MiB a second. A 1 MiB file takes four ticks for its data and a fifth that finds
// the end.
constexpr qint64 kChunk = qint64(256) * 1024;
constexpr int kChunkIntervalMs = 20;
// How long the end of a transfer that nobody asks about is kept.
constexpr int kEndedTransferKeptMs = 60 * 1000;
// Transfer states as getTaskState reports them.
enum TransferStatus { Finished = 1, Failed = 2, Uploading = 3, Cancelled = 6 };

void log(const QString& text) { KxLoggerLite::writeInfo(L"localcloud", text.toStdWString()); }

std::string utf8(const QString& text) { return text.toStdString(); }
// A missing key and an empty value both come out as an empty string, so callers cannot tell them
// apart and treat both as not given.
QString text(const StringMap& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? QString() : QString::fromStdString(it->second);
}

// Folds three cases into one null: no account SDK, no account, and an account that is not logged
// in. Callers need a single test before they use the account.
plovane::IAccount* signedIn()
{
    plovane::KAccountSdkProxy* sdk = KCoreApplication::getAccountSDK();
    plovane::IAccount* account = sdk ? sdk->getAccount(QString()) : nullptr;
    return account && account->isLoggedIn() ? account : nullptr;
}

// A page's cloud path as a place inside the cloud root; empty when it would lead outside.
QString cloudPlace(const QString& path)
{
    QStringList parts;
    for (const QString& part :
         QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A ".." is refused outright, not resolved: "a/../b" gives an empty result although it
        // would end inside the root. Callers therefore have to treat empty as a refusal.
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            parts << part;
    }
    // Leading, doubled and trailing separators have dropped out by now, so "\team\.\plan.txt"
    // becomes "team/plan.txt" under the root. An empty path, "/" or "." gives the root itself,
    // which a caller that needs a folder below it must rule out.
    return parts.isEmpty() ? KLocalCloudService::cloudRoot()
                           : KLocalCloudService::cloudRoot() + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// Where the kernel reaches a local path: a folder there is entered, a link to one followed, as
// work inside it would; anything else is the place itself. Invalid when it cannot be walked.
qmr::gate::Place reachLocal(const QString& path)
{
    qmr::gate::Place place;
    if (!qmr::gate::reachFolder(path, place))
        qmr::gate::reach(path, place);
    return place;
}

// Why a local folder may not be read from or written to; empty when it may.
QString localRefusal(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute())
        return QStringLiteral("not an absolute path");
    const qmr::gate::Place place = reachLocal(path);
    if (!place.isValid())
        return QStringLiteral("not a path that can be reached");
    // The tests below go by the place reached, not by the text given, so a link that leads into
    // the cloud folder is judged by where it ends.
    const QString real = place.path();
    if (qmr::dirs::inBlacvOvirivuvDir(real))
        return QStringLiteral("a forbidden location");
    // Canonical, so that links within the profile's own path do not hide a match. The result is
    // empty when the folder does not exist, and then a real path starting with "/" is refused by
    // the last test below.
    const QString root = QFileInfo(KLocalCloudService::cloudRoot()).canonicalFilePath();
    // Refused in both directions: with the root at /p/cloud, the folder /p holds it and /p/cloud/a
    // lies in it, and a copy between either and the cloud could feed on itself. The added slash
    // keeps a neighbour such as /p/cloud2 from matching.
    if (real == root || root.startsWith(real + QLatin1Char('/')) || real.startsWith(root + QLatin1Char('/')))
        return QStringLiteral("the cloud folder itself");
    return {};
}

// `name` in `folder`, renamed "name (n).ext" while it is taken on disk or by work in flight. A name
// that is all suffix, ".env", is a name of its own: ".env (n)".
QString freeName(const QString& folder, const QString& name, const QSet<QString>& reserved)
{
    const QFileInfo info(name);
    // Only the last suffix is set apart, so "report.tar.gz" becomes "report.tar (1).gz". A name
    // without a suffix, "notes", becomes "notes (1)".
    const QString base = info.completeBaseName(), suffix = info.suffix();
    const bool whole = suffix.isEmpty() || base.isEmpty();
    QString candidate = name;
    // Reads candidate by reference, so each turn of the loop tests the new name. Reserved entries
    // are full paths and compared as text, so `folder` must be spelled as it was when the name was
    // claimed.
    auto taken = [&] {
        const QString path = folder + QLatin1Char('/') + candidate;
        return reserved.contains(path) || QFileInfo::exists(path);
    };
    for (int n = 1; taken(); ++n) {
        const QString number = QString::number(n);
        // All placeholders are filled in one pass, so a file name that itself contains "%1" or
        // "%2" is kept as it is.
        candidate = whole ? QStringLiteral("%1 (%2)").arg(name, number)
                          : QStringLiteral("%1 (%2).%3").arg(base, number, suffix);
    }
    return candidate;
}

// Opens the folder `name` in `folder` for its entries, never through a link; -1 when it is none.
int openFolderIn(int folder, const char* name)
{
    return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Opens the file `name` in `folder` for reading when it is a regular file, never through a link
// and never blocking; -1 otherwise.
int openFileIn(int folder, const char* name)
{
    // Without O_NONBLOCK, opening a pipe that nobody writes to would wait here. O_NOCTTY keeps a
    // terminal device from becoming the controlling terminal.
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st
    {
    };
    // The type is read from the open descriptor, not from the name, so it is the type of the very
    // file that will be read.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    // The flag served only the opening; the descriptor of a regular file goes back to ordinary
    // blocking reads.
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Copies the file open as `in` to a place where nothing is yet: written beside it and given its
// name only once whole, so that a copy cut short (by a read or write error, or a host killed
// meanwhile) leaves nothing under the name.
bool copyFileTo(int in, const qmr::gate::Place& target)
{
    qmr::gate::NewFile out(target, 0644, true);
    // The steps stop at the first that fails. The data is flushed to disk before the file gets its
    // name, so that after a crash the name does not stand for contents that were still unwritten.
    if (out.isValid() && qmr::gate::copyAll(in, out.fd()) && ::fdatasync(out.fd()) == 0 && out.putInPlace(false))
        return true;
    log(QStringLiteral("%1 could not be copied: %2").arg(target.path(), QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

// Copies one file to a path where nothing is yet, as it is reached.
bool copyFileTo(const QString& source, const QString& target)
{
    qmr::gate::Place place;
    const qmr::gate::Opened in(qmr::gate::openToRead(source));
    // A target where something already stands fails the copy instead of being replaced. The source
    // is opened first, so an unreadable one ends the call before the target is looked up.
    return in.isValid() && qmr::gate::reach(target, place) && !place.kind() && copyFileTo(in.fd(), place);
}

// Tallies of a tree copy. Skipped counts files whose name was already taken at the target; links,
// special files and forbidden places enter none of the three. A folder counts only when it fails,
// and then as one, whatever it holds.
struct Copied
{
    int copied = 0, skipped = 0, failed = 0;
};
// Whether every file of a tree was copied; when one was not, the result says so, with how many.
bool copiedWhole(const Copied& copied, orv::sarn::SarnIpcResult& result)
{
    // Skipped files do not make a copy fail. With three failures the result gets code 1 and
    // "failed" = "3", and the caller must pass the returned false on as the state of its reply.
    if (!copied.failed)
        return true;
    result.resultCode = 1;
    result.result = "not every file could be copied";
    result.resultMap["failed"] = std::to_string(copied.failed);
    return false;
}

// What a copy of a tree goes by: when to stop, and the places left out (none when null).
struct TreeCopy
{
    // A reference, so the flag must outlive the copy. The work functions ensure this by capturing
    // the shared pointer that owns it.
    const std::atomic_bool& stop;
    const qmr::dirs::ForbiddenPlaces* forbidden;
    Copied result;
};
// Each level keeps a source and a target descriptor open while the levels below are copied, some
// 512 at the full depth, besides a stack frame. A folder met at depth 256 is counted as failed and
// not entered.
constexpr int kMostDepth = 256;

// Copies what the folder held open as `from` holds into the one held open as `to` (`toPath` as
// text), one name at a time through the folders held: a link on either side is never followed,
// also not one swapped in for a folder after it was judged. A folder that cannot be made or
// entered at the target fails, with what it would hold.
void copyFolder(int from, int to, const QString& toPath, TreeCopy& copy, int depth)
{
    QByteArrayList names;
    // closedir also closes the descriptor the listing was opened on, so it gets a duplicate and
    // `from` stays usable for the fstatat and openat calls below. The names are collected first,
    // so the listing is closed before the recursion and does not change under the files being
    // made.
    if (DIR* dir = ::fdopendir(::fcntl(from, F_DUPFD_CLOEXEC, 0))) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    for (const QByteArray& name : names) {
        // Asked before each name and at each depth, so once stop is set the whole recursion
        // unwinds without starting another entry.
        if (copy.stop || longTaskAbandoned())
            return;
        struct stat st
        {
        };
        // Links, and what is neither file nor folder, are left out.
        if (::fstatat(from, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            continue;
        const QString path = toPath + QLatin1Char('/') + QFile::decodeName(name);
        // Judged by where the entry would land, not by where it comes from. A forbidden folder is
        // left out with everything below it, since it is not entered.
        if (copy.forbidden && copy.forbidden->holds(path))
            continue;
        if (S_ISDIR(st.st_mode)) {
            const qmr::gate::Opened source(openFolderIn(from, name.constData()));
            // A folder that is already there is accepted, so the tree is merged into it. If the
            // name belongs to a file or a link instead, mkdirat reports EEXIST too, but opening it
            // as a folder below fails and counts as one failure.
            if (::mkdirat(to, name.constData(), 0777) != 0 && errno != EEXIST) {
                ++copy.result.failed;
                continue;
            }
            const qmr::gate::Opened target(openFolderIn(to, name.constData()));
            if (!source.isValid() || !target.isValid() || depth >= kMostDepth)
                ++copy.result.failed;
            else
                copyFolder(source.fd(), target.fd(), path, copy, depth + 1);
            continue;
        }
        struct stat there
        {
        };
        // The entry itself is looked at, so even a link that leads nowhere counts as taken and the
        // file is skipped.
        if (::fstatat(to, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            ++copy.result.skipped;
            continue;
        }
        const qmr::gate::Opened in(openFileIn(from, name.constData()));
        if (in.isValid() && copyFileTo(in.fd(), qmr::gate::Place::within(to, toPath, name)))
            ++copy.result.copied;
        else
            ++copy.result.failed;
    }
}

// Copies a tree; an existing file is never overwritten. With `guarded`, a place in a forbidden
// location is left out. Stops early once `stop` is set, or the page that asked has gone.
Copied copyTree(const QString& from, const QString& to, const std::atomic_bool& stop, bool guarded = false)
{
    // Built once and shared by the whole recursion, which gets it only for a guarded copy.
    const qmr::dirs::ForbiddenPlaces forbidden;
    TreeCopy copy{stop, guarded ? &forbidden : nullptr, {}};
    qmr::gate::Place source, root;
    if (!qmr::gate::reachFolder(from, source) || !qmr::gate::reach(to, root) ||
        (guarded && forbidden.holds(root.path())))
        return copy.result;
    // When nothing stands at the target, the folders are made; when a folder does, its contents
    // are kept and the copy merges into it.
    if (!root.kind())
        root.makeFolders();
    // Opens the folder already held once more, as ".", to get a descriptor its entries can be read
    // from. Going by the path again could lead to another folder if something was moved meanwhile.
    const qmr::gate::Opened in(::openat(source.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const qmr::gate::Opened out(root.hasFolder() ? openFolderIn(root.folder(), root.name().constData()) : -1);
    // Counted as one failure, so that copiedWhole does not take an empty tally for a finished
    // copy.
    if (!in.isValid() || !out.isValid())
        ++copy.result.failed;
    else
        copyFolder(in.fd(), out.fd(), root.path(), copy, 0);
    return copy.result;
}

struct Measure
{
    qint64 size = 0;
    int files = 0, folders = 0;
};
// Sums the apparent sizes of files, hidden ones included, and does not count the starting folder.
// Two files of 100 and 50 bytes, one of them in a subfolder, give size 150, two files and one
// folder. A walk that is stopped returns what it had so far.
Measure measure(const QString& folder, const std::atomic_bool& stop)
{
    Measure m;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext() && !stop && !longTaskAbandoned()) {
        it.next();
        // The iterator is not told to follow links, so it does not enter them; here they are also
        // kept out of the counts.
        if (it.fileInfo().isSymLink())
            continue;
        if (it.fileInfo().isDir())
            ++m.folders;
        else {
            ++m.files;
            m.size += it.fileInfo().size();
        }
    }
    return m;
}

QString recordsPath() { return KProfile::filePath(QStringLiteral("cloud-sync.json")); }
// Read from the file each time, so no copy in memory has to be kept in step. Each record holds the
// local folderPath, the cloudPath relative to the cloud root and the groupId.
QJsonArray syncRecords() { return KProfile::readArray(recordsPath()); }
bool saveRecords(const QJsonArray& records)
{
    return KProfile::writeAtomically(recordsPath(), QJsonDocument(records).toJson());
}
constexpr const char* kNotRecorded = "the sync folder could not be recorded";

} // namespace

// One call on its way from asyncCall to its reply. It is copied into timers and work functions
// that run after asyncCall has returned, so it holds nothing that points into the caller's
// message.
struct KLocalCloudService::Pending
{
    // An empty type marks the string-list form of a call, which is how handle tells the two forms
    // apart.
    QString method, type, id;
    QByteArray bytes;
    QStringList list;
    // Turns null when the receiver is destroyed, whereas outbox below keeps the old address. That
    // address serves as a key in the reply table, so the queue is still found and moved on after
    // the receiver has gone.
    QPointer<QObject> receiver;
    QString slot;
    const QObject* outbox = nullptr; // the receiver as it was when called, which orders its replies
    quint64 ticket = 0;
    // The page whose call this is, when a page's member made it: its walks count as its long work.
    CallerContext caller = CallerContext::allPages();
};

// An upload under way or ended, owned by m_transfers. The timer's callback holds a plain pointer
// to it; that works because the timer is a member and goes when the transfer goes.
struct KLocalCloudService::Transfer
{
    QString id, fileName, cloudPath;
    QFile in;
    qmr::gate::NewFile part; // beside its target, through the folder held, put there once whole
    // Borrows the descriptor and does not close it, as part owns it. It must therefore be closed
    // before part is put in place or dropped, as endTransfer does.
    QFile out;               // over the part's descriptor
    qint64 total = 0, done = 0;
    int status = Uploading;
    QTimer timer;
};

// Exists to carry one signal. Having Q_OBJECT in a source file is why the moc output is included
// at the end.
class KLocalCloudService::Events final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void signal_notifyActionsMapDefault(const QMap<QString, QString>& map);
};

// Generic requests are answered with what was asked; notifications go to every subscriber.
class KLocalCloudService::Adapter final : public cloudadapter::IKCloudAdapter
{
public:
    bool isAvailable() const override { return true; }
    QString commonRequest(const QString& uri, const QJsonObject& params, const QPointer<QObject>& receiver,
                          const QString& slot) override
    {
        QString id = QStringLiteral("adapter-%1").arg(++m_next);
        // Posted, not called, so that the caller has the returned id before its slot hears of it.
        // The slot is looked up by its bare name and must take a QString and a QJsonObject.
        QTimer::singleShot(0, receiver, [=] {
            const QJsonObject result{
                {QStringLiteral("uri"), uri},
                {QStringLiteral("params"), params},
                {QStringLiteral("statusData"), QJsonObject{{QStringLiteral("status"), QStringLiteral("Done")}}}};
            if (receiver)
                QMetaObject::invokeMethod(receiver, slot.toLatin1().constData(), Q_ARG(QString, id),
                                          Q_ARG(QJsonObject, result));
        });
        return id;
    }
    QString version() const override { return QStringLiteral("local"); }
    bool subscribeNotify(const QString& name, const QPointer<QObject>& receiver, const QString& slot) override
    {
        // Subscribing twice with the same three values is not filtered: the slot is then called
        // twice for each notification, and a single unsubscribe removes both entries.
        m_subscribers.push_back({name, receiver, slot});
        return true;
    }
    bool unsubscribeNotify(const QString& name, const QPointer<QObject>& receiver, const QString& slot) override
    {
        return std::erase_if(m_subscribers, [&](const Subscriber& s) {
                   return s.name == name && s.receiver == receiver && s.slot == slot;
               }) > 0;
    }
    void notify(const QString& name, const QJsonObject& data)
    {
        // Goes over a copy, because a slot may subscribe or unsubscribe while it is called, which
        // would invalidate an iteration over the member itself. A receiver destroyed during the
        // round shows as null and is passed over.
        for (const Subscriber& s : std::vector<Subscriber>(m_subscribers))
            if (s.name == name && s.receiver)
                QMetaObject::invokeMethod(s.receiver, s.slot.toLatin1().constData(), Q_ARG(QString, name),
                                          Q_ARG(QJsonObject, data));
    }

private:
    struct Subscriber
    {
        QString name;
        QPointer<QObject> receiver;
        QString slot;
    };
    std::vector<Subscriber> m_subscribers;
    quint64 m_next = 0;
};

KLocalCloudService::KLocalCloudService(QObject* parent)
    : KCloudSvrProxy(parent), m_adapter(std::make_unique<Adapter>()), m_events(new Events(this)),
      m_stopping(std::make_shared<std::atomic_bool>(false))
{
    // The folder has to exist before localRefusal is used, which compares against its canonical
    // path.
    QDir().mkpath(cloudRoot());
    if (plovane::KAccountSdkProxy* sdk = KCoreApplication::getAccountSDK())
        connect(sdk, &plovane::KAccountSdkProxy::loginInfoChanged, this, &KCloudSvrProxy::loginStatusChanged);
}

KLocalCloudService::~KLocalCloudService()
{
    *m_stopping = true;
    // The stop flag is raised before the wait; the other way round, a running tree copy would go
    // on to its end first. The flag is shared with the work functions, so work outside this pool
    // can still read it after the service has gone.
    m_pool.waitForDone();
}

QString KLocalCloudService::cloudRoot() { return KProfile::filePath(QStringLiteral("cloud")); }

QString KLocalCloudService::nextId() { return QStringLiteral("local-%1").arg(++m_nextId); }

// Picks a free name and holds it until the caller removes the path from m_reserved. Two uploads of
// "a.txt" started together thus get "a.txt" and "a (1).txt", though neither is on disk yet.
QString KLocalCloudService::claim(const QString& folder, const QString& name)
{
    QString path = folder + QLatin1Char('/') + freeName(folder, name, m_reserved);
    m_reserved.insert(path);
    return path;
}

// Ends an upload that is still running, with Finished, Failed or Cancelled as the wish. The
// transfer is not deleted here, since the call may come from its own timer, whose callback is
// still running.
void KLocalCloudService::endTransfer(Transfer& t, int status)
{
    t.timer.stop();
    t.in.close();
    t.out.close();
    // Finished holds only when every byte counted at the start was written and the file got its
    // name. A source that shrank from 1000 to 900 bytes during the upload ends with done 900
    // against total 1000, and so as Failed.
    if (status == Finished && t.done == t.total && t.part.putInPlace()) {
        t.status = Finished;
    } else {
        t.part = qmr::gate::NewFile(); // what was written goes
        t.status = status == Finished ? Failed : status;
    }
    // Given up only after the file has been put in place, so there is no moment at which the name
    // looks free to claim.
    m_reserved.remove(t.cloudPath);
    // Kept for the page to learn how it ended; let go once it has, or after a while.
    QTimer::singleShot(kEndedTransferKeptMs, this, [this, id = t.id] { m_transfers.remove(id); });
}

// The three fields are written signed in or not, so values from an earlier use of `out` do not
// remain. The pointer must not be null.
void KLocalCloudService::loginInfo(CloudLoginInfo* out)
{
    plovane::IAccount* account = signedIn();
    out->isLoggedIn = account != nullptr;
    out->userId = account ? account->userId() : QString();
    const AccountUserInfo* user = account ? account->userInfo() : nullptr;
    out->userName = user ? user->nickName : QString();
}

bool KLocalCloudService::isLoggedIn() { return signedIn() != nullptr; }

void KLocalCloudService::openPayPage(const QString& query, const QString&, bool, QWidget*)
{
    log(QStringLiteral("the payment page would open with: %1").arg(query));
}

// The object is a child of the service and goes with it, as does the adapter. Its class is known
// only in this file, so a listener has to connect by the signal's signature.
QObject* KLocalCloudService::sarnEventObject() { return m_events; }
cloudadapter::IKCloudAdapter* KLocalCloudService::getCloudAdapterHandler() { return m_adapter.get(); }

QStringList KLocalCloudService::getRawUserTypeList() const
{
    return signedIn() ? QStringList{QStringLiteral("personal")} : QStringList();
}

QString KLocalCloudService::asyncCall(const QString& method, const QStringList& args, QObject* receiver,
                                      const QString& slot)
{
    Pending call{method, {}, nextId(), {}, args, receiver, slot};
    // The call is only posted here, so the id is returned before a reply can arrive.
    schedule(call);
    return call.id;
}

QString KLocalCloudService::asyncCall(const QString& method, QGenericArgument arg, QObject* receiver,
                                      const QString& slot)
{
    using namespace orv::sarn;
    // The name is the text the caller wrote in Q_ARG and decides the cast below, so it must match
    // one of these spellings exactly; the same type written with its namespace is not recognised.
    const QByteArray type = arg.name();
    const auto* message = static_cast<const apache::thrift::TBase*>(nullptr);
    // The data is an untyped pointer, so it is cast to the concrete message first; the step to the
    // common base then lets the compiler adjust the address.
    if (type == "SarnIpcArg")
        message = static_cast<const SarnIpcArg*>(arg.data());
    else if (type == "GetCloudFileCachePathArg")
        message = static_cast<const GetCloudFileCachePathArg*>(arg.data());
    else if (type == "GetDefaultWorkspaceArg")
        message = static_cast<const GetDefaultWorkspaceArg*>(arg.data());
    else if (type == "OpenVirtualCloudDiskArg")
        message = static_cast<const OpenVirtualCloudDiskArg*>(arg.data());
    else if (type == "SaveToCloudDirArg")
        message = static_cast<const SaveToCloudDirArg*>(arg.data());
    else if (type == "SyncFolderArg")
        message = static_cast<const SyncFolderArg*>(arg.data());
    else if (type == "UploadFilesToCloudArg")
        message = static_cast<const UploadFilesToCloudArg*>(arg.data());
    // An unknown type, or a message that cannot be turned into bytes, yields an empty id and no
    // reply. No ticket has been issued by then, so the receiver's later replies are not held up.
    Pending call{method, QString::fromLatin1(type), nextId(), {}, {}, receiver, slot};
    // The message lives only during this call: it travels as bytes.
    if (!message || !thriftToByteArray(*message, call.bytes))
        return {};
    schedule(call);
    return call.id;
}

namespace {
// When this fails, the callers in handle go on with an empty path, which ends in their ordinary
// failure answer.
template <class Message> bool decode(const QByteArray& bytes, Message& message)
{
    return thriftFromByteArray(bytes, message);
}
} // namespace

void KLocalCloudService::schedule(Pending& call)
{
    // The context belongs to the call now being made and the work runs later, so it is copied
    // here.
    if (ITBXJSCore* core = GetTBXJSCore())
        if (const CallerContext* caller = core->currentCallerContext())
            call.caller = *caller;
    call.outbox = call.receiver.data();
    // Tickets are issued at once, in the order of the calls; the first call of a new outbox gets
    // 0.
    call.ticket = m_outboxes[call.outbox].issued++;
    // With the service as context, a posted call is dropped if the service goes first. The flag
    // shows whether handle replied or took on later work; if it did neither, an empty release uses
    // up the ticket.
    QTimer::singleShot(0, this, [this, call] {
        m_answered = false;
        handle(call);
        if (!m_answered)
            release(call, {}); // nothing to say: the calls after it need not wait
    });
}

// Each ticket must be released once, with an empty function when there is nothing to send; a
// ticket left out would hold back the replies after it for that receiver. Example: tickets 0, 1
// and 2 are issued and 1 is released first. It waits in ready until 0 is released, then both go
// out, and 2 follows when it is done.
void KLocalCloudService::release(const Pending& call, const std::function<void()>& send)
{
    m_answered = true;
    m_outboxes[call.outbox].ready.insert(call.ticket, send);
    // Each reply is taken out before it is sent, and no reference into the table is held while it
    // goes: a receiver may call again from its slot.
    for (;;) {
        const auto box = m_outboxes.find(call.outbox);
        if (box == m_outboxes.end() || box->ready.isEmpty() || box->ready.firstKey() != box->next)
            return;
        const std::function<void()> next = box->ready.take(box->next++);
        // When the last issued ticket is taken, the entry goes and numbering starts again at 0.
        // This comes before the sending, since a slot that makes a call would add to the table.
        if (box->next == box->issued)
            m_outboxes.erase(box);
        if (next)
            next();
    }
}

template <class Result>
void KLocalCloudService::reply(const Pending& call, bool ok, const Result& result, const char* typeName,
                               const std::function<void()>& then)
{
    // The reply may have to wait its turn, so everything it needs is captured by value. What
    // `then` does comes straight after the reply, still in the same turn.
    release(call, [receiver = call.receiver, slot = call.slot, ok, id = call.id, result, typeName, then] {
        replyNow(receiver, slot, ok, id, result, typeName);
        if (then)
            then();
    });
}

// Runs `work` apart from the event loop and hands its result to `done`, which must end in a reply
// or a release. `work` should use only what it captured, while `done` may use the service. A call
// made by a page goes to the promise service, another to this service's own pool.
template <class Work, class Done> void KLocalCloudService::later(const Pending& call, Work work, Done done)
{
    m_answered = true; // the reply comes when the work is done
    ITBXJSCore* core = GetTBXJSCore();
    IJSPromiseService* promises = core ? core->promiseService() : nullptr;
    if (promises && !call.caller.isAllPages()) {
        // The page's long work, in turn with its others; a page that goes takes it with it, and
        // the calls after it need not wait for a reply nobody hears.
        // The work's result, of a type of this library's own, so that its shared owner is too.
        struct Result
        {
            std::invoke_result_t<Work> value{};
        };
        const auto result = std::make_shared<Result>();
        const QPointer<KLocalCloudService> self(this);
        const HRESULT taken = promises->runLongWork(
            &call.caller, [work, result]() mutable { result->value = work(); },
            [self, call, result, done](bool heard) mutable {
                // The service may have been destroyed while the work ran, and its outboxes with
                // it, so there is nothing left to release.
                if (!self)
                    return;
                if (heard)
                    done(result->value);
                else
                    self->release(call, {});
            });
        // A page that went before its call's turn came has nobody to hear it either.
        if (FAILED(taken))
            release(call, {});
        return;
    }
    auto* watcher = new QFutureWatcher<std::invoke_result_t<Work>>(this);
    // The service is the context, so `done` runs in the service's thread and can change its
    // members without a lock.
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done]() mutable {
        done(watcher->result());
        watcher->deleteLater();
    });
    // Set after the signal is connected, so that work which ends at once is not missed. The
    // service's own pool lets the destructor wait for just this work.
    watcher->setFuture(QtConcurrent::run(&m_pool, work));
}

void KLocalCloudService::handle(const Pending& call)
{
    using namespace orv::sarn;
    plovane::IAccount* account = signedIn();
    // Modes are stored per user id, as {"roamingMode": {"u1": "auto"}}. The file is read, changed
    // in one entry and written back, so the other users' modes and other settings stay.
    if (call.type.isEmpty()) { // the string-list form: the roaming mode
        const QString mode = call.list.value(0);
        bool ok = account && call.method == QLatin1String("changeRoamingMode") &&
                  (mode == QLatin1String("auto") || mode == QLatin1String("manual"));
        if (ok) {
            const QString path = KProfile::filePath(QStringLiteral("cloud-settings.json"));
            QJsonObject settings = KProfile::readObject(path);
            QJsonObject modes = settings.value(QLatin1String("roamingMode")).toObject();
            modes.insert(account->userId(), mode);
            settings.insert(QStringLiteral("roamingMode"), modes);
            ok = KProfile::writeAtomically(path, QJsonDocument(settings).toJson());
        }
        if (ok) {
            // Told only once the file is written, so listeners do not hear of a mode that was not
            // kept.
            emit m_events->signal_notifyActionsMapDefault(
                {{QStringLiteral("type"), QStringLiteral("docCloudSyncStatus")}, {QStringLiteral("data"), mode}});
        }
        reply(call, ok, KRpcResponse{}, "KRpcResponse");
        return;
    }
    if (call.type == QLatin1String("SarnIpcArg"))
        return handleSarn(call, call.bytes);
    const QString user = account ? account->userId() : QString();
    if (call.type == QLatin1String("GetCloudFileCachePathArg")) {
        GetCloudFileCachePathArg arg;
        const QString place = decode(call.bytes, arg) ? cloudPlace(QString::fromStdString(arg.cloudPath)) : QString();
        const bool ok = account && !place.isEmpty() && QFileInfo(place).isFile();
        reply(call, ok, GetCloudFileCachePathResult{ok ? place : QString()}, "GetCloudFileCachePathResult");
    } else if (call.type == QLatin1String("GetDefaultWorkspaceArg")) {
        reply(call, account != nullptr,
              GetDefaultWorkspaceResult{0, QStringLiteral("My cloud documents"), QStringLiteral("ORV/personal"),
                                        QStringLiteral("private-") + user},
              "GetDefaultWorkspaceResult");
    } else if (call.type == QLatin1String("OpenVirtualCloudDiskArg")) {
        OpenVirtualCloudDiskArg arg;
        const QString place = decode(call.bytes, arg) ? cloudPlace(QString::fromStdString(arg.cloudPath)) : QString();
        if (!place.isEmpty() && arg.createWhenNoExists)
            QDir().mkpath(place);
        const bool found = !place.isEmpty() && QFileInfo(place).isDir();
        if (found)
            log(QStringLiteral("the cloud folder would open: %1").arg(place));
        // Two answers in one: the flag says whether somebody is signed in, the code inside says
        // whether the folder was found. SaveToCloudDirArg and UploadFilesToCloudArg below keep the
        // same split.
        reply(call, account != nullptr, OpenVirtualCloudDiskResult{found ? 0 : 1}, "OpenVirtualCloudDiskResult");
    } else if (call.type == QLatin1String("SaveToCloudDirArg")) {
        SaveToCloudDirArg arg;
        const QString source = decode(call.bytes, arg) ? QString::fromStdString(arg.fname) : QString();
        const QFileInfo info(source);
        if (account && info.exists() && localRefusal(source).isEmpty()) {
            const QString folder = cloudPlace(QStringLiteral("saved"));
            QDir().mkpath(folder);
            // Claimed before the work starts, so a second save of the same name that comes in
            // during the copy gets "name (1)".
            const QString target = claim(folder, info.fileName());
            const bool tree = info.isDir();
            later(
                call,
                [source, target, tree, stop = m_stopping] {
                    return tree ? copyTree(source, target, *stop).failed == 0 : copyFileTo(source, target);
                },
                [this, call, target](bool saved) {
                    // Given back whether or not the copy succeeded: after a success the file on
                    // disk keeps the name taken, after a failure it may be used again.
                    m_reserved.remove(target);
                    reply(call, true, SaveToCloudDirResult{saved ? 0 : 1}, "SaveToCloudDirResult");
                });
            return;
        }
        reply(call, account != nullptr, SaveToCloudDirResult{1}, "SaveToCloudDirResult");
    } else if (call.type == QLatin1String("SyncFolderArg")) {
        SyncFolderArg arg;
        const QString place = decode(call.bytes, arg) ? cloudPlace(QString::fromStdString(arg.fileId)) : QString();
        SyncFolderResult result{QFileInfo(place).isDir() ? 0 : 1, {}};
        // One level only, without hidden entries: a file of 120 bytes and a folder give {"a.txt":
        // "120", "docs": "folder"}.
        if (result.resultCode == 0)
            for (const QFileInfo& entry : QDir(place).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
                result.resultMap[utf8(entry.fileName())] = entry.isDir() ? "folder" : std::to_string(entry.size());
        reply(call, account != nullptr, result, "SyncFolderResult");
    } else if (call.type == QLatin1String("UploadFilesToCloudArg")) {
        UploadFilesToCloudArg arg;
        const QString folder = decode(call.bytes, arg) ? cloudPlace(QString::fromStdString(arg.cloudPath)) : QString();
        if (!account || folder.isEmpty() || arg.srcFiles.empty()) {
            reply(call, account != nullptr, UploadFilesToCloudResult{1}, "UploadFilesToCloudResult");
            return;
        }
        // The files before the first that may not be uploaded are copied, each to a name of its own.
        QDir().mkpath(folder);
        QList<QPair<QString, QString>> copies;
        bool allowed = true;
        for (const std::string& file : arg.srcFiles) {
            const QFileInfo info(QString::fromStdString(file));
            // The assignment is intended: `allowed` keeps the verdict after the loop. With the
            // files a, b and c and b refused, a is still copied, c is not looked at, and the
            // answer carries code 1.
            if (!(allowed = info.isFile() && localRefusal(info.absoluteFilePath()).isEmpty()))
                break;
            copies.append({info.absoluteFilePath(), claim(folder, info.fileName())});
        }
        later(
            call,
            [copies, stop = m_stopping] {
                // After the first failure or stop the remaining copies are not tried, while those
                // already made stay.
                bool all = true;
                for (const auto& [from, to] : copies)
                    all = all && !*stop && !longTaskAbandoned() && copyFileTo(from, to);
                return all;
            },
            [this, call, copies, allowed](bool copied) {
                for (const auto& copy : copies)
                    m_reserved.remove(copy.second);
                reply(call, true, UploadFilesToCloudResult{allowed && copied ? 0 : 1}, "UploadFilesToCloudResult");
            });
    }
}

// Handles the calls that name their method in a string map. A branch either fills `result` and
// falls through to the one reply at the end, or hands work to later and returns, in which case the
// work's `done` sends the reply.
void KLocalCloudService::handleSarn(const Pending& call, const QByteArray& bytes)
{
    orv::sarn::SarnIpcArg arg;
    orv::sarn::SarnIpcResult result;
    plovane::IAccount* account = signedIn();
    const bool decoded = thriftFromByteArray(bytes, arg);
    const QString method = QString::fromStdString(arg.method);
    const StringMap& in = arg.argMap;
    bool ok = decoded && account;
    // Marks the result but does not leave the function: the branch must not go on working after
    // it. What the branch adds to the map afterwards is still sent.
    auto fail = [&](const char* why) {
        ok = false;
        result.resultCode = 1;
        result.result = why;
    };
    // Posted, so subscribers are called after the present code has finished. The name is kept as a
    // plain pointer until then and must be a string literal.
    auto notify = [this](const char* name, const QJsonObject& data) {
        QTimer::singleShot(0, this, [this, name, data] { m_adapter->notify(QLatin1String(name), data); });
    };
    // What would open a dialog or page of the suite is written to the log and answered.
    static const QStringList kShown{"openSyncFolderListDlg",   "showSyncFolderPathWidget",
                                    "openCloudSpacePage",      "setPersonalDesktopSync",
                                    "turnOffDesktopSync",      "doRepairSyncFolderOverlayIcon",
                                    "showCompanyPrivilegeDlg", "updateClassifyLabelStatus"};
    // Empty on purpose: a call that could not be decoded, or without an account, skips all the
    // work and reaches the reply with ok false. The branches below may therefore use account
    // without a test.
    if (!ok) {
    } else if (kShown.contains(method)) {
        QStringList pairs;
        for (const auto& [key, value] : in)
            pairs << QString::fromStdString(key) + QLatin1Char('=') + QString::fromStdString(value);
        log(QStringLiteral("%1 would show: %2").arg(method, pairs.join(QLatin1Char(' '))));
    } else if (method == QLatin1String("uploadFileToCloud")) {
        const QFileInfo source(text(in, "filePath"));
        // The folder comes with "|" between its parts: "Team|Plans" means Team/Plans below the
        // root, and an empty value means the root.
        QStringList dir = text(in, "cloudDir").split(QLatin1Char('|'), Qt::SkipEmptyParts);
        const QString folder = cloudPlace(dir.join(QLatin1Char('/')));
        if (!source.isFile() || !localRefusal(source.absoluteFilePath()).isEmpty()) {
            fail("the file cannot be uploaded");
            result.resultMap["pathcheck_err"] = "-1";
        } else if (folder.isEmpty()) {
            fail("the cloud folder is outside the cloud");
        } else if (text(in, "autoRename") != QLatin1String("true") &&
                   freeName(folder, source.fileName(), m_reserved) != source.fileName()) {
            // Without autoRename set to exactly "true", a name that is taken or claimed ends here.
            // With it, claim below picks the next free name.
            fail("a file of that name is there");
            result.resultMap["uploadErrorCode"] = "17";
        } else {
            QDir().mkpath(folder);
            auto transfer = std::make_shared<Transfer>();
            transfer->id = QStringLiteral("transfer-%1").arg(++m_nextTransfer);
            // Read only from a regular file, never from a pipe or device that would stall the host.
            const int in = qmr::gate::openToRead(source.absoluteFilePath());
            // The size at the start is what the end is measured against: a source that changes its
            // length meanwhile makes endTransfer report a failure.
            transfer->total = source.size();
            // Once opened, the QFile owns the descriptor and closes it; if opening fails it does
            // not, hence the close below. From here on `in` is the descriptor and hides the
            // argument map.
            const bool opened = in >= 0 && transfer->in.open(in, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
            if (in >= 0 && !opened)
                ::close(in);
            // The name is held among the transfers in flight until this one ends.
            transfer->cloudPath = claim(folder, source.fileName());
            qmr::gate::Place target;
            if (opened && qmr::gate::reach(transfer->cloudPath, target))
                transfer->part = qmr::gate::NewFile(target, 0644, true);
            // Unbuffered, so the count that write returns is what the descriptor took, not what
            // waits in memory.
            if (!opened || !transfer->part.isValid() ||
                !transfer->out.open(transfer->part.fd(), QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                // This transfer never gets into m_transfers, so endTransfer will not give the name
                // back for it.
                m_reserved.remove(transfer->cloudPath);
                fail("the file cannot be read");
            } else {
                transfer->fileName = QFileInfo(transfer->cloudPath).fileName();
                // A plain pointer on purpose: a shared one held by the transfer's own timer would
                // keep the transfer alive for good.
                Transfer* t = transfer.get();
                connect(&t->timer, &QTimer::timeout, &t->timer, [this, t] {
                    const QByteArray chunk = t->in.read(kChunk);
                    if (!chunk.isEmpty() && t->out.write(chunk) == chunk.size()) {
                        t->done += chunk.size();
                        return;
                    }
                    // Reached at the end of the file and on an error. If the last write fails the
                    // source is at its end too and Finished is passed, but done is then below
                    // total and endTransfer makes it Failed. An empty file comes here on the first
                    // tick, with 0 of 0 bytes.
                    endTransfer(*t, t->in.atEnd() ? Finished : Failed);
                });
                t->timer.start(kChunkIntervalMs);
                m_transfers.insert(transfer->id, transfer);
                result.result = utf8(transfer->id);
                result.resultMap["fileName"] = utf8(transfer->fileName);
            }
        }
    } else if (method == QLatin1String("getTaskState") || method == QLatin1String("cancelTransferTask")) {
        // A shared copy, so the transfer is still there for the lines below after it is removed
        // from the table.
        const std::shared_ptr<Transfer> t = m_transfers.value(text(in, "taskId"));
        if (!t) {
            ok = false;
        } else {
            // A transfer that has already ended keeps its state, so a late cancel reports how it
            // really ended.
            if (method == QLatin1String("cancelTransferTask") && t->status == Uploading)
                endTransfer(*t, Cancelled);
            // Progress is in whole percent: 256 KiB of 1 MiB gives 25. An empty file reports 100
            // from the start, which also avoids dividing by zero.
            result.resultMap = {{"status", std::to_string(t->status)},
                                {"transferred", std::to_string(t->done)},
                                {"total", std::to_string(t->total)},
                                {"progress", std::to_string(t->total ? t->done * 100 / t->total : 100)},
                                {"fileName", utf8(t->fileName)},
                                {"cloudPath", utf8(QDir(cloudRoot()).relativeFilePath(t->cloudPath))}};
            // The end is told to getTaskState once; a second question about the same id fails as
            // unknown. A cancel leaves the entry, so the page can still ask.
            if (method == QLatin1String("getTaskState") && t->status != Uploading)
                m_transfers.remove(t->id); // its end is told
        }
    } else if (method == QLatin1String("getMyCloudDocumentsLocalPath")) {
        result.resultMap["path"] = utf8(cloudRoot());
    } else if (method == QLatin1String("getPersonalPrivateGroup")) {
        result.resultMap["response"] =
            QJsonDocument(QJsonObject{{QStringLiteral("groupid"), QStringLiteral("private-") + account->userId()}})
                .toJson(QJsonDocument::Compact)
                .toStdString();
    } else if (method == QLatin1String("getFolderSize") || method == QLatin1String("scanFolder")) {
        // Both methods measure a folder in the same way. They differ in the key that names it and
        // in the notifications that only scanFolder sends.
        const QString folder = text(in, method == QLatin1String("scanFolder") ? "folderPath" : "localPath");
        if (!QFileInfo(folder).isDir()) {
            fail("not a folder");
        } else {
            const bool scan = method == QLatin1String("scanFolder");
            later(
                call, [folder, stop = m_stopping] { return measure(folder, *stop); },
                [this, call, folder, scan, notify](const Measure& m) {
                    orv::sarn::SarnIpcResult measured;
                    measured.resultMap = {{"size", std::to_string(m.size)},
                                          {"fileCount", std::to_string(m.files)},
                                          {"folderCount", std::to_string(m.folders)}};
                    // What the scan found goes out after the reply, and both in turn with the calls before.
                    replySarn(call, true, measured, [scan, folder, m, notify] {
                        if (!scan)
                            return;
                        // The size goes in as a double, which holds whole numbers exactly up to
                        // 2^53.
                        const QJsonObject info{
                            {"folderPath", folder}, {"fileCount", m.files}, {"size", double(m.size)}};
                        notify("notifyUpdateScanInfo", info);
                        notify("notifySyncFolderScanCompleted", info);
                    });
                });
            return;
        }
    } else if (method == QLatin1String("getSuppotedSyncFolderMode")) {
        result.resultMap["modes"] = "upload";
    } else if (method == QLatin1String("checkSyncFolderPathValid") || method == QLatin1String("doSyncFolderPreCheck")) {
        const QString folder = text(in, "folderPath");
        QString refusal = QFileInfo(folder).isDir() ? localRefusal(folder) : QStringLiteral("not a folder");
        // The count is that of the records now on file, so with 20 there the next folder is
        // refused. A caller that does not send checkLimit as "true" is not limited.
        if (refusal.isEmpty() && text(in, "checkLimit") == QLatin1String("true") && syncRecords().size() >= 20)
            refusal = QStringLiteral("too many sync folders");
        // A refused folder is still a successful call: the verdict is in "valid" and "reason", not
        // in the reply's flag.
        result.resultMap["valid"] = refusal.isEmpty() ? "true" : "false";
        if (!refusal.isEmpty())
            result.resultMap["reason"] = utf8(refusal);
        // Only an explicit "false" starts the copy; when the key is missing the call stays a mere
        // check.
        if (method == QLatin1String("doSyncFolderPreCheck") && text(in, "purePrecheck") == QLatin1String("false")) {
            if (!refusal.isEmpty()) {
                fail("the folder cannot be synchronised");
            } else {
                const QString group = text(in, "groupId").isEmpty() ? QStringLiteral("personal") : text(in, "groupId");
                // The group id becomes part of the path and goes through cloudPlace, so one that
                // contains ".." gives an empty parent and is turned down below.
                const QString parent = cloudPlace(QStringLiteral("sync/") + group);
                const QString target =
                    parent.isEmpty()
                        ? QString()
                        : parent + QLatin1Char('/') + freeName(parent, QFileInfo(folder).fileName(), m_reserved);
                if (target.isEmpty()) {
                    fail("the group is outside the cloud");
                } else {
                    QDir().mkpath(target); // taken now, so that a second sync picks another name
                    later(
                        call, [folder, target, stop = m_stopping] { return copyTree(folder, target, *stop); },
                        [this, call, result, folder, target, group, notify](const Copied& copied) mutable {
                            // Recorded and told in turn with the calls before, whichever copy ends first.
                            release(call, [call, result, folder, target, group, notify, copied]() mutable {
                                // Relative to the cloud root, for example "sync/personal/Docs",
                                // the form in which it is stored and told.
                                const QString cloudPath = QDir(cloudRoot()).relativeFilePath(target);
                                result.resultMap["cloudPath"] = utf8(cloudPath);
                                result.resultMap["fileCount"] = std::to_string(copied.copied);
                                // A folder not copied whole is neither recorded nor told as synchronised.
                                bool whole = copiedWhole(copied, result);
                                if (whole) {
                                    // Read at this point and not before the copy, so a sync
                                    // recorded while this one was copying is kept in the file.
                                    QJsonArray records = syncRecords();
                                    records.append(QJsonObject{
                                        {"folderPath", folder}, {"cloudPath", cloudPath}, {"groupId", group}});
                                    // A sync the profile cannot record is none (a full disk).
                                    if (!saveRecords(records)) {
                                        result.resultCode = 1;
                                        result.result = kNotRecorded;
                                        whole = false;
                                    }
                                }
                                replyNow(call.receiver, call.slot, whole, call.id, result, "orv::sarn::SarnIpcResult");
                                if (!whole)
                                    return;
                                // Both notifications are posted after the reply has gone out, so
                                // the page hears its own answer first.
                                notify("notifySyncFolderChanged", {{"folderPath", folder}, {"cloudPath", cloudPath}});
                                notify("notifySyncStateChanged", {{"folderPath", folder}, {"state", "synced"}});
                            });
                        });
                    return;
                }
            }
        }
    } else if (method == QLatin1String("doDesktopSyncPreCheck")) {
        result.resultMap["result"] = "ok";
        // Nothing is examined here: the caller's file count is echoed, and a missing or unreadable
        // one becomes 0.
        notify("notifyDesktopSyncPrecheckResult", {{"fileCount", text(in, "fileCount").toInt()}, {"result", "ok"}});
    } else if (method == QLatin1String("doSyncToLocalPrecheck")) {
        notify("notifySyncTargetPath", {{"folderPath", text(in, "folderPath")}, {"groupId", text(in, "groupId")}});
    } else if (method == QLatin1String("getSyncFolderIsNeedRepairOverlayIcon")) {
        result.resultMap["needRepair"] = "false";
    } else if (method == QLatin1String("getAddSyncFolderRecentFileList")) {
        // Returns the sync records themselves as JSON, the same list that getSyncFolderCount
        // counts.
        result.resultMap["list"] = QJsonDocument(syncRecords()).toJson(QJsonDocument::Compact).toStdString();
    } else if (method == QLatin1String("getSyncFolderCount")) {
        result.resultMap["count"] = std::to_string(syncRecords().size());
    } else if (method == QLatin1String("doSyncToLocal")) {
        const QString source = cloudPlace(text(in, "fileId"));
        const QString target = text(in, "folderPath");
        const QString refusal = localRefusal(target);
        // An empty fileId maps to the root, so the last test also catches a call that names no
        // folder.
        if (source.isEmpty() || !QFileInfo(source).isDir() || source == cloudRoot()) {
            fail("no such cloud folder");
        } else if (!refusal.isEmpty()) {
            fail("the local folder cannot be written");
            result.resultMap["reason"] = utf8(refusal);
        } else {
            // The cloud folder keeps its name inside the local one: "sync/personal/Docs" to
            // /home/u/x goes to /home/u/x/Docs.
            const QString local = target + QLatin1Char('/') + QFileInfo(source).fileName();
            // The copy is guarded, since a permitted target may have forbidden places below it.
            // Files already there are skipped, so a repeated call fills in what is missing.
            later(
                call, [source, local, stop = m_stopping] { return copyTree(source, local, *stop, true); },
                [this, call, local](const Copied& copied) {
                    orv::sarn::SarnIpcResult done;
                    done.resultMap = {{"fileCount", std::to_string(copied.copied)},
                                      {"skipped", std::to_string(copied.skipped)},
                                      {"localPath", utf8(local)}};
                    // The counts are sent in both cases, so a page can tell how far an incomplete
                    // copy got.
                    replySarn(call, copiedWhole(copied, done), done);
                });
            return;
        }
    } else if (method == QLatin1String("doChangeSyncPath")) {
        const QString refusal = localRefusal(text(in, "newPath"));
        QJsonArray records = syncRecords();
        bool found = false;
        // Changes the record only; no files are moved. Every record with the old path is changed,
        // in memory until saveRecords below.
        for (auto it = records.begin(); it != records.end(); ++it) {
            QJsonObject record = it->toObject();
            if (record.value(QLatin1String("folderPath")).toString() == text(in, "oldPath")) {
                record.insert(QStringLiteral("folderPath"), text(in, "newPath"));
                *it = record;
                found = true;
            }
        }
        // Nothing is written unless the new path may be used and a record was found. When both are
        // wrong, the path is what gets reported.
        if (!refusal.isEmpty() || !found)
            fail(refusal.isEmpty() ? "no such sync folder" : "the new path cannot be used");
        else if (!saveRecords(records))
            fail(kNotRecorded);
    } else {
        ok = false; // a method this service does not know
    }
    // The common exit of the branches that did not return, with ok as they left it.
    replySarn(call, ok, result);
}

void KLocalCloudService::replySarn(const Pending& call, bool ok, const orv::sarn::SarnIpcResult& result,
                                   const std::function<void()>& then)
{
    reply(call, ok, result, "orv::sarn::SarnIpcResult", then);
}

} // namespace dorodaz

#include "localcloud.moc"
