/*
 * Keeps delayed messages ordered so that the earliest due one is at slot 1, with the children of
 * slot i at 2i and 2i+1. It neither adds nor releases references, and a message's delay must not
 * change while it is in the heap.
 */
#pragma once

#include "router/GSMessage.h"

#include <cstdint>
#include <vector>

namespace GSRuntime {

// Min-heap of messages on their due time, 1-based (slot 0 unused). Equal due
// times come out in heap order, not posting order.
class GSDelayQueue
{
public:
    GSDelayQueue()
    {
        m_heap.reserve(257);
        m_heap.push_back(nullptr);
    }
    bool Empty() const { return m_heap.size() <= 1; }
    size_t Size() const { return m_heap.size() - 1; }
    // Needs a non-empty queue, as Pop does.
    GSMessage* Top() const { return m_heap[1]; }
    GSMessage* At(size_t i) const { return m_heap[i]; } // 1-based

    void Push(GSMessage* message)
    {
        m_heap.push_back(message);
        size_t i = m_heap.size() - 1;
        // Pushing due time 5 onto 10 and 30 starts at slot 3, moves 10 down from slot 1 and puts 5
        // there.
        while (i > 1 && Due(m_heap[i / 2]) > Due(message)) {
            m_heap[i] = m_heap[i / 2];
            i /= 2;
        }
        m_heap[i] = message;
    }

    GSMessage* Pop() { return RemoveAt(1); }

    // Moves the last message into the freed slot and restores the order there.
    GSMessage* RemoveAt(size_t i)
    {
        GSMessage* removed = m_heap[i];
        GSMessage* last = m_heap.back();
        m_heap.pop_back();
        // If the last slot was the one removed, nothing has to move.
        if (i < m_heap.size()) {
            m_heap[i] = last;
            // The moved message may come from another branch and be due before its new parent, so
            // both directions are tried.
            SiftUp(i);
            SiftDown(i);
        }
        return removed;
    }

private:
    static uint64_t Due(const GSMessage* m) { return m->Delay(); }

    void SiftUp(size_t i)
    {
        GSMessage* m = m_heap[i];
        while (i > 1 && Due(m_heap[i / 2]) > Due(m)) {
            m_heap[i] = m_heap[i / 2];
            i /= 2;
        }
        m_heap[i] = m;
    }

    void SiftDown(size_t i)
    {
        GSMessage* m = m_heap[i];
        const size_t n = m_heap.size() - 1;
        for (;;) {
            size_t child = i * 2;
            if (child > n)
                break;
            if (child + 1 <= n && Due(m_heap[child + 1]) < Due(m_heap[child]))
                ++child;
            if (Due(m) < Due(m_heap[child]))
                break;
            m_heap[i] = m_heap[child];
            i = child;
        }
        m_heap[i] = m;
    }

    std::vector<GSMessage*> m_heap;
};

} // namespace GSRuntime
