#include "math/CXApproxLength.h"

uint32_t CXApproxLength(int32_t dx, int32_t dy)
{
    // Magnitudes as unsigned so that INT32_MIN has one.
    const uint64_t x = dx < 0 ? uint64_t(0) - uint64_t(int64_t(dx)) : uint64_t(dx);
    const uint64_t y = dy < 0 ? uint64_t(0) - uint64_t(int64_t(dy)) : uint64_t(dy);
    const uint64_t big = x > y ? x : y;
    const uint64_t small = x > y ? y : x;
    // Two linear fits: near an axis (small below about 0.4 big) and near the diagonal.
    if (small < (big * 13107) >> 15)
        return uint32_t(big + ((small * 6310) >> 15));
    return uint32_t(((big * 27926) >> 15) + ((small * 18414) >> 15));
}
