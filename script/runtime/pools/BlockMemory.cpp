/*
 * Hands out fixed-size slots from malloc'ed blocks and takes them back by address. Init fixes the
 * geometry; Alloc then takes slots from the current block and creates a block when there is none.
 * Free locates the owning block, marks the slot free and may give an emptied block back. The
 * bitmaps, each block's used count and the pool's total must change together, since the choice of
 * block and the release test rely on them.
 */
#include "pools/BlockMemory.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace Utils {

bool BlockMemory::Init(uint32_t objectSize, uint32_t alignment, uint32_t slotsPerBlock, uint32_t releaseThreshold)
{
    // Frees all earlier blocks, so slots handed out before are invalid even if the new parameters
    // are refused.
    Release();
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || objectSize == 0 || slotsPerBlock == 0)
        return false;
    m_alignment = alignment;
    // Sizes round up so every slot is aligned and bitmap words are full: 20 bytes at alignment 16
    // take 32, and 100 slots become 128 in 4 words.
    m_slotSize = (objectSize + alignment - 1) / alignment * alignment;
    m_slotsPerBlock = (slotsPerBlock + 31) / 32 * 32;
    m_bitmapWords = m_slotsPerBlock / 32;
    m_releaseThreshold = releaseThreshold;
    return true;
}

BlockMemory::Block* BlockMemory::AddBlock()
{
    if (m_slotSize == 0)
        return nullptr;
    Block* block = new (std::nothrow) Block();
    if (!block)
        return nullptr;
    block->raw = static_cast<uint8_t*>(std::malloc(size_t(m_slotsPerBlock) * m_slotSize + m_alignment - 1));
    if (!block->raw) {
        delete block;
        return nullptr;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(block->raw);
    block->base = reinterpret_cast<uint8_t*>((at + m_alignment - 1) & ~uintptr_t(m_alignment - 1));
    block->end = block->base + size_t(m_slotsPerBlock) * m_slotSize;
    block->used = 0;
    block->bitmap.assign(m_bitmapWords, 0xFFFFFFFFu);
    auto at2 = std::lower_bound(m_blocks.begin(), m_blocks.end(), block,
                                [](const Block* a, const Block* b) { return a->base < b->base; });
    m_blocks.insert(at2, block);
    return block;
}

// Ties go to the lowest address. When every block is full the current block becomes null.
void BlockMemory::ChooseCurrent()
{
    m_current = nullptr;
    for (Block* block : m_blocks) {
        if (block->used < m_slotsPerBlock && (!m_current || block->used > m_current->used))
            m_current = block;
    }
}

void* BlockMemory::Alloc()
{
    if (!m_current) {
        m_current = AddBlock();
        if (!m_current)
            return nullptr;
    }
    Block* block = m_current;
    // Words are searched from the last to the first, so a fresh block of 64 slots hands out slot
    // 32 first. Zero words must be skipped because __builtin_clz is undefined for 0.
    for (uint32_t w = m_bitmapWords; w-- > 0;) {
        uint32_t bits = block->bitmap[w];
        if (bits == 0)
            continue;
        const uint32_t k = uint32_t(__builtin_clz(bits)); // lowest-numbered free slot of the word
        block->bitmap[w] = bits & ~(0x80000000u >> k);
        ++block->used;
        ++m_usedSlots;
        void* slot = block->base + (size_t(w) * 32 + k) * m_slotSize;
        if (block->used == m_slotsPerBlock)
            ChooseCurrent();
        return slot;
    }
    return nullptr;
}

bool BlockMemory::Free(void* pointer)
{
    // The trigger is the number of used slots: falling from 48, it fires at 48, 32 and 16.
    if (m_usedSlots % 16 == 0)
        ChooseCurrent();
    uint8_t* p = static_cast<uint8_t*>(pointer);
    // Finds the first block based above the pointer; only the one before it can contain the
    // pointer.
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), p,
                               [](const uint8_t* value, const Block* b) { return value < b->base; });
    if (it == m_blocks.begin())
        return false;
    Block* block = *(it - 1);
    if (p >= block->end)
        return false;
    const size_t offset = size_t(p - block->base);
    if (offset % m_slotSize != 0)
        return false;
    const uint32_t slot = uint32_t(offset / m_slotSize);
    const uint32_t w = slot / 32;
    const uint32_t bit = 0x80000000u >> (slot % 32);
    if (block->bitmap[w] & bit)
        return false;
    block->bitmap[w] |= bit;
    --block->used;
    --m_usedSlots;
    if (block->used == 0) {
        // This block is empty, so all used slots lie in the others. With 3 blocks of 32 and 40
        // used, 64 - 40 = 24 are free elsewhere, and a threshold below 24 releases the block. A
        // sole block gives 0 and is kept.
        const uint64_t freeElsewhere = uint64_t(m_slotsPerBlock) * (m_blocks.size() - 1) - m_usedSlots;
        if (m_releaseThreshold < freeElsewhere) {
            FreeBlock(block);
            ChooseCurrent();
        }
    }
    return true;
}

// Leaves m_usedSlots alone; callers pass an empty block or reset the total themselves.
void BlockMemory::FreeBlock(Block* block)
{
    m_blocks.erase(std::find(m_blocks.begin(), m_blocks.end(), block));
    if (m_current == block)
        m_current = nullptr;
    std::free(block->raw);
    delete block;
}

void BlockMemory::Reset()
{
    if (m_blocks.empty())
        return;
    // The first block is the one at the lowest address, not the oldest.
    Block* first = m_blocks.front();
    while (m_blocks.size() > 1)
        FreeBlock(m_blocks.back());
    first->bitmap.assign(m_bitmapWords, 0xFFFFFFFFu);
    first->used = 0;
    m_usedSlots = 0;
    m_current = first;
}

void BlockMemory::Release()
{
    for (Block* block : m_blocks) {
        std::free(block->raw);
        delete block;
    }
    m_blocks.clear();
    m_current = nullptr;
    // The geometry is cleared too, so Alloc returns null until the next Init.
    m_releaseThreshold = m_slotsPerBlock = m_bitmapWords = m_slotSize = m_alignment = m_usedSlots = 0;
}

} // namespace Utils
