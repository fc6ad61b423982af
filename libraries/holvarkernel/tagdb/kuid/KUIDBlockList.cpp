/*
 * Keeps the KUIDs in blocks linked as a ring, where the first block's previous link is the last
 * block, so appending reaches the tail without a walk. A walk starts at m_first and ends when it
 * comes round to it again. An empty list has no blocks and a null m_first, which has to be tested
 * before a walk.
 */
#include "kuid/KUIDBlockList.h"

KUIDBlockList& KUIDBlockList::operator=(const KUIDBlockList& other)
{
    // Assigning a list to itself must do nothing, because Clear would delete the very blocks
    // AppendAll then reads.
    if (this != &other) {
        Clear();
        AppendAll(other);
    }
    return *this;
}

KUIDBlockList& KUIDBlockList::operator=(KUIDBlockList&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_first = other.m_first;
        m_size = other.m_size;
        other.m_first = nullptr;
        other.m_size = 0;
    }
    return *this;
}

void KUIDBlockList::AppendAll(const KUIDBlockList& other)
{
    other.ForEach([this](const KUID& kuid) { Append(kuid); });
}

void KUIDBlockList::Append(const KUID& kuid)
{
    Block* last = m_first ? m_first->previous : nullptr;
    if (!last || last->count == kBlockCapacity) {
        Block* block = new Block();
        if (!m_first) {
            // A lone block is its own neighbour on both sides, so walks stop after one pass and
            // the tail lookup finds it.
            block->next = block;
            block->previous = block;
            m_first = block;
        } else {
            // The new block goes between the old last block and the first; m_first stays, which
            // keeps insertion order. The 129th KUID lands here, in slot 0 of a second block.
            block->previous = last;
            block->next = m_first;
            last->next = block;
            m_first->previous = block;
        }
        last = block;
    }
    last->slots[last->count++] = kuid;
    ++m_size;
}

KUIDBlockList::Position KUIDBlockList::Find(const KUID& kuid) const
{
    const Block* block = m_first;
    if (!block)
        return {};
    do {
        for (uint32_t i = 0; i < block->count; ++i)
            if (block->slots[i] == kuid)
                return {&block->slots[i], block};
        block = block->next;
    } while (block != m_first);
    return {};
}

void KUIDBlockList::Clear()
{
    Block* block = m_first;
    if (block) {
        // Cutting the ring behind the last block lets the loop end at null instead of coming back
        // to the deleted first block.
        block->previous->next = nullptr;
        while (block) {
            Block* next = block->next;
            delete block;
            block = next;
        }
    }
    m_first = nullptr;
    m_size = 0;
}

uint32_t KUIDBlockList::BlockCount() const
{
    uint32_t count = 0;
    const Block* block = m_first;
    if (!block)
        return 0;
    do {
        ++count;
        block = block->next;
    } while (block != m_first);
    return count;
}

KUID KUIDBlockList::At(uint64_t index) const
{
    if (index >= m_size)
        return KUID::Null();
    const Block* block = m_first;
    // The size check above guarantees that this ends. Index 130 steps over the first 128 and reads
    // slot 2 of the second block.
    while (index >= block->count) {
        index -= block->count;
        block = block->next;
    }
    return block->slots[index];
}
