/*
 * Derives wall-clock and elapsed times from the two CXClock readings. Wall times pass through
 * 100-ns file time before becoming milliseconds. Elapsed times go through TicksSinceEpoch(), whose
 * first caller sets the epoch.
 */
#include "time/CXTime.h"

#include "time/CXClock.h"

#include <atomic>

namespace {

// The monotonic clock counts nanoseconds.
constexpr uint64_t kFrequency = 1000000000;

std::atomic<bool> g_epochTaken{false};
std::atomic<int64_t> g_epoch{0};

uint64_t TicksSinceEpoch()
{
    const int64_t now = CXClock::MonotonicNanos();
    if (!g_epochTaken.load(std::memory_order_acquire)) {
        int64_t expected = 0;
        // Once one thread has stored a non-zero reading, the exchange of the others fails and they
        // use its epoch. The flag follows with release order, so a thread that sees it also sees
        // the epoch.
        g_epoch.compare_exchange_strong(expected, now);
        g_epochTaken.store(true, std::memory_order_release);
    }
    const int64_t elapsed = now - g_epoch.load(std::memory_order_relaxed);
    // A thread that read the clock before the epoch's owner did would get a negative span; it gets
    // 0.
    return elapsed > 0 ? uint64_t(elapsed) : 0;
}

} // namespace

int64_t CXFileTimeNow()
{
    return CXClock::RealtimeNanos() / 100 + kCXUnixEpochFileTime;
}

int64_t CXUnixTimeMillis()
{
    return CXFileTimeToUnixMillis(CXFileTimeNow());
}

void CXUnixTimeMillisInto(int64_t* out)
{
    if (out)
        *out = CXUnixTimeMillis();
}

uint64_t CXScaleElapsed(uint64_t ticks, uint64_t frequency, uint64_t unitsPerSecond)
{
    if (frequency == 0)
        return 0;
    // A 128-bit product cannot overflow, so there is no need to scale both
    // factors down first (which would cost precision).
    return uint64_t((unsigned __int128)ticks * unitsPerSecond / frequency);
}

uint64_t CXElapsedUnits(uint64_t unitsPerSecond)
{
    return CXScaleElapsed(TicksSinceEpoch(), kFrequency, unitsPerSecond);
}

int64_t CXElapsedMillis()
{
    return int64_t(TicksSinceEpoch() * 1000 / kFrequency);
}

float CXElapsedSeconds()
{
    return float(CXElapsedMillis()) * 0.001f;
}

double CXElapsedSecondsDouble()
{
    return double(CXElapsedMillis()) * 0.001;
}

uint64_t CXTimeNanoseconds()
{
    return CXElapsedUnits(1000000000);
}
