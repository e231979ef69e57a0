#pragma once
// Thrift structs to and from bytes in the compact protocol, with no message header.

#include <QByteArray>

#include <string>

namespace apache::thrift {
class TBase;
}

// False when writing throws; `out` is then left as it was.
bool thriftToByteArray(const apache::thrift::TBase& message, QByteArray& out);
// False when reading throws (short input, bad data, a required field missing); the fields read
// before the failure keep their new values.
bool thriftFromByteArray(const QByteArray& in, apache::thrift::TBase& message);
bool thriftFromStdString(const std::string& in, apache::thrift::TBase& message);
