/*
 * Pins down how a float build number becomes a whole count of hundredths: it is scaled by 100 in
 * single precision, raised by 0.005 and truncated toward zero. Ordinary builds are compared with
 * literals and with the plain conversion, while builds too large for int32_t, infinities and NaN
 * must give a limit or 0. The last test checks CXTruncateWithinRange by itself for three integer
 * types.
 */
#include "math/CXBuildHundredths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(CXBuildHundredths, OrdinaryBuildsAreTheirTruncatedSinglePrecisionHundredths)
{
    struct Case
    {
        float build;
        int32_t hundredths;
    };
    // The 0.005 is added whatever the sign, so -1.0 becomes -99.995 and truncates to -99, not
    // -100.
    for (const Case& c : {Case{2.59f, 259}, Case{3.5f, 350}, Case{4.6f, 460}, Case{1.0f, 100}, Case{0.0f, 0},
                          Case{2.9f, 290}, Case{3.9f, 390}, Case{2.49f, 249}, Case{-1.0f, -99},
                          // On the edge of a hundredth the single-precision sum rounds up.
                          Case{0.00995f, 1}}) {
        EXPECT_EQ(CXBuildHundredths(c.build), c.hundredths) << c.build;
    }
}

// Every hundredth from -100 to 100 and the floats either side of it give what
// the plain conversion gave, where that conversion was defined.
TEST(CXBuildHundredths, InRangeBuildsConvertAsBefore)
{
    for (int32_t n = -10000; n <= 10000; ++n) {
        const float exact = float(n) / 100.0f;
        for (const float build : {std::nextafter(exact, -kInf), exact, std::nextafter(exact, kInf)}) {
            // The expected value is formed in float too, since a sum in double could fall on the
            // other side of a whole number. It stays near 10000 at most, so the cast is defined.
            const float scaled = build * 100.0f + 0.005f;
            ASSERT_EQ(CXBuildHundredths(build), static_cast<int32_t>(scaled)) << build;
        }
    }
}

TEST(CXBuildHundredths, BadBuildsStayWithinTheirRange)
{
    struct Case
    {
        float build;
        int32_t hundredths;
    };
    // 1e7 still fits, as 1000000000; the largest float overflows to infinity when multiplied by
    // 100 and ends at the limit.
    for (const Case& c : {Case{8.19855e20f, INT32_MAX}, Case{kInf, INT32_MAX}, Case{-kInf, INT32_MIN},
                          Case{-3e9f, INT32_MIN}, Case{kNaN, 0}, Case{-kNaN, 0}, Case{1e7f, 1000000000},
                          Case{std::numeric_limits<float>::max(), INT32_MAX},
                          Case{std::numeric_limits<float>::lowest(), INT32_MIN}}) {
        EXPECT_EQ(CXBuildHundredths(c.build), c.hundredths) << c.build;
    }
}

TEST(CXTruncateWithinRange, EachTypeHoldsItsOwnRange)
{
    // The limit applies to the truncated value: 2147483647.9 is still in range, and 2147483648.0
    // is the first that is not.
    EXPECT_EQ(CXTruncateWithinRange<int32_t>(2147483647.9), INT32_MAX);
    EXPECT_EQ(CXTruncateWithinRange<int32_t>(2147483648.0), INT32_MAX);
    EXPECT_EQ(CXTruncateWithinRange<int32_t>(-2147483648.9), INT32_MIN);
    EXPECT_EQ(CXTruncateWithinRange<int32_t>(-2147483649.0), INT32_MIN);
    EXPECT_EQ(CXTruncateWithinRange<int32_t>(-2.7), -2);
    EXPECT_EQ(CXTruncateWithinRange<int32_t>(2.7f), 2);
    EXPECT_EQ(CXTruncateWithinRange<int32_t>(double(kNaN)), 0);
    EXPECT_EQ(CXTruncateWithinRange<int64_t>(3e9), int64_t(3000000000));
    EXPECT_EQ(CXTruncateWithinRange<int64_t>(-3e9f), int64_t(-3000000000));
    // 9.3e18 lies just above the int64_t maximum of about 9.22e18.
    EXPECT_EQ(CXTruncateWithinRange<int64_t>(9.3e18), INT64_MAX);
    EXPECT_EQ(CXTruncateWithinRange<int64_t>(-9.3e18), INT64_MIN);
    EXPECT_EQ(CXTruncateWithinRange<int64_t>(double(kInf)), INT64_MAX);
    EXPECT_EQ(CXTruncateWithinRange<int64_t>(-kInf), INT64_MIN);
    EXPECT_EQ(CXTruncateWithinRange<int64_t>(kNaN), 0);
    EXPECT_EQ(CXTruncateWithinRange<int16_t>(40000.0), INT16_MAX);
    EXPECT_EQ(CXTruncateWithinRange<int16_t>(-32768.5f), INT16_MIN);
}

} // namespace
