/*
 * Keeps one queue of calls and runs each on the main thread or a worker thread, as its flags ask.
 * CallTask runs a call at once or pushes it, wakes the side that should run it and, unless told
 * not to, polls a status in its own frame until the call is answered. InternalCallTask2 takes
 * calls off the queue, driven by RunWorkerLoop on worker threads and by the pump on the main
 * thread. m_condition guards the queue and the running set, m_threadSection the thread set.
 */
#include "workers/HolvarWorker.h"

#include "time/CXClock.h"
#include "time/CXClockWait.h"
#include "threads/CXThread.h"
#include "time/CXTime.h"
#include "sync/HolvarLockOwner.h"
#include "locks/HolvarLockWaits.h"
#include "workers/KOBPumpMainThread.h"
#include "sync/SharedLock.h"
#include "log/ZelLogChannel.h"
#include "text/ZelPString.h"
#include "threads/ZelThread.h"
#include "system/ZelThreadId.h"

#include <cstdlib>
#include <exception>

HolvarRecursiveSharedLock HolvarWorker::s_mainThreadLock("HolvarWorker.s_mainThreadLock");

namespace {

constexpr int64_t kRetireMillis = 30000;
constexpr double kSpawnIntervalSeconds = 5.0;
constexpr uint64_t kWarmThreads = 4;

std::atomic<int64_t> g_instances{0};
// Set while main-thread calls may wait; the main thread's waits watch it.
Zel::WEvent& MainThreadEvent()
{
    static Zel::WEvent* event = new Zel::WEvent(true, false);
    return *event;
}
// 1 from the first wake until the main thread's next pump, so three calls queued in between run
// the hook at most once.
std::atomic<uint8_t> g_wakePosted{0};
std::atomic<HolvarWorker::WakeHook> g_wakeHook{nullptr};
std::atomic<HolvarWorker*> g_singleton{nullptr};

// The main thread's retry step inside a lock wait: bookkeeping only.
void MainThreadLockRetry()
{
    if (HolvarWorker* worker = HolvarWorker::Singleton())
        worker->InternalCallTask2(HolvarWorker::kBookkeepingOnly);
}

} // namespace

HolvarWorker::HolvarWorker(const char* name) : m_name(name)
{
    if (g_instances.fetch_add(1) == 0)
        s_mainThreadLock.LockCurrent(true, -1);
}

HolvarWorker::~HolvarWorker()
{
    {
        Zel::ConditionVariable::Hold hold(m_condition);
        for (HolvarWorkerCall& call : m_queue)
            DiscardLocked(call);
        m_queue.clear();
    }
    StopWorkerThreads();
    if (g_instances.fetch_sub(1) == 1)
        s_mainThreadLock.UnlockCurrent();
}

HolvarWorker* HolvarWorker::Singleton()
{
    return g_singleton.load(std::memory_order_acquire);
}

HolvarWorker* HolvarWorker::CreateSingleton()
{
    if (HolvarWorker* existing = Singleton())
        return existing;
    MainThreadEvent();
    auto* worker = new HolvarWorker("singleton");
    g_singleton.store(worker, std::memory_order_release);
    HolvarRecursiveSharedLock::SetMainThreadRetryHook(&MainThreadLockRetry);
    return worker;
}

void HolvarWorker::DestroySingleton()
{
    // Cleared before the delete, so Singleton() gives null while the destructor runs, and a second
    // destroy deletes null, which does nothing.
    HolvarWorker* worker = g_singleton.exchange(nullptr);
    delete worker;
}

void HolvarWorker::SetMainThreadWakeHook(WakeHook hook)
{
    g_wakeHook.store(hook);
}

void HolvarWorker::DiscardLocked(HolvarWorkerCall& call)
{
    if (call.lock)
        call.lock->Unlock();
    call.lock = nullptr;
    // Answered, so that nobody keeps waiting for a call that will never run.
    if (HolvarWorkerCallStatus* status = call.status) {
        // The status lives in the waiting caller's frame, which may be gone once done is set, so
        // done is stored last.
        call.status = nullptr;
        status->cancelled.store(1);
        status->done.store(1, std::memory_order_release);
    }
}

