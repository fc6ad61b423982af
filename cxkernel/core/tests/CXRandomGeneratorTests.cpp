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
    EXPECT_NE(twice.Next(), once.Next());
    // w is always odd after seeding, so the state is never all zero.
    CXRandomGenerator zero;
    zero.MixSeed(0);
    EXPECT_EQ(zero.W() & 1u, 1u);
}

TEST(CXRandom, RangesOfTheProcessGenerator)
{
    EXPECT_EQ(CXRandomInt(3, 3), 3);
    EXPECT_EQ(CXRandomInt(5, 2), 5);
    std::set<int32_t> seen;
    for (int i = 0; i < 5000; ++i) {
        const int32_t value = CXRandomInt(0, 10);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 10);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 10u);
    for (int i = 0; i < 1000; ++i) {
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
