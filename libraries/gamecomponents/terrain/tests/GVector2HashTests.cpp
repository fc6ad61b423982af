/*
 * Exercises a chained lookup table whose elements carry their own keys. Resize must come first,
 * since without buckets an insert is ignored and a find answers null. Elements are passed by
 * address and are not copied, so they must outlive their use in the table.
 */
#include "hash/GVector2Hash.h"

#include <gtest/gtest.h>

namespace {

struct Element : GVector2HashElement
{
    explicit Element(uint32_t k) : key(k) {}
    uint32_t GetHashKey() const override { return key; }
    uint32_t key;
};

TEST(GVector2Hash, ResizePicksThePrimeAboveOnePointTwoTimesTheCount)
{
    const struct
    {
        uint32_t n;
        // For 23 elements, 27.6 gives 29 buckets; for 0 and 1 there is a single bucket.
        uint32_t buckets;
    } cases[] = {{0, 1}, {1, 1}, {2, 3}, {23, 29}, {100, 127}, {10, 13}, {1000, 1201}};
    for (const auto& c : cases) {
        GVector2Hash hash;
        ASSERT_TRUE(hash.Resize(c.n));
        EXPECT_EQ(hash.BucketCount(), c.buckets) << c.n;
        EXPECT_EQ(hash.ElementCount(), 0u);
    }
}

TEST(GVector2Hash, FindsByKeyAndAnswersTheLastInsertedOfEqualKeys)
{
    GVector2Hash hash;
    ASSERT_TRUE(hash.Resize(23));
    // 23 elements give 29 buckets, so the key of far leaves the same remainder as that of a. Find
    // must compare whole keys, not just buckets.
    Element a(0x00010002), b(0x00020001), c(0x00010002), far(0x00010002u + 29u);
    hash.Insert(&a);
    hash.Insert(&b);
    hash.Insert(&far);
    EXPECT_EQ(hash.Find(0x00010002), &a);
    hash.Insert(&c);
    EXPECT_EQ(hash.Find(0x00010002), &c);
    EXPECT_EQ(hash.Find(0x00020001), &b);
    EXPECT_EQ(hash.Find(0x00010002u + 29u), &far);
    EXPECT_EQ(hash.Find(7), nullptr);
    EXPECT_EQ(hash.ElementCount(), 4u);
}

TEST(GVector2Hash, ClearForgetsTheBucketsButKeepsTheCount)
{
    GVector2Hash hash;
    Element a(5);
    EXPECT_EQ(hash.Find(5), nullptr);
    hash.Insert(&a); // no buckets yet: ignored
    EXPECT_EQ(hash.ElementCount(), 0u);
    ASSERT_TRUE(hash.Resize(3));
    hash.Insert(&a);
    hash.Clear();
    EXPECT_EQ(hash.BucketCount(), 0u);
    EXPECT_EQ(hash.ElementCount(), 1u);
    EXPECT_EQ(hash.Find(5), nullptr);
}

} // namespace
