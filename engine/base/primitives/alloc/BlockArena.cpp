/*
 * Carves pieces from aligned 64 KiB blocks and recycles a block once the last claim on it is gone.
 * A new block's count starts at a large hold; Leave trades that hold for the number of pieces
 * made, and Release takes pieces off, at once or through the thread's pending batch. Both subtract
 * through Drop, where the caller that brings the count to zero hands the block to a process-wide
 * cache.
 */
#include "alloc/BlockArena.h"

#include "alloc/Checkers.h"

#include <atomic>
#include <mutex>
#include <new>


namespace {

constexpr uint64_t kArenaHold = uint64_t(1) << 40;
constexpr uint64_t kCachedBlocks = 4096;
constexpr std::align_val_t kAlignment{BlockArena::kBlockBytes};

struct BlockHeader
{
    // Pieces not yet released, plus kArenaHold while an arena carves here.
    std::atomic<uint64_t> live;
    // The counter must outlive the pieces, not just the arena: the last release may come after the
    // arena is destroyed.
    BlockArena::BlockCount* liveBlocks;
};
// Pieces start at a fixed offset, so a larger header would overlap the first one.
static_assert(sizeof(BlockHeader) <= BlockArena::kHeaderBytes);

// Free blocks are chained through their own first word, so the cache needs no memory for its list.
class BlockCache
{
public:
    void* Take()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_free) {
                void* block = m_free;
                m_free = *static_cast<void**>(block);
                --m_count;
                return block;
            }
        }
        return ::operator new(BlockArena::kBlockBytes, kAlignment);
    }

    void Give(void* block)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_count < kCachedBlocks) {
                *static_cast<void**>(block) = m_free;
                m_free = block;
                ++m_count;
                return;
            }
        }
        ::operator delete(block, kAlignment);
    }

private:
    std::mutex m_lock;
    void* m_free = nullptr;
    uint64_t m_count = 0;
};

BlockCache& Cache()
{
    // Never destroyed: pieces may be released by static destructors.
    static BlockCache* cache = new BlockCache;
    return *cache;
}

void Drop(BlockHeader* block, uint64_t n)
{
    // fetch_sub returns the count before the subtraction, so equality with n means zero is
    // reached, which happens for one caller only. The acquire-release order makes other threads'
    // earlier use of their pieces visible before the block is reused.
    if (block->live.fetch_sub(n, std::memory_order_acq_rel) != n)
        return;
    BlockArena::BlockCount* liveBlocks = block->liveBlocks;
    // The tail that was never carved is still poisoned, so the whole block is cleared before it
    // changes hands.
    VOSK_UNPOISON(block, BlockArena::kBlockBytes);
    block->~BlockHeader();
    liveBlocks->fetch_sub(1, std::memory_order_relaxed);
    Cache().Give(block);
}

// The releases a thread's open batches hold back: all of one block.
struct PendingDrops
{
    BlockHeader* block = nullptr;
    uint64_t count = 0;
    uint32_t depth = 0;
};
thread_local PendingDrops t_pending;

void Flush(PendingDrops& pending)
{
    if (!pending.count)
        return;
    BlockHeader* block = pending.block;
    const uint64_t count = pending.count;
    pending.block = nullptr;
    pending.count = 0;
    Drop(block, count);
}

} // namespace

BlockArena::ReleaseBatch::ReleaseBatch()
{
    ++t_pending.depth;
}

BlockArena::ReleaseBatch::~ReleaseBatch()
{
    PendingDrops& pending = t_pending;
    if (--pending.depth == 0)
        Flush(pending);
}

void* BlockArena::AllocateInNewBlock(uint64_t bytes)
{
    // Checked before rounding, so that no size wraps to a small one.
    if (bytes > kLargestPiece)
        throw std::bad_alloc();
    bytes = (bytes + 7) & ~uint64_t(7);
    // Done before taking a block: if Take throws, the arena is left without a block and a later
    // call can try again.
    Leave();
    void* memory = Cache().Take();
    new (memory) BlockHeader{{kArenaHold}, &m_liveBlocks};
    m_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    ++m_blocksStarted;
    m_block = static_cast<char*>(memory);
    m_next = m_block + kHeaderBytes;
    m_end = m_block + kBlockBytes;
    // What is not carved yet is out of bounds to the address checker.
    VOSK_POISON(m_next, kBlockBytes - kHeaderBytes);
    void* piece = m_next;
    m_next += bytes;
    ++m_made;
    VOSK_UNPOISON(piece, bytes);
    return piece;
}

void BlockArena::Release(const void* piece, uint64_t n)
{
    if (n == 0)
        return;
    auto* block = static_cast<BlockHeader*>(const_cast<void*>(BlockOf(piece)));
    PendingDrops& pending = t_pending;
    if (!pending.depth) {
        Drop(block, n);
        return;
    }
    // A batch remembers one block only, so a piece of another block first settles the earlier
    // count.
    if (pending.block != block) {
        Flush(pending);
        pending.block = block;
    }
    pending.count += n;
}

void BlockArena::Leave()
{
    if (!m_block)
        return;
    auto* block = reinterpret_cast<BlockHeader*>(m_block);
    const uint64_t made = m_made;
    m_block = m_next = m_end = nullptr;
    m_made = 0;
    // With 3 pieces made and 1 already released, the count is hold - 1; subtracting hold - 3
    // leaves the 2 still in use.
    Drop(block, kArenaHold - made);
}
