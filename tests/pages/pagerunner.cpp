// Runs one page test: the host with a fresh profile, and, for pages that need other origins,
// two web servers on the loopback address that serve the test pages.
//
//     page_runner [--status N] [--stdout REGEX] [--stderr REGEX] [--serve DIR] [--most-fds N]
//                 [--most-rss MB] [--most-threads N] [--most-growth MB] [--owner-only DIR]
//                 -- PROGRAM ARGUMENTS...
//
// In the arguments "{profile}" becomes the fresh profile folder, and "{server}" and "{other}"
// the two servers' addresses (two ports: two origins). The test passes when the program ends
// with status N (default 0), its output matches REGEX, and no line of it starts with "FAIL".
// With --stderr, every line of the program's standard error must match that REGEX as a whole.
// With a most, each line "sample NAME" of the output counts the program's open descriptors,
// threads and resident megabytes (--most-rss); the test passes only when there was such a line and
// no count was above its most.
// With --most-growth, a line "memory from" starts watching the program's resident memory, read
// every few milliseconds, and a line "memory to NAME" ends it: the most it grew in between must be
// no more than MB megabytes, and there must be such a line.
// With --owner-only, each line "owner-only NAME" looks at the files in DIR while the program
// holds them, and then makes NAME.checked beside DIR for it to go on; the test passes only when
// there was such a line and every look found files, none of them open to other users.

#include "hostsample.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMultiMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace {

