// Turns a name into a link and back without pause, beside a command, and ends with its status:
//
//     linkswap PLACE TARGET -- PROGRAM ARGUMENTS...
//
// PLACE is by turns a link to TARGET and nothing at all, as a second process of the same user
// could make it, so that a write which judges PLACE and has it opened by name a moment later
// goes through the link. A folder made at PLACE meanwhile is moved aside for the link, so that
// a writer which found a folder there and goes on below it by name goes through the link too;
// that link stays for a thousand turns of the scheduler.
//
// When TARGET is a named pipe, it is held open for reading meanwhile: a process that opens it for
// writing through the link (which no member may do) ends the run with status 1.

#include "childrun.h"

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 4 || arguments.at(2) != QLatin1String("--")) {
        std::fputs("usage: linkswap PLACE TARGET -- PROGRAM ARGUMENTS...\n", stderr);
        return 2;
    }
    const QByteArray place = QFile::encodeName(arguments.takeFirst());
    const QByteArray target = QFile::encodeName(arguments.takeFirst());
    arguments.removeFirst();

    std::atomic_bool stop{false};
    std::atomic_bool written{false};
    struct stat kind
    {
    };
    std::thread reader;
    if (::stat(target.constData(), &kind) == 0 && S_ISFIFO(kind.st_mode)) {
        reader = std::thread([&] {
            // Open without a writer, the pipe hangs up only once a writer came.
            const int fd = ::open(target.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            pollfd watch{fd, POLLIN, 0};
            while (fd >= 0 && !stop && !written) {
                if (::poll(&watch, 1, 50) > 0 && (watch.revents & (POLLIN | POLLHUP)))
                    written = true;
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    std::thread swapper([&] {
        const QByteArray link = place + ".link";
        int moved = 0;
        while (!stop) {
            // Put in place whole, so that the link is there at once and not a moment later.
            ::unlink(link.constData());
            if (::symlink(target.constData(), link.constData()) == 0 &&
                std::rename(link.constData(), place.constData()) != 0 && errno == EISDIR) {
                const QByteArray aside = place + ".aside" + QByteArray::number(++moved);
                // The link then stays a while, for the writer to go on below it.
                if (std::rename(place.constData(), aside.constData()) == 0 &&
                    std::rename(link.constData(), place.constData()) == 0) {
                    for (int i = 0; i < 1000 && !stop; ++i)
                        std::this_thread::yield();
                }
            }
            std::this_thread::yield();
            ::unlink(place.constData());
        }
        ::unlink(link.constData());
    });

    const int status = runChild(app, arguments, [&] {
        stop = true;
        swapper.join();
        if (reader.joinable())
            reader.join();
    });
    if (written) {
        std::fprintf(stderr, "linkswap: the pipe %s was opened for writing\n", target.constData());
        return 1;
    }
    return status;
}
