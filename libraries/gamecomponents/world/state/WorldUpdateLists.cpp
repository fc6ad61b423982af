/*
 * Links update nodes into intrusive lists and walks those lists once a frame. Link and Unlink keep
 * a node's list pointer, its neighbours, the head, the tail and the count in step; both
 * destructors unlink, so neither side is left pointing at a dead one. The signal walk shares the
 * list's cursor with Unlink and resumes from it in the next frame, while the other two walks start
 * at the head.
 */
#include "state/WorldUpdateLists.h"

#include "state/WorldClock.h"
#include "time/CXClock.h"

WorldUpdateNode::~WorldUpdateNode()
{
    Unlink();
}

void WorldUpdateNode::Unlink()
{
    if (m_list)
        m_list->Unlink(this);
}

WorldUpdateList::~WorldUpdateList()
{
    while (m_first)
        Unlink(m_first);
}

bool WorldUpdateList::Link(WorldUpdateNode* node)
{
    if (!node || node->m_list)
        return false;
    node->m_list = this;
    node->m_previous = m_last;
    node->m_next = nullptr;
    if (m_last)
        m_last->m_next = node;
    else
        m_first = node;
    m_last = node;
    ++m_count;
    return true;
}

void WorldUpdateList::Unlink(WorldUpdateNode* node)
{
    if (!node || node->m_list != this)
        return;
    // Moves the cursor off the leaving node while its next link is still valid; for the tail it
    // becomes null, which means the head next time.
    if (m_cursor == node)
        m_cursor = node->m_next;
    if (node->m_previous)
        node->m_previous->m_next = node->m_next;
    else
        m_first = node->m_next;
    if (node->m_next)
        node->m_next->m_previous = node->m_previous;
    else
        m_last = node->m_previous;
    node->m_previous = node->m_next = nullptr;
    node->m_list = nullptr;
    --m_count;
}

bool LinkUpdateNode(WorldUpdateList& list, WorldUpdateNode* node)
{
    return list.Link(node);
}

uint32_t UpdateSignals(WorldUpdateList& list, float step)
{
    const uint32_t count = list.Count();
    if (count == 0)
        return 0;
    const int64_t start = CXClock::MonotonicMillis();
    WorldUpdateNode* node = list.Cursor() ? list.Cursor() : list.First();
    uint32_t done = 0;
    // At most one pass over the list per frame, starting where the last frame stopped.
    while (done < count && node) {
        WorldUpdateNode* next = WorldUpdateList::Next(node);
        if (!next)
            next = list.First();
        // Set before the update, because the node may unlink or destroy itself there; it is not
        // touched again after the call.
        list.SetCursor(next);
        const bool worked = node->UpdateNode(step);
        ++done;
        // Exactly 5 ms does not stop the walk, 6 ms does. Signals without work pass on even when
        // over budget.
        if (worked && CXClock::MonotonicMillis() - start > kSignalBudgetMs)
            break;
        // The cursor follows unlinks made during the update.
        node = list.Cursor();
    }
    return done;
}

void UpdateTurntables(WorldUpdateList& list, float step)
{
    for (WorldUpdateNode* node = list.First(); node;) {
        WorldUpdateNode* next = WorldUpdateList::Next(node);
        node->UpdateNode(step);
        node = next;
    }
}

void UpdateTriggers(WorldUpdateList& list, const WorldClock& clock, float step)
{
    if (!clock.IsRunning())
        return;
    for (WorldUpdateNode* node = list.First(); node;) {
        WorldUpdateNode* next = WorldUpdateList::Next(node);
        // The node must still be alive when it answers false; if it has already unlinked itself,
        // Unlink does nothing.
        if (!node->UpdateNode(step))
            list.Unlink(node);
        node = next;
    }
}
