#pragma once

#include "text/CXString.h"

#include <cstdint>

// A local calendar time as eight plain fields; all zero means "no time".
struct CXDateTime
{
    int32_t second = 0;    // 0-59
    int32_t minute = 0;    // 0-59
    int32_t hour = 0;      // 0-23
    int32_t day = 0;       // 1-31
    int32_t month = 0;     // 1-12
    int32_t year = 0;      // full year
    int32_t weekday = 0;   // 0-6, Sunday = 0
    int32_t dayOfYear = 0; // 0-366

    // Local time of a Unix millisecond time; times before 1970 or after
    // 2999-12-31 23:59:58 UTC, and failed conversions, give the zero record.
    static CXDateTime FromUnixMillis(int64_t millis);
    static CXDateTime Now();
    // 0 for the zero record; daylight saving is left to the C library.
    int64_t ToUnixMillis() const;
    bool IsZero() const;

    // "SUN".."SAT" / "JAN".."DEC", "err" out of range, "nil" for the zero record.
    const char* WeekdayName() const;
    const char* MonthName() const;
    // "26-MAY-2015"
    CXString DateText() const;
    // "08:05:03"
    CXString TimeText() const;
    // "TUE, 26 MAY 2015 08:49:37 GMT": the moment the local fields stand for,
    // printed in UTC.
    CXString StampText() const;
};

// The local midnight that starts the day of a Unix millisecond time.
int64_t CXDayStartMillis(int64_t millis);
