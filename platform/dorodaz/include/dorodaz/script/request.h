#pragma once
// A page's request read from its JSON text into one flat list of values, without building a
// document of Qt's. It accepts what QJsonDocument::fromJson accepts as an object, with the same
// leniencies (a leading byte order mark, numbers such as ".5" and "1.", unknown escapes taken as
// the character itself, raw control characters in strings) and the same nesting limit, so that a
// page gets the same answer either way. Texts are decoded only when asked for.

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <cstdint>
#include <vector>

namespace dorodaz::request {

struct Value
{
    enum Type : std::uint8_t { Null, False, True, Number, String, Array, Object };
    Type type = Null;
    bool escaped = false;    // a string with escapes
    bool ascii = true;       // a string of ASCII bytes only
    std::uint32_t begin = 0; // a string's first byte after its opening quote
    std::uint32_t size = 0;  // a string's bytes before its closing quote; an array's items; an object's members
    std::uint32_t next = 0;  // the index of the value after this one and all it holds
    double number = 0;
};

class Document
{
public:
    // Containers nested inside one another, the outermost object included, as QJsonDocument allows.
    static constexpr int kMaxNesting = 1024;

    // False for a text that is no JSON object.
    bool read(const QByteArray& text);

    // The outermost object, once read.
    const Value& root() const { return m_values.front(); }
    const Value& at(std::uint32_t index) const { return m_values[index]; }
    std::uint32_t indexOf(const Value& value) const { return std::uint32_t(&value - m_values.data()); }

    // The last member named `key` of an object, as QJsonObject keeps it; null when there is none.
    const Value* member(const Value& object, QLatin1String key) const;
    // The members of an object as (key, value) indexes, sorted by key and each key once (its last
    // value), the order QJsonObject iterates in.
    std::vector<std::pair<QString, std::uint32_t>> members(const Value& object) const;
    // Calls `visit(name, value)` for each member of an object, in the text's order, with the name
    // as it stands.
    template <class F> void forEachValue(const Value& object, F&& visit) const
    {
        if (object.type != Value::Object)
            return;
        std::uint32_t i = indexOf(object) + 1;
        for (std::uint32_t n = 0; n < object.size; ++n) {
            const Value& name = m_values[i];
            const Value& value = m_values[name.next];
            visit(name, value);
            i = value.next;
        }
    }
    // Calls `visit(key, value index)` for each member of an object in the order of the text, a key
    // as often as it comes: for a reader that keeps the last of equal keys itself, without the
    // sort that `members` takes.
    template <class F> void forEachMember(const Value& object, F&& visit) const
    {
        forEachValue(object, [&](const Value& name, const Value& value) { visit(text(name), indexOf(value)); });
    }
    // The items of an array, in order.
    std::vector<std::uint32_t> items(const Value& array) const;

    // A string's text; empty for any other value, as QJsonValue::toString gives it.
    QString text(const Value& value) const;
    QString text(const Value* value) const { return value ? text(*value) : QString(); }
    // Whether the value is a string with this text.
    bool isText(const Value* value, QLatin1String text) const;
    // A number as QJsonValue::toInt gives it: whole and within range, or `fallback`.
    static std::int32_t toInt(const Value* value, std::int32_t fallback);

private:
    const char* m_text = nullptr;
    std::vector<Value> m_values;
};

} // namespace dorodaz::request
