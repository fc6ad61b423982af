#pragma once

#include "sync/ZelCriticalSection.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace E2 {

class RenderContext;

// Counters one render context keeps of its uploads, resource operations and
// draw calls. Only the context's thread writes them, without a lock; the
// block's lock guards the end-of-frame snapshot.
struct RenderCounter
{
    uint64_t flaggedCount = 0;
    uint64_t flaggedTotal = 0;
    uint64_t flaggedMin = std::numeric_limits<uint64_t>::max();
    uint64_t flaggedMax = 0;
    uint64_t allCount = 0;
    uint64_t plainCount = 0;
    uint64_t allTotal = 0;
    uint64_t plainTotal = 0;
};

struct DrawCounter
{
    uint64_t calls = 0;
    uint64_t primitives = 0;
    uint64_t small = 0;  // fewer than 50 primitives
    uint64_t medium = 0; // 50 to 499
    uint64_t minPrimitives = std::numeric_limits<uint64_t>::max();
    uint64_t maxPrimitives = 0;
};

struct RenderStatisticsHalf
{
    static constexpr int32_t kCounters = 10;
    static constexpr int32_t kDrawKinds = 4;
    RenderCounter counters[kCounters];
    DrawCounter draws[kDrawKinds];
    uint64_t reserved = 0;
};

struct RenderStatistics
{
    RenderStatisticsHalf current;
    RenderContext* context = nullptr;
    RenderStatisticsHalf previous;
    std::unique_ptr<Zel::CriticalSection> lock;
};

// The manager's list of every context's block.
class RenderStatisticsRegistry
{
public:
    RenderStatisticsRegistry();
    ~RenderStatisticsRegistry();
    static RenderStatisticsRegistry* GetPublished();
    void Register(RenderStatistics* block);
    void Unregister(RenderStatistics* block);
    std::vector<RenderStatistics*> Blocks() const;

private:
    mutable Zel::CriticalSection m_lock{"RenderStatisticsRegistry"};
    std::vector<RenderStatistics*> m_blocks;
};

void InitStatistics(RenderStatistics& block, RenderContext* context);
void ReleaseStatistics(RenderStatistics& block);
void CountEvent(RenderCounter& counter, uint64_t value, bool flagged);
void CountTotal(RenderCounter& counter, uint64_t value);
void CountSample(RenderCounter& counter, uint64_t value);
void CountDraw(RenderStatistics& block, int32_t drawKind, uint64_t primitives);
// A draw call of count vertices or indices of the primitive code, instances
// times (0 and 1 count once); nothing for a draw of no primitives.
void CountPrimitiveDraw(RenderStatistics& block, int32_t drawKind, uint8_t primitive, int32_t count,
                        int32_t instances);
void SnapshotFrame(RenderStatistics& block);

} // namespace E2
