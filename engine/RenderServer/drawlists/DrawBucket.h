#pragma once

#include <cstdint>

namespace E2 {

class ChunkProxy;
class MaterialProxy;
struct NodeInstanceRecord;

// One entry a cull added: the chunk to draw (a reference held), the material
// proxy it is drawn with (a reference held) and the node's instance record
// (the frame's, not owned).
struct DrawEntry
{
    ChunkProxy* chunk;
    MaterialProxy* material;
    NodeInstanceRecord* node;
};

// The entries of one bucket, in the order they were added, kept in a ring of
// blocks of 44 so that adding never moves an entry and clearing frees one
// block per 44 entries. Filled by one cull thread, drawn by the draw thread
// after the payload hand-over: no lock.
class DrawBucket
{
public:
    static constexpr uint32_t kEntriesPerBlock = 44;

    struct Block
    {
        Block* next;
        Block* previous;
        uint32_t count;
        DrawEntry entries[kEntriesPerBlock];
    };

    DrawBucket() = default;
    ~DrawBucket() { Clear(); }
    DrawBucket(const DrawBucket&) = delete;
    DrawBucket& operator=(const DrawBucket&) = delete;

    // Adds nothing without both proxies; the entry takes a reference to each.
    bool Add(ChunkProxy* chunk, MaterialProxy* material, NodeInstanceRecord* node);
    // Frees every block, releasing both references of every entry.
    void Clear();
    bool IsEmpty() const { return m_first == nullptr; }
    uint32_t GetCount() const;
    uint32_t GetBlockCount() const;
    const Block* First() const { return m_first; }

    // Visits the entries in insertion order across blocks.
    template <typename F>
    void ForEach(F&& visit) const
    {
        const Block* block = m_first;
        if (!block)
            return;
        do {
            for (uint32_t i = 0; i < block->count; ++i)
                visit(block->entries[i]);
            block = block->next;
        } while (block != m_first);
    }

private:
    Block* m_first = nullptr;
};

} // namespace E2
