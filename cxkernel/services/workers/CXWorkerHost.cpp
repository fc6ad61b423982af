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
    m_wake.Set();
    CXThread::StopAndWait();
}

void CXWorkerHost::WorkerThread::Run()
{
    while (!IsStopRequested()) {
        m_host->ParkWorker(this);
        m_wake.Lock(Zel::kInfinite);
        m_wake.Reset();
        if (m_job.IsEmpty())
            continue;
        RunJob(m_job);
        const void* owner = m_job.owner;
        m_host->JobDone(owner);
        m_job.Clear();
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
    std::lock_guard<std::mutex> hold(m_queueLock);
    m_poolQueue.clear();
    m_mainQueue.clear();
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
    m_jobEvent.Set();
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

bool CXWorkerHost::TakeJob(CXWorkerJob& job)
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    bool taken = false;
    if (!m_poolQueue.empty()) {
        job = std::move(m_poolQueue.front());
        m_poolQueue.pop_front();
        taken = true;
    }
    if (m_poolQueue.empty() && !IsStopRequested())
        m_jobEvent.Reset();
    return taken;
}

void CXWorkerHost::ParkWorker(WorkerThread* worker)
{
    std::lock_guard<std::mutex> hold(m_idleLock);
    m_idleStack.push_back(worker);
    m_idleEvent.Set();
}

CXWorkerHost::WorkerThread* CXWorkerHost::TakeIdleWorker()
{
    for (int pass = 1;; ++pass) {
        {
            std::lock_guard<std::mutex> hold(m_idleLock);
            if (!m_idleStack.empty()) {
                WorkerThread* worker = m_idleStack.back();
                m_idleStack.pop_back();
                if (m_idleStack.empty())
                    m_idleEvent.Reset();
                return worker;
            }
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
        if (IsStopRequested())
            return nullptr;
        CXClockWaitUntil(m_idleEvent, CXFileTimeNow() + CXMillisToTimeSpan(100));
    }
}

void CXWorkerHost::Run()
{
    while (!IsStopRequested()) {
        m_jobEvent.Lock(Zel::kInfinite);
        CXWorkerJob job;
        if (!TakeJob(job))
            continue;
        WorkerThread* worker = TakeIdleWorker();
        if (!worker || IsStopRequested()) {
            // Stopping: the job in hand is dropped like those still queued.
            continue;
        }
        worker->m_job = std::move(job);
        worker->m_wake.Set();
    }
    std::set<WorkerThread*> workers;
    {
        std::lock_guard<std::mutex> hold(m_workerSetLock);
        workers.swap(m_workers);
    }
    for (WorkerThread* worker : workers)
        delete worker;
    std::lock_guard<std::mutex> hold(m_idleLock);
    m_idleStack.clear();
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
    std::lock_guard<std::mutex> hold(m_idleLock);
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
