#include "dorodaz/script/codec.h"
#include "dorodaz/bytebuffer.h"

#include "values/conversions.h"
#include "values/kjsonvalue.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace dorodaz::codec {

namespace {

constexpr double kMsecsPerDay = 86400000.0;
constexpr double kUnixEpochAsOleDate = 25569.0;

QJsonObject tagged(const char* tag) { return QJsonObject{{QStringLiteral("$"), QLatin1String(tag)}}; }

QJsonValue undefinedValue() { return tagged("u"); }

QJsonValue number(double v)
{
    if (std::isfinite(v))
        return v;
    QJsonObject o = tagged("num");
    o.insert(QStringLiteral("v"), std::isnan(v) ? QStringLiteral("NaN")
                                  : v > 0       ? QStringLiteral("Infinity")
                                                : QStringLiteral("-Infinity"));
    return o;
}

QJsonValue encodeObject(KScriptPage& page, IUnknown* unknown, int depth)
{
    if (!unknown)
        return QJsonValue::Null;
    if (const auto promise = ComPtr<IJSPromise>::query(unknown, IID_IJSPromise)) {
        QJsonObject o = tagged("p");
        o.insert(QStringLiteral("id"), double(promise->handle()));
        return o;
    }
    ComPtr<IJSExtentionObject> object;
    if (const auto warp = ComPtr<IJSObjectWarp>::query(unknown, IID_IJSObjectWarp))
        object = ComPtr<IJSExtentionObject>(warp->object());
    else
        object = ComPtr<IJSExtentionObject>::query(unknown, IID_IJSExtentionObject);
    if (object) {
        QJsonObject described = tagged("n");
        return page.recordFor(object.get(), described) ? QJsonValue(described) : undefinedValue();
    }
    if (const auto json = ComPtr<IJSONValue>::query(unknown, IID_IJSONValue)) {
        std::vector<QString> keys;
        json->keys(keys);
        QJsonObject members;
        for (const QString& key : keys) {
            KJSVariant item;
            json->getValue(key, item);
            members.insert(key, encode(page, item, depth + 1));
        }
        QJsonObject o = tagged("o");
        o.insert(QStringLiteral("v"), members);
        return o;
    }
    if (const auto id = page.functionId(unknown)) {
        QJsonObject o = tagged("f");
        o.insert(QStringLiteral("id"), *id);
        return o;
    }
    return undefinedValue();
}

} // namespace

double oleDateFromMsecs(double msecs) { return msecs / kMsecsPerDay + kUnixEpochAsOleDate; }
double msecsFromOleDate(double date) { return std::round((date - kUnixEpochAsOleDate) * kMsecsPerDay); }

QJsonValue encode(KScriptPage& page, const KJSVariant& value, int depth)
{
    if (depth > kMaxDepth)
        return undefinedValue();
    const VARIANT& v = value.variant();
    switch (v.vt) {
    case VT_NULL:
        return QJsonValue::Null;
    case VT_BOOL:
        return v.boolVal != 0;
    case VT_I1:
        return int(v.cVal);
    case VT_UI1:
        return int(v.bVal);
    case VT_I2:
        return int(v.iVal);
    case VT_UI2:
        return int(v.uiVal);
    case VT_I4:
    case VT_INT:
        return int(v.lVal);
    case VT_UI4:
    case VT_UINT:
        return double(v.ulVal);
    case VT_I8:
        return double(v.llVal);
    case VT_UI8:
        return double(v.ullVal);
    case VT_R4:
        return number(v.fltVal);
    case VT_R8:
        return number(v.dblVal);
    case VT_CY:
        return double(v.cyVal.int64) / 10000.0;
    case VT_DATE: {
        QJsonObject o = tagged("d");
        o.insert(QStringLiteral("v"), number(msecsFromOleDate(v.date)));
        return o;
    }
    case VT_BSTR:
    case hostvt::Text:
        // Copied as code units: QString::fromUtf16 would take a leading U+FEFF or U+FFFE for a
        // byte order mark, drop it and, for the second, swap every byte of the text.
        return v.bstrVal ? QString(reinterpret_cast<const QChar*>(v.bstrVal), int(SysStringLen(v.bstrVal))) : QString();
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return encodeObject(page, v.punkVal, depth);
    case hostvt::ByteBuffer: {
        const auto* record = static_cast<const KJSShareMemoryRecord*>(v.byref);
        QJsonObject o = tagged("b");
        o.insert(QStringLiteral("v"),
                 QString::fromLatin1((record ? readShareMemory(*record) : QByteArray()).toBase64()));
        return o;
    }
    case VT_ARRAY | VT_VARIANT:
    case VT_SAFEARRAY: {
        QJsonArray items;
        for (const KJSVariant& item : arrayElements(value))
            items.append(encode(page, item, depth + 1));
        return items;
    }
    default:
        return undefinedValue();
    }
}

