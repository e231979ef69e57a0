#include "dorodaz/script/codec.h"
#include "dorodaz/bytebuffer.h"

#include "values/conversions.h"
#include "values/kjsonvalue.h"

#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <iterator>

#include <cmath>
#include <limits>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dorodaz::codec {

namespace {

constexpr double kMsecsPerDay = 86400000.0;
constexpr double kUnixEpochAsOleDate = 25569.0;

bool isPlain(char16_t u) { return u >= 0x20 && u < 0x7F && u != '"' && u != '\\'; }

// Copies the plain ASCII at the start of the text to `out`, one byte a character, and returns how
// many characters that was. Eight at a time where the processor has the vector instructions; `out`
// has room for the whole text.
qsizetype copyPlainRun(const char16_t* text, qsizetype size, char* out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // Signed compares: a unit from 0x8000 on is negative, so below the space as well.
    const __m128i space = _mm_set1_epi16(0x20), tilde = _mm_set1_epi16(0x7E);
    const __m128i quote = _mm_set1_epi16('"'), backslash = _mm_set1_epi16('\\');
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(units, space), _mm_cmpgt_epi16(units, tilde)),
                         _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)));
        // Stored whole, then counted: what follows a stop is written over after.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(units, units));
        if (const int mask = _mm_movemask_epi8(stops))
            return i + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; i < size && isPlain(text[i]); ++i)
        out[i] = char(text[i]);
    return i;
}

// Sized for plain ASCII, the common case, and copied at once; a text with characters to escape
// is sized again from its first one and the rest filled in place.
void writeString(QByteArray& out, QStringView s)
{
    static const char hex[] = "0123456789abcdef";
    const char16_t* const text = s.utf16();
    const qsizetype size = s.size();
    const qsizetype start = out.size();
    out.resize(int(start + size + 2));
    out.data()[start] = '"';
    const qsizetype plain = copyPlainRun(text, size, out.data() + start + 1);
    if (plain == size) {
        out.data()[start + size + 1] = '"';
        return;
    }
    qsizetype length = plain + 2;
    for (qsizetype i = plain; i < size; ++i) {
        const char16_t u = text[i];
        length += isPlain(u) ? 1 : (u == '"' || u == '\\') ? 2 : 6;
    }
    out.resize(int(start + length));
    char* next = out.data() + start + 1 + plain;
    for (qsizetype i = plain; i < size; ++i) {
        const char16_t u = text[i];
        if (isPlain(u)) {
            *next++ = char(u);
        } else if (u == '"' || u == '\\') {
            *next++ = '\\';
            *next++ = char(u);
        } else {
            *next++ = '\\';
            *next++ = 'u';
            *next++ = hex[(u >> 12) & 0xF];
            *next++ = hex[(u >> 8) & 0xF];
            *next++ = hex[(u >> 4) & 0xF];
            *next++ = hex[u & 0xF];
        }
    }
    *next = '"';
}

// A finite number; whole ones within 2^53 without a fraction or exponent.
void writeFinite(QByteArray& out, double d)
{
    if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
        appendInteger(out, qint64(d));
    else
        out += QByteArray::number(d, 'g', 17);
}

// The start of a tagged value, {"$":"tag" without its closing brace.
void openTagged(QByteArray& out, const char* tag)
{
    out += "{\"$\":\"";
    out += tag;
    out += '"';
}

void writeUndefined(QByteArray& out) { out += "{\"$\":\"u\"}"; }

void writeNumber(QByteArray& out, double v)
{
    if (std::isfinite(v))
        return writeFinite(out, v);
    openTagged(out, "num");
    out += std::isnan(v) ? ",\"v\":\"NaN\"}" : v > 0 ? ",\"v\":\"Infinity\"}" : ",\"v\":\"-Infinity\"}";
}

// {"$":"tag","id":n}
void writeTaggedId(QByteArray& out, const char* tag, double id)
{
    openTagged(out, tag);
    out += ",\"id\":";
    writeFinite(out, id);
    out += '}';
}

// A JSON object, its keys in QString order and each once, as a page has always seen them;
// `plain` is the object when it is the library's own, whose entries are read in place.
void encodeJson(QByteArray& out, KScriptPage& page, IJSONValue* json, const KJSONValue* plain, int depth)
{
    openTagged(out, "o");
    out += ",\"v\":{";
    bool first = true;
    const auto member = [&](const QString& key, const KJSVariant& item) {
        if (!first)
            out += ',';
        first = false;
        writeString(out, key);
        out += ':';
        encode(out, page, item, depth + 1);
    };
    if (plain) {
        plain->forEach(member); // in that order already
    } else {
        std::vector<QString> keys;
        json->keys(keys);
        if (!std::is_sorted(keys.begin(), keys.end()))
            std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (const QString& key : keys) {
            KJSVariant item;
            json->getValue(key, item);
            member(key, item);
        }
    }
    out += "}}";
}

