#pragma once

#include "tasks/CXTask.h"
#include "threads/CXThread.h"
#include "tasks/CXWorkerJob.h"
#include "sync/ZelWEvent.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

// The process-wide pool that runs short jobs on background workers, plus a
// queue of jobs for the main thread (run by the task step on every pump of
// CXMainTaskHost). Each owner's queued and running jobs are counted, so an
// owner can wait until its work has finished. A dispatcher thread hands each
// pool job to an idle worker; when every worker is busy the pool grows, one
// worker per 100 ms of waiting, up to the maximum.
//
// A job meets a worker under the queue lock, which also guards the idle
// stack: a job queued while a worker is parked and nothing waits before it goes
// straight into that worker's slot, and a worker that finishes a job takes the
// next queued one itself before it parks. The dispatcher is left with the
// waits for a worker and the pool's growth. Woken workers spin briefly before
// they block, so a busy pool hands jobs on without a thread wake-up.
//
// The queue lock and the worker-set lock are never nested; jobs run with no
// pool lock held.
class CXWorkerHost final : public CXThread, public CXTask
{
public:
    class WorkerThread final : public CXThread
    {
    public:
        // Starts its thread; named "CXWorkerHost::WorkerThread:%d" from a
        // process-wide counter that starts at 1.
        explicit WorkerThread(CXWorkerHost* host);
        ~WorkerThread() override;

        void Run() override;
        void StopAndWait() override;

    private:
        friend class CXWorkerHost;

        // Hands over the slot's new content (a job, or nothing for a stop).
        void Wake();
        // Spins a little on the hand-over, then blocks on the wake event.
        void WaitForWake();

        CXWorkerHost* m_host;
        CXWorkerJob m_job;
        Zel::WEvent m_wake{true, false};
        std::atomic<bool> m_handed{false};
        std::atomic<bool> m_sleeping{false};
    };

    // The pool, made on first use: one worker, the dispatcher started, the
    // task attached to CXMainTaskHost.
    static CXWorkerHost& Get();
    // Deletes the pool; queued jobs are dropped, running ones finish first.
    static void Shutdown();
    // Whether the pool exists (without making it).
    static bool Exists();

    // Stores the minimum and max(maximum, minimum, 1) as the maximum, then
    // creates workers until there are at least the minimum.
    void SetPoolSize(uint64_t minimum, uint64_t maximum);
    void QueueJob(const void* owner, std::function<void()> function);
    // Runs at the next pump of CXMainTaskHost; a null owner is not counted.
    void QueueMainThreadJob(const void* owner, std::function<void()> function);
    // Returns when none of the owner's jobs is queued or running; on the main
    // thread it runs main-thread jobs meanwhile. Polls every 10 ms.
    void WaitForOwner(const void* owner);
    bool RunOneMainThreadJob();

    void Step() override;
    void Run() override;
    void StopAndWait() override;

    uint64_t WorkerCount();
    uint64_t IdleCount();
    uint64_t MaximumWorkers();
    uint64_t MinimumWorkers();
    int32_t OwnerCount(const void* owner);
    uint64_t QueuedCount();
    // The workers' thread names, in creation order.
    std::vector<CXString> WorkerNames();

    CXWorkerHost();
    ~CXWorkerHost() override;

private:
    bool TakeMainThreadJob(CXWorkerJob& job);
    // Dispatcher: hands the queue's first job to an idle worker, waiting for
    // one (and growing the pool) while the queue is not empty.
    void DispatchQueued();
    // Under the queue lock: the first queued job into the worker's slot.
    void HandFirstLocked(WorkerThread* worker);
    WorkerThread* PopIdleLocked();
    void AddWorker();
    void JobDone(const void* owner);
    // A worker's job is done (finished): lowers the owner's count, then takes
    // the next queued job into the slot (true) or parks the worker (false). A
    // new worker (not finished) parks.
    bool FinishAndTakeNext(WorkerThread* worker, const void* owner, bool finished);

    std::mutex m_queueLock;
    Zel::WEvent m_jobEvent{true, false};
    std::deque<CXWorkerJob> m_poolQueue;
    std::deque<CXWorkerJob> m_mainQueue;
    std::map<const void*, int32_t> m_ownerCounts;
    uint64_t m_poolTaken = 0; // jobs taken from the pool queue so far
    std::mutex m_workerSetLock;
    std::set<WorkerThread*> m_workers;
    Zel::WEvent m_idleEvent{true, false};
    std::vector<WorkerThread*> m_idleStack; // under the queue lock
    std::atomic<uint64_t> m_minimum{1};
    std::atomic<uint64_t> m_maximum{8};
};
