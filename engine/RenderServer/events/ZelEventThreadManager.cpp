/*
 * Carries events from a post to their listeners. A post looks up the name's record in the
 * registry; priority 0 calls the listeners on the posting thread, and the other priorities go
 * through pooled jobs that QueueJob places on a main-thread or a worker queue. Workers take jobs
 * in Body and the main thread takes them in Step; both end in Deliver, which calls the listener if
 * the job is still wanted and recycles the job. Shutdown depends on its order: refuse posts, stop
 * delivering, empty the queues, then end and join the threads.
 */
#include "events/ZelEventThreadManager.h"

#include "system/ZelParamList.h"
#include "tasks/ZelTaskList.h"
#include "threads/ZelClock.h"
#include "threads/ZelThread.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <climits>
#include <condition_variable>
#include <cstring>

namespace Zel {

namespace {

// Held through construction and initialisation, so a thread racing for first use gets a manager
// that is ready. The mutex is not recursive: nothing InitEventSystem runs on the calling thread
// may call Get, Create or Existing.
std::mutex g_managerLock;
EventThreadManager* g_manager = nullptr;
// Keeps the worker loops alive. It is separate from the manager's m_running, which only decides
// whether Deliver calls listeners, so that during shutdown workers can go on emptying queues
// without delivering.
std::atomic<bool> g_threadsRunning{false};
// The holder of the job the calling thread runs: a worker's for its whole
// life, the main thread's for the length of a drain.
thread_local CurrentJobHolder* t_holder = nullptr;

// Wakes the workers that watch a queue when a job arrives.
struct Watchers
{
    std::mutex lock;
    std::condition_variable wake;
    // Counts wake-ups. A worker notes the value before it polls its queues and sleeps only while
    // it is unchanged, so a job pushed between the poll and the wait is not missed.
    uint64_t generation = 0;
};
Watchers g_watchers;

void NotifyWorkers()
{
    {
        std::lock_guard<std::mutex> hold(g_watchers.lock);
        ++g_watchers.generation;
    }
    // Wakes every waiter because they watch different queues; waking just one could pick a worker
    // that does not watch the queue that was filled.
    g_watchers.wake.notify_all();
}

} // namespace

int32_t QueueOfPriority(int32_t priorityIndex)
{
    // Index 1 gives queue 2 and index 3 gives queue 0. The 4 for index 0 is not a valid queue
    // number: PostMessage and PostNamed dispatch index 0 directly before they would ask for a
    // queue. Anything outside 0..3 falls to the low queue.
    static const int32_t kTable[4] = {4, 2, 1, 0};
    return priorityIndex >= 0 && priorityIndex <= 3 ? kTable[priorityIndex] : 0;
}

uint64_t EventClockMicroseconds()
{
    return GetMicroseconds();
}

// --- Jobs --------------------------------------------------------------

void EventJob::Reset()
{
    eventName = PString();
    senderTag = PString();
    rootSenderTag = PString();
    // The job owns one reference to its holder and one to its message. Both pointers are cleared
    // after the release, so a second Reset releases nothing twice.
    if (holder)
        holder->Release();
    holder = nullptr;
    if (message)
        message->Release();
    message = nullptr;
    tokens.Clear();
    queuedTime = startTime = endTime = rootTime = 0;
    queue = 0;
    childCount.store(0);
    state.store(Null);
}

// Jobs live in a fixed array inside a separately allocated block, so their addresses stay valid
// while m_blocks grows or loses other blocks.
struct EventJobPool::Block
{
    EventJob jobs[kBlockSize];
    std::vector<EventJob*> free;
    Block()
    {
        // Filled from the back so that jobs[0] is taken first. The reserve covers the whole block,
        // so returning a job never reallocates the list.
        free.reserve(kBlockSize);
        for (uint32_t i = kBlockSize; i > 0; --i)
            free.push_back(&jobs[i - 1]);
    }
    bool Holds(const EventJob* job) const { return job >= jobs && job < jobs + kBlockSize; }
};

// Defined here rather than in the header because unique_ptr needs the complete Block to destroy
// it.
EventJobPool::EventJobPool() = default;
EventJobPool::~EventJobPool() = default;

EventJob* EventJobPool::TakeJob()
{
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_outstanding;
    // The first block with a free job wins, which keeps jobs in the early blocks and lets later
    // ones empty out. With 100 jobs out of a single block, the next request adds a second block.
    for (auto& block : m_blocks) {
        if (!block->free.empty()) {
            EventJob* job = block->free.back();
            block->free.pop_back();
            return job;
        }
    }
    m_blocks.push_back(std::make_unique<Block>());
    EventJob* job = m_blocks.back()->free.back();
    m_blocks.back()->free.pop_back();
    return job;
}

// The job must have been Reset already: from here on another thread may take it.
void EventJobPool::ReturnJob(EventJob* job)
{
    std::lock_guard<std::mutex> hold(m_lock);
    --m_outstanding;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        Block& block = *m_blocks[i];
        if (!block.Holds(job))
            continue;
        block.free.push_back(job);
        // A block wholly free again goes, unless it is the last one.
        if (block.free.size() == kBlockSize && m_blocks.size() > 1)
            m_blocks.erase(m_blocks.begin() + long(i));
        // Must leave at once, since the erase may have destroyed the block that the reference
        // names and shifted the indexes.
        return;
    }
}

