// The script core's reader of requests against QJsonDocument: it must accept and read exactly
// what Qt's parser did, leniencies and limits included, so that no page sees a change.

#include "requestjson.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Builds one object whose value is depth containers deep with a 1 at the centre. nested(2, '[',
// ']') gives {"a":[[1]]} and nested(2, '{', '}') gives {"a":{"k":{"k":1}}}. The outer object
// counts as a level too, so depth 1023 makes 1024 containers and depth 1024 one more than that.
QByteArray nested(int depth, char open, char close)
{
    QByteArray text = R"({"a":)";
    // A brace can't be repeated bare as a bracket can: an object needs a key before its value, so
    // each level of objects brings its own "k".
    for (int i = 0; i < depth; ++i)
        text += open == '{' ? QByteArray(R"({"k":)") : QByteArray(1, open);
    text += '1';
    // The closers need nothing between them, since each level holds a single value; the last
    // brace, added on return, closes the outer object.
    text += QByteArray(depth, close);
    return text + '}';
}

} // namespace

TEST(RequestReader, AgreesWithQtOnEdgeCases)
{
    const QByteArray cases[] = {
        // syntax
        "",
        " ",
        "{",
        "{}",
        " {} ",
        "\t{\r\n}\n",
        "\v{}",
        "{}x",
        "{}}",
        "[1,2]",
        "1",
        R"("a")",
        "{,}",
        R"({"a"})",
        R"({"a":})",
        R"({"a"1})",
        R"({"a":1,})",
        R"({"a":1 2})",
        R"({1:2})",
        R"({"a":[1,]})",
        R"({"a":[,1]})",
        R"({"a" : [ 1 , 2 ] , "b" : { } })",
        R"({"a":[[[]]],"b":{"c":{}}})",
        R"({"a":1)",
        R"({"a":"x" "b":1})",
        QByteArray(R"({"a":1})", 7) + '\0',
        "\xEF\xBB\xBF{}",
        " \xEF\xBB\xBF{}",
        "\xEF\xBB{}",
        QByteArray(R"({"a":)") + "\xEF\xBB\xBF" + "1}",
        // literals
        R"({"a":true,"b":false,"c":null})",
        R"({"a":tru})",
        R"({"a":tRue})",
        R"({"a":nullx})",
        R"({"a":truefalse})",
        // numbers, as leniently as Qt reads them
        R"({"a":0})",
        R"({"a":-0})",
        R"({"a":-0.0})",
        R"({"a":01})",
        R"({"a":00})",
        R"({"a":-01})",
        R"({"a":1.})",
        R"({"a":.5})",
        R"({"a":-.5})",
        R"({"a":-.})",
        R"({"a":-})",
        R"({"a":+1})",
        R"({"a":x})",
        R"({"a":1e})",
        R"({"a":1E+2})",
        R"({"a":1e+-5})",
        R"({"a":1.e5})",
        R"({"a":1.5.5})",
        R"({"a":1e5.5})",
        R"({"a":0x1})",
        R"({"a":1e308})",
        R"({"a":2e308})",
        R"({"a":4e-320})",
        R"({"a":1e-400})",
        R"({"a":123456789})",
        R"({"a":1234567890})",
        R"({"a":-2147483648})",
        R"({"a":9007199254740993})",
        R"({"a":9223372036854775808})",
        R"({"a":-9223372036854775809})",
        R"({"a":12345678901234567890123})",
        R"({"a":0.1})",
        R"({"a":2.5e-3})",
        // strings and escapes
        R"({"a":"\b\f\n\r\t\"\\\/"})",
        R"({"a":"\u00e9\u4F60\ud83d\ude00"})",
        R"({"a":"\ud800"})",
        R"({"a":"\u12"})",
        R"({"a":"\u12G4"})",
        R"({"a":"\x\U0041\'\0"})",
        R"({"a":"\)",
        "{\"a\":\"\\\x7f\"}",
        "{\"a\":\"\\\xC3\xA9\"}",
        "{\"a\":\"\\\x96x\\\xFF\"}",
        QByteArray("{\"a\":\"\0\"}", 9),
        QByteArray("{\"a\":\"x\\\0\"}", 11),
        "{\"a\":\"\x01\x1f\"}",
        "{\"a\":\"\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80\xEF\xBF\xBE\xEF\xB7\x90\xF4\x8F\xBF\xBF\"}",
        "{\"a\":\"\xC3\"}",
        "{\"a\":\"\xC3",
        "{\"a\":\"\xC0\x80\"}",
        "{\"a\":\"\xE0\x80\x80\"}",
        "{\"a\":\"\xED\xA0\x80\"}",
        "{\"a\":\"\xF0\x8F\xBF\xBF\"}",
        "{\"a\":\"\xF4\x90\x80\x80\"}",
        "{\"a\":\"\xF8\x88\x80\x80\x80\"}",
        "{\"a\":\"\xFF\"}",
        "{\"a\":\"\xF0\x9F\x98\"}",
        "{\"a\":\"\xE4\xBD\"}",
        // keys: escaped, repeated (the last one counts), and sorted as QJsonObject sorts them
        R"({"o\u0070":"call","op":"get"})",
        R"({"b":1,"a":2,"b":3})",
        R"({"a":1,"b":{"c":1,"c":[2]}})",
        "{\"z\":1,\"\xC3\xA9\":2,\"\xF0\x9F\x98\x80\":3,\"\xEF\xBD\x81\":4,\"\":5}",
        R"({"\u0100":1,"\u00ff":2,"b":3,"\u0080":4})",
        // nesting: QJsonDocument allows 1024 containers, the outermost included
        nested(1022, '[', ']'),
        nested(1023, '[', ']'),
        nested(1024, '[', ']'),
        nested(1023, '{', '}'),
        nested(1024, '{', '}'),
        nested(5000, '[', ']'),
    };
    // An empty answer means that both readers agreed. EXPECT lets the remaining cases run after a
    // mismatch, and percent-encoding keeps control and broken UTF-8 bytes legible in the message.
    for (const QByteArray& text : cases)
        EXPECT_EQ(requestDisagreement(text), QString()) << text.left(80).toPercentEncoding("{}[]\":,. -+").constData();
}