void encodeObject(QByteArray& out, KScriptPage& page, IUnknown* unknown, int depth)
{
    if (!unknown) {
        out += "null";
        return;
    }
    // The library's own JSON object, the most common value, answers none of the queries below
    // but the last; told by its type, it is written without asking them.
    if (typeid(*unknown) == typeid(KJSONValue)) {
        auto* own = static_cast<KJSONValue*>(unknown);
        return encodeJson(out, page, own, own, depth);
    }
    if (const auto promise = ComPtr<IJSPromise>::query(unknown, IID_IJSPromise))
        return writeTaggedId(out, "p", double(promise->handle()));
    ComPtr<IJSExtentionObject> object;
    if (const auto warp = ComPtr<IJSObjectWarp>::query(unknown, IID_IJSObjectWarp))
        object = ComPtr<IJSExtentionObject>(warp->object());
    else
        object = ComPtr<IJSExtentionObject>::query(unknown, IID_IJSExtentionObject);
    if (object) {
        const std::int32_t id = page.recordFor(object.get());
        if (!id)
            return writeUndefined(out);
        openTagged(out, "n");
        out += ",\"id\":";
        appendInteger(out, id);
        out += ",\"m\":[";
        bool first = true;
        for (const MemberEntry& entry : page.record(id)->members) {
            out += first ? "[" : ",[";
            first = false;
            writeString(out, QStringView(entry.name));
            out += ',';
            appendInteger(out, int(entry.kind));
            out += ',';
            appendInteger(out, entry.id);
            out += ']';
        }
        out += "]}";
        return;
    }
    if (const auto json = ComPtr<IJSONValue>::query(unknown, IID_IJSONValue))
        return encodeJson(out, page, json.get(), dynamic_cast<const KJSONValue*>(json.get()), depth);
    if (const auto id = page.functionId(unknown))
        return writeTaggedId(out, "f", *id);
    writeUndefined(out);
}

} // namespace

void appendInteger(QByteArray& out, std::int64_t n)
{
    char digits[24];
    const char* const end = std::to_chars(std::begin(digits), std::end(digits), n).ptr;
    out.append(digits, int(end - digits));
}

double oleDateFromMsecs(double msecs) { return msecs / kMsecsPerDay + kUnixEpochAsOleDate; }
double msecsFromOleDate(double date) { return std::round((date - kUnixEpochAsOleDate) * kMsecsPerDay); }

void encode(QByteArray& out, KScriptPage& page, const KJSVariant& value, int depth)
{
    if (depth > kMaxDepth)
        return writeUndefined(out);
    const VARIANT& v = value.variant();
    switch (v.vt) {
    case VT_NULL:
        out += "null";
        return;
    case VT_BOOL:
        out += v.boolVal != 0 ? "true" : "false";
        return;
    case VT_I1:
        return writeFinite(out, v.cVal);
    case VT_UI1:
        return writeFinite(out, v.bVal);
    case VT_I2:
        return writeFinite(out, v.iVal);
    case VT_UI2:
        return writeFinite(out, v.uiVal);
    case VT_I4:
    case VT_INT:
        return writeFinite(out, v.lVal);
    case VT_UI4:
    case VT_UINT:
        return writeFinite(out, v.ulVal);
    case VT_I8:
        return writeFinite(out, double(v.llVal));
    case VT_UI8:
        return writeFinite(out, double(v.ullVal));
    case VT_R4:
        return writeNumber(out, v.fltVal);
    case VT_R8:
        return writeNumber(out, v.dblVal);
    case VT_CY:
        return writeNumber(out, double(v.cyVal.int64) / 10000.0);
    case VT_DATE:
        openTagged(out, "d");
        out += ",\"v\":";
        writeNumber(out, msecsFromOleDate(v.date));
        out += '}';
        return;
    case VT_BSTR:
    case hostvt::Text:
        // Copied as code units: reading the text as UTF-16 would take a leading U+FEFF or U+FFFE
        // for a byte order mark, drop it and, for the second, swap every byte of the text.
        return writeString(out, v.bstrVal ? QStringView(v.bstrVal, qsizetype(SysStringLen(v.bstrVal))) : QStringView());
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return encodeObject(out, page, v.punkVal, depth);
    case hostvt::ByteBuffer: {
        // {"$":"b","v":"<the block's bytes in Base64>"}, or {"$":"b","id":n,"size":s} for a large
        // block in an answer
        const auto* record = static_cast<const KJSShareMemoryRecord*>(v.byref);
        QByteArray bytes = record ? readShareMemory(*record) : QByteArray();
        openTagged(out, "b");
        if (bytes.size() > kBytesPiece && !page.writingItem()) {
            const qsizetype size = bytes.size();
            out += ",\"id\":";
            out += QByteArray::number(page.keepBytes(std::move(bytes)));
            out += ",\"size\":";
            out += QByteArray::number(qlonglong(size));
            out += '}';
            return;
        }
        out += ",\"v\":\"";
        out += bytes.toBase64();
        out += "\"}";
        return;
    }
    case VT_ARRAY | VT_VARIANT:
    case VT_SAFEARRAY: {
        out += '[';
        bool first = true;
        for (const KJSVariant& item : arrayElements(value)) {
            if (!first)
                out += ',';
            first = false;
            encode(out, page, item, depth + 1);
        }
        out += ']';
        return;
    }
    default:
        return writeUndefined(out);
    }
}

