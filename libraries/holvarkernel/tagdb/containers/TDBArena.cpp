#include "containers/TDBArena.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace {

constexpr size_t kAlign = 16;
constexpr size_t kHeader = 16;

} // namespace

thread_local TDBArena::ReleaseBatch::Open TDBArena::ReleaseBatch::s_open;

TDBArena::ReleaseBatch::ReleaseBatch(TDBArena* arena) : m_arena(arena), m_outer(s_open)
{
    s_open = Open{arena, 0};
}

TDBArena::ReleaseBatch::~ReleaseBatch()
{
    const int32_t given = s_open.count;
    s_open = m_outer;
    m_arena->ReleaseRefs(given);
}

void TDBArena::GiveBack(TDBArena* arena)
{
    if (arena && ReleaseBatch::s_open.arena == arena)
        ++ReleaseBatch::s_open.count;
    else
        arena->Release();
}

TDBArena::TDBArena(size_t expected)
    : m_nextBlock(expected < kMinBlock   ? kMinBlock
                  : expected > kMaxBlock ? kMaxBlock
                                         : (expected + 15) & ~size_t(15))
{
    if (expected >= kLargeBlock)
        m_firstBlock = (expected + 15) & ~size_t(15);
}

TDBArena::~TDBArena()
{
    while (m_blocks) {
        Block* next = m_blocks->next;
        DeleteBlock(m_blocks);
        m_blocks = next;
    }
}

namespace {

// The last large block given back, kept for the next large load: its pages
// are already faulted in, which spares the kernel zeroing them again.
std::atomic<void*> g_spare{nullptr};
constexpr size_t kMaxSpare = size_t(256) << 20;

} // namespace

TDBArena::Block* TDBArena::NewBlock(size_t& size)
{
    if (size < kLargeBlock)
        return static_cast<Block*>(::operator new(size));
    // Whole huge pages, aligned so that the kernel can back them so.
    const size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    if (auto* spare = static_cast<Block*>(g_spare.exchange(nullptr, std::memory_order_acquire))) {
        // Its header still holds its size.
        if (spare->size >= rounded && spare->size / 2 <= rounded) {
            size = spare->size;
            return spare;
        }
        std::free(spare);
    }
    void* memory = nullptr;
    if (posix_memalign(&memory, kHugePage, rounded) != 0)
        throw std::bad_alloc();
    madvise(memory, rounded, MADV_HUGEPAGE); // only advice: normal pages serve as well
    size = rounded;
    return static_cast<Block*>(memory);
}

void TDBArena::DeleteBlock(Block* block)
{
    if (block->size < kLargeBlock) {
        ::operator delete(static_cast<void*>(block));
        return;
    }
    void* empty = nullptr;
    if (block->size <= kMaxSpare && g_spare.compare_exchange_strong(empty, block, std::memory_order_release))
        return;
    std::free(block);
}

void TDBArena::ReleaseRefs(int32_t n)
{
    if (n > 0 && m_count.fetch_sub(n, std::memory_order_acq_rel) == n)
        delete this;
}

void* TDBArena::Allocate(size_t n)
{
    static_assert(sizeof(Block) <= kHeader, "the block header fits before the first allocation");
    n = (n + kAlign - 1) & ~(kAlign - 1);
    if (size_t(m_limit - m_cursor) < n) {
        // Large requests get a block of their own, so the current one keeps its room.
        const bool first = m_firstBlock != 0;
        const size_t blockRoom = first ? m_firstBlock : m_nextBlock;
        const bool own = n > blockRoom / 4;
        const size_t room = own ? n : blockRoom;
        size_t size = kHeader + room;
        auto* block = NewBlock(size);
        block->next = m_blocks;
        block->size = size;
        m_blocks = block;
        uint8_t* start = reinterpret_cast<uint8_t*>(block) + kHeader;
        if (own)
            return start;
        m_cursor = start;
        m_limit = start + room;
        if (first)
            m_firstBlock = 0;
        else
            m_nextBlock = m_nextBlock * 2 > kMaxBlock ? kMaxBlock : m_nextBlock * 2;
    }
    void* p = m_cursor;
    m_cursor += n;
    return p;
}
