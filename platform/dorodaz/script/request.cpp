/*
 * Checks a JSON text in one forward pass and lays its values out in one flat list, each container
 * directly before what it holds. Strings are only checked during that pass: the list keeps their
 * offsets, and the lookups decode them from the original bytes on request. Each value also stores
 * the index just past everything inside it, so a lookup steps over a nested container without
 * visiting its content. Reading comes first, and the text's buffer must stay alive and unchanged
 * for as long as strings are looked up.
 */
#include "dorodaz/script/request.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dorodaz::request {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Control characters count as plain too, so a raw line break inside a string is accepted.
bool isPlainAscii(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && u != '"' && u != '\\';
}
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Valid only for what isHex accepts. Setting bit 0x20 folds upper case to lower: 'B' (0x42)
// becomes 'b' (0x62), which gives 11.
int hexValue(char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// A recursive descent over the text that appends to the caller's list. The list may move in memory
// whenever it grows, so values are handed around by index, and a reference into it is held only
// where nothing is appended.
class Reader
{
public:
    Reader(const char* text, qsizetype size, std::vector<Value>& out)
        : m_start(text), m_next(text), m_end(text + size), m_out(out)
    {}

    bool document()
    {
        // A UTF-8 byte order mark is skipped, but m_start stays before it, so string offsets still
        // count from the start of the caller's text.
        if (m_end - m_next >= 3 && m_next[0] == '\xEF' && m_next[1] == '\xBB' && m_next[2] == '\xBF')
            m_next += 3;
        skipSpace();
        // The top level must be an object. value() reads *m_next unchecked, so each caller first
        // makes sure that the text has not ended.
        if (m_next == m_end || *m_next != '{' || !value(0))
            return false;
        skipSpace();
        return m_next == m_end;
    }

private:
    void skipSpace()
    {
        while (m_next != m_end && isSpace(*m_next))
            ++m_next;
    }

    // One value; `depth` counts the containers around it.
    bool value(int depth)
    {
        // The slot is taken before the content is read, which puts a container ahead of its
        // children. {"a":[1,2]} becomes 0 object, 1 "a", 2 array, 3 and 4 the numbers; `next` is 2
        // for "a" and 5 for both the array and the object.
        const std::uint32_t index = std::uint32_t(m_out.size());
        m_out.emplace_back();
        bool ok = false;
        switch (*m_next) {
        case '"':
            ok = string(index);
            break;
        case '{':
            // The limit is tested before descending, which bounds the recursion and so the stack
            // that a deeply nested text can use.
            ok = depth < Document::kMaxNesting && object(index, depth + 1);
            break;
        case '[':
            ok = depth < Document::kMaxNesting && array(index, depth + 1);
            break;
        case 't':
            ok = literal(QLatin1String("true"), Value::True, index);
            break;
        case 'f':
            ok = literal(QLatin1String("false"), Value::False, index);
            break;
        case 'n':
            ok = literal(QLatin1String("null"), Value::Null, index);
            break;
        default:
            ok = number(index);
            break;
        }
        // Looked up afresh by index, because reading nested values may have reallocated the list.
        m_out[index].next = std::uint32_t(m_out.size());
        return ok;
    }

    bool literal(QLatin1String word, Value::Type type, std::uint32_t index)
    {
        // The length is compared first, so that std::equal never reads past the end of the text.
        if (m_end - m_next < word.size() || !std::equal(word.begin(), word.end(), m_next))
            return false;
        m_next += word.size();
        m_out[index].type = type;
        return true;
    }

    // As QJsonDocument reads a number: a sign, digits, a fraction and an exponent, each part
    // optional, then converted as QByteArray converts it; a number may not end the text.
    bool number(std::uint32_t index)
    {
        const char* const start = m_next;
        bool whole = true;
        if (m_next != m_end && *m_next == '-')
            ++m_next;
        // Nothing may follow a leading zero as a further digit: "012" stops after the 0, and the 1
        // is then refused as neither a comma nor a closing bracket.
        if (m_next != m_end && *m_next == '0')
            ++m_next;
        else
            while (m_next != m_end && isDigit(*m_next))
                ++m_next;
        if (m_next != m_end && *m_next == '.') {
            whole = false;
            ++m_next;
            while (m_next != m_end && isDigit(*m_next))
                ++m_next;
        }
        if (m_next != m_end && (*m_next == 'e' || *m_next == 'E')) {
            whole = false;
            ++m_next;
            if (m_next != m_end && (*m_next == '-' || *m_next == '+'))
                ++m_next;
            while (m_next != m_end && isDigit(*m_next))
                ++m_next;
        }
        if (m_next == m_end)
            return false;
        Value& out = m_out[index];
        out.type = Value::Number;
        const bool negative = *start == '-';
        const qsizetype digits = m_next - start - (negative ? 1 : 0);
        // Up to nine digits cannot overflow and need no library conversion: "-120" builds 1, 12,
        // 120 and stores -120.0. The sum is an integer, so "-0" is stored as plain 0.
        if (whole && digits > 0 && digits <= 9) {
            std::int64_t n = 0;
            for (const char* c = start + (negative ? 1 : 0); c != m_next; ++c)
                n = n * 10 + (*c - '0');
            out.number = double(negative ? -n : n);
            return true;
        }
        const QByteArray text = QByteArray::fromRawData(start, int(m_next - start));
        bool ok = false;
        // Whole numbers too long for 64 bits fall through to the conversion below. So does a byte
        // that starts no value at all: no characters were taken, the empty text converts to
        // nothing, and the value is refused.
        if (whole) {
            const qlonglong n = text.toLongLong(&ok);
            if (ok) {
                out.number = double(n);
                return true;
            }
        }
        out.number = text.toDouble(&ok);
        return ok;
    }

    // Checked, not decoded: escapes must be whole and the rest well-formed UTF-8.
    bool string(std::uint32_t index)
    {
        ++m_next;
        Value& out = m_out[index];
        out.type = Value::String;
        // The offset points past the opening quote and the size stops before the closing one. Both
        // count raw bytes, so an escape such as \n takes two.
        out.begin = std::uint32_t(m_next - m_start);
        while (m_next != m_end) {
            skipPlainRun();
            if (m_next == m_end)
                break;
            const auto c = static_cast<unsigned char>(*m_next);
            if (c == '"') {
                out.size = std::uint32_t(m_next - m_start) - out.begin;
                ++m_next;
                return true;
            }
            if (c == '\\') {
                out.escaped = true;
                if (++m_next == m_end)
                    return false;
                if (*m_next == 'u') {
                    if (m_end - m_next < 5 || !std::all_of(m_next + 1, m_next + 5, isHex))
                        return false;
                    m_next += 5;
                } else {
                    ++m_next; // any other byte stands for itself, one past ASCII included
                }
            } else if (c < 0x80) {
                ++m_next;
            } else {
                // Tells text() to decode this string as UTF-8 instead of widening its bytes one by
                // one.
                out.ascii = false;
                if (!utf8Character())
                    return false;
            }
        }
        return false;
    }

    // Skips ASCII without quotes or backslashes, the bulk of a text, sixteen bytes at a time.
    void skipPlainRun()
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
        while (m_end - m_next >= 16) {
            // An unaligned load, since a run may start at any byte.
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_next));
            const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
            const int mask = _mm_movemask_epi8(_mm_or_si128(stops, bytes)); // the high bit: past ASCII
            if (mask) {
                // Bit i of the mask stands for byte i, so the lowest set bit is the distance to
                // the first stop: with a quote as the fourth byte, it is 3. The count is undefined
                // for zero, hence the test before it.
                m_next += __builtin_ctz(unsigned(mask));
                return;
            }
            m_next += 16;
        }
