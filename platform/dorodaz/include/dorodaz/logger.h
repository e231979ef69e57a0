#pragma once
// The host's logger: one line an entry in the profile's logs/host.log. Every control and line
// separator character is escaped, so an entry stays on its line; a field is bounded, and the file
// too: past its bound it moves aside to host.log.1 (the older ones to .2 and .3) and a new one starts.

#include <QString>

#include <string>

class KxLoggerLite
{
public:
    enum class Level { Debug, Info, Warning, Error };

    static void writeInfo(const std::wstring& module, const std::wstring& text);
    static void writeWarning(const std::wstring& module, const std::wstring& text);
    static void writeError(const std::wstring& module, const std::wstring& text);
    static void write(Level level, const QString& module, const QString& text);

    // The characters of a field that are written; a longer one is cut, and says how long it was.
    static constexpr int kMostField = 65536;
    // The bytes a log file grows to before it moves aside, and how many moved-aside files are kept.
    static constexpr qint64 kMostFile = qint64(16) * 1024 * 1024;
    static constexpr int kKeptFiles = 3;

    // `text` within kMostField characters: the head of a longer one, then how many it had.
    static QString bounded(const QString& text);
    // The line as it is written: "TIME LEVEL [module] text", each field bounded. Backslashes, line
    // breaks, tabs, every other control character, U+2028 and U+2029 and lone surrogates are
    // escaped ("\\", "\n", "\r", "\t", "\u0000"), and "[" and "]" in the module too ("\[", "\]").
    static QString formatLine(Level level, const QString& module, const QString& text);
};
