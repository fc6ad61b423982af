#pragma once

#include <cstdint>

// The kernel's time bases, read through the clock seam (CXClock.h):
// - Unix milliseconds: i64 ms since 1970-01-01 00:00 UTC;
// - system time ("file time"): 100-ns units since 1601-01-01 UTC, for wait
//   deadlines, and spans in the same unit;
// - elapsed time: the monotonic clock relative to a process-wide epoch taken
//   at its first use.

inline constexpr int64_t kCXUnixEpochMillisIn1601 = 11644473600000;
inline constexpr int64_t kCXUnixEpochFileTime = 116444736000000000;

int64_t CXUnixTimeMillis();
void CXUnixTimeMillisInto(int64_t* out);
int64_t CXFileTimeNow();

inline int64_t CXFileTimeToUnixMillis(int64_t fileTime)
{
    return fileTime / 10000 - kCXUnixEpochMillisIn1601;
}
inline int64_t CXUnixMillisToFileTime(int64_t millis)
{
    return millis * 10000 + kCXUnixEpochFileTime;
}
inline int64_t CXMillisToTimeSpan(int64_t millis)
{
    return millis * 10000;
}
inline int64_t CXTimeSpanToMillis(int64_t span)
{
    return span / 10000;
}
inline int64_t CXFileTimeAdd(int64_t fileTime, int64_t span)
{
    return fileTime + span;
}
inline int64_t CXFileTimeSubtract(int64_t fileTime, int64_t span)
{
    return fileTime - span;
}
inline bool CXFileTimeNotBefore(int64_t a, int64_t b)
{
    return a >= b;
}
inline bool CXFileTimeBefore(int64_t a, int64_t b)
{
    return a < b;
}
inline bool CXHasTime(int64_t value)
{
    return value != 0;
}

// Milliseconds since the epoch; 64-bit so that it never wraps.
int64_t CXElapsedMillis();
float CXElapsedSeconds();
double CXElapsedSecondsDouble();
// Elapsed time in the given units per second.
uint64_t CXElapsedUnits(uint64_t unitsPerSecond);
uint64_t CXTimeNanoseconds();

// The counts CXElapsedUnits works from, exposed so the scaling can be checked
// for any uptime: ticks elapsed at the given tick frequency.
uint64_t CXScaleElapsed(uint64_t ticks, uint64_t frequency, uint64_t unitsPerSecond);
