#include "workers/CXWorkerHost.h"

#include "time/CXClock.h"
#include "time/CXClockWait.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTime.h"
#include "system/VoskLog.h"
#include "sync/ZelWaitHandle.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

std::atomic<int32_t> g_workerNumber{0};
std::atomic<CXWorkerHost*> g_pool{nullptr};

std::mutex& PoolCreation()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

CXString WorkerName()
{
    return CXString::Format("CXWorkerHost::WorkerThread:%d", g_workerNumber.fetch_add(1) + 1);
}

// A job that escapes with an exception is logged; the pool carries on.
void RunJob(const CXWorkerJob& job)
{
    if (!job.function) {
        VoskLog::LogToCurrent(3, "CXWorkerHost::RunJob> job without a function skipped");
        return;
    }
    try {
        job.function();
    } catch (const std::exception& e) {
        const CXString line = CXString::Format("CXWorkerHost::RunJob> job ended by an exception: %s", e.what());
        VoskLog::LogToCurrent(3, line.Text());
    } catch (...) {
        VoskLog::LogToCurrent(3, "CXWorkerHost::RunJob> job ended by an exception");
    }
}

// Rounds a woken worker spins on the hand-over before it blocks: about as
// long as a short job takes, so a busy pool hands on jobs without sleeping.
constexpr int kWakeSpins = 2000;

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

// Worker.

CXWorkerHost::WorkerThread::WorkerThread(CXWorkerHost* host) : CXThread(WorkerName()), m_host(host)
{
    Start();
}

CXWorkerHost::WorkerThread::~WorkerThread()
{
    StopAndWait();
}

void CXWorkerHost::WorkerThread::StopAndWait()
{
    if (IsRunning())
        RequestStop();
    m_handed.store(true);
    m_wake.Set();
    CXThread::StopAndWait();
}

void CXWorkerHost::WorkerThread::Wake()
{
    // Paired with WaitForWake: either the worker sees the hand-over before it
    // sleeps, or this sees it sleeping and sets the event.
    m_handed.store(true);
    if (m_sleeping.load())
        m_wake.Set();
}

void CXWorkerHost::WorkerThread::WaitForWake()
{
    for (int spin = 0; spin < kWakeSpins; ++spin) {
        if (m_handed.load(std::memory_order_acquire)) {
            m_handed.store(false, std::memory_order_relaxed);
            return;
        }
        CpuRelax();
    }
    m_sleeping.store(true);
    while (!m_handed.load()) {
        m_wake.Lock(Zel::kInfinite);
        m_wake.Reset();
    }
    m_sleeping.store(false);
    m_handed.store(false, std::memory_order_relaxed);
}

void CXWorkerHost::WorkerThread::Run()
{
    if (IsStopRequested())
        return;
    // The first turn parks; after that each finished job either takes the
    // next queued job or parks.
    bool haveJob = m_host->FinishAndTakeNext(this, nullptr, false);
    while (!IsStopRequested()) {
        if (!haveJob) {
            WaitForWake();
            if (m_job.IsEmpty())
                continue; // a stop
        }
        RunJob(m_job);
        // The count drops before the function is destroyed, as it always has.
        CXWorkerJob done = std::move(m_job);
        m_job.Clear();
        haveJob = m_host->FinishAndTakeNext(this, done.owner, true);
    }
}

// Pool.

CXWorkerHost& CXWorkerHost::Get()
{
    CXWorkerHost* pool = g_pool.load(std::memory_order_acquire);
    if (pool)
        return *pool;
    std::lock_guard<std::mutex> hold(PoolCreation());
    pool = g_pool.load(std::memory_order_acquire);
    if (!pool) {
        pool = new CXWorkerHost;
        g_pool.store(pool, std::memory_order_release);
    }
    return *pool;
}

bool CXWorkerHost::Exists()
{
    return g_pool.load(std::memory_order_acquire) != nullptr;
}

