/*
 * Holds released objects and functions, each stamped with the frame current at that time, until
 * that frame is completed. A thread first calls GetThreadSlot to get its own ring and releases
 * through that slot; ProcessDeleted, called on the same thread, drains that ring and, if asked,
 * the shared one. Adds are counted, so Close can wait for those under way; afterwards a released
 * object is destroyed at once by the caller. Retire withdraws, closes and keeps a queue for good,
 * so a late caller still finds a live one.
 */
#include "deletion/DeleteQueue.h"
#include "manager/ServerBinding.h"

#include "server/RenderResource.h"
#include "stages/RenderWorkStageManager.h"
#include "threads/ZelClock.h"
#include "threads/ZelThread.h"

#include <memory>
#include <thread>

namespace E2 {

namespace {

// The first queue gets 1, so the 0 in a thread's unused slot entry matches no queue.
std::atomic<uint64_t> g_generations{0};

// The thread's slot entry for one queue; a later queue's generation tells a
// stale entry apart.
struct ThreadLocalSlot
{
    uint64_t generation = 0;
    DeleteQueue::ThreadSlot* slot = nullptr;
};
thread_local ThreadLocalSlot t_slot;

// Both markers have a null queue, which is what the add functions test; only the index, -1 or -2,
// tells them apart.
DeleteQueue::ThreadSlot g_noQueue;
DeleteQueue::ThreadSlot g_overflow(-2);

struct Hold
{
    explicit Hold(Zel::CriticalSection& lock) : section(lock) { section.Lock(-1); }
    ~Hold() { section.Unlock(); }
    Zel::CriticalSection& section;
};

} // namespace

void DeleteQueue::RecordQueue::Add(Record&& record)
{
    Hold hold(m_lock);
    if (m_count == m_records.size()) {
        std::vector<Record> grown(m_records.size() + kGrowth);
        for (uint32_t i = 0; i < m_count; ++i)
            grown[i] = std::move(m_records[(m_head + i) % m_records.size()]);
        m_records.swap(grown);
        m_head = 0;
        m_tail = m_count;
    }
    m_records[m_tail] = std::move(record);
    m_tail = (m_tail + 1) % static_cast<uint32_t>(m_records.size());
    ++m_count;
}

bool DeleteQueue::RecordQueue::TakeRetired(Record& out, bool retireAll, int32_t lastCompleted)
{
    Hold hold(m_lock);
    if (m_count == 0)
        return false;
    // Only the head is tested, so a record also waits for those before it. One released in frame
    // 10 stays while frame 9 is the last completed (difference 1) and goes once 10 is (difference
    // 0).
    Record& head = m_records[m_head];
    // Frames compare by signed difference, so the counter's wrap is harmless.
    if (!retireAll &&
        static_cast<int32_t>(static_cast<uint32_t>(head.frame) - static_cast<uint32_t>(lastCompleted)) > 0)
        return false;
    out.object = head.object;
    out.function = std::move(head.function);
    out.frame = head.frame;
    // The ring slot is emptied by hand, since a moved-from std::function need not be empty and
    // could keep what it captured.
    head.object = nullptr;
    head.function = nullptr;
    m_head = (m_head + 1) % static_cast<uint32_t>(m_records.size());
    --m_count;
    return true;
}

uint32_t DeleteQueue::RecordQueue::Count() const
{
    Hold hold(m_lock);
    return m_count;
}

DeleteQueue::DeleteQueue() : m_generation(g_generations.fetch_add(1) + 1) {}

DeleteQueue::~DeleteQueue()
{
    // Records still queued are dropped: functions uncalled, objects left alone.
    ServerBinding::Withdraw(ServerBinding::kDeleteQueue, this);
}

DeleteQueue* DeleteQueue::GetPublished()
{
    return static_cast<DeleteQueue*>(ServerBinding::Published(ServerBinding::kDeleteQueue));
}

void DeleteQueue::Publish(DeleteQueue* queue)
{
    ServerBinding::Publish(ServerBinding::kDeleteQueue, queue);
}

DeleteQueue::ThreadSlot* DeleteQueue::NoQueueMarker()
{
    return &g_noQueue;
}

DeleteQueue::ThreadSlot* DeleteQueue::OverflowMarker()
{
    return &g_overflow;
}

int32_t DeleteQueue::CurrentFrame()
{
    RenderWorkStageManager* stages = RenderWorkStageManager::GetPublished();
    return stages ? stages->GetCurrentFrame() : 0;
}

namespace {
// One add to a queue that may be closing: open() is false once it is closed.
class Adding
{
public:
    Adding(const std::atomic<bool>& closed, std::atomic<int32_t>& adding) : m_adding(adding)
    {
        // The count goes up before the flag is read. Either Close sees the count and waits, or
        // this add sees the closed flag; the other order would let Close return with an add still
        // to come.
        m_adding.fetch_add(1);
        m_open = !closed.load();
    }
    ~Adding() { m_adding.fetch_sub(1); }
    Adding(const Adding&) = delete;
    Adding& operator=(const Adding&) = delete;
    bool open() const { return m_open; }

private:
    std::atomic<int32_t>& m_adding;
    bool m_open = false;
};

std::mutex g_retiredLock;
// Never freed, for the same reason as the retired interfaces: a thread still
// running as the process exits may have read the global a moment before.
std::vector<std::unique_ptr<DeleteQueue>>& RetiredQueues()
{
    static auto* retired = new std::vector<std::unique_ptr<DeleteQueue>>();
    return *retired;
}
} // namespace

void DeleteQueue::Close()
{
    m_closed.store(true);
    while (m_adding.load() != 0)
        std::this_thread::yield();
}

void DeleteQueue::Retire(DeleteQueue* queue)
{
    if (!queue)
        return;
    ServerBinding::Withdraw(ServerBinding::kDeleteQueue, queue);
    queue->Close();
    std::lock_guard<std::mutex> hold(g_retiredLock);
    RetiredQueues().emplace_back(queue);
}

bool DeleteQueue::IsRetired(uint64_t generation)
{
    if (generation == 0)
        return false;
    std::lock_guard<std::mutex> hold(g_retiredLock);
    for (const std::unique_ptr<DeleteQueue>& queue : RetiredQueues())
        if (queue->m_generation == generation)
            return true;
    return false;
}

void DeleteQueue::QueueFunction(ThreadSlot* slot, std::function<void()>& function)
{
    const Adding adding(m_closed, m_adding);
    // A null slot means the generic queue, while a marker leaves this pointer null and so has its
    // function dropped below.
    RecordQueue* queue = !slot ? &m_generic : slot->queue;
    if (adding.open() && queue && function) {
        Record record;
        record.function = std::move(function);
        record.frame = CurrentFrame();
        queue->Add(std::move(record));
    }
    function = nullptr;
}

void DeleteQueue::QueueObjectOnThread(ThreadSlot* slot, RenderResource* object)
{
    if (!slot || !slot->queue) {
        QueueObject(object);
        return;
    }
    const Adding adding(m_closed, m_adding);
    if (!adding.open()) {
        // Destroyed on the calling thread while still counted as an add, so Close waits for this
        // too.
        object->FinalDestroy();
        return;
    }
    Record record;
    record.object = object;
    record.frame = CurrentFrame();
    slot->queue->Add(std::move(record));
}

void DeleteQueue::QueueObject(RenderResource* object)
{
    const Adding adding(m_closed, m_adding);
    if (!adding.open()) {
        object->FinalDestroy();
        return;
    }
    Record record;
    record.object = object;
    record.frame = CurrentFrame();
    m_generic.Add(std::move(record));
}

DeleteQueue::ThreadSlot* DeleteQueue::CallerSlot() const
{
    // A thread remembers one queue's slot at a time; the generation keeps it from using that slot
    // with a different queue, even one made later at the same address.
    return t_slot.generation == m_generation ? t_slot.slot : nullptr;
}

DeleteQueue::ThreadSlot* DeleteQueue::GetThreadSlot()
{
    if (ThreadSlot* slot = CallerSlot())
        return slot;
    ThreadSlot* slot = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_slotLock);
        slot = &m_slots.emplace_back();
        slot->index = m_registered.fetch_add(1);
        slot->queue = &slot->own;
        slot->owner = Zel::GetCurrentThreadIndex();
    }
    t_slot.generation = m_generation;
    t_slot.slot = slot;
    return slot;
}

