#pragma once
// Script values as JSON for one page. Plain JSON carries null, booleans, numbers, texts and
// arrays; everything else is an object tagged with "$":
//   {"$":"u"} undefined            {"$":"num","v":"NaN"|"Infinity"|"-Infinity"}
//   {"$":"d","v":ms} a Date         {"$":"o","v":{...}} a plain object
//   {"$":"f","id":n} a function     {"$":"n","id":n,...} a native object
//   {"$":"p","id":n} a promise      {"$":"b","v":base64} bytes, towards the page only
//   {"$":"b","id":n,"size":s}       bytes an answer names, taken by the page in pieces

#include "dorodaz/script/page.h"
#include "dorodaz/script/request.h"

namespace dorodaz::codec {

constexpr int kMaxDepth = 100;
// Bytes up to this size travel in the answer or item itself; an answer names a larger block, which
// the page then takes in pieces of this size, so that no message holds more than a piece of it.
constexpr qsizetype kBytesPiece = qsizetype(1) << 20;

// Writes the value as the page reads it, in the form of toAscii: the answer is written once,
// straight from the value.
void encode(QByteArray& out, KScriptPage& page, const KJSVariant& value, int depth = 0);
QByteArray encode(KScriptPage& page, const KJSVariant& value);
// False with a reason for a value the page could not have sent.
bool decode(KScriptPage& page, const request::Document& request, const request::Value& value, KJSVariant& out,
            QString& error, int depth = 0);

// Adds a whole number's digits, without a text of its own to copy them from.
void appendInteger(QByteArray& out, std::int64_t n);

// Compact JSON in ASCII: every other character is escaped, so that NULs and lone surrogates
// survive any channel.
QByteArray toAscii(const QJsonValue& value);
// That ASCII as a QString. It holds no NUL, so it is widened whole by its length, with none of the
// search for one that QString::fromLatin1 of a QByteArray makes.
inline QString fromAscii(const QByteArray& ascii) { return QString::fromLatin1(ascii.constData(), int(ascii.size())); }

double oleDateFromMsecs(double msecs);
double msecsFromOleDate(double date);

} // namespace dorodaz::codec
