#pragma once

#include "locks/HolvarRecursiveSharedLock.h"
#include "tasks/TCXCallback.h"
#include "sync/ZelConditionVariable.h"
#include "sync/ZelWEvent.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>

class SharedLock;

namespace Zel {
class SyncObject;
class Thread;
} // namespace Zel

// The bytes a waiting caller keeps in its frame for its call.
struct HolvarWorkerCallStatus
{
    std::atomic<uint8_t> done{0};
    std::atomic<uint8_t> cancelled{0};
    std::atomic<uint8_t> result{0};
    // The caller has a wait on the main-thread lock published.
    std::atomic<uint8_t> published{0};
};

// One queued call.
struct HolvarWorkerCall
{
    TCXCallback callback;
    void* arg = nullptr;
    // Held by the submitter for the call; released only when the call is
    // discarded unrun.
    SharedLock* lock = nullptr;
    uint32_t flags = 0;
    HolvarWorkerCallStatus* status = nullptr;
    uint64_t callerOwner = ~0ULL;
};

// Runs calls on the main thread or on worker threads that it starts (at most
// 32) and retires (after 30 s idle) by itself, and lets the caller wait for the
// result. A waiting caller lends its lock-owner identity to the thread that
// runs its call. The main thread is represented in deadlock searches by
// s_mainThreadLock, which it holds for the whole run: a thread waiting for a
// main-thread call publishes a wait on it.
class HolvarWorker
{
public:
    // Call flags.
    static constexpr uint32_t kMainThread = 0x01;
    static constexpr uint32_t kTerrain = 0x02;
    static constexpr uint32_t kAsync = 0x08;
    static constexpr uint32_t kWorkerThread = 0x10;
    static constexpr uint32_t kBookkeepingOnly = 0x20;
    static constexpr uint32_t kNoWait = 0x40;

    static constexpr int32_t kMaxThreads = 32;
    // The thread message that wakes the main thread's message loop.
    static constexpr uint32_t kWakeMessage = 3524;

    // The first instance takes s_mainThreadLock exclusively for the calling
    // thread, the last one releases it.
    explicit HolvarWorker(const char* name);
    // Answers every waiting caller as cancelled, discards the queue (releasing
    // its locks) and stops the worker threads.
    ~HolvarWorker();

    HolvarWorker(const HolvarWorker&) = delete;
    HolvarWorker& operator=(const HolvarWorker&) = delete;

    // The process's worker ("singleton"), made by start-up on the main thread.
    static HolvarWorker* Singleton();
    static HolvarWorker* CreateSingleton();
    static void DestroySingleton();

    // Runs the callback with arg, at once on this thread or queued for the
    // main thread (0x01) or a worker thread (0x10), waiting for the result
    // unless 0x08 or 0x40. True when it ran (or was queued without waiting)
    // and answered 1.
    bool CallTask(uint32_t flags, const TCXCallback& callback, void* arg, SharedLock* lock = nullptr);
    // The pump: runs the first queued call the mask lets through; the number
    // of calls still queued, 0 when none was run.
    uint32_t InternalCallTask2(uint32_t mask);
    // Discards the queued calls with that arg (a waiting caller is answered as
    // cancelled); with wait, then waits while one with that arg runs.
    void CancelCalls(void* arg, bool wait);
    bool IsCallRunning(void* arg);
    bool HasPendingCalls();
    bool IsBacklogged();
    uint64_t QueuedCount();
    // Waits on the process-wide main-thread event (on the kernel clock).
    static bool WaitMainThreadEvent(int32_t timeoutMs);
    // Return when the object is signalled / the thread finished; the main
    // thread keeps worker threads available meanwhile.
    void WaitForSyncObject(Zel::SyncObject& object);
    void WaitForThread(Zel::Thread& thread);
    void StopWorkerThreads();

    uint64_t ThreadCount();
    int64_t IdleCount() const { return m_idleCount.load(); }
    const char* Name() const { return m_name; }

    // Tells the main thread's message loop that main-thread calls wait (the
    // application posts kWakeMessage to the main thread); none by default.
    using WakeHook = void (*)(uint32_t message);
    static void SetMainThreadWakeHook(WakeHook hook);

    static HolvarRecursiveSharedLock s_mainThreadLock;

private:
    void EnsureWorkerThread();
    void EnsureWorkerThreadLocked();
    void ReapWorkerThreadsLocked();
    void SpawnWorkerThreadLocked();
    static int32_t WorkerThreadMain(void* self);
    void RunWorkerLoop();
    void DiscardLocked(HolvarWorkerCall& call);

    Zel::ConditionVariable m_condition;
    std::deque<HolvarWorkerCall> m_queue;
    std::set<const HolvarWorkerCall*> m_running;
    std::mutex m_threadSection;
    std::set<Zel::Thread*> m_threads;
    std::atomic<double> m_referenceTime{0.0};
    Zel::WEvent m_workerEvent{false, false};
    int32_t m_priority = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int64_t> m_idleCount{0};
    const char* m_name;
};
