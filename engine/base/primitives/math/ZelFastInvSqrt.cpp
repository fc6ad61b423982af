#include "math/ZelFastInvSqrt.h"

namespace Zel {

namespace {

constexpr double Sqrt(double m)
{
    // m lies in [1, 4): Newton from 1.5 settles well within ten steps.
    double x = 1.5;
    for (int i = 0; i < 10; ++i)
        x = 0.5 * (x + m / x);
    return x;
}

constexpr uint32_t Seed(int i)
{
    const int k = i & 255;
    const bool oddExponent = (i >> 8) != 0;
    const double m = oddExponent ? 1.0 + k / 256.0 : 2.0 * (1.0 + k / 256.0);
    const double value = 256.0 * (2.0 / Sqrt(m) - 1.0) + 0.25;
    const uint32_t level = uint32_t(value); // value > 0: truncation is the floor
    return (level > 255u ? 255u : level) << 15;
}

constexpr FastInvSqrtSeeds MakeTable()
{
    FastInvSqrtSeeds t{};
    for (int i = 0; i < 512; ++i)
        t.entries[i] = Seed(i);
    return t;
}

} // namespace

// Constant-initialised, so it is ready before any start-up code runs.
constinit const FastInvSqrtSeeds FastInvSqrtTable = MakeTable();

static_assert(MakeTable().entries[0] == (106u << 15));
static_assert(MakeTable().entries[256] == (255u << 15));

} // namespace Zel