#endif
        // Handles the last bytes, fewer than sixteen, or the whole run where SSE2 is not
        // available.
        while (m_next != m_end && isPlainAscii(*m_next))
            ++m_next;
    }

    // One character of two to four bytes, neither overlong nor a surrogate nor past U+10FFFF.
    bool utf8Character()
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_next);
        const auto* end = reinterpret_cast<const unsigned char*>(m_end);
        const unsigned char lead = p[0];
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        // C0 and C1 could only start overlong forms, 80 to BF are continuation bytes, and F5
        // upwards lies past the last code point, so none of them is taken as a lead.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The length test guards the reads after it. The narrowed range refuses E0 80 80 as
        // overlong, ED A0 80 as the surrogate U+D800 and F4 90 80 80 as U+110000.
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i)
            if (!isContinuation(p[i]))
                return false;
        m_next += length;
        return true;
    }

    // Past the opening bracket of a list closed by `close`; true when it closes at once.
    bool emptyList(char close)
    {
        ++m_next;
        skipSpace();
        // False also means that the text ended; the callers' loop conditions then turn that into a
        // failure.
        if (m_next == m_end || *m_next != close)
            return false;
        ++m_next;
        return true;
    }

    // After an item of a list closed by `close`: false for anything but a comma or the close,
    // and `closed` set at the close.
    bool afterItem(char close, bool& closed)
    {
        skipSpace();
        if (m_next == m_end)
            return false;
        if (*m_next == close) {
            ++m_next;
            closed = true;
            return true;
        }
        if (*m_next != ',')
            return false;
        // A comma promises another item. In "[1,]" the bracket is then read as a value and fails;
        // in an object, the loop requires a quote next.
        ++m_next;
        skipSpace();
        return true;
    }

    bool array(std::uint32_t index, int depth)
    {
        m_out[index].type = Value::Array;
        if (emptyList(']'))
            return true;
        for (bool closed = false; m_next != m_end;) {
            if (!value(depth) || !afterItem(']', closed))
                return false;
            // Counts direct items only: [1,[2,3]] has size 2.
            ++m_out[index].size;
            if (closed)
                return true;
        }
        return false;
    }

    bool object(std::uint32_t index, int depth)
    {
        m_out[index].type = Value::Object;
        if (emptyList('}'))
            return true;
        for (bool closed = false; m_next != m_end && *m_next == '"';) {
            // The loop condition has seen a quote, so this reads the key as a string value, and
            // the member's value lands right behind it in the list.
            if (!value(depth))
                return false;
            skipSpace();
            if (m_next == m_end || *m_next != ':')
                return false;
            ++m_next;
            skipSpace();
            if (m_next == m_end || !value(depth) || !afterItem('}', closed))
                return false;
            // Counts pairs, not entries: {"a":1,"b":2} has size 2 but four values behind it.
            ++m_out[index].size;
            if (closed)
                return true;
        }
        return false;
    }

    const char* const m_start;
    const char* m_next;
    const char* const m_end;
    std::vector<Value>& m_out;
};