uint32_t EventJobPool::BlockCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return uint32_t(m_blocks.size());
}

int32_t EventJobPool::Outstanding() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_outstanding;
}

// --- Queues ------------------------------------------------------------

EventQueue::EventQueue(int32_t priority, bool mainThread)
    : m_priority(priority), m_semaphore(0, INT_MAX), m_mainThread(mainThread)
{
}

bool EventQueue::Push(EventJob* job)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Also true for a new queue, where both are 0, so the ring is allocated by the first push
        // and the modulo below never divides by zero.
        if (m_count == m_ring.size()) {
            // Grow by 128, laid out again from the head.
            std::vector<EventJob*> grown(m_ring.size() + 128, nullptr);
            // With 128 jobs and the head at 5, slot 5 moves to 0 and slot 0 to 123; the head
            // becomes 0 and the tail 128, the first new slot.
            for (uint32_t i = 0; i < m_count; ++i)
                grown[i] = m_ring[(m_head + i) % m_ring.size()];
            m_ring.swap(grown);
            m_head = 0;
            m_tail = m_count;
        }
        m_ring[m_tail] = job;
        m_tail = (m_tail + 1) % uint32_t(m_ring.size());
        ++m_count;
        // Set while the ring is locked, so that no taker can have marked the job Running before
        // this.
        job->state.store(EventJob::Queued);
    }
    // No thread sleeps on a main-thread queue; Step drains it, so there is nobody to signal.
    if (!m_mainThread) {
        m_semaphore.Release(1);
        NotifyWorkers();
    }
    return true;
}

EventJob* EventQueue::Pop()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Besides reporting an empty queue, this keeps the modulo below away from a ring that has no
    // slots yet.
    if (m_count == 0)
        return nullptr;
    EventJob* job = m_ring[m_head];
    m_ring[m_head] = nullptr;
    m_head = (m_head + 1) % uint32_t(m_ring.size());
    --m_count;
    return job;
}

EventJob* EventQueue::TryPop(int32_t milliseconds)
{
    // The ring, not the semaphore, decides what is returned. Wake adds counts that have no job
    // behind them, so a successful lock does not promise one and null is a normal result.
    m_semaphore.Lock(milliseconds < 0 ? 0 : milliseconds);
    return Pop();
}

void EventQueue::Wake()
{
    m_semaphore.Release(100);
    NotifyWorkers();
}

bool EventQueue::CheckAge(uint64_t now, uint32_t thresholdMs) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Walks from the oldest push. The comparison with now comes first because the subtraction is
    // unsigned and would wrap for a later time. A threshold of 1000 ms means more than 1,000,000
    // microseconds; exactly that age still passes.
    for (uint32_t i = 0; i < m_count; ++i) {
        const EventJob* job = m_ring[(m_head + i) % m_ring.size()];
        if (job->queuedTime >= now)
            break;
        if (now - job->queuedTime > uint64_t(thresholdMs) * 1000)
            return false;
    }
    return true;
}

