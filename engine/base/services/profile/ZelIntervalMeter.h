#pragma once

#include <cstdint>

namespace Zel {

// A rolling meter of the intervals between ticks (frame times): totals over
// all ticks plus sixteen buckets of about a quarter of a second each. Time
// comes from GetMicroseconds.
class IntervalMeter
{
public:
    static constexpr int32_t BucketCount = 16;
    // A bucket is closed once its intervals add up to this.
    static constexpr uint64_t BucketMicroseconds = 250000;

    struct Bucket
    {
        uint64_t count = 0;
        uint64_t sum = 0; // microseconds
    };

    IntervalMeter() { Reset(); }

    // Zeroes everything, the time of the last tick included.
    void Reset();
    void Tick();
    // The next tick only restarts the interval (after a pause: a loading
    // screen, a dropped frame).
    void SkipNext() { m_skipNext = true; }

    uint64_t TicksCounted() const { return m_ticks; }
    uint64_t TotalMicroseconds() const { return m_total; }
    uint64_t LastTick() const { return m_lastTick; }
    int32_t BucketsFilled() const { return m_filled; }
    int32_t CurrentBucket() const { return m_current; }
    const Bucket& GetBucket(int32_t index) const { return m_buckets[index & (BucketCount - 1)]; }

private:
    uint64_t m_ticks;
    uint64_t m_total;
    uint64_t m_lastTick;
    bool m_skipNext;
    Bucket m_buckets[BucketCount];
    int32_t m_filled;
    int32_t m_current;
};

} // namespace Zel
