#pragma once
// The host's logger: one line an entry in the profile's logs/host.log, line breaks escaped.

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

    // The line as it is written: time, level, module and text, with breaks and backslashes escaped.
    static QString formatLine(Level level, const QString& module, const QString& text);
};
