/*
 * Pins down how a colour held as four floats packs into bytes, unpacks, and is set from hue,
 * saturation and value, and how far an integer length approximation may stray. Bytes builds the
 * expected word with red in the lowest byte, so a packing check reads as plain channel values.
 * Setters and packers run in pairs on one CXColor, whose state carries over from step to step
 * within a test.
 */
#include "math/CXColor.h"
#include "math/ZelHSV.h"

#include "math/CXApproxLength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

uint32_t Bytes(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | g << 8 | b << 16 | a << 24;
}

TEST(CXColorTests, PackingClampsAndTruncates)
{
    CXColor c;
    c.SetRGBA(1.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(c.ToRGBA32(), Bytes(255, 127, 0, 255));
    // Out-of-range channels clamp to 0 and 255, while 0.999 * 255 = 254.7 is cut to 254; rounding
    // would give 255.
    c.SetRGBA(-1.0f, 2.0f, 0.999f, 0.0f);
    EXPECT_EQ(c.ToRGBA32(), Bytes(0, 255, 254, 0));
    EXPECT_EQ(c.ToRGB24(), Bytes(0, 255, 254, 0));
    c.SetRGB(0.5f, 0.25f, 1.0f);
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_EQ(c.ToRGB24(), Bytes(127, 63, 255, 0));
    // NaN fails ordered comparisons, so a careless clamp could pass it on to the integer
    // conversion, which is undefined. It must pack as 0.
    c.SetRGBA(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(c.ToRGBA32(), 0u);
    EXPECT_EQ(c.ToRGB24(), 0u);
}

TEST(CXColorTests, UnpackingDividesEachByte)
{
    CXColor c;
    c.FromRGBA32(Bytes(0, 0, 255, 128));
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 1.0f);
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
    // Packing truncates, so a byte divided by 255 that came back slightly low would lose one.
    for (uint32_t packed : {0u, 0xFFFFFFFFu, 0x80402010u, 0x01FE7F00u}) {
        c.FromRGBA32(packed);
        EXPECT_EQ(c.ToRGBA32(), packed) << packed;
    }
}

TEST(CXColorTests, ApproximateLength)
{
    struct Case
    {
        int32_t dx, dy;
        uint32_t length;
    };
    const Case cases[] = {{3, 4, 4}, {10, 0, 10}, {-10, 0, 10}, {7, 7, 8}, {6, 6, 8}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CXApproxLength(c.dx, c.dy), c.length) << c.dx << "," << c.dy;
    // Within a few per cent over the range, extremes included.
    for (int32_t dx : {1000, -20000, 300000})
        for (int32_t dy : {0, 500, -7000, 300000}) {
            const double exact = std::hypot(double(dx), double(dy));
            EXPECT_NEAR(CXApproxLength(dx, dy), exact, exact * 0.04) << dx << "," << dy;
        }
    // The magnitude of INT32_MIN does not fit int32_t, so a signed negation would overflow.
    EXPECT_GE(CXApproxLength(INT32_MIN, INT32_MIN), 2147483648u);
}

TEST(CXColor, FromHSV)
{
    CXColor c;
    c.FromHSV(Zel::HSV{0.0f, 1.0f, 1.0f});
    EXPECT_EQ(c.ToRGBA32(), 0xFF0000FFu) << "red, alpha 1";
    c.FromHSV(Zel::HSV{1.0f, 1.0f, 1.0f});
    EXPECT_EQ(c.ToRGBA32(), 0xFF0000FFu) << "hue 1 wraps to red";
    c.FromHSV(Zel::HSV{0.3f, 0.0f, 0.5f});
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.g, 0.5f);
    EXPECT_FLOAT_EQ(c.b, 0.5f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    c.SetRGBA(0.25f, 0.5f, 0.75f, 0.0f);
    c.FromHSV(Zel::HSV{2.0f, 1.0f, 1.0f});
    EXPECT_FLOAT_EQ(c.r, 0.25f) << "a hue outside [0, 1] keeps the channels";
    EXPECT_FLOAT_EQ(c.b, 0.75f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
}

} // namespace