uint32_t EventQueue::Count() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_count;
}

// --- Current job -------------------------------------------------------

EventJob* GetCurrentJob()
{
    // Null on a thread that is neither a worker nor draining. The returned pointer stays usable
    // for the listener that asks, because Deliver recycles the job only after that listener
    // returns.
    CurrentJobHolder* holder = t_holder;
    if (!holder)
        return nullptr;
    std::lock_guard<std::mutex> hold(holder->lock);
    return holder->job;
}

void AddChildren(int32_t n)
{
    CurrentJobHolder* holder = t_holder;
    if (!holder)
        return;
    std::lock_guard<std::mutex> hold(holder->lock);
    if (holder->job)
        holder->job->childCount.fetch_add(n);
}

// --- Registry ----------------------------------------------------------

EventRegistry::EventRegistry(EventThreadManager& manager) : m_manager(manager) {}

EventRegistry::~EventRegistry()
{
    for (auto& bucket : m_buckets)
        for (EventListenerRecord* record : bucket)
            delete record;
}

uint32_t EventRegistry::BucketOf(const void* interned)
{
    // Hashes the interned entry's address, not the text, folding the upper half into the lower. An
    // address of 0x100000061 gives 1 ^ 0x61 = 96, hence bucket 96.
    const uint64_t p = uint64_t(reinterpret_cast<uintptr_t>(interned));
    return uint32_t((p >> 32) ^ p) % kBuckets;
}

EventListenerRecord* EventRegistry::Find(const PString& name, bool create)
{
    // The caller must hold m_lock. Records are deleted only with the registry, which is why
    // callers may go on using the result after they have released the lock.
    auto& bucket = m_buckets[BucketOf(name.Entry())];
    for (EventListenerRecord* record : bucket)
        if (record->GetEventName() == name)
            return record;
    if (!create)
        return nullptr;
    bucket.push_back(new EventListenerRecord(name));
    return bucket.back();
}

bool EventRegistry::AddListener(const PString& eventName, EventCallBackBase* listener, bool mainThread)
{
    if (!IsAccepting() || !listener || eventName.IsNull())
        return false;
    EventListenerRecord* record;
    {
        // The lock covers the lookup alone. Record work, and the listener calls in the post
        // methods, run without it, so a listener can post or register in turn.
        std::lock_guard<std::mutex> hold(m_lock);
        record = Find(eventName, true);
    }
    return record->AddListener(listener, mainThread);
}

bool EventRegistry::RemoveListener(const PString& eventName, const EventCallBackBase& listener)
{
    if (!IsAccepting())
        return false;
    EventListenerRecord* record;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        record = Find(eventName, false);
    }
    return record && record->RemoveListener(listener);
}

bool EventRegistry::PostMessage(EventMsgBase& message, int32_t priorityIndex, const PString& senderTag,
                                std::atomic<uint32_t>* token, const void* target)
{
    if (!IsAccepting())
        return false;
    EventListenerRecord* record;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        record = Find(message.GetEventName(), false);
    }
    if (!record)
        return false;
    // Runs on the posting thread with the caller's own message, so no clone or job is needed and
    // the result comes straight from the dispatch.
    if (priorityIndex == 0) {
        if (token)
            token->fetch_add(1); // every waiting job of the token goes stale
        return record->Dispatch(&message, senderTag, target);
    }
    // A cancelled chain posts no follow-ups.
    if (EventJob* current = GetCurrentJob(); current && current->IsStale())
        return true;
    // The jobs may run after the caller's message is gone, so they share a copy.
    EventMsgBase* clone = message.Clone();
    const bool posted = record->Post(message.GetEventName(), clone, QueueOfPriority(priorityIndex), m_manager,
                                     senderTag, token, target);
    // Gives up only this method's reference; a job's reference is released by its Reset.
    if (clone)
        clone->Release();
    return posted;
}

