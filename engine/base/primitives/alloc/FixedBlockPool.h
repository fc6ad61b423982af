#pragma once

#include <cstdint>
#include <mutex>

// A pool of fixed-size slots carved from chunks of many slots. Chunks whose
// slots are all free go back to the heap; a chunk that regains a free slot is
// the first to be reused. Every slot starts with a pointer to its chunk, so a
// free needs no search. Thread-safe.
class FixedBlockPool
{
public:
    static constexpr uint32_t ChunkHeaderBytes = 40;

    // An alignment that is not a positive power of two becomes 8.
    FixedBlockPool(uint32_t elementSize, uint32_t slotsPerChunk, uint32_t alignment);
    ~FixedBlockPool();
    FixedBlockPool(const FixedBlockPool&) = delete;
    FixedBlockPool& operator=(const FixedBlockPool&) = delete;

    // elementSize bytes, or null when no chunk can be allocated.
    void* Allocate();
    // Null is ignored.
    void Free(void* pointer);
    // Releases every chunk; every slot handed out becomes invalid.
    void FreeAll();

    uint32_t Alignment() const { return m_alignment; }
    uint32_t SlotSize() const { return m_slotSize; }
    uint32_t SlotsPerChunk() const { return m_slotsPerChunk; }
    uint32_t ChunkCount() const;
    uint32_t FreeSlotCount() const;
    // Slots handed out and not yet freed.
    uint64_t LiveSlotCount() const;

private:
    struct Chunk;
    void LinkFront(Chunk*& head, Chunk* chunk);
    void Unlink(Chunk*& head, Chunk* chunk);
    void ReleaseChunk(Chunk* chunk);

    mutable std::mutex m_lock;
    Chunk* m_fullChunks = nullptr; // no free slot on their lists
    Chunk* m_freeChunks = nullptr; // at least one free slot
    uint32_t m_alignment;
    uint32_t m_slotSize;
    uint32_t m_slotsPerChunk;
    uint64_t m_chunkBytes;
    uint64_t m_freeSlots = 0;
    Chunk* m_filling = nullptr; // the chunk handed out for the first time
    uint32_t m_neverUsed = 0;   // its slots not yet handed out
    uint32_t m_chunkCount = 0;
    uint64_t m_liveSlots = 0;
};
