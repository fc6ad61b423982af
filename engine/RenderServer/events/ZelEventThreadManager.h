#pragma once

#include "events/EventListenerRecord.h"
#include "events/ZelEvents.h"
#include "sync/ZelSemaphore.h"
#include "sync/ZelWEvent.h"
#include "tasks/ZelTask.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Zel {

class ParamList;
class Thread;
class EventThread;
class PseudoEventThread;

// Priority indexes of a post: 0 calls the listeners at once, 1 high, 2
// medium, 3 low. Queue numbers: 2 high, 1 medium, 0 low.
int32_t QueueOfPriority(int32_t priorityIndex);

// One delivery of a post to one listener.
class EventJob
{
public:
    enum State : uint8_t
    {
        Null = 0,
        Queued = 1,
        Running = 2,
        Compleated = 3
    };

    PString eventName;
    PString senderTag;
    ListenerHolder* holder = nullptr;
    uint64_t queuedTime = 0;
    uint64_t startTime = 0;
    uint64_t endTime = 0;
    int32_t queue = 0;
    std::atomic<int32_t> childCount{0};
    PString rootSenderTag;
    uint64_t rootTime = 0;
    std::atomic<uint8_t> state{Null};
    EventMsgBase* message = nullptr;
    TokenList tokens;

    bool IsStale() const { return tokens.IsStale(); }
    // Releases the strings, holder, message and tokens.
    void Reset();
};

// Jobs in blocks of 100, recycled.
class EventJobPool
{
public:
    static constexpr uint32_t kBlockSize = 100;
    EventJobPool();
    ~EventJobPool();
    EventJob* TakeJob();
    void ReturnJob(EventJob* job);
    uint32_t BlockCount() const;
    int32_t Outstanding() const;

private:
    struct Block;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<Block>> m_blocks;
    int32_t m_outstanding = 0;
};

// A ring of jobs for one priority; worker queues release their semaphore per job.
class EventQueue
{
public:
    EventQueue(int32_t priority, bool mainThread);
    bool Push(EventJob* job);
    EventJob* Pop();
    // Waits on the semaphore for that long (-1: a poll), then pops.
    EventJob* TryPop(int32_t milliseconds);
    void Wake();
    // False when a job queued before now is older than the warning threshold.
    bool CheckAge(uint64_t now, uint32_t thresholdMs) const;
    uint32_t Count() const;
    bool IsMainThread() const { return m_mainThread; }
    int32_t GetPriority() const { return m_priority; }
    Semaphore& GetSemaphore() { return m_semaphore; }

private:
    int32_t m_priority;
    Semaphore m_semaphore;
    std::vector<EventJob*> m_ring;
    uint32_t m_count = 0;
    uint32_t m_tail = 0;
    uint32_t m_head = 0;
    bool m_mainThread;
    mutable std::mutex m_lock;
};

// The job a thread is running, for children and staleness checks.
struct CurrentJobHolder
{
    std::mutex lock;
    EventJob* job = nullptr;
};

// The one registry of listener records, 97 buckets by interned name.
class EventRegistry
{
public:
    static constexpr uint32_t kBuckets = 97;
    explicit EventRegistry(class EventThreadManager& manager);
    ~EventRegistry();

    bool AddListener(const PString& eventName, EventCallBackBase* listener, bool mainThread);
    bool RemoveListener(const PString& eventName, const EventCallBackBase& listener);
    bool PostMessage(EventMsgBase& message, int32_t priorityIndex, const PString& senderTag,
                     std::atomic<uint32_t>* token, const void* target);
    bool PostNamed(const PString& eventName, int32_t priorityIndex, const PString& senderTag,
                   std::atomic<uint32_t>* token, const void* target);
    void StopAccepting() { m_accepting.store(false); }
    bool IsAccepting() const { return m_accepting.load(); }
    static uint32_t BucketOf(const void* interned);

private:
    EventListenerRecord* Find(const PString& name, bool create);
    EventThreadManager& m_manager;
    std::mutex m_lock;
    std::vector<EventListenerRecord*> m_buckets[kBuckets];
    std::atomic<bool> m_accepting{true};
};

// Owns the event system: the worker and main-thread queues, the five worker
// threads, the main-thread drain (its task step), the registry and the pool.
class EventThreadManager final : public Task
{
public:
    // The process-wide manager, made and initialised on first use.
    static EventThreadManager& Get();
    // Makes and initialises the manager with these settings when none exists yet.
    static EventThreadManager& Create(ParamList* settings);
    static EventThreadManager* Existing();
    static void DeleteExisting();
    // The registry through the manager; null once shut down.
    static EventRegistry* Registry();

