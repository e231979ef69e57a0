// OLE dates (days since 1899-12-30, the fraction being the time of day) and FILETIMEs (100 ns ticks since
// 1601-01-01 UTC), both on the proleptic Gregorian calendar.

#include "ole_internal.h"

#include <cmath>

using win32::ole::kFirstDay;
using win32::ole::kLastDay;

namespace {

constexpr long long kSecondsPerDay = 86400;
constexpr long long kTicksPerSecond = 10'000'000;
constexpr long long kOleDayOf1970 = 25569; // 1970-01-01 as an OLE day number
constexpr long long kDaysFrom1601To1970 = 134774;

struct CivilDate
{
    int year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01, for years from 1 on (the calendar algorithms of H. Hinnant).
long long daysFromCivil(CivilDate date)
{
    const int year = date.year - (date.month <= 2 ? 1 : 0);
    const int era = year / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (date.month > 2 ? date.month - 3 : date.month + 9) + 2) / 5 + date.day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<long long>(era) * 146097 + dayOfEra - 719468;
}

CivilDate civilFromDays(long long days)
{
    days += 719468;
    const long long era = days / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<int>(year), month, day};
}

bool isLeap(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned daysInMonth(unsigned year, unsigned month)
{
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

bool isValidClock(const SYSTEMTIME& time, WORD firstYear, WORD lastYear)
{
    return time.wYear >= firstYear && time.wYear <= lastYear && time.wMonth >= 1 && time.wMonth <= 12 &&
           time.wDay >= 1 && time.wDay <= daysInMonth(time.wYear, time.wMonth) && time.wHour < 24 &&
           time.wMinute < 60 && time.wSecond < 60;
}

void fillCalendar(long long daysSince1970, long long secondOfDay, SYSTEMTIME& out)
{
    const CivilDate date = civilFromDays(daysSince1970);
    out.wYear = static_cast<WORD>(date.year);
    out.wMonth = static_cast<WORD>(date.month);
    out.wDay = static_cast<WORD>(date.day);
    // 1970-01-01 was a Thursday, and Sunday is 0.
    out.wDayOfWeek = static_cast<WORD>(((daysSince1970 + 4) % 7 + 7) % 7);
    out.wHour = static_cast<WORD>(secondOfDay / 3600);
    out.wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    out.wSecond = static_cast<WORD>(secondOfDay % 60);
}

} // namespace

INT VariantTimeToSystemTime(DOUBLE time, SYSTEMTIME* out)
{
    if (!out || !(time > kFirstDay - 1.0 && time < kLastDay + 1.0))
        return FALSE;
    // Before 1899-12-30 the whole part still names the day and the fraction still counts forward from its
    // midnight: -1.25 is 1899-12-29 06:00.
    const double day = std::trunc(time);
    long long seconds = std::llround(std::fabs(time - day) * kSecondsPerDay);
    // OLE rounds to the nearest second and reports no milliseconds; 24:00 becomes the next midnight.
    const long long oleDay = static_cast<long long>(day) + seconds / kSecondsPerDay;
    seconds %= kSecondsPerDay;
    SYSTEMTIME result{};
    fillCalendar(oleDay - kOleDayOf1970, seconds, result);
    if (result.wYear < 100 || result.wYear > 9999)
        return FALSE;
    *out = result;
    return TRUE;
}

INT SystemTimeToVariantTime(const SYSTEMTIME* time, DOUBLE* out)
{
    // Fields are checked rather than rolled over, and wDayOfWeek and wMilliseconds are ignored as in OLE.
    if (!time || !out || !isValidClock(*time, 100, 9999))
        return FALSE;
    const long long day = daysFromCivil({time->wYear, time->wMonth, time->wDay}) + kOleDayOf1970;
    const double fraction = (time->wHour * 3600 + time->wMinute * 60 + time->wSecond) / double(kSecondsPerDay);
    *out = day >= 0 ? double(day) + fraction : double(day) - fraction;
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* out)
{
    if (!time || !out || !isValidClock(*time, 1601, 30827) || time->wMilliseconds > 999)
        return FALSE;
    const long long days = daysFromCivil({time->wYear, time->wMonth, time->wDay}) + kDaysFrom1601To1970;
    const long long seconds = days * kSecondsPerDay + time->wHour * 3600LL + time->wMinute * 60LL + time->wSecond;
    const auto ticks = static_cast<ULONGLONG>(seconds * kTicksPerSecond + time->wMilliseconds * 10'000LL);
    out->dwLowDateTime = static_cast<DWORD>(ticks);
    out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out)
{
    if (!time || !out)
        return FALSE;
    const ULONGLONG ticks = (static_cast<ULONGLONG>(time->dwHighDateTime) << 32) | time->dwLowDateTime;
    // Windows refuses times with the top bit set.
    if (ticks >> 63)
        return FALSE;
    const auto seconds = static_cast<long long>(ticks / kTicksPerSecond);
    fillCalendar(seconds / kSecondsPerDay - kDaysFrom1601To1970, seconds % kSecondsPerDay, *out);
    out->wMilliseconds = static_cast<WORD>(ticks % kTicksPerSecond / 10'000);
    return TRUE;
}