bool HolvarWorker::CallTask(uint32_t flags, const TCXCallback& callback, void* arg, SharedLock* lock)
{
    // Flags 0 run at once on whichever thread calls; the queue is needed for 0x10 from the main
    // thread or 0x01 from another one. The lock is not touched on this path.
    if (!(flags & kAsync)) {
        const bool main = CXIsMainThread();
        if ((main && !(flags & kWorkerThread)) || (!main && !(flags & kMainThread))) {
            callback.Invoke(arg);
            return true;
        }
    }
    if ((flags & kAsync) && !(flags & kMainThread))
        flags |= kWorkerThread;
    const bool waits = !(flags & (kAsync | kNoWait));

    HolvarWorkerCallStatus status;
    uint64_t waitOwner = ~0ULL;
    // Warned once per detection: again only after a check that found none.
    bool detected = false;
    // Published before the push, because the call may run as soon as it is queued and the runner
    // looks at published to withdraw the wait. A detected deadlock is only logged; the call is
    // queued all the same.
    if ((flags & kMainThread) && waits) {
        waitOwner = LockOwnerForCurrentThread();
        PublishLockWait(&s_mainThreadLock, waitOwner);
        status.published.store(1);
        detected = HasDeadlock(&s_mainThreadLock, waitOwner, true);
        if (detected)
            Zel::LogWarning("HolvarWorker::CallTask> possible main-thread deadlock condition?");
    }
    {
        Zel::ConditionVariable::Hold hold(m_condition);
        HolvarWorkerCall call;
        call.callback = callback;
        call.arg = arg;
        call.lock = lock;
        call.flags = flags;
        call.status = waits ? &status : nullptr;
        call.callerOwner = waits ? LockOwnerForCurrentThread() : ~0ULL;
        m_queue.push_back(std::move(call));
    }
    if (flags & kMainThread) {
        if (g_wakePosted.exchange(1) == 0)
            if (WakeHook hook = g_wakeHook.load())
                hook(kWakeMessage);
        MainThreadEvent().Set();
    } else {
        EnsureWorkerThread();
        m_workerEvent.Set();
    }
    if (!waits)
        return true;

    // The queued call points at the status in this frame, so the function must not return before
    // done is set. The deadlock search is skipped once the runner has withdrawn the wait.
    while (!status.done.load(std::memory_order_acquire)) {
        CXClock::SleepMillis(1);
        const bool now = status.published.load() && HasDeadlock(&s_mainThreadLock, waitOwner, true);
        if (now && !detected)
            Zel::LogWarning("HolvarWorker::CallTask> possible main-thread deadlock condition?");
        detected = now;
    }
    if (status.published.load())
        UnpublishLockWait(&s_mainThreadLock, waitOwner);
    return status.cancelled.load() == 0 && status.result.load() == 1;
}

