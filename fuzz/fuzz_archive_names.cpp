// Archive item names: the input's first byte chooses the item's flags, the rest is the item's name
// as the central record holds it. Each input becomes a one-item archive, which is opened and
// extracted below a base folder. The name the kit reports must be relative with no parent step,
// and nothing may appear outside the base folder.

#include "zipkit/zipkit.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The base folder is two levels below the work folder, so that an escape of one or two steps, or
// into a sibling whose name begins like the base's, shows in the folders around it.
QString g_work;
QString g_outer;
QString g_base;
QString g_archive;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void put16(QByteArray& out, unsigned value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void put32(QByteArray& out, quint32 value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// A stored one-item archive. Flag bits: 1 the UTF-8 name flag, 2 written on DOS rather than Unix,
// 4 a link by its Unix mode.
QByteArray oneItemArchive(const QByteArray& name, unsigned flags)
{
    const QByteArray content("x");
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(content.constData()), 1));
    const unsigned generalFlags = (flags & 1) ? 1u << 11 : 0u;
    const unsigned madeBy = (flags & 2) ? 20u : (3u << 8) | 30u;
    const quint32 mode = (flags & 4) ? 0120777u : 0100644u;
    const quint32 external = (flags & 2) ? 0u : mode << 16;

    QByteArray zip;
    // From the version needed to the extra field's length, alike in both records.
    const auto shared = [&] {
        put16(zip, 20);
        put16(zip, generalFlags);
        put16(zip, 0); // stored
        put16(zip, 0);
        put16(zip, 0x21);
        put32(zip, crc);
        put32(zip, quint32(content.size()));
        put32(zip, quint32(content.size()));
        put16(zip, unsigned(name.size()));
        put16(zip, 0);
    };
    put32(zip, 0x04034b50);
    shared();
    zip.append(name);
    zip.append(content);

    const quint32 central = quint32(zip.size());
    put32(zip, 0x02014b50);
    put16(zip, madeBy);
    shared();
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 0);
    put32(zip, external);
    put32(zip, 0); // the local header's offset
    zip.append(name);
    const quint32 centralSize = quint32(zip.size()) - central;

    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, centralSize);
    put32(zip, central);
    put16(zip, 0);
    return zip;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir work;
    g_work = work.path();
    g_outer = g_work + QStringLiteral("/outer");
    g_base = g_outer + QStringLiteral("/base");
    g_archive = g_work + QStringLiteral("/item.zip");
    QDir().mkpath(g_base);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1024)
        return 0;
    const unsigned flags = data[0];
    const QByteArray name(reinterpret_cast<const char*>(data + 1), int(size - 1));
    {
        QFile file(g_archive);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the archive can be written");
        file.write(oneItemArchive(name, flags));
    }

    zipkit::Handle archive = zipkit::openArchive(g_archive, nullptr);
    if (!archive)
        return 0;
    const int base = ::open(QFile::encodeName(g_base).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    check(zipkit::setBaseDir(archive, base) == zipkit::Ok, "the base folder is taken");
    ::close(base);
    zipkit::ItemRecord item;
    if (zipkit::getItem(archive, 0, &item) == zipkit::Ok) {
        const QString reported = QString::fromUtf16(item.name);
        check(!reported.startsWith(QLatin1Char('/')) && !reported.contains(QLatin1Char('\\')),
              "the reported name is relative");
        for (const QString& step : reported.split(QLatin1Char('/')))
            check(step != QLatin1String(".."), "the reported name has no parent step");
        const QString mapped = QDir::cleanPath(g_base + QLatin1Char('/') + reported);
        check(mapped == g_base || mapped.startsWith(g_base + QLatin1Char('/')),
              "the reported name maps inside the base folder");

        const int rc = zipkit::extractItem(archive, 0, reported);
        if (flags & 4 && !(flags & 2))
            check(rc == zipkit::Refused, "a link is refused");
        // The raw name, as a careless caller might pass it, must be mapped as safely.
        zipkit::extractItem(archive, 0, QString::fromUtf8(name));
    }
    zipkit::closeArchive(archive);

    check(entries(g_work) == QStringList({QStringLiteral("item.zip"), QStringLiteral("outer")}),
          "nothing is written beside the base folder's parent");
    check(entries(g_outer) == QStringList(QStringLiteral("base")), "nothing is written beside the base folder");
    QDir(g_base).removeRecursively();
    QDir().mkpath(g_base);
    return 0;
}