// Texts stitched from the pieces requests are made of, many of them nearly right.
TEST(RequestReader, AgreesWithQtOnStitchedTexts)
{
    // Some pieces matter only in combination: a backslash, "u" and "D83D" in a row spell an
    // escaped lone surrogate when they land inside a string.
    const QByteArray pieces[] = {
        "{",
        "}",
        "[",
        "]",
        "\"",
        ":",
        ",",
        " ",
        "\\",
        "u",
        "0",
        "1",
        "9",
        "-",
        "+",
        ".",
        "e",
        "E",
        "true",
        "false",
        "null",
        R"("a")",
        R"("b")",
        R"("\u00e9")",
        R"("\ud83d")",
        "\xC3\xA9",
        "\xED\xA0\x80",
        "\xEF\xBB\xBF",
        "\x01",
        "\t",
        "\n",
        "x",
        R"("op":)",
        "1e400",
        "4e-320",
        "\xF0\x9F\x98\x80",
        "\xEF\xBD\x81",
        "D83D",
        R"(\")",
        QByteArray(1, '\0'),
        R"("a long plain text")",
        "plain text of some length",
    };
    // The fixed seed and the plain remainders give the same texts on every run, so a failure can
    // be repeated.
    std::mt19937 random(7);
    int read = 0;
    for (int n = 0; n < 200000; ++n) {
        // Three texts in four get the opening brace and two in three the closing one, so about
        // half have both; the others try missing ends.
        QByteArray text = random() % 4 ? "{" : "";
        // Draws 0 to 11 pieces; with none, the text is at most the braces.
        for (int k = int(random() % 12); k > 0; --k)
            text += pieces[random() % std::size(pieces)];
        if (random() % 3)
            text += '}';
        const QString disagreement = requestDisagreement(text);
        // Unlike the edge cases, this stops at the first mismatch and prints the whole text, ready
        // to be added to them.
        ASSERT_EQ(disagreement, QString()) << text.toPercentEncoding("{}[]\":,. -+").constData();
        // Adds 1 when Qt reads the text as an object; a parse error or a top-level array adds 0.
        read += QJsonDocument::fromJson(text).isObject();
    }
    EXPECT_GT(read, 1000); // enough of them well formed to compare values
}
