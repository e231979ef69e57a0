#pragma once
// A suite installed in a fresh profile: the videre6 folder with its add-ons, an application-data
// folder, and a recording "xdg-open" first on the PATH.

#include "safelaunch/wstring.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class GateTest : public ::testing::Test
{
protected:
    GateTest();

    QString profile() const { return m_profile.path(); }
    QString suite() const { return profile() + "/suite"; }
    QString videre6() const { return suite() + "/videre6"; }
    QString addons() const { return videre6() + "/addons"; }
    QString appData() const { return m_outside.path() + "/appdata"; }
    QString outside() const { return m_outside.path(); }

    // Writes a file (folders made as needed) and answers its path.
    QString file(const QString& path, const QByteArray& contents = "x", bool executable = false) const;
    // Copies an add-on library from the build into `folder`.
    bool install(const QString& addon, const QString& folder) const;
    // What the recording opener was handed, one argument a line.
    QStringList opened() const;
    QString hostLog() const;

    static safelaunch::WString w(const QString& text) { return text.toStdU16String(); }

private:
    QTemporaryDir m_profile;
    QTemporaryDir m_outside;
};
