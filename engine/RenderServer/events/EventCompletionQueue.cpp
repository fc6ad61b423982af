/*
 * Keeps objects alive until the work using them signals an event, and keeps three linked lists of
 * nodes owned by others. Add moves a record into the ring; Drain takes the ring out, waits for
 * each event and puts back what did not finish. One mutex guards the ring and the lists, while a
 * separate one guards the process-wide pointer.
 */
#include "events/EventCompletionQueue.h"

#include "log/ZelLogChannel.h"

namespace Zel {

namespace {
std::mutex g_queueLock;
EventCompletionQueue* g_queue = nullptr;
} // namespace

EventCompletionQueue& EventCompletionQueue::Create()
{
    std::lock_guard<std::mutex> hold(g_queueLock);
    if (!g_queue)
        g_queue = new EventCompletionQueue;
    return *g_queue;
}

// The lock covers reading the pointer only, so a caller must not go on using the queue once
// Release may run.
EventCompletionQueue* EventCompletionQueue::Existing()
{
    std::lock_guard<std::mutex> hold(g_queueLock);
    return g_queue;
}

void EventCompletionQueue::Release()
{
    EventCompletionQueue* queue;
    {
        std::lock_guard<std::mutex> hold(g_queueLock);
        queue = g_queue;
        // Cleared under the lock before the delete, so Existing gives null while the queue is
        // being destroyed.
        g_queue = nullptr;
    }
    delete queue;
}

EventCompletionQueue::~EventCompletionQueue()
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (int32_t list = 0; list < kLists; ++list) {
        // Each call moves the head to the next node, which ends the loop. The nodes are reset but
        // not freed, as the queue does not own them.
        while (m_heads[list])
            UnlinkLocked(m_heads[list]);
    }
    if (!m_ring.empty()) {
        LogWarning("EventCompletionQueue> %zu completions never came; their objects are left to the process's end",
                   m_ring.size());
        for (Record& record : m_ring) {
            // Their work may still use them: neither the object nor its event is freed.
            (void)record.object.release();
            (void)record.done.release();
        }
    }
}

bool EventCompletionQueue::Add(std::unique_ptr<WEvent> done, std::unique_ptr<EventCompletionObject> object)
{
    if (!done) {
        LogWarning("EventCompletionQueue::Add> a completion without an event is refused");
        return false;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_ring.push_back(Record{std::move(done), std::move(object)});
    return true;
}

size_t EventCompletionQueue::Pending() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_ring.size();
}

size_t EventCompletionQueue::Drain(int32_t waitMs)
{
    std::vector<Record> records;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Taking the whole ring out lets the waits run without the lock, so Add is not held up.
        // Pending does not count the records taken out.
        records.swap(m_ring);
    }
    size_t destroyed = 0;
    std::vector<Record> kept;
    for (Record& record : records) {
        // The wait applies to each record in turn: three events that never come at 500 ms each
        // hold the caller for about 1500 ms.
        if (record.done->Lock(waitMs)) {
            record.object.reset();
            record.done.reset();
            ++destroyed;
            continue;
        }
        kept.push_back(std::move(record));
    }
    if (!kept.empty()) {
        LogWarning("EventCompletionQueue::Drain> %zu completions did not come within %d ms; their objects are kept",
                   kept.size(), waitMs);
        std::lock_guard<std::mutex> hold(m_lock);
        // Oldest first, ahead of what was added during the drain.
        for (Record& record : m_ring)
            kept.push_back(std::move(record));
        // With A and B kept and C added during the drain, the ring becomes A, B, C.
        m_ring.swap(kept);
    }
    return destroyed;
}

bool EventCompletionQueue::Link(int32_t list, Node* node)
{
    if (!node || list < 0 || list >= kLists)
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    // A second link would overwrite the neighbour pointers and break the list the node is in.
    if (node->list >= 0)
        return false;
    node->list = list;
    node->previous = nullptr;
    // New nodes go in at the front, so a list runs from newest to oldest.
    node->next = m_heads[list];
    if (m_heads[list])
        m_heads[list]->previous = node;
    m_heads[list] = node;
    ++m_counts[list];
    return true;
}

void EventCompletionQueue::Unlink(Node* node)
{
    if (!node)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    UnlinkLocked(node);
}

// The caller holds m_lock. The mutex is not recursive, which is why the destructor calls this and
// not Unlink.
void EventCompletionQueue::UnlinkLocked(Node* node)
{
    const int32_t list = node->list;
    // An unlinked node carries -1, so unlinking it again changes nothing.
    if (list < 0 || list >= kLists)
        return;
    if (node->previous)
        node->previous->next = node->next;
    else
        m_heads[list] = node->next;
    if (node->next)
        node->next->previous = node->previous;
    node->previous = nullptr;
    node->next = nullptr;
    node->list = -1;
    --m_counts[list];
}

size_t EventCompletionQueue::ListCount(int32_t list) const
{
    if (list < 0 || list >= kLists)
        return 0;
    std::lock_guard<std::mutex> hold(m_lock);
    return m_counts[list];
}

} // namespace Zel
