// Path checks: the launch gate's canonical form and the checks FileSystem and the settings put a
// page's paths through. The input is a path in UTF-16; the checks must agree with themselves:
// the canonical form is a fixed point, and a legal path stays legal in its normalised form.

#include "safelaunch/launchpath.h"
#include "services/pathchecks.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt's warnings about the inputs would drown the fuzzer's own output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QCoreApplication app(*argc, *argv);
    // Relative paths resolve in a folder of our own.
    static QTemporaryDir work;
    QDir::setCurrent(work.path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string path(size / 2, u'\0');
    std::memcpy(path.data(), data, path.size() * 2);

    const std::u16string canonical = safelaunch::canonicalizePath(path);
    check(safelaunch::canonicalizePath(canonical) == canonical, "the canonical form is a fixed point");
    safelaunch::expandEnvironment(path);
    safelaunch::isAbsolutePath(canonical);
    safelaunch::hasExtension(canonical, u".exe");
    safelaunch::isUnderAddonsDir(canonical);

    const QString text = QString::fromUtf16(path.data(), int(path.size()));
    QString normalized;
    if (isLegalPath(text, normalized)) {
        QString again;
        check(isLegalPath(normalized, again) && again == normalized, "a normalised legal path stays legal as it is");
    }
    qmr::gate::reachedPath(text);
    isInForbiddenDownloadDir(text);
    holdsForbiddenLocation(text);
    QString folder = text, error;
    checkDirPath(folder, error);
    return 0;
}
