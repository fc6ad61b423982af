#pragma once

#include "kuid/KUID.h"

#include <cstdint>

// An unordered list of KUIDs in insertion order, kept in fixed blocks of 128
// linked in a ring; only the last block has free slots. Appending never moves
// stored KUIDs, so a position found stays valid until the list is cleared.
// No lock of its own: the owner guards it.
class KUIDBlockList
{
public:
    static constexpr uint32_t kBlockCapacity = 128;

    struct Block
    {
        Block* next = nullptr;
        Block* previous = nullptr;
        uint32_t count = 0;
        KUID slots[kBlockCapacity];
    };

    // An entry and the block that holds it; both null when nothing was found.
    struct Position
    {
        const KUID* entry = nullptr;
        const Block* block = nullptr;
        bool IsNull() const { return entry == nullptr; }
    };

    KUIDBlockList() = default;
    ~KUIDBlockList() { Clear(); }
    KUIDBlockList(const KUIDBlockList& other) { AppendAll(other); }
    KUIDBlockList& operator=(const KUIDBlockList& other);
    KUIDBlockList(KUIDBlockList&& other) noexcept : m_first(other.m_first), m_size(other.m_size)
    {
        other.m_first = nullptr;
        other.m_size = 0;
    }
    KUIDBlockList& operator=(KUIDBlockList&& other) noexcept;

    // Stores the KUID in the last block, adding a block at the end of the
    // ring when the last one holds 128.
    void Append(const KUID& kuid);
    // The first equal KUID, scanning the blocks from the first in order.
    Position Find(const KUID& kuid) const;
    bool Contains(const KUID& kuid) const { return !Find(kuid).IsNull(); }
    void Clear();

    uint64_t Size() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }
    const Block* FirstBlock() const { return m_first; }
    uint32_t BlockCount() const;
    // The element at an index in insertion order; the null KUID past the end.
    KUID At(uint64_t index) const;

    // Calls f(const KUID&) for every element in insertion order.
    template <typename F>
    void ForEach(F f) const
    {
        const Block* block = m_first;
        if (!block)
            return;
        do {
            for (uint32_t i = 0; i < block->count; ++i)
                f(block->slots[i]);
            block = block->next;
        } while (block != m_first);
    }

private:
    void AppendAll(const KUIDBlockList& other);

    Block* m_first = nullptr;
    uint64_t m_size = 0;
};
