#include "profile/ZelProfileGroups.h"

#include <atomic>

namespace Zel {

namespace {

constinit std::atomic<uint32_t> g_enabledGroups{0};
constinit std::atomic<bool> g_paused{false};
constinit std::atomic<bool> g_nesting{true};
constinit std::atomic<int32_t> g_frameSlot{0};

struct GroupNames
{
    String names[32];

    GroupNames()
    {
        names[31] = "Default";
        names[8] = "KernelProfile";
        names[9] = "RenderSystemProfile";
        names[10] = "RenderQueueProfileGroup";
        names[11] = "RenderUpdateProfileGroup";
        names[12] = "RenderCullProfileGroup";
        names[13] = "RenderDrawProfileGroup";
        names[14] = "RenderSwap";
    }
};

const GroupNames& Groups()
{
    static const GroupNames groups;
    return groups;
}

// Filled during start-up rather than on the first look-up.
[[maybe_unused]] const GroupNames& g_groupsAtStartup = Groups();

} // namespace

const String& ProfileGroupName(int32_t bit)
{
    static const String empty;
    if (bit < 0 || bit >= 32)
        return empty;
    return Groups().names[bit];
}

uint32_t ProfileEnabledGroups()
{
    return g_enabledGroups.load(std::memory_order_relaxed);
}
void ProfileSetEnabledGroups(uint32_t mask)
{
    g_enabledGroups.store(mask, std::memory_order_relaxed);
}
bool ProfileIsPaused()
{
    return g_paused.load(std::memory_order_relaxed);
}
void ProfileSetPaused(bool paused)
{
    g_paused.store(paused, std::memory_order_relaxed);
}
bool ProfileNesting()
{
    return g_nesting.load(std::memory_order_relaxed);
}
void ProfileSetNesting(bool nesting)
{
    g_nesting.store(nesting, std::memory_order_relaxed);
}
int32_t ProfileFrameSlot()
{
    return g_frameSlot.load(std::memory_order_relaxed);
}
void ProfileSetFrameSlot(int32_t slot)
{
    g_frameSlot.store(slot & 255, std::memory_order_relaxed);
}

} // namespace Zel
