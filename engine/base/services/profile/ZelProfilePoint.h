#pragma once

#include <atomic>
#include <cstdint>

#include "profile/ZelProfileThreads.h"

namespace Zel {

inline constexpr int32_t ProfileMaxPoints = 4096;
inline constexpr int32_t ProfileFrameSlots = 256;
// The identifier of a point that has not recorded yet, and of one that found
// the registry full (it is never recorded).
inline constexpr int32_t ProfilePointUnregistered = -1;
inline constexpr int32_t ProfilePointRegistryFull = -2;

// One frame slot of one thread's statistics for a point, in
// performance-counter ticks.
struct ProfileFrameRecord
{
    int64_t selfTime;
    int64_t longest;
    int32_t count;
};
static_assert(sizeof(ProfileFrameRecord) * ProfileFrameSlots == 6144, "one 6,144-byte block per point and thread");

// One named code region, normally a function-local static (ZEL_PROFILE_SCOPE).
// It registers on its first recorded execution and leaves the registry when
// destroyed. Each thread writes only its own statistics block.
class ProfilePoint
{
public:
    constexpr ProfilePoint(const char* name, const char* file, uint32_t groupMask)
        : m_name(name), m_file(file), m_groupMask(groupMask)
    {
    }
    ~ProfilePoint();
    ProfilePoint(const ProfilePoint&) = delete;
    ProfilePoint& operator=(const ProfilePoint&) = delete;

    const char* Name() const { return m_name; }
    const char* File() const { return m_file; }
    uint32_t GroupMask() const { return m_groupMask; }
    int32_t Identifier() const { return m_identifier.load(std::memory_order_acquire); }

    // The thread's statistics block (ProfileFrameSlots records), null until
    // that thread first finished the region.
    const ProfileFrameRecord* Block(int32_t threadIndex) const;
    // The latest figure a statistics function computed.
    int64_t LastStatistic() const { return m_lastStatistic.load(std::memory_order_relaxed); }
    void SetLastStatistic(int64_t value) { m_lastStatistic.store(value, std::memory_order_relaxed); }

private:
    friend class ProfileScope;
    friend void ProfileUnregisterPoint(ProfilePoint* point);
    friend int32_t ProfileRegisterPoint(ProfilePoint* point);

    ProfileFrameRecord* WritableBlock(int32_t threadIndex);

    const char* m_name;
    const char* m_file;
    std::atomic<int32_t> m_identifier{ProfilePointUnregistered};
    uint32_t m_groupMask;
    std::atomic<ProfileFrameRecord*> m_blocks[ProfileMaxThreads] = {};
    std::atomic<int64_t> m_lastStatistic{0};
};

// Registers a point that has no identifier yet (the next index, or -2 once
// 4096 are registered) and returns its identifier.
int32_t ProfileRegisterPoint(ProfilePoint* point);
// Takes the point out of the registry (the last point moves into its place)
// and frees its statistics blocks.
void ProfileUnregisterPoint(ProfilePoint* point);
int32_t ProfileRegisteredPointCount();
// The point registered under that identifier, or null.
ProfilePoint* ProfileRegisteredPoint(int32_t identifier);

} // namespace Zel
