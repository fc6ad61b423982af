#pragma once

#include "sync/ZelWEvent.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Zel {

// An object that work on another thread still uses until it signals that it
// is done with it.
class EventCompletionObject
{
public:
    virtual ~EventCompletionObject() = default;
};

// The event-completion queue of the engine: three intrusive lists, and a
// ring of pending completions, each an event that the worker sets when it is
// done and the object it may use until then. The engine start-up creates the
// queue and the engine shutdown releases it; the task list's shutdown drains
// the ring, destroying each object whose event comes within the wait.
// Lock order: the queue's lock only; no event is waited for under it.
class EventCompletionQueue
{
public:
    static constexpr int32_t kShutdownWaitMs = 500;
    static constexpr int32_t kLists = 3;

    // A node of one of the three lists; a node is in one list at most.
    struct Node
    {
        Node* previous = nullptr;
        Node* next = nullptr;
        int32_t list = -1;
    };

    // The process-wide queue: made by Create (again: the same one), gone
    // after Release. Existing is null outside that span.
    static EventCompletionQueue& Create();
    static EventCompletionQueue* Existing();
    // Unlinks every list node and frees the queue. Completions still pending
    // are not destroyed: their work may still use them.
    static void Release();

    ~EventCompletionQueue();

    // Takes over the event and the object; a record without an event is
    // refused (false, with a log line): nothing could say when it is done.
    bool Add(std::unique_ptr<WEvent> done, std::unique_ptr<EventCompletionObject> object);
    size_t Pending() const;
    // Waits at most waitMs for each pending record's event, oldest first, and
    // destroys the records whose event came; the others stay, with a log
    // line. The number destroyed.
    size_t Drain(int32_t waitMs = kShutdownWaitMs);

    // The lists. Link refuses a list number outside 0..2 and a node that is
    // already linked.
    bool Link(int32_t list, Node* node);
    void Unlink(Node* node);
    size_t ListCount(int32_t list) const;

private:
    struct Record
    {
        std::unique_ptr<WEvent> done;
        std::unique_ptr<EventCompletionObject> object;
    };
    EventCompletionQueue() = default;
    void UnlinkLocked(Node* node);

    mutable std::mutex m_lock;
    std::vector<Record> m_ring;
    Node* m_heads[kLists] = {nullptr, nullptr, nullptr};
    size_t m_counts[kLists] = {0, 0, 0};
};

} // namespace Zel
