#pragma once
// A line of the table that bench/run.sh prints: what was measured against the bound it must stay
// within, most often a ratio to a peer timed in the same run.

#include <cstdio>

inline void printRatio(const char* name, double measured, double bound, const char* description)
{
    std::printf("RATIO %s %.4g %g %s\n", name, measured, bound, description);
    std::fflush(stdout);
}
