/*
 * Hands out device buffer names from linked lists of blocks, one list per sub-pool, each block
 * working as a stack whose next index parts names in use from free ones. Acquire takes the name at
 * next and moves to newer blocks as they fill; Release steps next back, writes the name there and
 * moves to older blocks as they empty. Blocks newer than the cursors therefore hold only free
 * names, which is what lets Tick delete them from the newest end.
 */
#include "buffers/RenderBufferPool.h"

#include <algorithm>

namespace E2 {

namespace {
// Indexed by sub-pool and bound to the numbers SubPoolOf returns: 0 to 3 are usage 2, 4 and 5
// usage 0, 6 and 7 usage 1. Change them together.
constexpr int32_t kUsage[RenderBufferPool::kSubPools] = {2, 2, 2, 2, 0, 0, 1, 1};
constexpr int32_t kPerBlock[RenderBufferPool::kSubPools] = {64, 128, 64, 128, 256, 128, 256, 128};
} // namespace

RenderBufferPool::RenderBufferPool(MakeNames make, DeleteNames remove)
    : m_make(std::move(make)), m_delete(std::move(remove))
{
    for (int32_t i = 0; i < kSubPools; ++i) {
        SubPool& p = m_pools[i];
        p.usage = kUsage[i];
        p.perBlock = kPerBlock[i];
        // Each sub-pool starts with a full block, so the make function runs eight times during
        // construction and must already work by then.
        Block* first = MakeBlock(p.perBlock);
        p.newest = p.oldest = p.acquire = p.release = first;
    }
}

RenderBufferPool::~RenderBufferPool()
{
    for (SubPool& p : m_pools) {
        std::lock_guard<std::mutex> hold(p.lock);
        for (Block* b = p.newest; b;) {
            Block* older = b->older;
            FreeBlock(b);
            b = older;
        }
        p.newest = p.oldest = p.acquire = p.release = nullptr;
    }
}

int32_t RenderBufferPool::NamesPerBlock(int32_t subPool)
{
    return subPool >= 0 && subPool < kSubPools ? kPerBlock[subPool] : 0;
}

RenderBufferPool::Block* RenderBufferPool::MakeBlock(int32_t count)
{
    auto* block = new Block();
    block->names.assign(size_t(count), 0u);
    block->sizes.assign(size_t(count), 0u);
    if (m_make)
        m_make(block->names.data(), count);
    return block;
}

void RenderBufferPool::FreeBlock(Block* block)
{
    if (m_delete)
        m_delete(block->names.data(), int32_t(block->names.size()));
    delete block;
}

int32_t RenderBufferPool::SubPoolOf(uint32_t size, int32_t usage, int32_t kind)
{
    switch (usage) {
    case 0:
        return kind == 1 ? 4 : 5;
    case 1:
        return kind == 1 ? 6 : 7;
    case 2:
        // Exactly 256 bytes still counts as small: kind 3 gets sub-pool 0 at 256 bytes and
        // sub-pool 2 at 257.
        if (size > kSmallBytes)
            return kind == 3 ? 2 : 3;
        return kind == 3 ? 0 : 1;
    default:
        return -1;
    }
}

uint32_t RenderBufferPool::Acquire(uint32_t size, int32_t usage, int32_t kind, bool* reused, uint32_t* storedSize)
{
    const int32_t index = SubPoolOf(size, usage, kind);
    if (index < 0)
        return kNoName;
    SubPool& p = m_pools[index];
    const uint32_t frame = uint32_t(m_frame.load());
    std::lock_guard<std::mutex> hold(p.lock);
    auto take = [&](Block* b) {
        // high is the highest slot handed out so far, -1 in a new block. The first take of slot 0
        // is not a reuse; after a release brings next back to 0, high is 0 and it is.
        if (reused)
            *reused = b->high >= b->next;
        b->high = std::max(b->high, b->next);
        // The size is the one Release wrote into this slot, or 0 if the slot has not been handed
        // out before.
        if (storedSize)
            *storedSize = b->sizes[size_t(b->next)];
        b->lastUse = frame;
        return b->names[size_t(b->next++)];
    };
    for (Block* b = p.acquire; b; b = p.acquire) {
        if (b->next < p.perBlock) {
            const uint32_t name = take(b);
            if (name > 0)
                return name;
        }
        // Both cursors move on to the newer block; without one they are
        // left for the fresh block below.
        if (b == p.release)
            p.release = b->newer;
        p.acquire = b->newer;
    }
    Block* fresh = MakeBlock(p.perBlock);
    fresh->older = p.newest;
    if (p.newest)
        p.newest->newer = fresh;
    p.newest = fresh;
    if (!p.oldest)
        p.oldest = fresh;
    p.acquire = fresh;
    if (!p.release)
        p.release = fresh;
    return take(fresh);
}

void RenderBufferPool::Release(int32_t usage, int32_t kind, uint32_t name, uint32_t size)
{
    // Size and kind choose the sub-pool again, so they must fall in the same class as in the
    // Acquire call for the name to return to its own list.
    const int32_t index = SubPoolOf(size, usage, kind);
    if (index < 0)
        return;
    SubPool& p = m_pools[index];
    const uint32_t frame = uint32_t(m_frame.load());
    std::lock_guard<std::mutex> hold(p.lock);
    for (Block* b = p.release; b; b = p.release) {
        if (b->next > 0) {
            --b->next;
            // The name may differ from the one this slot first held. Names come back in any order,
            // and the slots are all rewritten by the time next reaches 0.
            b->names[size_t(b->next)] = name;
            b->sizes[size_t(b->next)] = size;
            b->lastUse = frame;
            return;
        }
        if (!b->older)
            break;
        if (b == p.acquire)
            p.acquire = b->older;
        p.release = b->older;
    }
    // More names came back than the blocks have room for: it is not kept.
}

void RenderBufferPool::Tick(int32_t frame)
{
    m_frame.store(frame);
    for (SubPool& p : m_pools) {
        std::lock_guard<std::mutex> hold(p.lock);
        while (p.newest && p.newest != p.acquire && p.newest != p.release) {
            Block* candidate = p.newest->older;
            // The block just above the release cursor stays as a spare, so use that swings around
            // a block's edge does not make and delete names repeatedly. A block last used in frame
            // 100 survives frame 110 and may go in 111; the unsigned difference also holds when
            // the counter wraps.
            if (!candidate || candidate == p.release || uint32_t(frame) - p.newest->lastUse <= kIdleFrames)
                break;
            Block* old = p.newest;
            candidate->newer = nullptr;
            p.newest = candidate;
            FreeBlock(old);
        }
    }
}

int32_t RenderBufferPool::GetBlockCount(int32_t subPool) const
{
    if (subPool < 0 || subPool >= kSubPools)
        return 0;
    const SubPool& p = m_pools[subPool];
    std::lock_guard<std::mutex> hold(p.lock);
    int32_t count = 0;
    for (const Block* b = p.newest; b; b = b->older)
        ++count;
    return count;
}

} // namespace E2