QByteArray encode(KScriptPage& page, const KJSVariant& value)
{
    QByteArray out;
    encode(out, page, value);
    return out;
}

bool decode(KScriptPage& page, const request::Document& request, const request::Value& value, KJSVariant& out,
            QString& error, int depth)
{
    using request::Value;
    if (depth > kMaxDepth) {
        error = QStringLiteral("argument nested too deeply");
        return false;
    }
    switch (value.type) {
    case Value::Null:
        out = KJSVariant::null();
        return true;
    case Value::False:
    case Value::True:
        out = KJSVariant::fromBool(value.type == Value::True);
        return true;
    case Value::Number: {
        const double d = value.number;
        if (std::trunc(d) == d && d >= INT32_MIN && d <= INT32_MAX)
            out = KJSVariant::fromInt(std::int32_t(d));
        else
            out = KJSVariant::fromDouble(d);
        return true;
    }
    case Value::String: {
        // Through a text of Qt's, though an ASCII one could be widened into the value straight:
        // made that way, events of 10 MB to 50 listeners left the host with a quarter more memory
        // after twenty of them than after ten.
        const QString text = request.text(value); // inner NULs stay: a BSTR carries its length
        out.setBstr(reinterpret_cast<const OLECHAR*>(text.utf16()), std::uint32_t(text.size()));
        return true;
    }
    case Value::Array: {
        KJSVariantList items;
        for (const std::uint32_t item : request.items(value)) {
            KJSVariant decoded;
            if (!decode(page, request, request.at(item), decoded, error, depth + 1))
                return false;
            items.push_back(std::move(decoded));
        }
        out = makeArrayVariant(items);
        return true;
    }
    case Value::Object:
        break;
    }

    // The tag is compared where it stands in the text, without a copy.
    const Value* tag = request.member(value, QLatin1String("$"));
    const auto tagged = [&](const char* name) { return request.isText(tag, QLatin1String(name)); };
    const Value* v = request.member(value, QLatin1String("v"));
    if (tagged("u")) {
        out = KJSVariant();
        return true;
    }
    if (tagged("num")) {
        const double inf = std::numeric_limits<double>::infinity();
        if (request.isText(v, QLatin1String("NaN")))
            out = KJSVariant::fromDouble(std::numeric_limits<double>::quiet_NaN());
        else if (request.isText(v, QLatin1String("Infinity")))
            out = KJSVariant::fromDouble(inf);
        else if (request.isText(v, QLatin1String("-Infinity")))
            out = KJSVariant::fromDouble(-inf);
        else {
            error = QStringLiteral("malformed number");
            return false;
        }
        return true;
    }
    if (tagged("d") && v && v->type == Value::Number) {
        out = KJSVariant();
        out.variant().vt = VT_DATE;
        out.variant().date = oleDateFromMsecs(v->number);
        return true;
    }
    if (tagged("o") && v && v->type == Value::Object) {
        // In the text's order: the object keeps the last of equal keys and enumerates its keys in
        // its own order, so that reading n members takes time in proportion to n.
        auto object = makeJsonObject();
        object->reserve(v->size);
        bool read = true;
        request.forEachMember(*v, [&](const QString& key, std::uint32_t index) {
            KJSVariant item;
            read = read && decode(page, request, request.at(index), item, error, depth + 1);
            if (read)
                object->adoptValue(key, std::move(item));
        });
        if (!read)
            return false;
        out = KJSVariant::adoptUnknown(static_cast<IJSONValue*>(object.detach()));
        return true;
    }
    const std::int32_t id = request::Document::toInt(request.member(value, QLatin1String("id")), -1);
    if (tagged("f") && id > 0) {
        out = KJSVariant::adoptUnknown(page.function(id).detach());
        return true;
    }
    if (tagged("n") && id > 0) {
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

void write(QByteArray& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double:
        writeFinite(out, value.toDouble());
        break;
    case QJsonValue::String:
        writeString(out, value.toString());
        break;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonArray items = value.toArray(); const QJsonValue& item : items) {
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
