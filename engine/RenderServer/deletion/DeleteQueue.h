#pragma once

#include "sync/ZelCriticalSection.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace E2 {

class RenderResource;

// Defers the destruction of server objects until the frame that was current
// when they were released has been completed by the work stages. Objects
// bound to the thread that made them wait in that thread's own queue (every
// thread that asks gets one, so no render thread's objects are stranded);
// everything else waits in the generic queue.
//
// Lock order: the slot list's lock, taken only while a thread's slot is made,
// is never held with a queue's lock. Each queue's lock is a leaf lock, held
// only while a record is added or taken, never while one runs.
class DeleteQueue
{
public:
    struct Record
    {
        RenderResource* object = nullptr;
        std::function<void()> function;
        int32_t frame = 0;
    };

    // A ring of records that grows by 128, keeping their order.
    class RecordQueue
    {
    public:
        void Add(Record&& record);
        // The head record when its frame is retired (or retireAll), else nothing.
        bool TakeRetired(Record& out, bool retireAll, int32_t lastCompleted);
        uint32_t Count() const;

    private:
        mutable Zel::CriticalSection m_lock{"DeleteQueue::RecordQueue"};
        std::vector<Record> m_records;
        uint32_t m_count = 0;
        uint32_t m_head = 0;
        uint32_t m_tail = 0;
    };

    struct ThreadSlot
    {
        ThreadSlot() = default;
        explicit ThreadSlot(int32_t marker) : index(marker) {}
        uint32_t owner = 0;
        int32_t index = -1; // -1 free (or no queue); the order threads asked in otherwise
        RecordQueue* queue = nullptr;
        RecordQueue own;
    };

    static constexpr uint32_t kGrowth = 128;
    static constexpr uint32_t kTimeCheckEvery = 100;
    static constexpr uint32_t kNoTimeCheckAt = 4000;

    DeleteQueue();
    virtual ~DeleteQueue();
    DeleteQueue(const DeleteQueue&) = delete;
    DeleteQueue& operator=(const DeleteQueue&) = delete;

    // The published queue server objects release into (null when none).
    static DeleteQueue* GetPublished();
    static void Publish(DeleteQueue* queue);

    // A function for the slot's own thread; a null slot's runs from the
    // generic queue, a marker's is dropped uncalled. The caller's function is
    // emptied either way.
    virtual void QueueFunction(ThreadSlot* slot, std::function<void()>& function);
    // On the slot's own queue; on the generic queue for a null slot or a
    // marker (an object is never left undeleted).
    virtual void QueueObjectOnThread(ThreadSlot* slot, RenderResource* object);
    virtual void QueueObject(RenderResource* object);
    // The calling thread's slot, given once per thread, each with a queue of
    // its own.
    virtual ThreadSlot* GetThreadSlot();
    int32_t GetSlotCount() const { return m_registered.load(); }

    // Runs retired records of the caller's own queue and, when asked, of the
    // generic queue; budget 0 runs one record per queue. Returns how many ran.
    int32_t ProcessDeleted(uint32_t budgetMs, bool includeGeneric);
    bool IsIdle();
    // Every later or running processing loop stops before its next record.
    void StopProcessing() { m_stopped.store(true); }
    // The server's end: from now on an object given to the queue dies at
    // once and a function is dropped uncalled, since no frame will retire
    // them; waits out a call that is adding a record. What was queued before
    // stays for a last ProcessDeleted, which then retires every record
    // whatever its frame (no frame runs after the server's end).
    void Close();
    // The manager's end of its queue. A thread that read the published queue
    // a moment ago may still release into it, so it is closed and kept, never
    // freed (not even as the process exits). For a queue made with new; null
    // does nothing.
    static void Retire(DeleteQueue* queue);
    // The queue's own number, unique in the process (never 0).
    uint64_t GetGeneration() const { return m_generation; }
    // Whether the queue of that number was retired: its server has ended,
    // so an object of that server given back later is not queued on another
    // server's queue, whose threads would free it in their own context.
    static bool IsRetired(uint64_t generation);

    uint32_t GenericCount() const { return m_generic.Count(); }

    // Markers for callers without a queue of their own.
    static ThreadSlot* NoQueueMarker();
    static ThreadSlot* OverflowMarker();

private:
    ThreadSlot* CallerSlot() const;
    int32_t ProcessQueue(RecordQueue& queue, int64_t startMs, uint32_t budgetMs);
    static int32_t CurrentFrame();

    RecordQueue m_generic;
    std::mutex m_slotLock;
    std::deque<ThreadSlot> m_slots; // a deque keeps handed-out slots in place
    std::atomic<int32_t> m_registered{0};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_closed{false};
    std::atomic<int32_t> m_adding{0}; // calls between their look at m_closed and their add
    uint64_t m_generation;
};

} // namespace E2