bool EventRegistry::PostNamed(const PString& eventName, int32_t priorityIndex, const PString& senderTag,
                              std::atomic<uint32_t>* token, const void* target)
{
    if (!IsAccepting())
        return false;
    EventListenerRecord* record;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        record = Find(eventName, false);
    }
    if (!record)
        return false;
    // There is no message here, so null goes where PostMessage passes the message or its clone,
    // and listeners of a named post must accept that.
    if (priorityIndex == 0)
        return record->Dispatch(nullptr, senderTag, target);
    return record->Post(eventName, nullptr, QueueOfPriority(priorityIndex), m_manager, senderTag, token, target);
}

// --- Threads -----------------------------------------------------------

namespace {
struct KindRow
{
    const char* name;
    int32_t priority;
};
// Indexed by kind. Body does not apply the Floating entry, since that worker sets its priority
// from the queue of each job it takes.
constexpr KindRow kKinds[5] = {{"Low", -1}, {"Medium", 0}, {"High", 1}, {"Floating", 1}, {"MainThread", 0}};
} // namespace

const char* EventThread::KindName(int32_t kind)
{
    return kind >= 0 && kind <= 4 ? kKinds[kind].name : "Undefined";
}

int32_t EventThread::KindPriority(int32_t kind)
{
    return kind >= 0 && kind <= 4 ? kKinds[kind].priority : 0;
}

EventThread::EventThread(int32_t number, int32_t kind, EventThreadManager& manager, std::vector<EventQueue*> queues)
    : m_number(number), m_kind(kind), m_manager(manager), m_queues(std::move(queues))
{
    std::string name = std::string("EventThread_") + KindName(kind);
    m_name = PString(name.c_str());
}

EventThread::~EventThread()
{
    // The thread runs on this object's queues and holder, so it must have ended before the members
    // go. Join clears m_thread, which makes a repeated call harmless.
    RequestStop();
    Join();
}

bool EventThread::Start()
{
    if (m_kind == 4)
        return true; // the main thread's drainer has no thread of its own
    m_thread = std::make_unique<Thread>(m_name, &EventThread::Entry, this, true);
    return m_thread->IsCreated();
}

void EventThread::RequestStop()
{
    // The event is set before the notification, so a worker woken by it finds the stop when it
    // checks again.
    m_stop.Set();
    NotifyWorkers();
}

void EventThread::Join()
{
    if (m_thread) {
        m_thread->WaitForExit(-1);
        m_thread.reset();
    }
}

int32_t EventThread::Entry(void* self)
{
    static_cast<EventThread*>(self)->Body();
    return 0;
}

void EventThread::Body()
{
    // Lets GetCurrentJob and AddChildren, called from a listener on this thread, find the job
    // being delivered.
    t_holder = &m_holder;
    Thread* self = Thread::GetCurrent();
    if (self && m_kind != 3)
        self->SetPriority(kKinds[m_kind].priority);
    while (g_threadsRunning.load() && !m_stop.Lock(0)) {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> hold(g_watchers.lock);
            // Must be read before the queues are polled. Read afterwards, it could already include
            // a push the poll had missed, and the worker would sleep with that job waiting.
            seen = g_watchers.generation;
        }
        EventJob* job = nullptr;
        // Every round starts again at the first queue, so the Floating worker takes a medium job
        // only when it found the high queue empty, and a low one only after both.
        for (size_t i = 0; i < m_queues.size() && !job; ++i) {
            job = m_queues[i]->TryPop(-1);
            if (job && m_kind == 3 && self)
                self->SetPriority(i == 0 ? 1 : (i == 1 ? 0 : -1));
        }
        if (job) {
            m_manager.Deliver(job, m_holder);
            // Goes back to polling without a wait, so a worker sleeps only after finding all its
            // queues empty.
            continue;
        }
        std::unique_lock<std::mutex> wait(g_watchers.lock);
        g_watchers.wake.wait(
            wait, [&] { return g_watchers.generation != seen || !g_threadsRunning.load() || m_stop.Lock(0); });
    }
    t_holder = nullptr;
}

