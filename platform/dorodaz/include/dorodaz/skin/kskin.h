#pragma once
// The application's skin: which theme draws the program, the users' choices of skin and their
// history. The host makes one, as a child of the application object.

#include "dorodaz/skin/kthemeloader.h"

#include <QObject>
#include <QStringList>

class KLiteSkin : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void skinChanged();
};

class KSkin : public KLiteSkin
{
    Q_OBJECT
public:
    // Themes are read from `themeFolder` as NAME.xml; empty means the built-in "light" and "dark".
    explicit KSkin(QObject* parent = nullptr, const QString& themeFolder = {});
    ~KSkin() override;

    // The user whose choices are recorded: the signed-in one, "local" before anyone signs in.
    QString getUserId() const;
    // Records the user's skin for the applications; false when the profile could not keep it.
    bool setUserUsingSkin(const QString& userId, const QString& skinName, const QStringList& apps);
    // The user's recorded skin for an application, or empty.
    QString userUsingSkin(const QString& userId, const QString& app) const;
    // Loads the theme of that name and draws with it; false for a theme there is none of.
    virtual bool applySkin(const QString& skinName, bool quiet);
    // Draws with the skin the user chose for the application, or with `fallback` when the host
    // has no skin of the recorded name (a failed switch stays recorded).
    bool applyUserSkin(const QString& app, const QString& fallback);
    // Puts the skin first in the user's history; false when the profile could not keep it.
    bool addCurrentUserSkinHistory(const QString& skinName);
    QStringList currentUserSkinHistory() const;

    QString themePath(const QString& skinName) const;

private:
    QString m_themeFolder;
    KThemeLoader m_theme;
};
