#pragma once
// Writes a JSON file into the test's profile, such as the runtime's configuration values.

#include "dorodaz/profile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

inline void writeProfileJson(const QString& relative, const QJsonObject& contents)
{
    const QString path = dorodaz::KProfile::filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(dorodaz::KProfile::writeAtomically(path, QJsonDocument(contents).toJson()));
}