// --- Manager -----------------------------------------------------------

EventThreadManager& EventThreadManager::Get()
{
    std::lock_guard<std::mutex> hold(g_managerLock);
    if (!g_manager) {
        g_manager = new EventThreadManager;
        g_manager->InitEventSystem();
    }
    return *g_manager;
}

EventThreadManager& EventThreadManager::Create(ParamList* settings)
{
    std::lock_guard<std::mutex> hold(g_managerLock);
    if (!g_manager) {
        g_manager = new EventThreadManager;
        // Must precede InitEventSystem, which reads the settings just once.
        g_manager->SetSettings(settings);
        g_manager->InitEventSystem();
    }
    return *g_manager;
}

EventThreadManager* EventThreadManager::Existing()
{
    std::lock_guard<std::mutex> hold(g_managerLock);
    return g_manager;
}

void EventThreadManager::DeleteExisting()
{
    EventThreadManager* manager;
    {
        // The pointer is detached under the lock, but the shutdown runs outside it: a listener
        // still running on a worker may need the lock while the shutdown waits for that worker.
        std::lock_guard<std::mutex> hold(g_managerLock);
        manager = g_manager;
        g_manager = nullptr;
    }
    if (manager) {
        manager->ShutdownEventSystem();
        delete manager;
    }
}

EventRegistry* EventThreadManager::Registry()
{
    EventThreadManager& manager = Get();
    return manager.m_registry ? manager.m_registry.get() : nullptr;
}

EventThreadManager::EventThreadManager() : Task(PString("E2::EventThreadManager"), 99.9f, false) {}

EventThreadManager::~EventThreadManager()
{
    ShutdownEventSystem();
}

bool EventThreadManager::InitEventSystem()
{
    m_registry = std::make_unique<EventRegistry>(*this);
    bool flag = false;
    int32_t value = 0;
    if (m_settings) {
        if (m_settings->GetBool("NoThreadTimeCheck", flag, false) && flag)
            m_threadTimeCheck = false;
        m_settings->GetInt("EventQueueTimeWarn", value, 1000);
        // Clamped before the conversion: -5 becomes 0 instead of 4294967291.
        eventQueueTimeWarn = uint32_t(std::max(value, 0));
        m_settings->GetInt("LegacyQueueTimeWarn", value, 10000);
        legacyQueueTimeWarn = uint32_t(std::max(value, 0));
        m_settings->GetInt("EventRunTimeWarn", value, 500);
        eventRunTimeWarn = uint32_t(std::max(value, 0));
        if (m_settings->GetBool("SingleThreadEvents", flag, false) && flag)
            m_singleThreadEvents = true;
    }
    // Made before any thread starts, because the watchdog uses these queues without a null check.
    for (int32_t q = 0; q < 3; ++q)
        m_mainQueues[q] = std::make_unique<EventQueue>(q, true);
    // The main thread's drainer: numbered after the workers (five of them, or none).
    m_pseudo = std::make_unique<PseudoEventThread>(m_singleThreadEvents ? 0 : 5, *this);
    // Set before the threads start, as Deliver discards jobs and the watchdog leaves its loop
    // while this is false.
    m_running.store(true);
    if (m_singleThreadEvents) {
        // The worker slots become aliases of the main-thread queues, and neither workers nor the
        // watchdog are started; the task's step does all the delivering.
        for (int32_t q = 0; q < 3; ++q)
            m_worker[q] = m_mainQueues[q].get();
        Enable();
        return true;
    }
    for (int32_t q = 0; q < 3; ++q) {
        m_workerQueues[q] = std::make_unique<EventQueue>(q, false);
        m_worker[q] = m_workerQueues[q].get();
    }
    // Must come before Start, or a new worker could see false and leave its loop at once.
    g_threadsRunning.store(true);
    // One High, two Medium, one Low, one Floating, whatever the core count.
    const int32_t kinds[5] = {2, 1, 1, 0, 3};
    bool started = true;
    for (int32_t kind : kinds) {
        std::vector<EventQueue*> queues;
        if (kind == 3)
            queues = {m_worker[2], m_worker[1], m_worker[0]};
        else
            queues = {m_worker[kind]};
        m_threads.push_back(std::make_unique<EventThread>(int32_t(m_threads.size()), kind, *this, queues));
        // Start stands on the left so that it is called even after an earlier thread has failed.
        started = m_threads.back()->Start() && started;
    }
    m_watchdog = std::make_unique<Thread>(PString("EventManager"), &EventThreadManager::WatchdogEntry, this, true);
    return started && m_watchdog->IsCreated();
}

