#pragma once

#include "alloc/Checkers.h"

#include <atomic>
#include <cstdint>

// Pieces of one load (a reader's nodes, texts) carved end to end out of 64 KiB
// blocks aligned to their size, so that any piece finds its block from its
// own address. Carving costs no heap call and no atomic operation: the
// block's count starts at a hold far above any number of pieces, and leaving
// the block hands back the part of the hold its pieces did not take. A block
// is given back once its arena has left it (moved on, or was destroyed) and
// every piece in it was released, on whatever thread that happens.
//
// Empty blocks are kept for the next load, up to 256 MiB across the process:
// a large tree freed and read again then does not fault its pages in anew.
//
// One arena is used by one thread at a time (a loader's local); releasing
// pieces is safe from any thread.
class BlockArena
{
public:
    static constexpr uint64_t kBlockBytes = 64 * 1024;
    // The block's own words come first; pieces start after them.
    static constexpr uint64_t kHeaderBytes = 64;
    static constexpr uint64_t kLargestPiece = kBlockBytes - kHeaderBytes;

    // Blocks in use (started and not yet given back), counted apart for each
    // kind of arena that shares this one's counter.
    using BlockCount = std::atomic<uint64_t>;

    explicit BlockArena(BlockCount& liveBlocks) : m_liveBlocks(liveBlocks) {}
    ~BlockArena() { Leave(); }
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;

    // Room for bytes (rounded up to 8; at most kLargestPiece), aligned to 8,
    // that stays until it is released. Raises std::bad_alloc when no block
    // can be had.
    void* Allocate(uint64_t bytes)
    {
        // Inline while the block has room: readers carve a piece or two a
        // node. The room is a multiple of 8, so the rounded size fits too.
        if (bytes > uint64_t(m_end - m_next))
            return AllocateInNewBlock(bytes);
        bytes = (bytes + 7) & ~uint64_t(7);
        void* piece = m_next;
        m_next += bytes;
        ++m_made;
        VOSK_UNPOISON(piece, bytes);
        return piece;
    }
    // Gives n pieces of the block holding piece back (pieces of one block may
    // be released together).
    static void Release(const void* piece, uint64_t n = 1);
    // The block a piece lies in.
    static const void* BlockOf(const void* piece)
    {
        return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(piece) & ~uintptr_t(kBlockBytes - 1));
    }

    // Stops carving from the current block; the next piece starts a new one.
    void Leave();

    // While one is open on a thread, the pieces released on that thread are
    // counted and taken from their block in one step, when a piece of another
    // block comes or the outermost batch closes: freeing a tree costs an
    // atomic operation a block rather than one a piece. Holding releases back
    // only delays a block's end, never brings it forward.
    class ReleaseBatch
    {
    public:
        ReleaseBatch();
        ~ReleaseBatch();
        ReleaseBatch(const ReleaseBatch&) = delete;
        ReleaseBatch& operator=(const ReleaseBatch&) = delete;
    };

    // Blocks this arena started (for tests and statistics).
    uint64_t BlocksStarted() const { return m_blocksStarted; }

private:
    // Allocate when the current block (if any) has no room for the bytes.
    void* AllocateInNewBlock(uint64_t bytes);

    BlockCount& m_liveBlocks;
    char* m_block = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
    // Pieces carved from the current block.
    uint64_t m_made = 0;
    uint64_t m_blocksStarted = 0;
};
