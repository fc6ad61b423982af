/*
 * Keeps counters per render context and a published list of the counter blocks. InitStatistics
 * clears a block and enters it in the registry published at that moment; counting then updates the
 * current half, and SnapshotFrame copies counters and draws into the previous half under the
 * block's lock. ReleaseStatistics takes the block off the list before it destroys that lock.
 */
#include "stats/RenderStatistics.h"

#include "interface/RenderInterfaceValues.h"

#include <algorithm>
#include <atomic>

namespace E2 {

namespace {

std::atomic<RenderStatisticsRegistry*> g_registry{nullptr};

struct Hold
{
    explicit Hold(Zel::CriticalSection& lock) : section(lock) { section.Lock(-1); }
    ~Hold() { section.Unlock(); }
    Zel::CriticalSection& section;
};

void MinMax(uint64_t& low, uint64_t& high, uint64_t value)
{
    low = std::min(low, value);
    high = std::max(high, value);
}

} // namespace

RenderStatisticsRegistry::RenderStatisticsRegistry()
{
    g_registry.store(this);
}

RenderStatisticsRegistry::~RenderStatisticsRegistry()
{
    RenderStatisticsRegistry* self = this;
    // Clears the pointer only if it still names this registry, so destroying an older one leaves a
    // newer one published.
    g_registry.compare_exchange_strong(self, nullptr);
}

RenderStatisticsRegistry* RenderStatisticsRegistry::GetPublished()
{
    return g_registry.load();
}

void RenderStatisticsRegistry::Register(RenderStatistics* block)
{
    Hold hold(m_lock);
    if (std::find(m_blocks.begin(), m_blocks.end(), block) == m_blocks.end())
        m_blocks.push_back(block);
}

void RenderStatisticsRegistry::Unregister(RenderStatistics* block)
{
    Hold hold(m_lock);
    m_blocks.erase(std::remove(m_blocks.begin(), m_blocks.end(), block), m_blocks.end());
}

// The copy lets callers iterate without the lock, but its pointers are not owned and hold only
// while their blocks live.
std::vector<RenderStatistics*> RenderStatisticsRegistry::Blocks() const
{
    Hold hold(m_lock);
    return m_blocks;
}

void InitStatistics(RenderStatistics& block, RenderContext* context)
{
    block.current = RenderStatisticsHalf{};
    block.previous = RenderStatisticsHalf{};
    block.context = context;
    block.lock = std::make_unique<Zel::CriticalSection>("RenderStatistics");
    if (RenderStatisticsRegistry* registry = RenderStatisticsRegistry::GetPublished())
        registry->Register(&block);
}

void ReleaseStatistics(RenderStatistics& block)
{
    if (RenderStatisticsRegistry* registry = RenderStatisticsRegistry::GetPublished())
        registry->Unregister(&block);
    block.lock.reset();
}

// Each event enters the all totals, a flagged one the flagged set as well: 10 unflagged and 30
// flagged give allCount 2, allTotal 40, flaggedCount 1 and a flagged minimum and maximum of 30.
void CountEvent(RenderCounter& c, uint64_t value, bool flagged)
{
    ++c.allCount;
    c.allTotal += value;
    if (flagged) {
        ++c.flaggedCount;
        c.flaggedTotal += value;
        MinMax(c.flaggedMin, c.flaggedMax, value);
    }
}

void CountTotal(RenderCounter& c, uint64_t value)
{
    ++c.plainCount;
    c.plainTotal += value;
}

void CountSample(RenderCounter& c, uint64_t value)
{
    ++c.flaggedCount;
    c.flaggedTotal += value;
    MinMax(c.flaggedMin, c.flaggedMax, value);
}

void CountDraw(RenderStatistics& block, int32_t kind, uint64_t primitives)
{
    if (kind < 0 || kind >= RenderStatisticsHalf::kDrawKinds)
        return;
    DrawCounter& d = block.current.draws[kind];
    ++d.calls;
    d.primitives += primitives;
    // Draws of 500 or more enter neither band; their number is calls minus small minus medium.
    if (primitives < 50)
        ++d.small;
    else if (primitives < 500)
        ++d.medium;
    MinMax(d.minPrimitives, d.maxPrimitives, primitives);
}

void CountPrimitiveDraw(RenderStatistics& block, int32_t kind, uint8_t primitive, int32_t count, int32_t instances)
{
    const int32_t primitives = PrimitiveCount(primitive, count);
    // Widened before multiplying: 100000 primitives in 100000 instances make 10000000000, which 32
    // bits cannot hold.
    if (primitives > 0)
        CountDraw(block, kind, uint64_t(primitives) * uint64_t(std::max(1, instances)));
}

void SnapshotFrame(RenderStatistics& block)
{
    if (block.lock)
        block.lock->Lock(-1);
    // The current half is only read here and keeps its totals.
    std::copy(std::begin(block.current.counters), std::end(block.current.counters), block.previous.counters);
    std::copy(std::begin(block.current.draws), std::end(block.current.draws), block.previous.draws);
    if (block.lock)
        block.lock->Unlock();
}

} // namespace E2
