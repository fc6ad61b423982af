/*
 * Keeps pointers in insertion order in a circular, doubly linked ring of blocks. Append fills the
 * last block and Remove closes gaps within one block, so a block in the middle may stay partly
 * filled. No block stays empty: Append puts a pointer into a new block at once and Remove unlinks
 * one that runs out, which is why a null m_first alone means an empty list.
 */
#include "memory/PtrBlockList.h"

PtrBlockList::~PtrBlockList()
{
    if (!m_first)
        return;
    Block* block = m_first;
    do {
        // The link has to be read before its block is deleted.
        Block* next = block->next;
        delete block;
        block = next;
    } while (block != m_first);
}

void PtrBlockList::Append(void* pointer)
{
    if (!m_first) {
        Block* block = new Block{};
        block->next = block;
        block->previous = block;
        m_first = block;
    }
    Block* last = m_first->previous;
    // With 13 pointers in the last block, the 14th opens a new one between it and m_first.
    if (last->count == kBlockCapacity) {
        Block* block = new Block{};
        block->previous = last;
        block->next = m_first;
        last->next = block;
        m_first->previous = block;
        last = block;
    }
    last->items[last->count++] = pointer;
}

bool PtrBlockList::Remove(void* pointer)
{
    if (!m_first)
        return false;
    Block* block = m_first;
    do {
        for (uint32_t i = 0; i < block->count; ++i) {
            if (block->items[i] != pointer)
                continue;
            for (uint32_t j = i + 1; j < block->count; ++j)
                block->items[j - 1] = block->items[j];
            --block->count;
            if (block->count == 0) {
                // A block that is its own neighbour is the last one; unlinking it like the others
                // would leave m_first pointing at deleted memory.
                if (block->next == block) {
                    m_first = nullptr;
                } else {
                    block->previous->next = block->next;
                    block->next->previous = block->previous;
                    if (block == m_first)
                        m_first = block->next;
                }
                delete block;
            }
            return true;
        }
        block = block->next;
    } while (block != m_first);
    return false;
}

bool PtrBlockList::Contains(const void* pointer) const
{
    bool found = false;
    ForEach([&](void* item) { found = found || item == pointer; });
    return found;
}

uint64_t PtrBlockList::Count() const
{
    uint64_t count = 0;
    ForEach([&](void*) { ++count; });
    return count;
}
