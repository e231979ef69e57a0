/*
 * Builds the suite's folder paths from the profile and decides which paths a file operation must
 * keep away from. A fixed table, the base folders its names are joined to and the profile itself
 * make up the list of locations. ForbiddenPlaces takes that list once, when it is constructed,
 * together with where each place leads through links, and then answers for many paths without
 * building it again. The comparisons work on the text of cleaned paths, so both sides have to be
 * brought into the same form first.
 */
#include "qmr/dirs.h"

#include "dorodaz/profile.h"
#include "qmr/pathgate.h"
#include "win32/launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVector>

#include <unistd.h>

namespace qmr::dirs {

// Compares text only, so both paths have to be clean already. The character after the prefix must
// be a slash: "/usr" holds "/usr" and "/usr/bin" but not "/usrlocal". A folder that ends in a
// slash, such as "/", holds whatever starts with it. An empty folder holds nothing; without that
// test an unset location would match every path.
bool isAtOrBelow(const QString& path, const QString& folder)
{
    if (folder.isEmpty() || !path.startsWith(folder))
        return false;
    return path.size() == folder.size() || folder.endsWith(QLatin1Char('/')) ||
           path.at(folder.size()) == QLatin1Char('/');
}

namespace {

// Backslashes are turned first, because cleanPath takes them for ordinary characters on Linux:
// "a\b/../c" becomes "a/c", where cleaning alone would give "c". An empty path stays empty, and
// baseFolders relies on that to drop an unset variable.
QString clean(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(p);
}

} // namespace

// An empty path is passed on and nothing is made. A failed mkpath is not reported: the path comes
// back either way, and the caller finds out when it uses the folder.
QString officeData(bool create)
{
    QString folder = dorodaz::KProfile::filePath(QStringLiteral("data"));
    if (create && !folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

QString officeInstallRoot() { return dorodaz::KProfile::filePath(QStringLiteral("suite")); }

// An empty root stays empty. Appending to it would give "/videre6", a path at the top of the file
// system; the functions below that build on a root or home folder keep the same rule.
QString officeHome()
{
    const QString root = officeInstallRoot();
    return root.isEmpty() ? root : root + QStringLiteral("/videre6");
}

// The path comes back whether or not it exists. Only `exists` tells, and it is true for a folder,
// not for a file of that name. An empty `subPath` asks about the home folder itself.
QString frameworks(const QString& subPath, bool* exists)
{
    QString folder = officeHome();
    if (!folder.isEmpty() && !subPath.isEmpty())
        folder += QLatin1Char('/') + subPath;
    if (exists)
        *exists = !folder.isEmpty() && QFileInfo(folder).isDir();
    return folder;
}

QString tollbrixHome()
{
    const QString root = officeInstallRoot();
    return root.isEmpty() ? root : root + QStringLiteral("/home");
}

QString launchExePath()
{
    const QString home = officeHome();
    return home.isEmpty() ? home : home + QStringLiteral("/orvlaunch");
}

QString compactLaunchExePath()
{
    const QString home = officeHome();
    return home.isEmpty() ? home : home + QStringLiteral("/orvlaunch-compact");
}

namespace {

// Where a forbidden location's name is taken from.
enum class Base {
    System,  // an absolute path
    Home,    // below the home folder
    Config,  // below the configuration folder: $XDG_CONFIG_HOME, and ~/.config
    Data,    // below the data folder: $XDG_DATA_HOME, and ~/.local/share
    Runtime, // below the user's runtime folder: $XDG_RUNTIME_DIR, and /run/user/UID
};

// One row of the table below. The name is joined to each folder of its base, so a Config or Data
// row can give two locations.
struct ForbiddenLocation
{
    Base base;
    // Absolute for System and used as it stands; for the other bases relative, without a leading
    // slash. Empty means the base folder itself.
    const char* name;
    const char* reason;
};

// The places no download, copy, extraction or removal may touch, the root and the home folder
// first: what the system runs, and what the user's shells, login, desktop and session manager read
// or run on their own, so that a file placed there runs as the user at the next login, shell or
// session, or lets others in.
constexpr ForbiddenLocation kForbiddenLocations[] = {
    {Base::System, "/", "a removal or a file there takes the whole system"},
    {Base::Home, "", "a removal or a file there takes the user's whole space"},
    {Base::System, "/bin", "the system's programs"},
    {Base::System, "/boot", "what the machine starts from"},
    {Base::System, "/dev", "the devices"},
    {Base::System, "/etc", "the system's settings"},
    {Base::System, "/lib", "the system's libraries"},
    {Base::System, "/lib32", "the system's libraries"},
    {Base::System, "/lib64", "the system's libraries"},
    {Base::System, "/libx32", "the system's libraries"},
    {Base::System, "/proc", "the kernel's view of the processes"},
    {Base::System, "/run/systemd", "the system's service manager starts the runtime units there"},
    {Base::System, "/sbin", "the system's programs"},
    {Base::System, "/sys", "the kernel's view of the devices"},
    {Base::System, "/usr", "the system's programs and libraries"},
    {Base::System, "/var/lib", "the system's state"},
    {Base::System, "/var/log", "the system's logs"},
    {Base::System, "/var/spool", "the system's queues, timed jobs among them"},
    {Base::Home, ".profile", "sh, dash and bash run it at login, and display managers at a session's start"},
    {Base::Home, ".shrc", "POSIX shells run it at each start through ENV"},
    {Base::Home, ".bashrc", "bash runs it at each interactive start"},
    {Base::Home, ".bash_profile", "bash runs it at login"},
    {Base::Home, ".bash_login", "bash runs it at login"},
    {Base::Home, ".bash_logout", "bash runs it when a login shell ends"},
    {Base::Home, ".bash_aliases", "the system's .bashrc runs it"},
    {Base::Home, ".bash_completion", "bash-completion runs it at each interactive start of bash"},
    {Base::Home, ".zshenv", "zsh runs it at every start, a script's included"},
    {Base::Home, ".zprofile", "zsh runs it at login"},
    {Base::Home, ".zshrc", "zsh runs it at each interactive start"},
    {Base::Home, ".zlogin", "zsh runs it at login"},
    {Base::Home, ".zlogout", "zsh runs it when a login shell ends"},
    {Base::Home, ".kshrc", "ksh runs it at each interactive start"},
    {Base::Home, ".mkshrc", "mksh runs it at each interactive start"},
    {Base::Home, ".cshrc", "csh and tcsh run it at each start"},
    {Base::Home, ".tcshrc", "tcsh runs it at each start"},
    {Base::Home, ".login", "csh and tcsh run it at login"},
    {Base::Home, ".logout", "csh and tcsh run it when a login shell ends"},
    {Base::Home, ".xprofile", "display managers run it at the start of an X session"},
    {Base::Home, ".xsessionrc", "the system's X session runs it"},
    {Base::Home, ".xsession", "an X session runs it as the session itself"},
    {Base::Home, ".Xsession", "an X session runs it as the session itself"},
    {Base::Home, ".Xclients", "an X session runs it as the session itself"},
    {Base::Home, ".xinitrc", "startx runs it as the session"},
    {Base::Home, ".xserverrc", "startx runs it as the X server"},
    {Base::Home, ".xinputrc", "the input method setup runs it at the start of an X session"},
    {Base::Home, ".gnomerc", "the system's X session runs it for GNOME"},
    {Base::Home, ".pam_environment", "login sets the variables it names, LD_PRELOAD among them"},
    {Base::Home, ".ssh", "keys there let others in, and an ssh login runs rc there"},
    {Base::Home, ".local/bin", "a folder on the PATH: what is there runs in the stead of the programs called"},
    {Base::Home, "bin", "a folder on the PATH once it exists (the system's .profile puts it there)"},
    {Base::Home, ".kde/Autostart", "KDE 4 runs what is there at login"},
    {Base::Home, ".kde/env", "KDE 4 runs the scripts there at login"},
    {Base::Home, ".kde/shutdown", "KDE 4 runs the scripts there at logout"},
    {Base::Home, ".kde4/Autostart", "KDE 4 runs what is there at login"},
    {Base::Home, ".kde4/env", "KDE 4 runs the scripts there at login"},
    {Base::Home, ".kde4/shutdown", "KDE 4 runs the scripts there at logout"},
    {Base::Config, "autostart", "XDG desktops (GNOME, KDE, Xfce, LXQt) start what its launchers name at login"},
    {Base::Config, "autostart-scripts", "KDE Plasma runs the scripts there at login"},
    {Base::Config, "plasma-workspace", "KDE Plasma runs the scripts of env/ at login and of shutdown/ at logout"},
    {Base::Config, "systemd", "the user's service manager starts the units there and reads its settings there"},
    {Base::Config, "environment.d", "the user's service manager sets its variables for the whole session"},
    {Base::Config, "fish", "fish runs config.fish, conf.d/ and functions/ there at each start"},
    {Base::Config, "openbox", "Openbox runs autostart and environment there at the start of its session"},
    {Base::Config, "xfce4/xinitrc", "Xfce runs it as the session"},
    {Base::Config, "lxsession", "LXDE starts what its autostart names at login"},
    {Base::Config, "user-dirs.dirs", "the desktop's user-folder tools read it as a shell script at login"},
    {Base::Config, "mimeapps.list", "it chooses the program the desktop's opener starts for a document"},
    {Base::Data, "applications", "the desktop runs the launchers there, and its opener chooses among them"},
    {Base::Data, "systemd/user", "the user's service manager starts the units there"},
    {Base::Data, "dbus-1/services", "the session bus starts the programs named there on demand"},
    {Base::Data, "gnome-shell/extensions", "GNOME Shell runs the code there at login"},
    {Base::Data, "bash-completion", "bash runs the completions there"},
    {Base::Data, "mime", "the type database by which the host and the desktop tell a document"},
    {Base::Runtime, "systemd", "the user's service manager starts the runtime units there"},
};

// The folder each base stands for: the one the system's variables give, and the default when
// they give another, since the user's login may not have them.
QStringList baseFolders(Base base, const QString& home)
{
    QStringList folders;
    // Leaves out empty folders and repeats. With XDG_CONFIG_HOME unset, for instance, both Config
    // lines give ~/.config, which is then listed once.
    const auto add = [&folders](const QString& folder) {
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    };
    switch (base) {
    case Base::System:
        // Only a placeholder that makes the loop over the folders run once for a System row;
        // locations() takes the row's name as the whole path.
        add(QStringLiteral("/"));
        break;
    case Base::Home:
        add(home);
        break;
    case Base::Config:
        add(clean(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        add(home + QStringLiteral("/.config"));
        break;
    case Base::Data:
        add(clean(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
        add(home + QStringLiteral("/.local/share"));
        break;
    case Base::Runtime:
        // An unset variable gives an empty text, which `add` drops; the path by user id remains,
        // such as /run/user/1000 for user 1000.
        add(clean(qEnvironmentVariable("XDG_RUNTIME_DIR")));
        add(QStringLiteral("/run/user/%1").arg(::getuid()));
        break;
    }
    return folders;
}

// A forbidden place under its own name, before any link is followed. The reason points at a
// literal of the table or of locations(), so the bare pointer stays valid.
struct Location
{
    QString path;
    const char* reason;
    bool itself; // the folder itself is forbidden, not what lies below it
};

// Where a location leads, its own last link included, as a write through it would land: a start-up
// file kept elsewhere and linked into place (as dotfiles are) is forbidden where it is kept.
QString leadsTo(const QString& location)
{
    const QFileInfo info(location);
    // Empty when the place does not exist, or when it is a link whose target does not exist.
    QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // A write through a link without a target would create the target, so the target is what gets
    // followed further. If ~/.bashrc links to a missing ~/dots/bashrc, the answer is worked out
    // from ~/dots/bashrc. A place that is simply absent is followed from its own path.
    return gate::reachedPath(info.isSymLink() ? info.symLinkTarget() : location);
}

QVector<Location> locations()
{
    const QString home = clean(QDir::homePath());
    // Each base's folders are looked up once: a check of a path builds this list anew.
    QStringList bases[int(Base::Runtime) + 1];
    // The enumerators index the array, so Runtime has to stay the last one of Base: a value added
    // after it would fall outside.
    for (int base = 0; base <= int(Base::Runtime); ++base)
        bases[base] = baseFolders(Base(base), home);
    QVector<Location> found;
    for (const ForbiddenLocation& row : kForbiddenLocations) {
        const QLatin1String name(row.name);
        for (const QString& folder : bases[int(row.base)]) {
            // With the home folder "/home/u", the Home row ".ssh" gives "/home/u/.ssh", the empty
            // name gives "/home/u", and the System row "/bin" stays "/bin".
            const QString path = row.base == Base::System ? QString(name)
                                 : name.isEmpty()         ? folder
                                                          : clean(folder + QLatin1Char('/') + name);
            // The root and the home folder are forbidden only as themselves. If what lies below
            // them counted too, "/" would hold every absolute path and the home folder every
            // document of the user.
            const bool itself = name.isEmpty() || (row.base == Base::System && name == QLatin1String("/"));
            found.append({path, row.reason, itself});
        }
    }
    // The profile holds everything the host reads to decide: registry, trust, store, switches,
    // account, logs and the install root. Only its data folder is the pages'.
    const QString profile = dorodaz::KProfile::path();
    // The whole profile is listed, its data folder included. The exception for that folder is made
    // in ForbiddenPlaces::reason, so a caller that works from the bare list does not get it.
    if (!profile.isEmpty())
        found.append({clean(profile), "the host decides by it what to trust and run", false});
    return found;
}

} // namespace

// Gives the locations under their own names; where their links lead is worked out only by the
// ForbiddenPlaces constructor.
QStringList forbiddenLocations()
{
    QStringList paths;
    for (const Location& location : locations())
        paths << location.path;
    return paths;
}

// Takes a snapshot: the environment, the profile's path and the links are read here and not again.
// A link made or changed later is seen only by a new object.
ForbiddenPlaces::ForbiddenPlaces()
{
    for (const Location& location : locations())
        m_locations.append(
            {location.path, leadsTo(location.path), QString::fromLatin1(location.reason), location.itself});
    const QString profile = dorodaz::KProfile::path();
    if (!profile.isEmpty()) {
        // Cleaned just as in locations(), because reason() recognises the profile's entry by
        // comparing these two texts.
        m_profile = clean(profile);
        m_profileData = clean(profile + QStringLiteral("/data"));
        // The data folder can be reached through a link, so both forms are kept and a path given
        // in either one counts as inside it.
        m_profileDataReached = gate::reachedPath(m_profileData);
    }
}

bool ForbiddenPlaces::holds(const QString& path) const { return !reason(path).isEmpty(); }

// An empty answer means that no location holds the path; a blank path gets one too. The path is
// cleaned, so "/usr/../etc/x" is judged as "/etc/x", but its own links are not followed here: a
// caller that wants them counted passes the path they lead to. When several locations hold a path,
// the first one listed gives the reason.
QString ForbiddenPlaces::reason(const QString& path) const
{
    if (path.trimmed().isEmpty())
        return {};
    const QString p = clean(path);
    for (const Entry& entry : m_locations) {
        // A location is known by its name and by where that name leads.
        for (const QString& folder : {entry.location, entry.reached}) {
            // An `itself` entry needs the very same path, the others take all that lies below.
            // With the home folder "/home/u", the home entry lets "/home/u/a.txt" pass, while the
            // entry for .ssh holds "/home/u/.ssh/config".
            if (entry.itself ? p != folder : !isAtOrBelow(p, folder))
                continue;
            // Only the profile's entry has an exception to look at; any other location that
            // matches decides at once.
            if (m_profile.isEmpty() || entry.location != m_profile)
                return entry.reason;
            // The profile is the last entry, so a data path that a row of the table holds has
            // already been answered. Here the data folder is merely let through.
            if (!isAtOrBelow(p, m_profileData) && !isAtOrBelow(p, m_profileDataReached))
                return entry.reason;
        }
    }
    return {};
}

// The reverse of holds(): whether an operation on a whole folder would take a forbidden place with
// it. With the home folder "/home/u", no row of the table holds "/home", yet the answer for it is
// true, as the home folder lies in it. Places count whether or not they exist. The folder is
// compared as given, so it has to be clean already.
bool ForbiddenPlaces::liesWithin(const QString& folder) const
{
    for (const Entry& entry : m_locations) {
        for (const QString& location : {entry.location, entry.reached})
            if (!location.isEmpty() && isAtOrBelow(location, folder))
                return true;
    }
    return false;
}

// Builds the whole list and follows its links for a single answer. For many paths, keep one
// ForbiddenPlaces and ask that.
bool inBlacvOvirivuvDir(const QString& path) { return ForbiddenPlaces().holds(path); }

// Goes by win32::runsCode alone; the forbidden locations play no part in it.
bool isFileFormatSafe(const QString& path) { return !win32::runsCode(path); }

} // namespace qmr::dirs