void CXWorkerHost::Shutdown()
{
    std::lock_guard<std::mutex> hold(PoolCreation());
    CXWorkerHost* pool = g_pool.exchange(nullptr);
    delete pool;
}

CXWorkerHost::CXWorkerHost() : CXThread("CXWorkerHost"), CXTask("CXWorkerHost")
{
    AddWorker();
    Start();
    CXMainTaskHost().Attach(this);
}

CXWorkerHost::~CXWorkerHost()
{
    StopAndWait();
    CXMainTaskHost().Detach(this);
    // Queued jobs are dropped unrun, owner counts untouched.
    std::deque<CXWorkerJob> pool;
    std::deque<CXWorkerJob> main;
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        pool.swap(m_poolQueue);
        main.swap(m_mainQueue);
    }
}

void CXWorkerHost::AddWorker()
{
    auto* worker = new WorkerThread(this);
    std::lock_guard<std::mutex> hold(m_workerSetLock);
    m_workers.insert(worker);
}

void CXWorkerHost::SetPoolSize(uint64_t minimum, uint64_t maximum)
{
    m_minimum.store(minimum);
    uint64_t top = maximum > minimum ? maximum : minimum;
    m_maximum.store(top > 1 ? top : 1);
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(m_workerSetLock);
            if (m_workers.size() >= minimum)
                return;
        }
        AddWorker();
    }
}

void CXWorkerHost::QueueJob(const void* owner, std::function<void()> function)
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    ++m_ownerCounts[owner];
    m_poolQueue.push_back(CXWorkerJob{std::move(function), owner});
    if (m_poolQueue.size() != 1)
        return; // the dispatcher knows of the queue already
    // Alone in the queue with a worker parked: nothing waits before it. The
    // wake stays under the lock, so a stopping pool cannot free the worker first.
    WorkerThread* worker = IsStopRequested() ? nullptr : PopIdleLocked();
    if (worker) {
        HandFirstLocked(worker);
        worker->Wake();
    } else {
        m_jobEvent.Set();
    }
}

void CXWorkerHost::QueueMainThreadJob(const void* owner, std::function<void()> function)
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    if (owner)
        ++m_ownerCounts[owner];
    m_mainQueue.push_back(CXWorkerJob{std::move(function), owner});
}

void CXWorkerHost::JobDone(const void* owner)
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    auto it = m_ownerCounts.find(owner);
    if (it != m_ownerCounts.end() && --it->second <= 0)
        m_ownerCounts.erase(it);
}

bool CXWorkerHost::FinishAndTakeNext(WorkerThread* worker, const void* owner, bool finished)
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    if (finished) {
        auto it = m_ownerCounts.find(owner);
        if (it != m_ownerCounts.end() && --it->second <= 0)
            m_ownerCounts.erase(it);
    }
    // A new worker only parks: the dispatcher that made it counts it among the
    // workers first and then hands it the job it was made for.
    if (finished && !m_poolQueue.empty() && !IsStopRequested()) {
        HandFirstLocked(worker);
        return true;
    }
    m_idleStack.push_back(worker);
    if (m_idleStack.size() == 1)
        m_idleEvent.Set();
    return false;
}

void CXWorkerHost::WaitForOwner(const void* owner)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(m_queueLock);
            if (m_ownerCounts.find(owner) == m_ownerCounts.end())
                return;
        }
        if (CXIsMainThread())
            RunOneMainThreadJob();
        CXClock::SleepMillis(10);
    }
}

bool CXWorkerHost::TakeMainThreadJob(CXWorkerJob& job)
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    if (m_mainQueue.empty())
        return false;
    job = std::move(m_mainQueue.front());
    m_mainQueue.pop_front();
    return true;
}

bool CXWorkerHost::RunOneMainThreadJob()
{
    CXWorkerJob job;
    if (!TakeMainThreadJob(job))
        return false;
    RunJob(job);
    if (job.owner)
        JobDone(job.owner);
    return true;
}

