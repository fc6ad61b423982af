#pragma once

#include <cstdint>

class PackedHeap;

// A paged table of item pointers indexed by world item id. Even and odd ids
// live in separate pages of 512 slots: the page of id i is
// (i & 1) | ((i >> 10) << 1) and its slot (i >> 1) & 511, so a route's even ids
// and a session's odd ids each fill their pages densely. Pages (4096 bytes,
// zeroed) come from the "#BlockArray" packed heap and exist only for ranges
// in use; the page table grows to exactly the length needed.
template <typename T>
class BlockArray
{
public:
    static constexpr uint32_t kSlotsPerPage = 512;

    static constexpr uint64_t PageIndexOf(uint32_t id) { return (id & 1u) | (uint64_t(id >> 10) << 1); }
    static constexpr uint32_t SlotOf(uint32_t id) { return (id >> 1) & (kSlotsPerPage - 1); }

    BlockArray() = default;
    BlockArray(const BlockArray&) = delete;
    BlockArray& operator=(const BlockArray&) = delete;
    ~BlockArray() { FreePages(); }

    // The slot of id, or null when it is at or beyond the slot count or its page is missing.
    T* Find(uint32_t id) const
    {
        if (id >= m_slotCount)
            return nullptr;
        const uint64_t p = PageIndexOf(id);
        if (p >= m_pageTableLength || m_pages[p] == nullptr)
            return nullptr;
        return &m_pages[p][SlotOf(id)];
    }
    // The page of id, created (and the table lengthened) when missing.
    T* GetPage(uint32_t id);
    void FreePages();

    // The first id from id on, below bound, that may hold an item: the 1024
    // ids of a block share one even and one odd page, so a block with neither
    // is skipped whole (a file may name an id far beyond the rest).
    uint64_t NextPagedId(uint64_t id, uint64_t bound) const
    {
        while (id < bound) {
            const uint64_t pair = (id >> 10) << 1;
            if (pair >= m_pageTableLength)
                return bound;
            if (m_pages[pair] != nullptr || (pair + 1 < m_pageTableLength && m_pages[pair + 1] != nullptr))
                return id;
            id = ((id >> 10) + 1) << 10;
        }
        return bound;
    }

    uint64_t PageTableLength() const { return m_pageTableLength; }
    uint64_t SlotCount() const { return m_slotCount; }
    bool HasPage(uint64_t p) const { return p < m_pageTableLength && m_pages[p] != nullptr; }

    static PackedHeap& Heap();

protected:
    T** m_pages = nullptr;
    uint64_t m_pageTableLength = 0;
    uint64_t m_slotCount = 0;
};
