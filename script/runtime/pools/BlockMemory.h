#pragma once

#include <cstdint>
#include <vector>

namespace Utils {

// A pool of equal-sized slots carved from blocks, each with a bitmap of free
// slots (1 = free; slot k of a word is bit 31 - k). The block table is kept in
// address order so a free finds its block by binary search. The current block
// is re-chosen (the fullest one that still has room) when it fills and every
// 16 frees; an emptied block is returned only while more than the release
// threshold of free slots remains elsewhere, so blocks do not churn.
// Single-threaded: the owner serialises access.
class BlockMemory
{
public:
    BlockMemory() = default;
    virtual ~BlockMemory() { Release(); }
    BlockMemory(const BlockMemory&) = delete;
    BlockMemory& operator=(const BlockMemory&) = delete;

    bool Init(uint32_t objectSize, uint32_t alignment, uint32_t slotsPerBlock, uint32_t releaseThreshold);
    void* Alloc();
    // False for a pointer outside every block or a slot already free.
    bool Free(void* pointer);
    // Keeps the first block, all free.
    void Reset();
    void Release();

    uint32_t UsedSlots() const { return m_usedSlots; }
    uint32_t BlockCount() const { return uint32_t(m_blocks.size()); }
    uint32_t SlotsPerBlock() const { return m_slotsPerBlock; }
    uint32_t SlotSize() const { return m_slotSize; }

private:
    struct Block
    {
        uint8_t* raw;
        uint8_t* base;
        uint8_t* end;
        uint32_t used;
        std::vector<uint32_t> bitmap;
    };

    Block* AddBlock();
    void ChooseCurrent();
    void FreeBlock(Block* block);

    std::vector<Block*> m_blocks; // sorted by base
    Block* m_current = nullptr;
    uint32_t m_releaseThreshold = 0;
    uint32_t m_slotsPerBlock = 0;
    uint32_t m_bitmapWords = 0;
    uint32_t m_slotSize = 0;
    uint32_t m_alignment = 0;
    uint32_t m_usedSlots = 0;
};

} // namespace Utils
