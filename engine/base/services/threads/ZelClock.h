#pragma once

#include <cstdint>

// The engine's time sources. They all read the kernel clock (CXClock), so a
// test that installs a CXTestClock drives them, and Sleep, too.
namespace Zel {

// The performance counter runs at 10 MHz: the monotonic clock in 100-ns ticks.
inline constexpr int64_t PerformanceFrequency = 10000000;
inline constexpr int64_t TicksPerMillisecond = PerformanceFrequency / 1000;
inline constexpr double MicrosecondsPerTick = 1000000.0 / double(PerformanceFrequency);

int64_t GetPerformanceCounter();
// Counter / ticks per millisecond.
int64_t GetMilliseconds();
// Counter x microseconds per tick, truncated.
uint64_t GetMicroseconds();
// Milliseconds of the monotonic clock, wrapping after 2^32.
uint32_t GetTimeMs();
// Seconds since 1970-01-01 00:00 UTC.
int64_t GetTime64();
// The local date as "MM/DD/YY" into buffer (at least 9 bytes); returns buffer.
char* GetDateText(char* buffer);
// Suspends the calling thread; 0 gives up the rest of its time slice.
void Sleep(uint32_t milliseconds);

} // namespace Zel
