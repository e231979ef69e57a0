// Any text a page could send as a request: the script core's reader refuses it or reads it just
// as QJsonDocument does, and never reads out of bounds or overflows its stack.

#include "requestjson.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const QString disagreement = requestDisagreement(text);
    if (!disagreement.isEmpty()) {
        std::fprintf(stderr, "the reader and QJsonDocument disagree: %s\n", qPrintable(disagreement));
        std::abort();
    }
    return 0;
}
