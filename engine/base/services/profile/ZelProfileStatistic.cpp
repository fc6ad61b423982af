/*
 * Computes the figures shown for a point from its per-thread frame records. The template Compute
 * is instantiated for each pair of mode and kind and reached through the ProfileStatistic table;
 * it sums the threads' records of one slot, or folds 254 such sums together. Threads may be
 * writing meanwhile, so a figure can pair a new time with an old count.
 */
#include "profile/ZelProfileStatistic.h"

#include <algorithm>
#include <atomic>

namespace Zel {

namespace {

struct SlotSums
{
    int64_t time = 0;
    int64_t count = 0;
    int64_t longest = 0;
};

// Records are written by their threads while a front end reads them.
SlotSums SumSlot(const ProfilePoint* point, int32_t slot, int32_t threads)
{
    SlotSums sums;
    for (int32_t t = 0; t < threads; ++t) {
        const ProfileFrameRecord* block = point->Block(t);
        if (!block)
            continue;
        // The atomic_ref used here needs a non-const object; the cast serves loads only.
        ProfileFrameRecord& record = const_cast<ProfileFrameRecord&>(block[slot]);
        sums.time += std::atomic_ref<int64_t>(record.selfTime).load(std::memory_order_relaxed);
        sums.count += std::atomic_ref<int32_t>(record.count).load(std::memory_order_relaxed);
        // The threads' longest calls are added, not compared: 5 on one thread and 8 on another
        // give 13.
        sums.longest += std::atomic_ref<int64_t>(record.longest).load(std::memory_order_relaxed);
    }
    return sums;
}

int64_t Pick(const SlotSums& sums, ProfileStatisticKind kind)
{
    switch (kind) {
    case ProfileStatTime:
        return sums.time;
    case ProfileStatCount:
        return sums.count;
    default:
        return sums.longest;
    }
}

template <ProfileStatisticMode Mode, ProfileStatisticKind Kind>
int64_t Compute(ProfilePoint* point, int32_t slot, int32_t threads)
{
    if (!point)
        return 0;
    threads = std::clamp(threads, 0, ProfileMaxThreads);
    // The mask wraps the slot because the slot count is a power of two: 256 becomes 0.
    slot &= ProfileFrameSlots - 1;
    int64_t result = 0;
    if constexpr (Mode == ProfileModeLatest) {
        result = Pick(SumSlot(point, slot, threads), Kind);
    } else {
        SlotSums total;
        int64_t peak = 0;
        // Starting at 3 leaves out the two slots after the given one, and the last step, 256,
        // lands on the slot itself. For slot 255 the walk starts at 258 & 255 = 2 and ends at 255.
        for (int32_t k = 3; k <= ProfileFrameSlots; ++k) {
            const SlotSums sums = SumSlot(point, (slot + k) & (ProfileFrameSlots - 1), threads);
            total.time += sums.time;
            total.count += sums.count;
            total.longest += sums.longest;
            peak = std::max(peak, Pick(sums, Kind));
        }
        if constexpr (Mode == ProfileModeAverage)
            result = total.count == 0 ? 0 : total.time / total.count;
        else if constexpr (Mode == ProfileModeFull)
            result = Pick(total, Kind);
        else
            result = peak;
    }
    point->SetLastStatistic(result);
    return result;
}

} // namespace

// Rows and columns must keep the order of the two enums, whose values index the table.
const ProfileStatisticFunction ProfileStatistic[ProfileModeCount][ProfileStatKindCount] = {
    {Compute<ProfileModeLatest, ProfileStatTime>, Compute<ProfileModeLatest, ProfileStatCount>,
     Compute<ProfileModeLatest, ProfileStatMaxTime>},
    {Compute<ProfileModeAverage, ProfileStatTime>, Compute<ProfileModeAverage, ProfileStatCount>,
     Compute<ProfileModeAverage, ProfileStatMaxTime>},
    {Compute<ProfileModeFull, ProfileStatTime>, Compute<ProfileModeFull, ProfileStatCount>,
     Compute<ProfileModeFull, ProfileStatMaxTime>},
    {Compute<ProfileModePeak, ProfileStatTime>, Compute<ProfileModePeak, ProfileStatCount>,
     Compute<ProfileModePeak, ProfileStatMaxTime>},
};

const char* const ProfileStatisticModeNames[ProfileModeCount] = {"Latest", "Average", "Full", "Peak"};
const char* const ProfileStatisticKindNames[ProfileStatKindCount] = {"Time", "Count", "MaxTime"};

} // namespace Zel
