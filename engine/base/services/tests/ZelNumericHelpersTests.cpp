/*
 * Checks the engine's numeric, time and profiling helpers against values worked out beforehand.
 * Checksum and colour conversion are pure calls compared with known results, while the clock and
 * interval meter tests first install a test clock, so that time moves by exact amounts. The meter
 * reads the same clock, so a test advances the clock and then calls Tick to make one interval of
 * known length.
 */
#include "math/ZelCRC32.h"
#include "threads/ZelClock.h"
#include "math/ZelHSV.h"
#include "profile/ZelIntervalMeter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "time/CXTestClock.h"

TEST(ZelCRC32, CheckValuesAndContinuation)
{
    const char* digits = "123456789";
    // The published check value of CRC-32/BZIP2.
    EXPECT_EQ(Zel::CRC32(digits, 9, 0), 0xFC891918u);
    // No bytes leave the seed as it was, here 0.
    EXPECT_EQ(Zel::CRC32(digits, 0, 0), 0u);
    EXPECT_EQ(Zel::CRC32("a", 1, 0), 0x19939B6Bu);
    // A result passed back as the seed continues over further bytes.
    const uint32_t head = Zel::CRC32(digits, 4, 0);
    EXPECT_EQ(Zel::CRC32(digits + 4, 5, head), 0xFC891918u);
    const std::string text = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(Zel::CRC32(text.data(), text.size(), 0), 0x459DEE61u);
}

TEST(ZelHSV, Sectors)
{
    struct Case
    {
        Zel::HSV hsv;
        float r, g, b;
    };
    // A hue of 0..1 is scaled to six sectors. For hue 0.95, 0.95 * 6 = 5.7 is sector 5 with
    // fraction 0.7, so blue is 1 * (1 - 0.5 * 0.7) = 0.65.
    const Case cases[] = {
        {{0.0f, 1.0f, 1.0f}, 1, 0, 0},           {{1.0f, 1.0f, 1.0f}, 1, 0, 0}, // hue 1 wraps to red
        {{1.0f / 3, 1.0f, 1.0f}, 0, 1, 0},       {{2.0f / 3, 1.0f, 1.0f}, 0, 0, 1},
        {{0.5f, 0.5f, 0.8f}, 0.4f, 0.8f, 0.8f},  // sector 3 at its start
        {{1.0f / 12, 1.0f, 1.0f}, 1, 0.5f, 0},   // halfway through sector 0
        {{0.75f, 1.0f, 0.5f}, 0.25f, 0, 0.5f},   // sector 4
        {{0.95f, 0.5f, 1.0f}, 1, 0.5f, 0.65f},   // sector 5
        {{0.37f, 0.0f, 0.3f}, 0.3f, 0.3f, 0.3f}, // no saturation: grey
    };
    for (const Case& c : cases) {
        // No channel can rightly end at -1, so one left unwritten fails the comparison.
        float rgba[4] = {-1, -1, -1, -1};
        Zel::HSVToRGBA(c.hsv, rgba);
        EXPECT_NEAR(rgba[0], c.r, 1e-5f) << c.hsv.hue;
        EXPECT_NEAR(rgba[1], c.g, 1e-5f) << c.hsv.hue;
        EXPECT_NEAR(rgba[2], c.b, 1e-5f) << c.hsv.hue;
        EXPECT_EQ(rgba[3], 1.0f);
    }
    // A hue beyond the range leaves the colour, but sets alpha.
    for (float hue : {1.5f, 7.0f, -3.0f, 1e30f}) {
        // Alpha starts at 0 here, so reading 1 afterwards proves it was written although the
        // colour was not.
        float rgba[4] = {0.1f, 0.2f, 0.3f, 0.0f};
        Zel::HSVToRGBA(Zel::HSV{hue, 1.0f, 1.0f}, rgba);
        EXPECT_EQ(rgba[0], 0.1f);
        EXPECT_EQ(rgba[1], 0.2f);
        EXPECT_EQ(rgba[2], 0.3f);
        EXPECT_EQ(rgba[3], 1.0f);
    }
}