// QString's order of keys as QJsonObject sorts them: by code point.
bool codePointLess(const QString& a, const QString& b)
{
    // Surrogates stand for code points above U+FFFF, yet their units are smaller than E000 to
    // FFFF. The mapping swaps the two ranges: E000..FFFF moves down to D800..F7FF, and D800..DFFF
    // moves up to F800..FFFF.
    const auto fix = [](char16_t u) {
        return u >= 0xE000 ? char16_t(u - 0x800) : u >= 0xD800 ? char16_t(u + 0x2000) : u;
    };
    const int n = int(std::min(a.size(), b.size()));
    for (int i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x != y)
            return fix(x) < fix(y);
    }
    return a.size() < b.size();
}

} // namespace

bool Document::read(const QByteArray& text)
{
    // Ends the use of any Value pointer obtained from an earlier read.
    m_values.clear();
    // Room for a value every few bytes, as a call with a few arguments has them, so that the list
    // seldom grows while it is read; a long text grows it as it needs.
    m_values.reserve(std::size_t(std::clamp<qsizetype>(text.size() / 4, 16, 1024)));
    // Only the pointer is kept; the document does not hold the bytes alive.
    m_text = text.constData();
    return Reader(text.constData(), text.size(), m_values).document();
}

// The result points into the document's list, so it lasts only until the next read.
const Value* Document::member(const Value& object, QLatin1String key) const
{
    if (object.type != Value::Object)
        return nullptr;
    const Value* found = nullptr;
    std::uint32_t i = indexOf(object) + 1;
    for (std::uint32_t n = 0; n < object.size; ++n) {
        const Value& name = m_values[i];
        // A string holds nothing, so the key's `next` is the index of its value. In
        // {"a":[1,2],"b":3}, key 1 leads to the array at 2, whose `next` is 5, the key "b".
        const Value& value = m_values[name.next];
        // The search goes on after a match, so of duplicate keys the last one wins, as in
        // members().
        if (isText(&name, key))
            found = &value;
        i = value.next;
    }
    return found;
}

