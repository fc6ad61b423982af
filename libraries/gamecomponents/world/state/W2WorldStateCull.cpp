/*
 * Keeps four doubly linked lists of objects and walks three of them to hand out work; the fourth
 * only records membership. An object carries its own links and a pointer to its list, so linking,
 * membership tests and removal need no search. The walks share one scheme: the list's cursor moves
 * to the next node before the current one is called, and unlinking repairs the cursor, so
 * callbacks may change the list under the walk. The LOD walk alone keeps its cursor between calls,
 * to resume where its time ran out.
 */
#include "state/W2WorldStateCull.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace cullstate {

// Relaxed ordering is enough because no other data is published through this flag.
std::atomic<bool> g_loadingSuspended{false};

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

CXString ScopeName(const void* world)
{
    char text[64];
    std::snprintf(text, sizeof text, "Cull %p", world);
    return CXString(text);
}

} // namespace cullstate

W2WorldStateCull::Node::~Node()
{
    // Covers an object destroyed while still registered, even in the middle of a walk, since
    // Unlink also repairs the cursor.
    if (list)
        list->Unlink(this);
}

// The node must be in no list, because its links are overwritten unchecked; the Add methods test
// this first. A time or visible walk has already left the head when it calls out, so an object
// added by a callback waits for the next walk.
void W2WorldStateCull::List::LinkAtHead(Node* node)
{
    node->prev = nullptr;
    node->next = head;
    if (head)
        head->prev = node;
    else
        tail = node;
    head = node;
    node->list = this;
}

void W2WorldStateCull::List::Unlink(Node* node)
{
    if (node->list != this)
        return;
    Node* const next = node->next;
    if (node->prev)
        node->prev->next = next;
    else
        head = next;
    if (next)
        next->prev = node->prev;
    else
        tail = node->prev;
    node->prev = nullptr;
    node->next = nullptr;
    node->list = nullptr;
    // A walk goes on with what followed the node; one that was to stop at it
    // stops at its follower, round the list.
    if (cursor == node)
        cursor = next;
    if (stop == node)
        stop = next ? next : head;
}

W2WorldStateCull::W2WorldStateCull(W2WorldState* world)
    : m_world(world), m_scope(std::make_unique<CXTimingScope>(cullstate::ScopeName(world))),
      m_clock(cullstate::SteadySeconds)
{
    for (List* list : {&m_time, &m_lod, &m_secondary, &m_visible})
        list->owner = this;
}

W2WorldStateCull::~W2WorldStateCull()
{
    // Nodes may outlive the lists. Clearing their list pointer keeps their destructors from
    // reaching into freed memory.
    for (List* list : {&m_time, &m_lod, &m_secondary, &m_visible})
        Clear(*list);
}

void W2WorldStateCull::Clear(List& list)
{
    while (list.head)
        list.Unlink(list.head);
    list.cursor = nullptr;
    list.stop = nullptr;
}

void W2WorldStateCull::AddLODUpdater(LODUpdater* updater)
{
    if (updater && !updater->list)
        m_lod.LinkAtHead(updater);
}

void W2WorldStateCull::RemoveLODUpdater(LODUpdater* updater)
{
    if (Contains(m_lod, updater))
        m_lod.Unlink(updater);
}

bool W2WorldStateCull::HasLODUpdater(const LODUpdater* updater) const
{
    return Contains(m_lod, updater);
}

void W2WorldStateCull::AddTimeUpdater(TimeUpdater* updater)
{
    if (updater && !updater->list)
        m_time.LinkAtHead(updater);
}

void W2WorldStateCull::RemoveTimeUpdater(TimeUpdater* updater)
{
    if (Contains(m_time, updater))
        m_time.Unlink(updater);
}

bool W2WorldStateCull::HasTimeUpdater(const TimeUpdater* updater) const
{
    return Contains(m_time, updater);
}

void W2WorldStateCull::AddVisibleMeshObject(VisibleMeshObject* object)
{
    if (object && !object->list)
        m_visible.LinkAtHead(object);
}

void W2WorldStateCull::RemoveVisibleMeshObject(VisibleMeshObject* object)
{
    if (Contains(m_visible, object))
        m_visible.Unlink(object);
}

bool W2WorldStateCull::HasVisibleMeshObject(const VisibleMeshObject* object) const
{
    return Contains(m_visible, object);
}

void W2WorldStateCull::AddSecondaryNode(SecondaryNode* node)
{
    if (node && !node->list)
        m_secondary.LinkAtHead(node);
}

void W2WorldStateCull::RemoveSecondaryNode(SecondaryNode* node)
{
    if (Contains(m_secondary, node))
        m_secondary.Unlink(node);
}

bool W2WorldStateCull::HasSecondaryNode(const SecondaryNode* node) const
{
    return Contains(m_secondary, node);
}

void W2WorldStateCull::SetLoadingSuspended(bool suspended)
{
    cullstate::g_loadingSuspended.store(suspended, std::memory_order_relaxed);
}

bool W2WorldStateCull::IsLoadingSuspended()
{
    return cullstate::g_loadingSuspended.load(std::memory_order_relaxed);
}

void W2WorldStateCull::UpdateLOD()
{
    // Returning here leaves the cursor and the last update count as they were.
    if (IsLoadingSuspended())
        return;
    m_scope->Begin();
    m_lodUpdates = 0;
    List& list = m_lod;
    // A pass that begins at the end of the list runs from the head to the
    // end; any other goes round once, back to where it began.
    const bool fromHead = list.cursor == nullptr;
    // With A, B, C and the cursor at B, the pass serves B, C, then A, and ends when the cursor is
    // at B again.
    list.stop = fromHead ? nullptr : list.cursor;
    if (fromHead)
        list.cursor = list.head;
    const double began = m_clock();
    int32_t steps = 0;
    while (list.cursor) {
        Node* const node = list.cursor;
        list.cursor = node->next;
        if (!list.cursor && !fromHead)
            list.cursor = list.head;
        static_cast<LODUpdater*>(node)->UpdateLOD();
        ++m_lodUpdates;
        if (!fromHead && (!list.stop || list.cursor == list.stop))
            break;
        // Counted across the pass, the reads follow updates 1001, 2002 and so on, so a pass of
        // 1000 updates or fewer ends without testing its budget.
        if (steps >= kStepsBetweenClockReads) {
            steps = 0;
            if (m_clock() - began >= kLODBudgetSeconds)
                break;
        } else {
            ++steps;
        }
    }
    list.stop = nullptr;
    m_scope->End();
}

void W2WorldStateCull::UpdateTime(float step)
{
    m_timeUpdates = 0;
    List& list = m_time;
    list.cursor = list.head;
    while (list.cursor) {
        Node* const node = list.cursor;
        list.cursor = node->next;
        ++m_timeUpdates;
        // An updater that removed itself may still return false, as Unlink ignores a node not in
        // this list. One that destroyed itself must return true, because false makes Unlink read
        // the node.
        if (!static_cast<TimeUpdater*>(node)->UpdateTime(step))
            list.Unlink(node);
    }
}

void W2WorldStateCull::VisitVisible()
{
    List& list = m_visible;
    list.cursor = list.head;
    while (list.cursor) {
        Node* const node = list.cursor;
        list.cursor = node->next;
        static_cast<VisibleMeshObject*>(node)->VisitVisible();
    }
}