void CXWorkerHost::Step()
{
    while (RunOneMainThreadJob()) {
    }
}

CXWorkerHost::WorkerThread* CXWorkerHost::PopIdleLocked()
{
    if (m_idleStack.empty())
        return nullptr;
    WorkerThread* worker = m_idleStack.back();
    m_idleStack.pop_back();
    if (m_idleStack.empty())
        m_idleEvent.Reset();
    return worker;
}

void CXWorkerHost::HandFirstLocked(WorkerThread* worker)
{
    worker->m_job = std::move(m_poolQueue.front());
    m_poolQueue.pop_front();
    ++m_poolTaken;
}

void CXWorkerHost::DispatchQueued()
{
    // The first queued job waits for a worker; each 100 ms it waits past the
    // first adds one worker, up to the maximum. A new first job starts afresh.
    uint64_t waitingJob = ~0ull;
    int pass = 0;
    for (;;) {
        WorkerThread* worker = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_queueLock);
            if (m_poolQueue.empty()) {
                if (!IsStopRequested())
                    m_jobEvent.Reset();
                return;
            }
            if (IsStopRequested())
                return;
            worker = PopIdleLocked();
            if (worker) {
                HandFirstLocked(worker);
            } else if (m_poolTaken != waitingJob) {
                waitingJob = m_poolTaken;
                pass = 1;
            } else {
                ++pass;
            }
        }
        if (worker) {
            worker->Wake();
            continue;
        }
        if (pass >= 2) {
            bool grow;
            {
                std::lock_guard<std::mutex> hold(m_workerSetLock);
                grow = m_workers.size() < m_maximum.load();
            }
            if (grow)
                AddWorker();
        }
        CXClockWaitUntil(m_idleEvent, CXFileTimeNow() + CXMillisToTimeSpan(100));
    }
}

void CXWorkerHost::Run()
{
    while (!IsStopRequested()) {
        m_jobEvent.Lock(Zel::kInfinite);
        DispatchQueued();
    }
    // Parked workers leave the stack before they are destroyed: a job queued
    // from now on finds none to wake.
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_idleStack.clear();
    }
    std::set<WorkerThread*> workers;
    {
        std::lock_guard<std::mutex> hold(m_workerSetLock);
        workers.swap(m_workers);
    }
    for (WorkerThread* worker : workers)
        delete worker;
}

void CXWorkerHost::StopAndWait()
{
    if (CXThread::IsRunning())
        RequestStop();
    m_jobEvent.Set();
    m_idleEvent.Set();
    CXThread::StopAndWait();
}

uint64_t CXWorkerHost::WorkerCount()
{
    std::lock_guard<std::mutex> hold(m_workerSetLock);
    return m_workers.size();
}

uint64_t CXWorkerHost::IdleCount()
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    return m_idleStack.size();
}

uint64_t CXWorkerHost::MaximumWorkers()
{
    return m_maximum.load();
}

uint64_t CXWorkerHost::MinimumWorkers()
{
    return m_minimum.load();
}

int32_t CXWorkerHost::OwnerCount(const void* owner)
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    auto it = m_ownerCounts.find(owner);
    return it == m_ownerCounts.end() ? 0 : it->second;
}

uint64_t CXWorkerHost::QueuedCount()
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    return m_poolQueue.size();
}

std::vector<CXString> CXWorkerHost::WorkerNames()
{
    std::vector<CXString> names;
    {
        std::lock_guard<std::mutex> hold(m_workerSetLock);
        for (WorkerThread* worker : m_workers)
            names.push_back(worker->GetName());
    }
    // Creation order is the order of the numbers in the names.
    std::sort(names.begin(), names.end(), [](const CXString& a, const CXString& b) {
        return a.Length() != b.Length() ? a.Length() < b.Length() : a.Less(b);
    });
    return names;
}
