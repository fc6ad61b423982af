/*
 * Adds the interval between ticks to running totals and to the current bucket of a ring, which
 * moves on once that bucket is full.
 */
#include "profile/ZelIntervalMeter.h"

#include "threads/ZelClock.h"

namespace Zel {

void IntervalMeter::Reset()
{
    m_ticks = 0;
    m_total = 0;
    m_lastTick = 0;
    m_skipNext = false;
    for (Bucket& b : m_buckets)
        b = Bucket{};
    m_filled = 0;
    m_current = 0;
}

void IntervalMeter::Tick()
{
    const uint64_t now = GetMicroseconds();
    if (m_skipNext) {
        m_lastTick = now;
        m_skipNext = false;
        return;
    }
    const uint64_t interval = now - m_lastTick;
    ++m_ticks;
    m_total += interval;
    Bucket& bucket = m_buckets[m_current];
    ++bucket.count;
    bucket.sum += interval;
    if (bucket.sum >= BucketMicroseconds) {
        m_current = (m_current + 1) % BucketCount;
        if (m_filled < BucketCount)
            ++m_filled;
        // Clearing on entry drops the oldest bucket after a wrap. With ticks 16000 microseconds
        // apart, a bucket closes on its sixteenth interval, at 256000.
        m_buckets[m_current] = Bucket{};
    }
    m_lastTick = now;
}

} // namespace Zel
