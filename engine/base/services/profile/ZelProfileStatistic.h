#pragma once

#include <cstdint>

#include "profile/ZelProfilePoint.h"

namespace Zel {

// Figures of a point's records, by mode and statistic. Each takes (point,
// frame slot, number of threads), writes the point's last statistic and
// returns it. Threads without a statistics block count nothing.
//   Latest:  slot s alone, summed over the threads.
//   Average: total self time / total count over the 254 slots s + 3 .. s + 256
//            (modulo 256), 0 without calls; the same figure for every statistic.
//   Full:    sums over those 254 slots.
//   Peak:    the largest per-slot sum over those 254 slots.
enum ProfileStatisticMode : int32_t
{
    ProfileModeLatest = 0,
    ProfileModeAverage = 1,
    ProfileModeFull = 2,
    ProfileModePeak = 3,
    ProfileModeCount = 4
};

enum ProfileStatisticKind : int32_t
{
    ProfileStatTime = 0,
    ProfileStatCount = 1,
    ProfileStatMaxTime = 2,
    ProfileStatKindCount = 3
};

using ProfileStatisticFunction = int64_t (*)(ProfilePoint* point, int32_t slot, int32_t threads);

// The table by [mode][statistic].
extern const ProfileStatisticFunction ProfileStatistic[ProfileModeCount][ProfileStatKindCount];
// "Latest", "Average", "Full", "Peak"; "Time", "Count", "MaxTime".
extern const char* const ProfileStatisticModeNames[ProfileModeCount];
extern const char* const ProfileStatisticKindNames[ProfileStatKindCount];

} // namespace Zel