int32_t EventThreadManager::WatchdogEntry(void* self)
{
    auto* manager = static_cast<EventThreadManager*>(self);
    Thread* thread = Thread::GetCurrent();
    uint32_t pass = 0;
    while (manager->m_running.load() && thread && !thread->IsStopRequested()) {
        // Sleeps in short steps so that a shutdown is not held up for a second.
        // Real time, not the engine clock: a test clock must not run on by itself.
        for (int i = 0; i < 10 && manager->m_running.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!manager->m_running.load() || !manager->m_threadTimeCheck)
            continue;
        // The queue ages are computed every other pass; what to report is ours,
        // and nothing is reported so far.
        if (++pass % 2 == 0) {
            const uint64_t now = EventClockMicroseconds();
            for (int32_t q = 0; q < 3; ++q) {
                if (!manager->m_singleThreadEvents && manager->m_worker[q])
                    manager->m_worker[q]->CheckAge(now, manager->eventQueueTimeWarn);
                manager->m_mainQueues[q]->CheckAge(now, manager->legacyQueueTimeWarn);
            }
        }
    }
    return 0;
}

void EventThreadManager::QueueJob(EventJob* job)
{
    const bool main = job->holder && job->holder->listener->mainThread.load();
    if (main || m_singleThreadEvents) {
        // job->queue must be 0..2 here, as it indexes the arrays directly. The push comes before
        // Enable, so the job is already queued when the task is switched on.
        m_mainQueues[job->queue]->Push(job);
        if (!IsEnabled())
            Enable();
        return;
    }
    m_worker[job->queue]->Push(job);
}

void EventThreadManager::Deliver(EventJob* job, CurrentJobHolder& current)
{
    const bool active = job->holder && job->holder->active.load();
    // Checked at delivery rather than at the post, so a job whose token went stale or whose holder
    // became inactive while it waited is dropped without a call. During shutdown this drops every
    // job.
    if (active && !job->IsStale() && m_running.load()) {
        {
            std::lock_guard<std::mutex> hold(current.lock);
            current.job = job;
            job->startTime = EventClockMicroseconds();
            job->state.store(EventJob::Running);
        }
        // Called with no lock held, since the listener may ask for the current job, which takes
        // the holder's lock.
        job->holder->listener->Invoke(job, job->message, 0);
        {
            std::lock_guard<std::mutex> hold(current.lock);
            job->endTime = EventClockMicroseconds();
            job->state.store(EventJob::Compleated);
            current.job = nullptr;
        }
    }
    // Reached by skipped jobs too. The order matters: once returned, the job may belong to another
    // thread.
    job->Reset();
    m_pool.ReturnJob(job);
}

void EventThreadManager::Drain(EventQueue& queue, uint32_t count, uint64_t ageLimit, int64_t deadlineMs, bool high)
{
    CurrentJobHolder* previous = t_holder;
    if (!m_pseudo)
        return;
    CurrentJobHolder& holder = m_pseudo->Holder();
    t_holder = &holder;
    // The count was taken before draining began, so jobs that listeners add meanwhile wait for a
    // later step instead of prolonging this one.
    for (uint32_t delivered = 0; delivered < count;) {
        EventJob* job = queue.Pop();
        if (!job)
            break;
        // Copied now because Deliver resets the job, which would leave 0 here.
        const uint64_t queuedAt = job->queuedTime;
        Deliver(job, holder);
        ++delivered;
        // Young jobs wait for the next step once the budget is spent; old ones never do.
        if (!high && delivered % 11 == 0 && queuedAt >= ageLimit && GetMilliseconds() > deadlineMs)
            break;
    }
    t_holder = previous;
}

