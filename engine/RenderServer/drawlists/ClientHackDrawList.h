#pragma once

#include "drawlists/DrawBucket.h"
#include "drawlists/DrawList.h"

namespace E2 {

// Chunks whose client asked for a draw priority: 18 priorities ("Client
// Priority0" to "ClientPriority5Blend") in two halves, each priority plain
// (0), alpha to coverage (1) or blended (2).
class ClientHackDrawList : public DrawList
{
public:
    static constexpr int32_t kPriorities = 18;
    ClientHackDrawList();
    void Clear() override;
    static const char* PriorityName(int32_t priority);
    // 0 plain, 1 alpha to coverage, 2 blended; -1 outside the table.
    static int32_t PriorityKind(int32_t priority);
    bool Add(int32_t half, int32_t priority, ChunkProxy* chunk, MaterialProxy* material, NodeInstanceRecord* node);
    // Both halves of the priority when its switch is on.
    int32_t DrawPriorityBoth(int32_t priority, DrawListContext& context, const DrawMethod& method);
    // One bucket with its kind's draw; nothing when the bucket is empty.
    int32_t DrawPriority(int32_t half, int32_t priority, DrawListContext& context, const DrawMethod& method);
    const DrawBucket& GetBucket(int32_t half, int32_t priority) const
    {
        return m_buckets[(half & 1) * kPriorities + priority];
    }

private:
    DrawBucket m_buckets[2 * kPriorities];
    int32_t m_switches[kPriorities];
};

} // namespace E2
