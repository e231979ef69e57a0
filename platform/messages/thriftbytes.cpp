#include "thriftbytes.h"

#include <thrift/TBase.h>
#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/transport/TBufferTransports.h>

using apache::thrift::protocol::TCompactProtocol;
using apache::thrift::transport::TMemoryBuffer;

bool thriftToByteArray(const apache::thrift::TBase& message, QByteArray& out)
{
    try {
        auto buffer = std::make_shared<TMemoryBuffer>();
        TCompactProtocol protocol(buffer);
        message.write(&protocol);
        out = QByteArray::fromStdString(buffer->getBufferAsString());
        return true;
    } catch (...) {
        return false;
    }
}

namespace {
bool readFrom(const char* data, std::size_t size, apache::thrift::TBase& message)
{
    try {
        // Reads the bytes in place; the buffer never writes to them.
        auto buffer = std::make_shared<TMemoryBuffer>(reinterpret_cast<std::uint8_t*>(const_cast<char*>(data)),
                                                      std::uint32_t(size), TMemoryBuffer::OBSERVE);
        TCompactProtocol protocol(buffer);
        message.read(&protocol);
        return true;
    } catch (...) {
        return false;
    }
}
} // namespace

bool thriftFromByteArray(const QByteArray& in, apache::thrift::TBase& message)
{
    return readFrom(in.constData(), std::size_t(in.size()), message);
}

bool thriftFromStdString(const std::string& in, apache::thrift::TBase& message)
{
    return readFrom(in.data(), in.size(), message);
}
