#pragma once
// A line of the table that bench/run.sh prints: what was measured against the bound it must stay
// within, most often a ratio to a peer timed in the same run.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

// Text made as printf makes it, for names and descriptions that hold figures.
__attribute__((format(printf, 1, 2))) inline std::string formatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(std::size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// "RATIO name measured bound description". The measured value has three decimals from 1 up and
// four significant digits below it.
inline void printRatio(const std::string& name, double measured, double bound, const std::string& description)
{
    std::printf(std::fabs(measured) >= 1 ? "RATIO %s %.3f %g %s\n" : "RATIO %s %.4g %g %s\n", name.c_str(), measured,
                bound, description.c_str());
    std::fflush(stdout);
}