int32_t EventThreadManager::Step(float)
{
    const int64_t t0 = GetMilliseconds();
    const uint64_t now = EventClockMicroseconds();
    uint32_t counts[3];
    for (int32_t q = 0; q < 3; ++q)
        counts[q] = m_mainQueues[q] ? m_mainQueues[q]->Count() : 0;
    struct Budget
    {
        uint64_t minimumAge;
        int64_t milliseconds;
    };
    const Budget budgets[3] = {{0, 0}, {100000, 10}, {200000, 3}}; // high, medium, low
    int64_t sum = 0;
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t q = 2 - i;
        if (!m_mainQueues[q])
            continue;
        // Deadlines accumulate, so time one queue leaves over is available to the next. With a
        // multiplier of 1 they lie 0, 10 and 13 ms after t0; with 2, 0, 20 and 26. The high queue
        // ignores its own.
        sum += budgets[i].milliseconds * m_budgetMultiplier;
        // Jobs queued at or after this limit count as young. The test avoids an unsigned wrap, and
        // the OR sets the low 13 bits. For the medium queue at now = 5,000,000 the limit is
        // 4,900,000, raised to 4,907,007.
        const uint64_t age = (now > budgets[i].minimumAge ? now - budgets[i].minimumAge : 0) | 0x1FFFu;
        Drain(*m_mainQueues[q], counts[q], age, t0 + sum, i == 0);
    }
    return kKeepRunning;
}

void EventThreadManager::Flush()
{
    m_budgetMultiplier = 2;
    Step(0.5f);
}

bool EventThreadManager::IsIdle(bool includingMainThread) const
{
    // Counts waiting jobs only; one being delivered does not show. In single-thread mode m_worker
    // names the main-thread queues, so they are counted even when includingMainThread is false.
    for (int32_t q = 0; q < 3; ++q) {
        if (m_worker[q] && m_worker[q]->Count() != 0)
            return false;
        if (includingMainThread && m_mainQueues[q] && m_mainQueues[q]->Count() != 0)
            return false;
    }
    return true;
}

bool EventThreadManager::ShutdownEventSystem()
{
    // Posts are refused first, so the queues can run empty.
    if (m_registry)
        m_registry->StopAccepting();
    m_running.store(false);
    // The workers now return what is queued without delivering it.
    while (!m_singleThreadEvents && !IsIdle(false) && !m_threads.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!IsIdle(true)) {
        m_budgetMultiplier = 2;
        // With m_running off, this step recycles the main-thread jobs without calling their
        // listeners.
        Step(0.5f);
    }
    // Only cleared after the wait above, which relies on workers still taking jobs and would not
    // end if they had left with some queued.
    g_threadsRunning.store(false);
    for (int32_t q = 0; q < 3; ++q)
        if (m_workerQueues[q])
            m_workerQueues[q]->Wake();
    for (auto& thread : m_threads) {
        thread->RequestStop();
        thread->Join();
    }
    m_threads.clear();
    if (m_watchdog) {
        // The watchdog notices m_running between its 100 ms sleeps. It reads the queues, so it
        // must be gone before they are.
        m_watchdog->WaitForExit(-1);
        m_watchdog.reset();
    }
    // Jobs no thread will take any more are returned undelivered.
    for (int32_t q = 0; q < 3; ++q) {
        for (EventQueue* queue : {m_workerQueues[q].get(), m_mainQueues[q].get()}) {
            while (EventJob* job = queue ? queue->Pop() : nullptr) {
                job->Reset();
                m_pool.ReturnJob(job);
            }
        }
    }
    return true;
}

} // namespace Zel

Zel::PString EventSenderTag(const char* file, int line)
{
    const char* base = file ? std::strrchr(file, '/') : nullptr;
    base = base ? base + 1 : (file ? file : "");
    Zel::PString tag;
    tag.Format("%s(%d)", base, line);
    return tag;
}
