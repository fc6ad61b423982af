/*
 * Derives the engine's times from CXClock: counters and durations from the monotonic clock,
 * calendar time from the realtime clock. GetMilliseconds and GetMicroseconds both start from the
 * 100-ns performance counter.
 */
#include "threads/ZelClock.h"

#include <cstdio>
#include <ctime>
#include <thread>

#include "time/CXClock.h"

namespace Zel {

int64_t GetPerformanceCounter()
{
    return CXClock::MonotonicNanos() / 100;
}

int64_t GetMilliseconds()
{
    return GetPerformanceCounter() / TicksPerMillisecond;
}

uint64_t GetMicroseconds()
{
    return uint64_t(double(uint64_t(GetPerformanceCounter())) * MicrosecondsPerTick);
}

uint32_t GetTimeMs()
{
    return uint32_t(uint64_t(CXClock::MonotonicNanos() / 1000000));
}

int64_t GetTime64()
{
    // One nanosecond before 1970 gives second -1; plain division would round towards zero and give
    // 0.
    const int64_t nanos = CXClock::RealtimeNanos();
    // Floor, so that instants before 1970 still fall in the right second.
    return nanos >= 0 ? nanos / 1000000000 : -((-nanos + 999999999) / 1000000000);
}

char* GetDateText(char* buffer)
{
    const time_t now = time_t(GetTime64());
    tm local{};
    localtime_r(&now, &local);
    // Years before 1900 have a negative tm_year; two digits either way.
    const unsigned year = unsigned((local.tm_year % 100 + 100) % 100);
    // Each field is kept below 100, so the text is always 8 characters and its terminator fits
    // into the 9 bytes.
    std::snprintf(buffer, 9, "%02u/%02u/%02u", unsigned(local.tm_mon + 1) % 100u, unsigned(local.tm_mday) % 100u, year);
    return buffer;
}

void Sleep(uint32_t milliseconds)
{
    // Zero only yields, so the thread may run on at once.
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    CXClock::SleepMillis(int64_t(milliseconds));
}

} // namespace Zel