TEST(ZelClock, FollowsTheKernelClock)
{
    CXTestClock clock;
    clock.Install();
    const int64_t counter = Zel::GetPerformanceCounter();
    // The counter runs in units of 100 ns, hence the division of the nanosecond clock.
    EXPECT_EQ(counter, CXClock::MonotonicNanos() / 100);
    const int64_t ms = Zel::GetMilliseconds();
    const uint64_t us = Zel::GetMicroseconds();
    const uint32_t timeMs = Zel::GetTimeMs();
    // 25,000,000 ticks at 10 MHz.
    clock.AdvanceNanos(2500000000);
    EXPECT_EQ(Zel::GetPerformanceCounter() - counter, 25000000);
    EXPECT_EQ(Zel::GetMilliseconds() - ms, 2500);
    EXPECT_EQ(Zel::GetMicroseconds() - us, 2500000u);
    // The cast keeps the difference modulo 2^32, so it stays right even if the 32-bit millisecond
    // count wraps between the two reads.
    EXPECT_EQ(uint32_t(Zel::GetTimeMs() - timeMs), 2500u);

    clock.SetRealtimeNanos(1700000000123456789);
    // The fraction of 0.123456789 s is cut off, leaving whole seconds.
    EXPECT_EQ(Zel::GetTime64(), 1700000000);

    // Sleep goes through the kernel clock: a test clock just moves on.
    const int64_t before = CXClock::MonotonicNanos();
    Zel::Sleep(40);
    EXPECT_EQ(CXClock::MonotonicNanos() - before, 40000000);
    EXPECT_EQ(clock.SleepCount(), 1u);
}

TEST(ZelClock, DateText)
{
    CXTestClock clock;
    clock.Install();
    // Mid-month noon UTC: the same calendar day in every time zone.
    clock.SetRealtimeNanos(int64_t(1700049600) * 1000000000); // 2023-11-15 12:00 UTC
    // Eight characters of MM/DD/YY plus the terminator fill this exactly. The 'x' fill makes a
    // missing terminator show up in the string comparison.
    char buffer[9];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Zel::GetDateText(buffer), buffer);
    EXPECT_STREQ(buffer, "11/15/23");
}

TEST(ZelIntervalMeter, BucketsFillByQuarterSeconds)
{
    CXTestClock clock;
    clock.Install();
    Zel::IntervalMeter meter;
    // Without this the first Tick would count everything since the clock's zero as one interval,
    // as the last test shows.
    meter.SkipNext();
    meter.Tick(); // starts the interval
    EXPECT_EQ(meter.TicksCounted(), 0u);
    EXPECT_EQ(meter.LastTick(), Zel::GetMicroseconds());

    for (int i = 1; i <= 14; ++i) {
        clock.AdvanceNanos(16667000);
        meter.Tick();
    }
    // 14 * 16,667 = 233,338 us is still short of the 250,000 us that close a bucket.
    EXPECT_EQ(meter.CurrentBucket(), 0);
    EXPECT_EQ(meter.GetBucket(0).count, 14u);
    EXPECT_EQ(meter.GetBucket(0).sum, 14u * 16667u);
    clock.AdvanceNanos(16667000);
    meter.Tick(); // 15 intervals: 250,005 us
    EXPECT_EQ(meter.CurrentBucket(), 1);
    EXPECT_EQ(meter.BucketsFilled(), 1);
    // The interval that crosses the limit stays whole in bucket 0; the extra 5 us are not carried
    // into bucket 1.
    EXPECT_EQ(meter.GetBucket(0).count, 15u);
    EXPECT_EQ(meter.GetBucket(1).count, 0u);
    EXPECT_EQ(meter.TicksCounted(), 15u);
    EXPECT_EQ(meter.TotalMicroseconds(), 15u * 16667u);

    for (int i = 0; i < 15 * 15; ++i) {
        clock.AdvanceNanos(16667000);
        meter.Tick();
    }
    // 225 more intervals fill 15 more buckets, so the current index goes from 1 to 16 and wraps to
    // 0.
    EXPECT_EQ(meter.BucketsFilled(), 16);
    EXPECT_EQ(meter.CurrentBucket(), 0);
    for (int i = 0; i < 15; ++i) {
        clock.AdvanceNanos(16667000);
        meter.Tick();
    }
    // The filled count stays at 16 once the ring has gone round, while the current index keeps
    // moving.
    EXPECT_EQ(meter.BucketsFilled(), 16);
    EXPECT_EQ(meter.CurrentBucket(), 1);

    // A pause is not counted as an interval.
    const uint64_t total = meter.TotalMicroseconds();
    meter.SkipNext();
    clock.AdvanceNanos(5000000000);
    meter.Tick();
    EXPECT_EQ(meter.TotalMicroseconds(), total);
}

TEST(ZelIntervalMeter, FirstTickAfterResetCountsTheWholeClock)
{
    CXTestClock clock;
    clock.Install();
    Zel::IntervalMeter meter;
    meter.Tick();
    EXPECT_EQ(meter.TicksCounted(), 1u);
    // The last tick is 0 after construction, so the first interval is the full clock reading.
    EXPECT_EQ(meter.TotalMicroseconds(), Zel::GetMicroseconds());
    meter.Reset();
    EXPECT_EQ(meter.LastTick(), 0u);
    EXPECT_EQ(meter.TicksCounted(), 0u);
}
