#include "datanode/DNNodeArena.h"

#include "datanode/DNMemoryDataValue.h"

#include <atomic>
#include <mutex>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define DN_ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define DN_ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define DN_ARENA_POISON(p, n) ((void)(p), (void)(n))
#define DN_ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Blocks are aligned to their size, so a piece finds its block by its address.
constexpr uint64_t kBlockBytes = 64 * 1024;
// Stands for the arena's own hold on its current block: the pieces it makes
// are counted on the arena's side and added when it leaves, so making one
// costs no atomic operation. Far above any block's count of pieces.
constexpr uint64_t kArenaHold = uint64_t(1) << 40;
// Empty blocks kept for the next tree, up to 256 MiB (the pool slots the
// nodes came from before were never given back at all); the rest go back to
// the heap. A large tree freed and read again then does not fault its pages
// in anew.
constexpr uint64_t kCachedBlocks = 4096;

std::atomic<uint64_t> g_liveBlocks{0};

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
        return ::operator new(kBlockBytes, std::align_val_t(kBlockBytes));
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
        ::operator delete(block, std::align_val_t(kBlockBytes));
    }

private:
    std::mutex m_lock;
    void* m_free = nullptr;
    uint64_t m_count = 0;
};

BlockCache& Cache()
{
    // Never destroyed: nodes may be freed by static destructors.
    static BlockCache* cache = new BlockCache;
    return *cache;
}

struct Block
{
    // Pieces not yet given back, plus kArenaHold while an arena makes pieces here.
    std::atomic<uint64_t> live;

    static constexpr uint64_t kHeaderBytes = 64;

    static Block* Of(void* piece)
    {
        return reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(piece) & ~uintptr_t(kBlockBytes - 1));
    }

    static Block* Make()
    {
        void* memory = Cache().Take();
        g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
        Block* block = new (memory) Block{{kArenaHold}};
        DN_ARENA_POISON(static_cast<char*>(memory) + kHeaderBytes, kBlockBytes - kHeaderBytes);
        return block;
    }

    void Free()
    {
        DN_ARENA_UNPOISON(this, kBlockBytes);
        this->~Block();
        g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
        Cache().Give(this);
    }

    // Takes n from the count; the block is freed when that leaves nothing.
    void Drop(uint64_t n)
    {
        if (live.fetch_sub(n, std::memory_order_acq_rel) == n)
            Free();
    }
};

// While an arena folder frees its entries, the pieces given back are counted
// here and taken from their block in one step when the next piece lies in
// another block or the outermost folder is done: a tree freed costs an atomic
// operation a block rather than one a node. Holding drops back only delays a
// block's end, never brings it forward.
struct PendingDrops
{
    Block* block = nullptr;
    uint64_t count = 0;
    uint32_t depth = 0;
};
thread_local PendingDrops t_pending;

void Flush(PendingDrops& pending)
{
    if (!pending.count)
        return;
    Block* block = pending.block;
    const uint64_t count = pending.count;
    pending.block = nullptr;
    pending.count = 0;
    block->Drop(count);
}

// A freed piece is poisoned, so a use after free is caught under the address
// checker even though its block lives on.
void ReleasePiece(void* piece, uint64_t bytes)
{
    DN_ARENA_POISON(piece, bytes);
    Block* block = Block::Of(piece);
    PendingDrops& pending = t_pending;
    if (!pending.depth) {
        block->Drop(1);
        return;
    }
    if (pending.block != block) {
        Flush(pending);
        pending.block = block;
    }
    ++pending.count;
}

// Arena nodes free themselves into their block, never through operator
// delete: everything else about them is the in-memory classes' own.
class ArenaDataValue final : public DNMemoryDataValue
{
public:
    explicit ArenaDataValue(DNData&& datum) noexcept : DNMemoryDataValue(std::move(datum)) {}

protected:
    void Delete() override
    {
        this->~ArenaDataValue();
        ReleasePiece(this, sizeof(ArenaDataValue));
    }
};

class ArenaFolder final : public DNMemoryValue
{
protected:
    void Delete() override
    {
        PendingDrops& pending = t_pending;
        ++pending.depth;
        this->~ArenaFolder();
        ReleasePiece(this, sizeof(ArenaFolder));
        if (--pending.depth == 0)
            Flush(pending);
    }
};

static_assert(sizeof(ArenaDataValue) % 8 == 0 && sizeof(ArenaFolder) % 8 == 0);
static_assert(alignof(ArenaDataValue) <= 8 && alignof(ArenaFolder) <= 8);

} // namespace

DNNodeArena::~DNNodeArena()
{
    Leave();
}

void DNNodeArena::Leave()
{
    if (!m_block)
        return;
    Block* block = static_cast<Block*>(m_block);
    const uint64_t made = m_made;
    m_block = nullptr;
    m_next = m_end = nullptr;
    m_made = 0;
    block->Drop(kArenaHold - made);
}

void* DNNodeArena::Allocate(uint64_t bytes)
{
    if (uint64_t(m_end - m_next) < bytes) {
        Leave();
        m_block = Block::Make();
        m_next = static_cast<char*>(m_block) + Block::kHeaderBytes;
        m_end = static_cast<char*>(m_block) + kBlockBytes;
    }
    void* piece = m_next;
    m_next += bytes;
    ++m_made;
    DN_ARENA_UNPOISON(piece, bytes);
    return piece;
}

void DNNodeArena::Release(void* piece, uint64_t bytes)
{
    ReleasePiece(piece, bytes);
}

DNValueHandle DNNodeArena::MakeData(DNData&& datum)
{
    return DNValueHandle::Adopt(::new (Allocate(sizeof(ArenaDataValue))) ArenaDataValue(std::move(datum)));
}

DNValueHandle DNNodeArena::MakeFolder(DNMemoryValue::Entry* entries, uint64_t n)
{
    ArenaFolder* folder = ::new (Allocate(sizeof(ArenaFolder))) ArenaFolder();
    DNValueHandle held = DNValueHandle::Adopt(folder);
    if (n == 0)
        return held;
    const uint64_t capacity = DNMemoryValue::CapacityAfter(n);
    const uint64_t bytes = capacity * sizeof(DNMemoryValue::Entry);
    const bool inArena = bytes <= kLargestPiece;
    auto* array =
        inArena ? static_cast<DNMemoryValue::Entry*>(Allocate(bytes)) : DNMemoryValue::AllocateEntries(capacity);
    for (uint64_t i = 0; i < n; ++i)
        new (&array[i]) DNMemoryValue::Entry{std::move(entries[i])};
    folder->AdoptEntries(array, n, capacity, inArena);
    return held;
}

uint64_t DNNodeArena::LiveBlocks()
{
    return g_liveBlocks.load(std::memory_order_relaxed);
}
