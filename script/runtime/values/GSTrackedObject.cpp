/*
 * Keeps track of a context's objects in fixed blocks whose free entries form a linked list. Track
 * pops an entry and stores it in the object's trackingSlot, from which Untrack and ContextOf reach
 * the block and its tracker without a search. An entry is in use exactly when its second word is
 * not null, and TrackedCount and DestroyAll rely on that.
 */
#include "values/GSTrackedObject.h"

GSTrackedObject::~GSTrackedObject()
{
    GSObjectTracker::Untrack(this);
}

GSObjectTracker::~GSObjectTracker()
{
    DestroyAll();
}

// Chains entries 1 to 1022 into the free list; entry 0 is the block's own header, so a block holds
// 1022 objects.
GSObjectTracker::Block* GSObjectTracker::AddBlock()
{
    Block* block = new Block();
    block->entries[0].first = this;
    block->entries[0].second = &block->entries[1];
    for (uint32_t i = 1; i < kEntriesPerBlock; ++i) {
        block->entries[i].first = i + 1 < kEntriesPerBlock ? &block->entries[i + 1] : nullptr;
        block->entries[i].second = nullptr;
    }
    m_blocks.push_back(block);
    m_current = block;
    return block;
}

void GSObjectTracker::Track(GSTrackedObject* object)
{
    if (!object || m_shuttingDown)
        return;
    // A null m_current means that the last block used is full, so older blocks are searched for
    // entries freed by Untrack before a new one is allocated.
    if (!m_current) {
        for (Block* block : m_blocks) {
            if (block->entries[0].second) {
                m_current = block;
                break;
            }
        }
        if (!m_current)
            AddBlock();
    }
    Block* block = m_current;
    Entry* entry = static_cast<Entry*>(block->entries[0].second);
    block->entries[0].second = entry->first;
    // m_current must be null or a block with a free entry, since Track pops from it unchecked.
    if (!block->entries[0].second)
        m_current = nullptr;
    entry->first = object;
    entry->second = block;
    object->trackingSlot = entry;
}

void GSObjectTracker::Untrack(GSTrackedObject* object)
{
    Entry* entry = static_cast<Entry*>(object->trackingSlot);
    if (!entry)
        return;
    Block* block = static_cast<Block*>(entry->second);
    entry->first = block->entries[0].second;
    entry->second = nullptr;
    block->entries[0].second = entry;
    object->trackingSlot = nullptr;
}

GSRuntime::GSContext* GSObjectTracker::ContextOf(const GSTrackedObject* object)
{
    const Entry* entry = static_cast<const Entry*>(object->trackingSlot);
    if (!entry)
        return nullptr;
    const Block* block = static_cast<const Block*>(entry->second);
    return static_cast<const GSObjectTracker*>(block->entries[0].first)->m_context;
}

uint32_t GSObjectTracker::TrackedCount() const
{
    uint32_t count = 0;
    for (const Block* block : m_blocks)
        for (uint32_t i = 1; i < kEntriesPerBlock; ++i)
            count += block->entries[i].second != nullptr;
    return count;
}

void GSObjectTracker::DestroyAll()
{
    m_shuttingDown = true;
    m_current = nullptr;
    auto pass = [this](void (GSTrackedObject::*step)()) {
        for (Block* block : m_blocks)
            for (uint32_t i = 1; i < kEntriesPerBlock; ++i)
                if (block->entries[i].second)
                    (static_cast<GSTrackedObject*>(block->entries[i].first)->*step)();
    };
    pass(&GSTrackedObject::Hold);
    pass(&GSTrackedObject::ClearContents);
    pass(&GSTrackedObject::DeleteOwner);
    for (Block* block : m_blocks) {
        for (uint32_t i = 1; i < kEntriesPerBlock; ++i) {
            if (block->entries[i].second) {
                GSTrackedObject* object = static_cast<GSTrackedObject*>(block->entries[i].first);
                // The entry is released before Destroy runs. An override that deletes the object
                // must clear trackingSlot first, as Untrack would otherwise follow this null block
                // pointer.
                block->entries[i].second = nullptr;
                object->Destroy();
            }
        }
        delete block;
    }
    m_blocks.clear();
}
