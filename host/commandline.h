#pragma once
// The host's command line: dorodaz-host [--headless] [--profile DIR] [--timeout SECONDS] [PAGE]

#include <QString>
#include <QStringList>
#include <QUrl>

namespace dorodaz::host {

struct HostOptions
{
    bool headless = false;
    QString profile;            // empty: the default profile
    double timeoutSeconds = 60; // headless only
    QString page;               // empty: the start page
};

struct ParsedCommandLine
{
    HostOptions options;
    QString error; // empty when the command line is good
};

// The arguments without the program name.
ParsedCommandLine parseCommandLine(const QStringList& arguments);
QString usageText();

// A page argument as an address: http(s) and file addresses as given, anything else a path
// taken from `workingDir`. Empty for a malformed address.
QUrl pageUrl(const QString& page, const QString& workingDir);

// The start page: installed beside the program, else in the source tree it was built from.
// Empty when neither has it.
QUrl startPage(const QString& programDir);

} // namespace dorodaz::host