std::vector<std::pair<QString, std::uint32_t>> Document::members(const Value& object) const
{
    std::vector<std::pair<QString, std::uint32_t>> out;
    out.reserve(object.type == Value::Object ? object.size : 0);
    forEachMember(object, [&out](const QString& key, std::uint32_t value) { out.emplace_back(key, value); });
    // Stable, so that of equal keys the last stays last; then only it is kept.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return codePointLess(a.first, b.first); });
    std::vector<std::pair<QString, std::uint32_t>> unique;
    // An entry is kept only when the next key differs: of the sorted keys a, a, b, the second a
    // and the b remain.
    for (std::size_t k = 0; k < out.size(); ++k)
        if (k + 1 == out.size() || out[k + 1].first != out[k].first)
            unique.push_back(std::move(out[k]));
    return unique;
}

std::vector<std::uint32_t> Document::items(const Value& array) const
{
    std::vector<std::uint32_t> out;
    if (array.type != Value::Array)
        return out;
    out.reserve(array.size);
    // Following `next` skips whatever a nested item contains, so only direct items are listed.
    for (std::uint32_t i = indexOf(array) + 1, n = 0; n < array.size; ++n, i = m_values[i].next)
        out.push_back(i);
    return out;
}

QString Document::text(const Value& value) const
{
    if (value.type != Value::String)
        return {};
    const char* p = m_text + value.begin;
    const char* const end = p + value.size;
    if (!value.escaped)
        return value.ascii ? QString::fromLatin1(p, int(value.size)) : QString::fromUtf8(p, int(value.size));
    QString out;
    // The raw size is enough room: neither an escape nor a UTF-8 character yields more UTF-16
    // units than it has bytes.
    out.reserve(int(value.size));
    while (p != end) {
        const char* run = p;
        // Cutting at a backslash never splits a character, since the later bytes of a UTF-8
        // sequence are all 0x80 or above.
        while (p != end && *p != '\\')
            ++p;
        if (p != run)
            out += value.ascii ? QString::fromLatin1(run, int(p - run)) : QString::fromUtf8(run, int(p - run));
        if (p == end)
            break;
        // Reading refused strings that end inside an escape, so this byte exists, and so do the
        // four digits after a 'u'.
        const char e = p[1];
        p += 2;
        switch (e) {
        case 'b':
            out += QChar(0x08);
            break;
        case 'f':
            out += QChar(0x0C);
            break;
        case 'n':
            out += QChar(0x0A);
            break;
        case 'r':
            out += QChar(0x0D);
            break;
        case 't':
            out += QChar(0x09);
            break;
        case 'u':
            out += QChar(char16_t(hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4 | hexValue(p[3])));
            p += 4;
            break;
        default: // the character itself, as QJsonDocument takes it; a byte past ASCII it widens
            // as a signed char and writes as the surrogate pair of that out-of-range value
            if (static_cast<unsigned char>(e) < 0x80) {
                out += QChar(char16_t(e));
            } else {
                // The byte 0xE9, for example, widens to 0xFFFFFFE9, whose halves cut to sixteen
                // bits are 0xD7BF and 0xDFE9.
                out += QChar(char16_t(0xD7BF));
                out += QChar(char16_t(0xDF00 | static_cast<unsigned char>(e)));
            }
            break;
        }
    }
    return out;
}

bool Document::isText(const Value* value, QLatin1String text) const
{
    if (!value || value->type != Value::String)
        return false;
    // Compares the raw bytes without building a QString; equal sizes keep the comparison within
    // the value.
    if (!value->escaped)
        return value->size == std::uint32_t(text.size()) && std::equal(text.begin(), text.end(), m_text + value->begin);
    return this->text(*value) == text;
}

std::int32_t Document::toInt(const Value* value, std::int32_t fallback)
{
    if (!value || value->type != Value::Number)
        return fallback;
    const double d = value->number;
    // The range is tested before the cast, which would be undefined outside it. 3.0 gives 3, while
    // 2.5 and 2147483648 give the fallback.
    return std::trunc(d) == d && d >= INT32_MIN && d <= INT32_MAX ? std::int32_t(d) : fallback;
}

} // namespace dorodaz::request
