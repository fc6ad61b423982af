/*
 * Hands out equal slots from malloc'd chunks and frees a chunk when all its slots have come back.
 * Each slot begins with its chunk's address, which Free reads to find the chunk's own free list.
 * Chunks move between a full list and a free list as their count of returned slots leaves or
 * reaches zero. One mutex covers all of this state, and the private list helpers expect it to be
 * held.
 */
#include "alloc/FixedBlockPool.h"

#include <cstdlib>
#include <new>

struct FixedBlockPool::Chunk
{
    Chunk* next;
    Chunk* previous;
    void* freeList; // first free slot
    uint64_t freeCount;
    uint64_t offset; // of the chunk within its raw allocation
};
// Slots are placed by this constant, so it must equal the size of the fields above: 24 + 16 = 40
// with 8-byte pointers.
static_assert(sizeof(void*) * 3 + 16 == FixedBlockPool::ChunkHeaderBytes);

namespace {

// Slots are at least pointer-aligned: each begins with its chunk's address.
constexpr uint32_t MinSlotAlignment = alignof(void*);

// The link lies behind the chunk address, in the caller's part of the slot, so it exists only
// while the slot is free.
void* SlotNext(void* slot)
{
    return *reinterpret_cast<void**>(static_cast<char*>(slot) + sizeof(void*));
}
void SetSlotNext(void* slot, void* next)
{
    *reinterpret_cast<void**>(static_cast<char*>(slot) + sizeof(void*)) = next;
}

} // namespace

FixedBlockPool::FixedBlockPool(uint32_t elementSize, uint32_t slotsPerChunk, uint32_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        alignment = 8;
    m_alignment = alignment;
    // Adds 8 bytes for the chunk address and rounds up to the alignment: 20 bytes aligned to 8
    // make 28, then 32. The mask works only for powers of two, hence the check above.
    uint32_t slot = (elementSize + alignment + 7) & ~(alignment - 1);
    if (slot < alignment)
        slot = alignment;
    // Room for the chunk pointer and, while free, the next-slot link.
    if (slot < 2 * sizeof(void*))
        slot = 2 * sizeof(void*);
    m_slotSize = (slot + MinSlotAlignment - 1) & ~(MinSlotAlignment - 1);
    m_slotsPerChunk = slotsPerChunk ? slotsPerChunk : 1;
    m_chunkBytes = ChunkHeaderBytes + uint64_t(m_slotSize) * m_slotsPerChunk;
}

FixedBlockPool::~FixedBlockPool()
{
    FreeAll();
}

void FixedBlockPool::LinkFront(Chunk*& head, Chunk* chunk)
{
    chunk->previous = nullptr;
    chunk->next = head;
    if (head)
        head->previous = chunk;
    head = chunk;
}

// head must be the list the chunk is on; a chunk without a predecessor is taken to be its first.
void FixedBlockPool::Unlink(Chunk*& head, Chunk* chunk)
{
    if (chunk->previous)
        chunk->previous->next = chunk->next;
    else
        head = chunk->next;
    if (chunk->next)
        chunk->next->previous = chunk->previous;
    chunk->next = chunk->previous = nullptr;
}

void FixedBlockPool::ReleaseChunk(Chunk* chunk)
{
    --m_chunkCount;
    // malloc's own pointer lies offset bytes before the aligned chunk, and free accepts no other.
    std::free(reinterpret_cast<char*>(chunk) - chunk->offset);
}

void* FixedBlockPool::Allocate()
{
    std::lock_guard<std::mutex> hold(m_lock);
    char* slot = nullptr;
    Chunk* chunk = nullptr;
    // Slots never handed out go first, then returned ones, then a new chunk. Fresh slots are not
    // on the free list, so a chunk still being filled can sit among the full ones.
    if (m_filling && m_neverUsed > 0) {
        chunk = m_filling;
        // Fresh slots are used in order: with 100 per chunk and 97 never used, the next is slot 3.
        slot = reinterpret_cast<char*>(chunk) + ChunkHeaderBytes + uint64_t(m_slotsPerChunk - m_neverUsed) * m_slotSize;
        --m_neverUsed;
    } else if (m_freeChunks) {
        chunk = m_freeChunks;
        slot = static_cast<char*>(chunk->freeList);
        chunk->freeList = SlotNext(slot);
        --chunk->freeCount;
        --m_freeSlots;
        if (chunk->freeCount == 0) {
            Unlink(m_freeChunks, chunk);
            LinkFront(m_fullChunks, chunk);
        }
    } else {
        const uint64_t align = m_alignment > MinSlotAlignment ? m_alignment : MinSlotAlignment;
        char* raw = static_cast<char*>(std::malloc(m_chunkBytes + align));
        if (!raw)
            return nullptr;
        // The extra align bytes requested leave room for this shift. A raw address of 0x1008
        // aligned to 16 gives 0x1010 and an offset of 8.
        const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + align - 1) & ~uintptr_t(align - 1);
        chunk = reinterpret_cast<Chunk*>(start);
        chunk->offset = start - reinterpret_cast<uintptr_t>(raw);
        chunk->freeList = nullptr;
        chunk->freeCount = 0;
        LinkFront(m_fullChunks, chunk);
        ++m_chunkCount;
        m_filling = chunk;
        m_neverUsed = m_slotsPerChunk - 1;
        slot = reinterpret_cast<char*>(chunk) + ChunkHeaderBytes;
    }
    *reinterpret_cast<Chunk**>(slot) = chunk;
    ++m_liveSlots;
    return slot + sizeof(void*);
}

void FixedBlockPool::Free(void* pointer)
{
    if (!pointer)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    char* slot = static_cast<char*>(pointer) - sizeof(void*);
    Chunk* chunk = *reinterpret_cast<Chunk**>(slot);
    --m_liveSlots;
    SetSlotNext(slot, chunk->freeList);
    chunk->freeList = slot;
    ++chunk->freeCount;
    ++m_freeSlots;
    // Only returned slots are counted, so a chunk with fresh slots left cannot get here.
    if (chunk->freeCount == m_slotsPerChunk) {
        // With one slot per chunk, the first return is also the last and the chunk is still on the
        // full list.
        Unlink(chunk->freeCount == 1 ? m_fullChunks : m_freeChunks, chunk);
        m_freeSlots -= chunk->freeCount;
        // Without this reset, m_filling would point into freed memory.
        if (chunk == m_filling) {
            m_filling = nullptr;
            m_neverUsed = 0;
        }
        ReleaseChunk(chunk);
    } else if (chunk->freeCount == 1) {
        Unlink(m_fullChunks, chunk);
        LinkFront(m_freeChunks, chunk);
    }
}

void FixedBlockPool::FreeAll()
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (Chunk** list : {&m_fullChunks, &m_freeChunks}) {
        while (Chunk* chunk = *list) {
            *list = chunk->next;
            ReleaseChunk(chunk);
        }
    }
    m_filling = nullptr;
    m_neverUsed = 0;
    m_freeSlots = 0;
    m_liveSlots = 0;
}

uint32_t FixedBlockPool::ChunkCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_chunkCount;
}

// Counts returned slots only; the fresh ones of the chunk being filled are left out.
uint32_t FixedBlockPool::FreeSlotCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return uint32_t(m_freeSlots);
}

uint64_t FixedBlockPool::LiveSlotCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_liveSlots;
}