bool decode(KScriptPage& page, const QJsonValue& json, KJSVariant& out, QString& error, int depth)
{
    if (depth > kMaxDepth) {
        error = QStringLiteral("argument nested too deeply");
        return false;
    }
    switch (json.type()) {
    case QJsonValue::Null:
        out = KJSVariant::null();
        return true;
    case QJsonValue::Bool:
        out = KJSVariant::fromBool(json.toBool());
        return true;
    case QJsonValue::Double: {
        const double d = json.toDouble();
        if (std::trunc(d) == d && d >= INT32_MIN && d <= INT32_MAX)
            out = KJSVariant::fromInt(std::int32_t(d));
        else
            out = KJSVariant::fromDouble(d);
        return true;
    }
    case QJsonValue::String: {
        const QString text = json.toString(); // inner NULs stay: a BSTR carries its length
        out.setBstr(reinterpret_cast<const OLECHAR*>(text.utf16()), std::uint32_t(text.size()));
        return true;
    }
    case QJsonValue::Array: {
        KJSVariantList items;
        for (const QJsonArray entries = json.toArray(); const QJsonValue& item : entries) {
            KJSVariant decoded;
            if (!decode(page, item, decoded, error, depth + 1))
                return false;
            items.push_back(std::move(decoded));
        }
        out = makeArrayVariant(items);
        return true;
    }
    case QJsonValue::Object:
        break;
    default:
        error = QStringLiteral("malformed value");
        return false;
    }

    const QJsonObject o = json.toObject();
    const QString tag = o.value(QStringLiteral("$")).toString();
    const QJsonValue v = o.value(QStringLiteral("v"));
    if (tag == QLatin1String("u")) {
        out = KJSVariant();
        return true;
    }
    if (tag == QLatin1String("num")) {
        const QString which = v.toString();
        const double inf = std::numeric_limits<double>::infinity();
        if (which == QLatin1String("NaN"))
            out = KJSVariant::fromDouble(std::numeric_limits<double>::quiet_NaN());
        else if (which == QLatin1String("Infinity"))
            out = KJSVariant::fromDouble(inf);
        else if (which == QLatin1String("-Infinity"))
            out = KJSVariant::fromDouble(-inf);
        else {
            error = QStringLiteral("malformed number");
            return false;
        }
        return true;
    }
    if (tag == QLatin1String("d") && v.isDouble()) {
        out = KJSVariant();
        out.variant().vt = VT_DATE;
        out.variant().date = oleDateFromMsecs(v.toDouble());
        return true;
    }
    if (tag == QLatin1String("o") && v.isObject()) {
        auto object = makeJsonObject();
        const QJsonObject members = v.toObject();
        for (auto it = members.begin(); it != members.end(); ++it) {
            KJSVariant item;
            if (!decode(page, it.value(), item, error, depth + 1))
                return false;
            object->setValue(it.key(), item);
        }
        out = KJSVariant::adoptUnknown(static_cast<IJSONValue*>(object.detach()));
        return true;
    }
    const QJsonValue idValue = o.value(QStringLiteral("id"));
    const std::int32_t id = idValue.isDouble() ? idValue.toInt(-1) : -1;
    if (tag == QLatin1String("f") && id > 0) {
        out = KJSVariant::adoptUnknown(page.function(id).detach());
        return true;
    }
    if (tag == QLatin1String("n") && id > 0) {
        if (IJSExtentionObject* object = page.recordObject(id)) {
            out = KJSVariant::fromUnknown(object);
            return true;
        }
        error = QStringLiteral("unknown object %1").arg(id);
        return false;
    }
    error = QStringLiteral("malformed value");
    return false;
}

namespace {

void writeString(QByteArray& out, const QString& s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else {
            out += "\\u";
            out += hex[(u >> 12) & 0xF];
            out += hex[(u >> 8) & 0xF];
            out += hex[(u >> 4) & 0xF];
            out += hex[u & 0xF];
        }
    }
    out += '"';
}

void write(QByteArray& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
            out += QByteArray::number(qint64(d));
        else
            out += QByteArray::number(d, 'g', 17);
        break;
    }
    case QJsonValue::String:
        writeString(out, value.toString());
        break;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonArray entries = value.toArray(); const QJsonValue& item : entries) {
            if (!first)
                out += ',';
            first = false;
            write(out, item);
        }
        out += ']';
        break;
    }
    case QJsonValue::Object: {
        out += '{';
        const QJsonObject o = value.toObject();
        bool first = true;
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, it.key());
            out += ':';
            write(out, it.value());
        }
        out += '}';
        break;
    }
    default:
        out += "null";
        break;
    }
}

} // namespace

QByteArray toAscii(const QJsonValue& value)
{
    QByteArray out;
    write(out, value);
    return out;
}

} // namespace dorodaz::codec
