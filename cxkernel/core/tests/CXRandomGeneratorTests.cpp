/*
 * Checks the generator against exact numbers and the process-wide functions against ranges. A
 * generator's output depends on nothing but its state and the seeds mixed into it, so the tests
 * that own one can spell out the values to expect. Two generators given the same seed run in step,
 * which lets one predict what the other must draw. The process-wide generator is shared, so its
 * test relies on bounds and on many draws instead.
 */
#include "system/CXRandomGenerator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>

namespace {

TEST(CXRandomGenerator, UnseededSequenceIsMarsagliasXorshift128)
{
    CXRandomGenerator generator;
    EXPECT_FALSE(generator.IsSeeded());
    const uint32_t expected[] = {3701687786u, 458299110u, 2500872618u, 3633119408u, 516391518u};
    for (uint32_t value : expected)
        EXPECT_EQ(generator.Next(), value);
}

TEST(CXRandomGenerator, SeedMixesTheClockIntoTheState)
{
    // 2023-11-14 22:13:20.123 UTC.
    CXRandomGenerator generator;
    generator.MixSeed(1700000000123);
    EXPECT_TRUE(generator.IsSeeded());
    EXPECT_EQ(generator.X(), 3367937390u);
    EXPECT_EQ(generator.Y(), 3710185728u);
    EXPECT_EQ(generator.Z(), 3592900926u);
    EXPECT_EQ(generator.W(), 3631079987u);
    const uint32_t expected[] = {3854940549u, 529791180u, 4090623137u, 1142615186u, 2363194373u};
    for (uint32_t value : expected)
        EXPECT_EQ(generator.Next(), value);

    // A second seeding mixes into the current state rather than starting over.
    CXRandomGenerator twice;
    twice.MixSeed(1700000000123);
    twice.MixSeed(1700000000123);
    CXRandomGenerator once;
    once.MixSeed(1700000000123);
    // One draw from each is enough: if seeding replaced the state, both generators would stand at
    // the same point and give equal values.
    EXPECT_NE(twice.Next(), once.Next());
    // w is always odd after seeding, so the state is never all zero.
    CXRandomGenerator zero;
    zero.MixSeed(0);
    EXPECT_EQ(zero.W() & 1u, 1u);
}

// A generator of an owner's own draws its floats as the process-wide one
// does, from its own state alone.
TEST(CXRandomGenerator, NextFloatSpansTheRangeFromTheNextValue)
{
    struct Case
    {
        float min, max;
    };
    // The last case has equal ends, so the span is zero and each draw must be exactly 3.
    for (const Case& c : {Case{-0.5f, 0.5f}, Case{2.0f, 4.0f}, Case{10.0f, 11.0f}, Case{3.0f, 3.0f}}) {
        CXRandomGenerator drawn, raw;
        drawn.MixSeed(42);
        raw.MixSeed(42);
        for (int i = 0; i < 100; ++i) {
            const double next = raw.Next();
            // The comparison below is exact, so the order of operations counts: the work is done
            // in double and rounded to float once. Dividing by 4294967295 takes a raw 0 to min and
            // the largest raw value to max, which is why max itself is allowed.
            const float expected = float(double(c.min) + next * (double(c.max) - double(c.min)) / 4294967295.0);
            const float value = drawn.NextFloat(c.min, c.max);
            ASSERT_EQ(value, expected) << c.min << " .. " << c.max << " draw " << i;
            ASSERT_GE(value, c.min);
            ASSERT_LE(value, c.max);
        }
    }
}

TEST(CXRandom, RangesOfTheProcessGenerator)
{
    EXPECT_EQ(CXRandomInt(3, 3), 3);
    // A range with no room in it gives its lower end, so (5, 2) yields 5.
    EXPECT_EQ(CXRandomInt(5, 2), 5);
    std::set<int32_t> seen;
    for (int i = 0; i < 5000; ++i) {
        const int32_t value = CXRandomInt(0, 10);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 10);
        seen.insert(value);
    }
    // The upper end is excluded, so 0 to 9 are the ten possible values, and 5,000 draws make it
    // practically certain that each turns up.
    EXPECT_EQ(seen.size(), 10u);
    for (int i = 0; i < 1000; ++i) {
        // The width of this range is 4294967295, too large for int32_t, so the range arithmetic
        // has to be wider or unsigned.
        const int32_t wide = CXRandomInt(INT32_MIN, INT32_MAX);
        ASSERT_LT(wide, INT32_MAX);
        const int32_t negative = CXRandomInt(-20, -10);
        ASSERT_GE(negative, -20);
        ASSERT_LT(negative, -10);
        const float f = CXRandomFloat(2.0f, 4.0f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LE(f, 4.0f);
    }
    CXRandomSeed();
    EXPECT_NE(CXRandomNext(), CXRandomNext());
}

} // namespace
