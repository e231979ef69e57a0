// The forbidden locations: what the shells, the login and the desktops of this platform read or
// run on their own, each refused for its reason, and what lies beside them left alone.

#include "dorodaz/profile.h"
#include "qmr/dirs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// A home folder of its own, with the configuration and data folders elsewhere, as the system's
// variables may put them: a location counts below either.
class ForbiddenLocations : public ::testing::Test
{
protected:
    ForbiddenLocations()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            m_saved.append({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.path() + "/config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.path() + "/data"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_root.path() + "/runtime"));
        QDir().mkpath(home());
        dorodaz::KProfile::open(m_root.path() + "/profile");
    }
    ~ForbiddenLocations() override
    {
        for (const auto& [name, value] : m_saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    QString home() const { return m_root.path() + "/home"; }
    QString root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
    QList<QPair<const char*, QByteArray>> m_saved;
};

} // namespace

TEST_F(ForbiddenLocations, EachPlaceThatRunsCodeIsRefusedForItsReason)
{
    const QString h = home();
    const struct
    {
        QString path;
        const char* reason; // a word of the reason; empty: the place may be written
    } cases[] = {
        {h + "/.bash_aliases", "bashrc"},
        {h + "/.bash_logout", "bash"},
        {h + "/.bash_completion", "bash-completion"},
        {h + "/.zshenv", "zsh"},
        {h + "/.zlogin", "zsh"},
        {h + "/.zlogout", "zsh"},
        {h + "/.kshrc", "ksh"},
        {h + "/.mkshrc", "mksh"},
        {h + "/.cshrc", "csh"},
        {h + "/.tcshrc", "tcsh"},
        {h + "/.login", "csh"},
        {h + "/.shrc", "POSIX"},
        {h + "/.profile", "login"},
        {h + "/.xinitrc", "startx"},
        {h + "/.xserverrc", "startx"},
        {h + "/.xsession", "X session"},
        {h + "/.xinputrc", "input method"},
        {h + "/.pam_environment", "LD_PRELOAD"},
        {h + "/.ssh/authorized_keys", "keys"},
        {h + "/.ssh/rc", "keys"},
        {h + "/bin/ls", "PATH"},
        {h + "/.local/bin/ls", "PATH"},
        {h + "/.kde/Autostart/x.sh", "KDE"},
        // Below the configuration folder the variables name, and below ~/.config too.
        {root() + "/config/autostart/x.desktop", "login"},
        {h + "/.config/autostart/x.desktop", "login"},
        {root() + "/config/plasma-workspace/env/x.sh", "Plasma"},
        {root() + "/config/autostart-scripts/x.sh", "Plasma"},
        {root() + "/config/systemd/user/x.service", "service manager"},
        {root() + "/config/systemd/user.conf", "service manager"},
        {root() + "/config/environment.d/x.conf", "service manager"},
        {root() + "/config/fish/config.fish", "fish"},
        {root() + "/config/fish/conf.d/x.fish", "fish"},
        {root() + "/config/openbox/autostart", "Openbox"},
        {root() + "/config/user-dirs.dirs", "shell script"},
        {root() + "/config/mimeapps.list", "opener"},
        // Below the data folder the variables name, and below ~/.local/share too.
        {root() + "/data/systemd/user/x.service", "service manager"},
        {h + "/.local/share/systemd/user/x.service", "service manager"},
        {root() + "/data/applications/x.desktop", "launchers"},
        {root() + "/data/dbus-1/services/x.service", "session bus"},
        {root() + "/data/gnome-shell/extensions/x/extension.js", "GNOME"},
        {root() + "/data/mime/packages/x.xml", "type database"},
        {QStringLiteral("/run/user/%1/systemd/user/x.service").arg(::getuid()), "runtime units"},
        {root() + "/runtime/systemd/transient/x.service", "runtime units"},
        {"/run/systemd/system/x.service", "runtime units"},
        {"/etc/profile.d/x.sh", "settings"},
        {root() + "/profile/registry.json", "trust"},
        {h, "whole space"},
        {"/", "whole system"},
        // Beside them: what no shell or desktop runs.
        {h + "/notes.txt", ""},
        {h + "/.bash_history", ""},
        {h + "/.bashrc.txt", ""},
        {h + "/binder/x", ""},
        {root() + "/config/other/x.conf", ""},
        {root() + "/config/fishing/x", ""},
        {root() + "/data/other/x", ""},
        {root() + "/profile/data/page.txt", ""},
        {"/x.txt", ""},
        {"/run/media/user/stick/x.txt", ""},
        {root() + "/runtime/gvfs/share/x.txt", ""},
    };
    const qmr::dirs::ForbiddenPlaces forbidden;
    for (const auto& c : cases) {
        const QString reason = forbidden.reason(c.path);
        EXPECT_EQ(forbidden.holds(c.path), *c.reason != '\0') << c.path.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << c.path.toStdString() << ": " << reason.toStdString();
    }
}

TEST_F(ForbiddenLocations, ALocationThatIsALinkCountsWhereItLeads)
{
    // Kept elsewhere, as a dotfiles folder is, and linked into place.
    QDir().mkpath(root() + "/dotfiles/fish");
    QDir().mkpath(root() + "/config");
    ASSERT_TRUE(QFile::link(root() + "/dotfiles/fish", root() + "/config/fish"));
    // And one linked to a file not made yet.
    ASSERT_TRUE(QFile::link(root() + "/dotfiles/zshrc", home() + "/.zshrc"));
    const qmr::dirs::ForbiddenPlaces forbidden;
    EXPECT_TRUE(forbidden.holds(root() + "/dotfiles/fish/config.fish"));
    EXPECT_TRUE(forbidden.holds(root() + "/dotfiles/zshrc"));
    EXPECT_FALSE(forbidden.holds(root() + "/dotfiles/notes.txt"));
    // Removing a folder would take a location along, by its name or where it leads.
    EXPECT_TRUE(forbidden.liesWithin(root() + "/dotfiles"));
    EXPECT_TRUE(forbidden.liesWithin(home() + "/.kde"));
    EXPECT_FALSE(forbidden.liesWithin(home() + "/Documents"));
}
