#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

// An asset's build ("holvar-build") is a number from the asset's own text, so
// it may be huge, infinite or not a number; converting such a value to an
// integer as it stands is undefined. These conversions are total instead.

// The whole part of value toward zero, held within Int: a value past the range
// is the nearest end of it, one that is not a number is 0.
template <std::signed_integral Int, std::floating_point Real>
constexpr Int CXTruncateWithinRange(Real value)
{
    // 2^digits is exact in every floating type, unlike Int's largest value.
    constexpr Real kLimit = Real(uint64_t(1) << std::numeric_limits<Int>::digits);
    if (std::isnan(value))
        return 0;
    if (value >= kLimit)
        return std::numeric_limits<Int>::max();
    if (value < -kLimit)
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(value);
}

// A build in whole hundredths: build * 100 + 0.005 in single precision,
// truncated toward zero (2.9 is 290, 3.9 is 390), held within the range as
// CXTruncateWithinRange holds it. Every build threshold compares with this.
int32_t CXBuildHundredths(float build);
