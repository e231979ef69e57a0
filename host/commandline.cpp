/*
 * Turns the program's arguments into options or an error text, and works out the address of the
 * page to show. parseCommandLine() walks the list once, stops at the first bad argument and keeps
 * the page as plain text; pageUrl() resolves such a text against a working folder, and startPage()
 * looks for the default page on disk. Nothing here prints or exits: failures go back to the caller
 * as an error text or an empty address.
 */
#include "commandline.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace dorodaz::host {

namespace {

// "--name VALUE" or "--name=VALUE"; false when the value is missing.
bool takeValue(const QStringList& arguments, int& i, const QString& name, QString& value)
{
    const QString& argument = arguments.at(i);
    if (argument.startsWith(name + QLatin1Char('='))) {
        value = argument.mid(name.size() + 1);
        return true;
    }
    if (i + 1 >= arguments.size())
        return false;
    // Moves the caller's own index onto the value, so that its loop does not read the value again
    // as an argument.
    value = arguments.at(++i);
    return true;
}

bool isOption(const QString& argument, const QString& name)
{
    // The "=" is part of the test so that "--profiles" does not pass for "--profile".
    return argument == name || argument.startsWith(name + QLatin1Char('='));
}

} // namespace

QString usageText()
{
    return QStringLiteral("usage: dorodaz-host [--headless] [--profile DIR] [--timeout SECONDS] [PAGE]\n"
                          "  --headless         run without a display; status 1 on an uncaught error,\n"
                          "                     an unhandled rejection, a failed load or the time-out\n"
                          "  --profile DIR      the folder that holds all state\n"
                          "  --timeout SECONDS  how long a headless page may run (default 60)\n"
                          "  PAGE               a file or an http(s) address (default: the start page)\n");
}

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    ParsedCommandLine parsed;
    HostOptions& options = parsed.options;
    bool pageSeen = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString value;
        if (!argument.startsWith(QLatin1Char('-'))) {
            if (pageSeen)
                return {options, QStringLiteral("too many arguments: %1").arg(argument)};
            options.page = argument;
            // A flag of its own, because an empty argument also counts as the page and leaves
            // options.page empty.
            pageSeen = true;
        } else if (argument == QLatin1String("--headless")) {
            options.headless = true;
        } else if (isOption(argument, QStringLiteral("--profile"))) {
            // "--profile=" yields an empty value, which is refused here because an empty profile
            // stands for the default one.
            if (!takeValue(arguments, i, QStringLiteral("--profile"), value) || value.isEmpty())
                return {options, QStringLiteral("--profile needs a folder")};
            options.profile = value;
        } else if (isOption(argument, QStringLiteral("--timeout"))) {
            if (!takeValue(arguments, i, QStringLiteral("--timeout"), value))
                return {options, QStringLiteral("--timeout needs a number of seconds")};
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            // QTimer counts in int milliseconds.
            if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 2e6)
                return {options, QStringLiteral("bad number of seconds: %1").arg(value)};
            options.timeoutSeconds = seconds;
        } else {
            return {options, QStringLiteral("unknown option: %1").arg(argument)};
        }
    }
    return parsed;
}

QUrl pageUrl(const QString& page, const QString& workingDir)
{
    for (const char* scheme : {"http:", "https:", "file:"}) {
        if (page.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) {
            const QUrl url(page, QUrl::StrictMode);
            // A file address needs no host, but "http:index.html" has none either and so gives an
            // empty address.
            return url.isValid() && (url.isLocalFile() || !url.host().isEmpty()) ? url : QUrl();
        }
    }
    return QUrl::fromLocalFile(QDir(workingDir).absoluteFilePath(page));
}

QUrl startPage(const QString& programDir)
{
    const QString candidates[] = {programDir + QLatin1String("/../share/dorodaz/examples/index.html"),
                                  QStringLiteral(DZ_SOURCE_DIR "/examples/index.html")};
    for (const QString& candidate : candidates) {
        // The file test comes first, as canonicalFilePath() is empty for a missing file. It also
        // resolves the ".." in the installed candidate.
        if (QFileInfo(candidate).isFile())
            return QUrl::fromLocalFile(QFileInfo(candidate).canonicalFilePath());
    }
    return {};
}

} // namespace dorodaz::host
