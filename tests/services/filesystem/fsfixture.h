#pragma once
// A page with FileSystem, a scratch folder outside the profile and a recording "xdg-open".

#include "scriptpage.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// An option object written as a list of keys and values.
inline QJsonObject options(std::initializer_list<std::pair<QString, QJsonValue>> entries)
{
    QJsonObject o;
    for (const auto& [key, value] : entries)
        o.insert(key, value);
    return o;
}

class FileSystemTest : public ::testing::Test
{
protected:
    FileSystemTest();

    QJsonValue fs(const QString& member, const QJsonArray& args = {})
    {
        return page.call("FileSystem." + member, args);
    }
    QString scratch() const { return m_scratch.path(); }
    QString file(const QString& name, const QByteArray& contents = "x") const;
    QByteArray contents(const QString& path) const;
    QStringList opened() const;

    ScriptPage page;

private:
    QTemporaryDir m_scratch;
};