uint32_t HolvarWorker::InternalCallTask2(uint32_t mask)
{
    if (m_stopping.load())
        return 0;
    const bool main = CXIsMainThread();
    // The mask names the flags to refuse. On the main thread it gets 0x10, so a call with 0x01
    // passes (0x10 & 0x21 is 0) and one with 0x18 stays queued. kBookkeepingOnly in the mask
    // refuses every call, since the test below adds that bit to each call's flags.
    mask |= main ? kWorkerThread : kMainThread;
    if (mask & kWorkerThread) {
        // Cleared before the queue is read: a call pushed after the scan then finds 0 and posts a
        // fresh wake, whereas clearing later could swallow it.
        g_wakePosted.store(0);
        MainThreadEvent().Reset();
    }

    HolvarWorkerCall call;
    bool taken = false;
    bool skipped = false;
    uint32_t count;
    {
        Zel::ConditionVariable::Hold hold(m_condition);
        count = static_cast<uint32_t>(m_queue.size());
        // Reset under the queue's lock, so it cannot undo the Set for a later call, which follows
        // that call's push.
        if (count == 0)
            m_workerEvent.Reset();
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if ((mask & (it->flags | kBookkeepingOnly)) == 0) {
                call = std::move(*it);
                m_queue.erase(it);
                m_running.insert(&call);
                taken = true;
                break;
            }
            skipped = true;
        }
    }
    if (skipped && (mask & kWorkerThread))
        EnsureWorkerThread();
    if (!taken)
        return 0;

    bool result = false;
    if (call.callback.IsSet()) {
        const uint64_t self = Zel::GetCurrentThreadId();
        uint64_t actingFor = self;
        bool lent = false;
        if (call.callerOwner != ~0ULL) {
            // This thread may already act for another owner. That loan is ended first, the
            // caller's identity is taken on for the call, and the old loan is restored afterwards.
            actingFor = LockOwnerForThread(self);
            if (actingFor != self)
                EndCallOnBehalf(self, actingFor);
            lent = BeginCallOnBehalf(self, call.callerOwner);
        }
        if (call.status && call.status->published.load()) {
            call.status->published.store(0);
            UnpublishLockWait(&s_mainThreadLock, call.callerOwner);
        }
        try {
            result = call.callback.Invoke(call.arg) != 0;
        } catch (...) {
            Zel::LogWarning("HolvarWorker::InternalCallTask> uncaught exception in task");
            std::abort();
        }
        if (lent)
            EndCallOnBehalf(self, call.callerOwner);
        if (actingFor != self)
            BeginCallOnBehalf(self, actingFor);
    }
    if (HolvarWorkerCallStatus* status = call.status) {
        status->result.store(result ? 1 : 0);
        status->done.store(1, std::memory_order_release);
    }
    {
        Zel::ConditionVariable::Hold hold(m_condition);
        // m_running holds the address of this frame's call, so it must be erased before the
        // return. This comes after done is set, so a waiting caller can be back while
        // IsCallRunning still says true for a moment.
        m_running.erase(&call);
        m_condition.NotifyAll();
    }
    // The count was taken before the removal and covers calls for either side: 3 queued and one
    // run gives 2. Running the last call gives 0, just like running none.
    return count - 1;
}

void HolvarWorker::CancelCalls(void* arg, bool wait)
{
    Zel::ConditionVariable::Hold hold(m_condition);
    for (size_t i = m_queue.size(); i > 0; --i) {
        auto it = m_queue.begin() + static_cast<std::ptrdiff_t>(i - 1);
        if (it->arg != arg)
            continue;
        DiscardLocked(*it);
        m_queue.erase(it);
    }
    if (!wait)
        return;
    // With wait, this must not be called from inside a call with the same arg: that call stays in
    // m_running until its callback returns, so the loop would not end.
    for (;;) {
        bool running = false;
        for (const HolvarWorkerCall* call : m_running)
            running = running || call->arg == arg;
        if (!running)
            break;
        m_condition.Wait();
    }
}

bool HolvarWorker::IsCallRunning(void* arg)
{
    Zel::ConditionVariable::Hold hold(m_condition);
    for (const HolvarWorkerCall* call : m_running)
        if (call->arg == arg)
            return true;
    return false;
}

bool HolvarWorker::HasPendingCalls()
{
    return QueuedCount() > 0;
}

bool HolvarWorker::IsBacklogged()
{
    return QueuedCount() > 10;
}

uint64_t HolvarWorker::QueuedCount()
{
    Zel::ConditionVariable::Hold hold(m_condition);
    return m_queue.size();
}

bool HolvarWorker::WaitMainThreadEvent(int32_t timeoutMs)
{
    return CXClockWaitFor(MainThreadEvent(), timeoutMs);
}

