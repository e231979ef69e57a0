// PE images and their embedded signatures, from the layout of the headers to the PKCS #7 message
// and the digest it claims, checked against an empty set of roots.

#include "authenticode.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>

namespace {
QTemporaryDir* g_roots = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_roots = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace win32::authenticode;
    Image image;
    if (!parseImage(QByteArray(reinterpret_cast<const char*>(data), int(size)), image))
        return 0;
    signatureMessage(image);
    verifyImage(image, g_roots->path());
    return 0;
}