    EventThreadManager();
    ~EventThreadManager() override;

    void SetSettings(ParamList* settings) { m_settings = settings; }
    bool InitEventSystem();
    int32_t Step(float seconds) override;
    void Flush();
    bool IsIdle(bool includingMainThread) const;
    bool ShutdownEventSystem();

    void QueueJob(EventJob* job);
    EventJob* TakeJob() { return m_pool.TakeJob(); }
    void ReturnJob(EventJob* job) { m_pool.ReturnJob(job); }
    EventJobPool& Pool() { return m_pool; }
    bool IsRunning() const { return m_running.load(); }
    bool IsSingleThreadEvents() const { return m_singleThreadEvents; }
    size_t ThreadCount() const { return m_threads.size(); }
    const EventThread* ThreadAt(size_t i) const { return m_threads[i].get(); }
    // The main thread's drainer (kind 4, no thread of its own); null before
    // initialisation.
    PseudoEventThread* MainThreadDrainer() { return m_pseudo.get(); }

    // Delivers a job on the calling thread and returns it to the pool.
    void Deliver(EventJob* job, CurrentJobHolder& current);

    // Thresholds read at initialisation.
    uint32_t eventQueueTimeWarn = 1000;
    uint32_t legacyQueueTimeWarn = 10000;
    uint32_t eventRunTimeWarn = 500;

private:
    friend class EventThread;
    void Drain(EventQueue& queue, uint32_t count, uint64_t ageLimit, int64_t deadlineMs, bool high);
    static int32_t WatchdogEntry(void* self);

    ParamList* m_settings = nullptr;
    std::vector<std::unique_ptr<EventThread>> m_threads;
    std::unique_ptr<EventQueue> m_workerQueues[3];
    std::unique_ptr<EventQueue> m_mainQueues[3];
    EventQueue* m_worker[3] = {nullptr, nullptr, nullptr};
    std::unique_ptr<EventRegistry> m_registry;
    std::unique_ptr<Thread> m_watchdog;
    std::unique_ptr<PseudoEventThread> m_pseudo;
    bool m_threadTimeCheck = true;
    std::atomic<bool> m_running{false};
    bool m_singleThreadEvents = false;
    EventJobPool m_pool;
    int32_t m_budgetMultiplier = 1;
};

// One worker: kinds 0 Low, 1 Medium, 2 High watch their queue; 3 Floating
// watches high, medium, low and adjusts its priority to the job.
class EventThread
{
public:
    EventThread(int32_t number, int32_t kind, EventThreadManager& manager, std::vector<EventQueue*> queues);
    virtual ~EventThread();
    bool Start();
    void RequestStop();
    void Join();
    int32_t GetKind() const { return m_kind; }
    int32_t GetNumber() const { return m_number; }
    const PString& GetName() const { return m_name; }
    CurrentJobHolder& Holder() { return m_holder; }

    static const char* KindName(int32_t kind);
    // The thread priority of a kind; 0 outside 0..4.
    static int32_t KindPriority(int32_t kind);

private:
    static int32_t Entry(void* self);
    void Body();

    int32_t m_number;
    int32_t m_kind;
    EventThreadManager& m_manager;
    std::vector<EventQueue*> m_queues;
    WEvent m_stop{true, false};
    CurrentJobHolder m_holder;
    PString m_name;
    std::unique_ptr<Thread> m_thread;
};

// The main thread's stand-in among the event threads (kind 4, "MainThread"):
// it runs no thread of its own; the manager's step drains the main-thread
// queues under its current-job holder.
class PseudoEventThread final : public EventThread
{
public:
    PseudoEventThread(int32_t number, EventThreadManager& manager)
        : EventThread(number, kMainThreadKind, manager, {})
    {
    }
    static constexpr int32_t kMainThreadKind = 4;
};

// The calling thread's running job, or null.
EventJob* GetCurrentJob();
// Adds n to the child count of the calling thread's running job.
void AddChildren(int32_t n);
// The engine clock in microseconds.
uint64_t EventClockMicroseconds();

} // namespace Zel

// "%s(%d)" of the posting statement's file (without folders) and line.
Zel::PString EventSenderTag(const char* file, int line);
#define ZEL_EVENT_SENDER EventSenderTag(__FILE__, __LINE__)