// Answers GET requests with the files of one folder, a request a connection. A few addresses do
// what tests of the bridge need of a server:
//   /redirect?to=ADDRESS  answers 307 to ADDRESS (decoded)
//   /hang                 never answers
//   /hold?KEY             answers once /release?KEY was asked, of either server
class PageServer : public QTcpServer
{
public:
    explicit PageServer(QString root) : m_root(std::move(root))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    void answer(QTcpSocket* socket)
    {
        if (!socket->canReadLine())
            return;
        disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        // "GET /path?query HTTP/1.1"
        const QList<QByteArray> request = socket->readLine().trimmed().split(' ');
        const QString target = request.size() == 3 ? QString::fromUtf8(request[1]) : QString();
        const QString path = target.section(QLatin1Char('?'), 0, 0);
        const QString query = target.section(QLatin1Char('?'), 1);
        if (path == QLatin1String("/hang"))
            return;
        if (path == QLatin1String("/hold")) {
            held().insert(query, socket);
            return;
        }
        if (path == QLatin1String("/release")) {
            for (QTcpSocket* waiting : held().values(query))
                finish(waiting, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n", "released");
            held().remove(query);
        }
        if (path == QLatin1String("/redirect")) {
            const QByteArray to = QUrl::fromPercentEncoding(query.section(QLatin1String("to="), 1).toLatin1()).toUtf8();
            return finish(socket, "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + to + "\r\n", {});
        }
        const QString file = QDir::cleanPath(m_root + path);
        QFile content(file);
        QByteArray head = "HTTP/1.1 404 Not Found\r\n";
        QByteArray body;
        if (file.startsWith(m_root + QLatin1Char('/')) && content.open(QIODevice::ReadOnly)) {
            body = content.readAll();
            const QByteArray type = file.endsWith(QLatin1String(".js")) ? "text/javascript" : "text/html";
            head = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "; charset=utf-8\r\n";
        }
        finish(socket, head, body);
    }

    static void finish(QTcpSocket* socket, const QByteArray& head, const QByteArray& body)
    {
        socket->write(head + "Access-Control-Allow-Origin: *\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    static QMultiMap<QString, QTcpSocket*>& held()
    {
        static QMultiMap<QString, QTcpSocket*> sockets;
        return sockets;
    }

    QString m_root;
};

int usage()
{
    std::fputs("usage: page_runner [--status N] [--stdout REGEX] [--stderr REGEX] [--serve DIR] [--most-fds N] "
               "[--most-rss MB] [--most-threads N] [--most-growth MB] [--owner-only DIR] -- PROGRAM ARGUMENTS...\n",
               stderr);
    return 2;
}

// The counts of a process's descriptors and threads, checked against their mosts.
struct Samples
{
    int mostFds = 0;
    int mostThreads = 0;
    int mostRssMb = 0;
    int taken = 0;
    bool over = false;

    bool wanted() const { return mostFds > 0 || mostThreads > 0 || mostRssMb > 0; }
    void take(qint64 pid, const QByteArray& name)
    {
        const int fds = procEntries(QStringLiteral("/proc/%1/fd").arg(pid));
        const int threads = procEntries(QStringLiteral("/proc/%1/task").arg(pid));
        const int rssMb = int(sampleProcess(pid).rssKb / 1024);
        ++taken;
        const bool tooMany = (mostFds > 0 && fds > mostFds) || (mostThreads > 0 && threads > mostThreads) ||
                             (mostRssMb > 0 && rssMb > mostRssMb);
        over = over || tooMany;
        std::fprintf(stderr, "page_runner: sample %s: %d descriptors, %d threads, %d MB%s\n", name.constData(), fds,
                     threads, rssMb, tooMany ? " (too many)" : "");
    }
};

// The files of a folder, each of which must be its owner's alone.
struct OwnerOnly
{
    QString folder;
    int taken = 0;
    bool exposed = false;

    bool wanted() const { return !folder.isEmpty(); }
    void take(const QByteArray& name)
    {
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        int open = 0;
        for (const QString& file : files) {
            struct stat st;
            if (::stat(QFile::encodeName(folder + QLatin1Char('/') + file).constData(), &st) != 0 ||
                (st.st_mode & 077) != 0)
                ++open;
        }
        ++taken;
        exposed = exposed || files.isEmpty() || open > 0;
        std::fprintf(stderr, "page_runner: owner-only %s: %d files, %d open to others\n", name.constData(),
                     int(files.size()), open);
        QFile checked(folder + QStringLiteral("/../") + QString::fromUtf8(name) + QStringLiteral(".checked"));
        if (!checked.open(QIODevice::WriteOnly))
            exposed = true;
    }
};

// The growth of a process's resident memory between two lines of its output, at its highest.
struct Growth
{
    double mostMb = 0;
    double fromKb = -1; // watching when not negative
    double peakKb = 0;
    int taken = 0;
    bool over = false;

    bool wanted() const { return mostMb > 0; }
    void look(qint64 pid)
    {
        if (fromKb >= 0)
            peakKb = std::max(peakKb, sampleProcess(pid).rssKb);
    }
    void take(qint64 pid, const QByteArray& line)
    {
        if (line == "from") {
            fromKb = peakKb = sampleProcess(pid).rssKb;
            return;
        }
        if (!line.startsWith("to ") || fromKb < 0)
            return;
        look(pid);
        const double grewMb = (peakKb - fromKb) / 1024;
        ++taken;
        over = over || grewMb > mostMb;
        std::fprintf(stderr, "page_runner: memory %s: grew %.0f MB at most from %.0f MB%s\n", line.mid(3).constData(),
                     grewMb, fromKb / 1024, grewMb > mostMb ? " (too much)" : "");
        fromKb = -1;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int expectedStatus = 0;
    QRegularExpression expectedOutput;
    QRegularExpression allowedErrors;
    QString served;
    Samples samples;
    OwnerOnly ownerOnly;
    Growth growth;
    while (!arguments.isEmpty() && arguments.first() != QLatin1String("--")) {
        const QString option = arguments.takeFirst();
        if (arguments.isEmpty())
            return usage();
        const QString value = arguments.takeFirst();
        if (option == QLatin1String("--status"))
            expectedStatus = value.toInt();
        else if (option == QLatin1String("--stdout"))
            expectedOutput.setPattern(value);
        else if (option == QLatin1String("--stderr"))
            allowedErrors.setPattern(QRegularExpression::anchoredPattern(value));
        else if (option == QLatin1String("--serve"))
            served = QDir(value).canonicalPath();
        else if (option == QLatin1String("--most-fds"))
            samples.mostFds = value.toInt();
        else if (option == QLatin1String("--most-threads"))
            samples.mostThreads = value.toInt();
        else if (option == QLatin1String("--most-rss"))
            samples.mostRssMb = value.toInt();
        else if (option == QLatin1String("--owner-only"))
            ownerOnly.folder = value;
        else if (option == QLatin1String("--most-growth"))
            growth.mostMb = value.toDouble();
        else
            return usage();
    }
    if (arguments.size() < 2)
        return usage();
    arguments.removeFirst();

    QTemporaryDir profile;
    PageServer server(served);
    PageServer other(served);
    if (!served.isEmpty() && !(server.listen(QHostAddress::LocalHost) && other.listen(QHostAddress::LocalHost))) {
        std::fputs("page_runner: cannot listen on the loopback address\n", stderr);
        return 1;
    }
    for (QString& argument : arguments) {
        argument.replace(QLatin1String("{profile}"), profile.path());
        argument.replace(QLatin1String("{server}"), server.address());
        argument.replace(QLatin1String("{other}"), other.address());
    }

    QProcess host;
    QByteArray output;
    QByteArray errors;
    if (allowedErrors.pattern().isEmpty())
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&host, &QProcess::readyReadStandardError, [&] {
        const QByteArray chunk = host.readAllStandardError();
        std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stderr);
        errors += chunk;
    });
    int scanned = 0; // where the next line to look at for a sample starts
    QObject::connect(&host, &QProcess::readyReadStandardOutput, [&] {
        const QByteArray chunk = host.readAllStandardOutput();
        std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stdout);
        std::fflush(stdout);
        output += chunk;
        for (int end; (end = output.indexOf('\n', scanned)) >= 0; scanned = end + 1) {
            const QByteArray line = output.mid(scanned, end - scanned);
            if (samples.wanted() && line.startsWith("sample "))
                samples.take(host.processId(), line.mid(7));
            if (ownerOnly.wanted() && line.startsWith("owner-only "))
                ownerOnly.take(line.mid(11));
            if (growth.wanted() && line.startsWith("memory "))
                growth.take(host.processId(), line.mid(7));
        }
    });
    QObject::connect(&host, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &app, &QCoreApplication::quit);
    bool started = true;
    QObject::connect(&host, &QProcess::errorOccurred, &app, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            started = false;
            app.quit();
        }
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { growth.look(host.processId()); });
    if (growth.wanted())
        watch.start(10);
    // Well past the host's own time-out: the host must end by itself.
    QTimer::singleShot(120000, &app, [&] {
        std::fputs("page_runner: the host did not end\n", stderr);
        host.kill();
    });
    host.start(arguments.takeFirst(), arguments);
    app.exec();
    output += host.readAllStandardOutput();
    errors += host.readAllStandardError();

    if (!started || host.state() != QProcess::NotRunning || host.exitStatus() != QProcess::NormalExit) {
        std::fputs("page_runner: the host did not exit normally\n", stderr);
        return 1;
    }
    if (host.exitCode() != expectedStatus) {
        std::fprintf(stderr, "page_runner: status %d, want %d\n", host.exitCode(), expectedStatus);
        return 1;
    }
    if (samples.wanted() && (samples.taken == 0 || samples.over)) {
        std::fputs(samples.taken ? "page_runner: a count was above its most\n" : "page_runner: no sample was taken\n",
                   stderr);
        return 1;
    }
    if (ownerOnly.wanted() && (ownerOnly.taken == 0 || ownerOnly.exposed)) {
        std::fputs(ownerOnly.taken ? "page_runner: a file was open to other users, or none was there\n"
                                   : "page_runner: no owner-only line came\n",
                   stderr);
        return 1;
    }
    if (growth.wanted() && (growth.taken == 0 || growth.over)) {
        std::fputs(growth.taken ? "page_runner: the memory grew too much\n"
                                : "page_runner: the memory was not watched\n",
                   stderr);
        return 1;
    }
    const QString text = QString::fromUtf8(output);
    if (text.startsWith(QLatin1String("FAIL")) || text.contains(QLatin1String("\nFAIL"))) {
        std::fputs("page_runner: a check failed\n", stderr);
        return 1;
    }
    if (!expectedOutput.pattern().isEmpty() && !expectedOutput.match(text).hasMatch()) {
        std::fprintf(stderr, "page_runner: the output does not match %s\n", qPrintable(expectedOutput.pattern()));
        return 1;
    }
    if (!allowedErrors.pattern().isEmpty()) {
        for (const QString& line : QString::fromUtf8(errors).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!allowedErrors.match(line).hasMatch()) {
                std::fprintf(stderr, "page_runner: standard error has a line that does not match %s: %s\n",
                             qPrintable(allowedErrors.pattern()), qPrintable(line));
                return 1;
            }
        }
    }
    return 0;
}
