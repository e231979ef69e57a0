#include "signing.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <cstring>

namespace testpe {

namespace {

// Through replace rather than memcpy into data(): the sanitized build's compiler cannot see the
// array's size and takes the copy for an overflow.
template <class T> void put(QByteArray& b, int at, T value)
{
    b.replace(at, int(sizeof value), reinterpret_cast<const char*>(&value), int(sizeof value));
}

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAll().constData());
        return false;
    }
    return true;
}

} // namespace

QByteArray image(const QByteArray& payload, const QString& version)
{
    QByteArray b(0x400, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    put<std::uint32_t>(b, 0x3C, 0x40);
    std::memcpy(b.data() + 0x40, "PE\0\0", 4);
    const int coff = 0x44;
    put<std::uint16_t>(b, coff, 0x8664); // x86-64
    put<std::uint16_t>(b, coff + 2, 1);  // one section
    put<std::uint16_t>(b, coff + 16, 240);
    put<std::uint16_t>(b, coff + 18, 0x22);
    const int opt = coff + 20;
    put<std::uint16_t>(b, opt, 0x20B);
    put<std::uint32_t>(b, opt + 4, 0x200);   // size of code
    put<std::uint32_t>(b, opt + 16, 0x1000); // entry point
    put<std::uint32_t>(b, opt + 20, 0x1000);
    put<std::uint64_t>(b, opt + 24, 0x140000000ull);
    put<std::uint32_t>(b, opt + 32, 0x1000);
    put<std::uint32_t>(b, opt + 36, 0x200);
    put<std::uint16_t>(b, opt + 40, 6);
    put<std::uint16_t>(b, opt + 48, 6);
    put<std::uint32_t>(b, opt + 56, 0x2000);
    put<std::uint32_t>(b, opt + 60, 0x200);
    put<std::uint16_t>(b, opt + 68, 3); // console
    put<std::uint64_t>(b, opt + 72, 0x100000);
    put<std::uint64_t>(b, opt + 80, 0x1000);
    put<std::uint64_t>(b, opt + 88, 0x100000);
    put<std::uint64_t>(b, opt + 96, 0x1000);
    put<std::uint32_t>(b, opt + 108, 16);
    const int section = opt + 240;
    std::memcpy(b.data() + section, ".text", 5);
    put<std::uint32_t>(b, section + 8, 0x200);
    put<std::uint32_t>(b, section + 12, 0x1000);
    put<std::uint32_t>(b, section + 16, 0x200);
    put<std::uint32_t>(b, section + 20, 0x200);
    put<std::uint32_t>(b, section + 36, 0x60000020);
    b[0x200] = char(0xC3); // ret
    std::memcpy(b.data() + 0x201, payload.constData(), std::size_t(std::min<int>(payload.size(), 0x3F)));
    if (!version.isEmpty()) {
        // A resource tree at RVA 0x1080: type 16 (version), name 1, language 0x409, then the
        // VS_VERSIONINFO block.
        const QStringList parts = version.split('.');
        auto part = [&](int i) { return std::uint32_t(parts.value(i).toUInt()); };
        const int root = 0x280;
        const std::uint32_t rva = 0x1080;
        put<std::uint32_t>(b, opt + 112 + 2 * 8, rva);
        put<std::uint32_t>(b, opt + 112 + 2 * 8 + 4, 0x58 + 92);
        const int directories[] = {0, 0x18, 0x30};
        const std::uint32_t ids[] = {16, 1, 0x409};
        const std::uint32_t targets[] = {0x80000018, 0x80000030, 0x48};
        for (int i = 0; i < 3; ++i) {
            put<std::uint16_t>(b, root + directories[i] + 14, 1);
            put<std::uint32_t>(b, root + directories[i] + 16, ids[i]);
            put<std::uint32_t>(b, root + directories[i] + 20, targets[i]);
        }
        put<std::uint32_t>(b, root + 0x48, rva + 0x58);
        put<std::uint32_t>(b, root + 0x4C, 92);
        const int at = root + 0x58;
        put<std::uint16_t>(b, at, 92);
        put<std::uint16_t>(b, at + 2, 52);
        std::memcpy(b.data() + at + 6, u"VS_VERSION_INFO", 32);
        put<std::uint32_t>(b, at + 40, 0xFEEF04BD);
        put<std::uint32_t>(b, at + 44, 0x10000);
        put<std::uint32_t>(b, at + 48, part(0) << 16 | part(1));
        put<std::uint32_t>(b, at + 52, part(2) << 16 | part(3));
    }
    return b;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

Signer::Signer(const QString& folder, const QString& authorityName) : m_folder(folder)
{
    QDir().mkpath(folder);
    m_valid = run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder + "/ca.key", "-out",
                              folder + "/ca.pem", "-days", "2", "-subj", "/CN=" + authorityName, "-addext",
                              "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

QString Signer::authorityCertificate() const { return m_folder + "/ca.pem"; }

bool Signer::sign(const QString& in, const QString& out, const QString& signerName)
{
    const QString leaf = QStringLiteral("%1/leaf%2").arg(m_folder).arg(++m_leaves);
    QFile ext(leaf + ".ext");
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
    ext.close();
    const QString serial = QStringLiteral("0x%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QChar('0'));
    return run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", leaf + ".key", "-out", leaf + ".csr",
                           "-subj", "/CN=" + signerName}) &&
           run("openssl",
               {"x509", "-req", "-in", leaf + ".csr", "-CA", authorityCertificate(), "-CAkey", m_folder + "/ca.key",
                "-set_serial", serial, "-days", "2", "-extfile", leaf + ".ext", "-out", leaf + ".pem"}) &&
           run("osslsigncode",
               {"sign", "-certs", leaf + ".pem", "-key", leaf + ".key", "-h", "sha256", "-in", in, "-out", out});
}

} // namespace testpe
