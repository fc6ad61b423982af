#pragma once

#include <cstdint>
#include <cstring>

namespace Zel {

// 512 seeds for the reciprocal square root, indexed by the lowest exponent
// bit and the top eight mantissa bits.
struct FastInvSqrtSeeds
{
    uint32_t entries[512];
};
extern const FastInvSqrtSeeds FastInvSqrtTable;

// 1 / sqrt(v) for v > 0 without a divide or a square-root instruction: a
// table seed refined by two Newton steps in double precision.
inline float FastInvSqrt(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, 4);
    const uint32_t e = (b >> 23) & 255u;
    const uint32_t seedBits = (((380u - e) << 22) & 0xFF800000u) | FastInvSqrtTable.entries[(b >> 15) & 511u];
    float seed;
    std::memcpy(&seed, &seedBits, 4);
    const float half = 0.5f * v;
    double y = seed;
    y = y * (1.5 - double(half) * y * y);
    y = y * (1.5 - double(half) * y * y);
    return float(y);
}

} // namespace Zel
