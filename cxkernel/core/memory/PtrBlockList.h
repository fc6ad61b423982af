#pragma once

#include <cstdint>

// A list of pointers kept in a ring of blocks of 13. The first block's
// previous field points at the last block. No lock of its own: its owner
// locks.
class PtrBlockList
{
public:
    static constexpr uint32_t kBlockCapacity = 13;

    struct Block
    {
        Block* next;
        Block* previous;
        uint32_t count;
        void* items[kBlockCapacity];
    };

    PtrBlockList() = default;
    ~PtrBlockList();
    PtrBlockList(const PtrBlockList&) = delete;
    PtrBlockList& operator=(const PtrBlockList&) = delete;

    void Append(void* pointer);
    // Removes the first occurrence; false when the pointer is not listed.
    bool Remove(void* pointer);
    bool Contains(const void* pointer) const;
    bool IsEmpty() const { return m_first == nullptr; }
    uint64_t Count() const;
    const Block* First() const { return m_first; }

    // Calls visit(pointer) for every pointer in order.
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        const Block* block = m_first;
        if (!block)
            return;
        do {
            for (uint32_t i = 0; i < block->count; ++i)
                visit(block->items[i]);
            block = block->next;
        } while (block != m_first);
    }

private:
    Block* m_first = nullptr;
};
