/*
 * Stores draw entries in a circular, doubly linked list of fixed-size blocks. Add appends at the
 * tail, and Clear gives back the references that Add took.
 */
#include "drawlists/DrawBucket.h"

#include "buffers/RenderChunk.h"
#include "materials/MaterialProxy.h"

namespace E2 {

bool DrawBucket::Add(ChunkProxy* chunk, MaterialProxy* material, NodeInstanceRecord* node)
{
    if (!chunk || !material)
        return false;
    // The ring makes the first block's previous the tail, so no separate tail pointer is kept.
    Block* last = m_first ? m_first->previous : nullptr;
    // Blocks are filled before another is linked: the 45th entry opens the second block.
    if (!last || last->count == kEntriesPerBlock) {
        auto* block = new Block();
        block->count = 0;
        if (!m_first) {
            // A lone block points to itself both ways, which lets the loops end on reaching
            // m_first again.
            block->next = block->previous = block;
            m_first = block;
        } else {
            block->previous = last;
            block->next = m_first;
            last->next = block;
            m_first->previous = block;
        }
        last = block;
    }
    chunk->AddRef();
    material->AddRef();
    last->entries[last->count++] = DrawEntry{chunk, material, node};
    return true;
}

void DrawBucket::Clear()
{
    Block* block = m_first;
    if (!block)
        return;
    // The bucket already reads as empty while the references are released.
    m_first = nullptr;
    block->previous->next = nullptr; // open the ring
    while (block) {
        Block* next = block->next;
        for (uint32_t i = 0; i < block->count; ++i) {
            block->entries[i].chunk->Release();
            block->entries[i].material->Release();
        }
        delete block;
        block = next;
    }
}

uint32_t DrawBucket::GetCount() const
{
    uint32_t count = 0;
    ForEach([&](const DrawEntry&) { ++count; });
    return count;
}

uint32_t DrawBucket::GetBlockCount() const
{
    uint32_t blocks = 0;
    if (const Block* block = m_first) {
        do {
            ++blocks;
            block = block->next;
        } while (block != m_first);
    }
    return blocks;
}

} // namespace E2
