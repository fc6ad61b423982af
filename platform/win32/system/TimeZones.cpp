// Time-zone conversions over the C library's zone data.

#include <ctime>

#include "Win32.h"

namespace {

// The weekday is not checked because ToTm does not read it; the C library works it out again for
// the result.
bool Valid(const SYSTEMTIME& t)
{
    return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= 31 &&
           t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

std::tm ToTm(const SYSTEMTIME& t)
{
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    // Lets mktime decide whether daylight saving applies. The timegm paths set 0 instead, as UTC
    // has none.
    tm.tm_isdst = -1;
    return tm;
}

SYSTEMTIME FromTm(const std::tm& tm, WORD ms)
{
    // Positional, in SYSTEMTIME's order, where the weekday comes before the day of the month.
    // Milliseconds come from the caller because std::tm has no field for them.
    return SYSTEMTIME{WORD(tm.tm_year + 1900), WORD(tm.tm_mon + 1), WORD(tm.tm_wday), WORD(tm.tm_mday),
                      WORD(tm.tm_hour),        WORD(tm.tm_min),     WORD(tm.tm_sec),  ms};
}

} // namespace

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc, SYSTEMTIME* local)
{
    if (!utc || !local || !Valid(*utc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::tm tm = ToTm(*utc);
    tm.tm_isdst = 0;
    time_t t = timegm(&tm);
    std::tm out{};
    if (zone) {
        // Bias is in minutes, with UTC = local + Bias: 12:00 UTC and a Bias of 300 give 07:00.
        // gmtime_r then just splits the shifted count and applies no zone of its own.
        t -= time_t(zone->Bias) * 60;
        gmtime_r(&t, &out);
    } else if (!localtime_r(&t, &out)) {
        return FALSE;
    }
    *local = FromTm(out, utc->wMilliseconds);
    return TRUE;
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local, SYSTEMTIME* utc)
{
    if (!utc || !local || !Valid(*local)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::tm tm = ToTm(*local);
    time_t t;
    if (zone) {
        tm.tm_isdst = 0;
        // The inverse step: 07:00 local plus 300 minutes is 12:00 UTC.
        t = timegm(&tm) + time_t(zone->Bias) * 60;
    } else {
        t = mktime(&tm);
        if (t == time_t(-1))
            return FALSE;
    }
    std::tm out{};
    gmtime_r(&t, &out);
    *utc = FromTm(out, local->wMilliseconds);
    return TRUE;
}
