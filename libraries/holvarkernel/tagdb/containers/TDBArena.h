#pragma once

#include "text/ZelPString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Memory for the chunks of one loaded text container, taken in large blocks
// and given back all at once. Each chunk made in the arena holds a reference
// to it, so the blocks live until the last such chunk is destroyed; a chunk
// destroyed earlier only runs its destructor. The arena also holds the tag
// names of the chunks made in it, which those chunks use without counting.
// One thread fills an arena; references may be dropped on any thread.
class TDBArena
{
public:
    // The first block holds about expected bytes; blocks then double up to a
    // limit, so a small container takes little more memory than it needs. A
    // large expectation is taken as one block in huge pages, which spares the
    // page faults of filling many small blocks.
    explicit TDBArena(size_t expected = 0);
    ~TDBArena();
    TDBArena(const TDBArena&) = delete;
    TDBArena& operator=(const TDBArena&) = delete;

    // A new arena holds its creator's reference.
    void AddRef() { m_count.fetch_add(1, std::memory_order_relaxed); }
    // References for many chunks at once.
    void AddRefs(int32_t n) { m_count.fetch_add(n, std::memory_order_relaxed); }
    void Release() { ReleaseRefs(1); }
    void ReleaseRefs(int32_t n);

    // A chunk destroyed while a container of the same arena releases its
    // children gives its reference back through the container, which returns
    // them all in one step.
    class ReleaseBatch
    {
    public:
        explicit ReleaseBatch(TDBArena* arena);
        ~ReleaseBatch();
        ReleaseBatch(const ReleaseBatch&) = delete;
        ReleaseBatch& operator=(const ReleaseBatch&) = delete;

    private:
        friend class TDBArena;
        // The thread's open batch lives in a thread-local of its own (no
        // address of a batch is kept); a batch keeps the one it opened over.
        struct Open
        {
            TDBArena* arena = nullptr;
            int32_t count = 0;
        };
        static thread_local Open s_open;
        TDBArena* m_arena;
        Open m_outer;
    };
    // The reference of a destroyed chunk.
    static void GiveBack(TDBArena* arena);

    // n bytes aligned to 16; throws like new when memory runs out.
    void* Allocate(size_t n);
    // Keeps a name alive for as long as the arena.
    void KeepName(const Zel::PString& name) { m_names.push_back(name); }
    void KeepName(Zel::PString&& name) { m_names.push_back(std::move(name)); }

private:
    struct Block
    {
        Block* next;
        size_t size;
    };
    static constexpr size_t kMinBlock = 1024;
    static constexpr size_t kMaxBlock = 256 * 1024;
    static constexpr size_t kHugePage = 2 * 1024 * 1024;
    // Blocks of at least this size are huge-page blocks.
    static constexpr size_t kLargeBlock = 2 * kHugePage;

    // size: asked for, then the block's own (at least as much).
    static Block* NewBlock(size_t& size);
    static void DeleteBlock(Block* block);

    std::atomic<int32_t> m_count{1};
    Block* m_blocks = nullptr;
    uint8_t* m_cursor = nullptr;
    uint8_t* m_limit = nullptr;
    size_t m_nextBlock;
    size_t m_firstBlock = 0; // a large first block still to be made
    std::vector<Zel::PString> m_names;
};