int32_t DeleteQueue::ProcessQueue(RecordQueue& queue, int64_t startMs, uint32_t budgetMs)
{
    RenderWorkStageManager* stages = RenderWorkStageManager::GetPublished();
    // Without a stage manager, or once closed, no frame can still use an object.
    const bool retireAll = m_closed.load() || !stages || stages->ShutdownStagesBuilt();
    const int32_t lastCompleted = stages ? stages->GetLastCompletedFrame() : 0;
    int32_t count = 0;
    while (!m_stopped.load()) {
        // Each record is taken under the ring's lock but run after it is left, so destroying an
        // object may queue others.
        Record record;
        if (!queue.TakeRetired(record, retireAll, lastCompleted))
            break;
        if (record.object)
            record.object->FinalDestroy();
        else if (record.function)
            record.function();
        ++count;
        if (budgetMs == 0)
            break;
        // The clock is read only at every 100th record, and not while 4000 or more wait, so a
        // large backlog runs past the budget. With 4500 retired records and no new ones, the first
        // check comes after 600, when 3900 are left.
        if (count % kTimeCheckEvery == 0 && queue.Count() < kNoTimeCheckAt &&
            Zel::GetMilliseconds() - startMs >= int64_t{budgetMs})
            break;
    }
    return count;
}

int32_t DeleteQueue::ProcessDeleted(uint32_t budgetMs, bool includeGeneric)
{
    // Both queues share one start time, so the generic queue gets what the thread's own left of
    // the budget, though it still runs up to its first time check.
    const int64_t start = budgetMs ? Zel::GetMilliseconds() : 0;
    int32_t ran = 0;
    // CallerSlot does not make a slot, so a thread that never asked for one touches only the
    // generic queue.
    ThreadSlot* slot = CallerSlot();
    if (slot && slot->queue)
        ran += ProcessQueue(*slot->queue, start, budgetMs);
    if (includeGeneric)
        ran += ProcessQueue(m_generic, start, budgetMs);
    return ran;
}

bool DeleteQueue::IsIdle()
{
    // Other threads' rings are not looked at: idle means idle for this caller.
    ThreadSlot* slot = CallerSlot();
    if (slot && slot->queue && slot->queue->Count() != 0)
        return false;
    return m_generic.Count() == 0;
}

} // namespace E2