void HolvarWorker::WaitForSyncObject(Zel::SyncObject& object)
{
    if (object.Lock(0))
        return;
    if (!CXIsMainThread()) {
        object.Lock(Zel::kInfinite);
        return;
    }
    do {
        EnsureWorkerThread();
    } while (!CXClockWaitFor(object, 20));
}

void HolvarWorker::WaitForThread(Zel::Thread& thread)
{
    if (thread.WaitForExit(0))
        return;
    if (!CXIsMainThread()) {
        thread.WaitForExit(Zel::kInfinite);
        return;
    }
    do {
        EnsureWorkerThread();
    } while (!thread.WaitForExit(20));
}

uint64_t HolvarWorker::ThreadCount()
{
    std::lock_guard<std::mutex> hold(m_threadSection);
    return m_threads.size();
}

void HolvarWorker::EnsureWorkerThread()
{
    std::lock_guard<std::mutex> hold(m_threadSection);
    EnsureWorkerThreadLocked();
}

void HolvarWorker::EnsureWorkerThreadLocked()
{
    ReapWorkerThreadsLocked();
    if (m_stopping.load() || m_idleCount.load() > 0 || m_threads.size() >= static_cast<uint64_t>(kMaxThreads))
        return;
    // The first 4 threads start without delay. From the fifth on, the clock must be past the
    // reference time plus 5 s: with a reference of 12.0, after 17.0. That clock moves only when
    // the main thread pumps.
    if (m_threads.size() < kWarmThreads || KOBApplicationClock() > m_referenceTime.load() + kSpawnIntervalSeconds)
        SpawnWorkerThreadLocked();
}

void HolvarWorker::ReapWorkerThreadsLocked()
{
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        Zel::Thread* thread = *it;
        if (thread->IsRunning()) {
            ++it;
            continue;
        }
        it = m_threads.erase(it);
        delete thread;
    }
}

void HolvarWorker::SpawnWorkerThreadLocked()
{
    m_referenceTime.store(KOBApplicationClock());
    auto* thread = new Zel::Thread(Zel::PString("HolvarWorker"), &HolvarWorker::WorkerThreadMain, this, false);
    if (!thread->IsCreated()) {
        delete thread;
        return;
    }
    thread->SetPriority(m_priority);
    thread->Start();
    m_threads.insert(thread);
}

int32_t HolvarWorker::WorkerThreadMain(void* self)
{
    static_cast<HolvarWorker*>(self)->RunWorkerLoop();
    return 0;
}

void HolvarWorker::RunWorkerLoop()
{
    int64_t last = CXUnixTimeMillis();
    for (;;) {
        while (InternalCallTask2(0) != 0)
            last = CXUnixTimeMillis();
        // Idle threads push the reference time forward, so the spawn interval runs from when a
        // thread was last started or seen idle.
        if (m_idleCount.fetch_add(1) + 1 > 0)
            m_referenceTime.store(KOBApplicationClock());
        const int64_t now = CXUnixTimeMillis();
        if (m_stopping.load() || now - last > kRetireMillis) {
            if (m_idleCount.fetch_sub(1) - 1 > 0)
                m_referenceTime.store(KOBApplicationClock());
            return;
        }
        // With last at 1000 and now at 11000 the wait is 20000 ms, so the thread wakes for its
        // retirement check even if no call comes.
        CXClockWaitFor(m_workerEvent, last + kRetireMillis - now);
        if (m_idleCount.fetch_sub(1) - 1 > 0)
            m_referenceTime.store(KOBApplicationClock());
    }
}

void HolvarWorker::StopWorkerThreads()
{
    // Nothing sets this back, so the worker runs no queued call afterwards. The caller must not be
    // one of these worker threads, as it would wait for its own exit.
    m_stopping.store(true);
    std::unique_lock<std::mutex> hold(m_threadSection);
    for (;;) {
        ReapWorkerThreadsLocked();
        if (m_threads.empty())
            break;
        hold.unlock();
        m_workerEvent.Set();
        CXClock::SleepMillis(10);
        hold.lock();
    }
}
