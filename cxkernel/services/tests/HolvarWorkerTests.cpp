#include "time/CXTestClock.h"
#include "threads/CXThread.h"
#include "sync/HolvarLockOwner.h"
#include "locks/HolvarLockWaits.h"
#include "locks/HolvarTaskLock.h"
#include "workers/HolvarWorker.h"
#include "workers/KOBPumpMainThread.h"
#include "sync/SharedLock.h"
#include "system/ZelThreadId.h"

#include "EngineLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace {

template <typename F>
void WaitFor(F condition)
{
    while (!condition())
        std::this_thread::yield();
}

// Pumps the main thread's service step until the condition holds.
template <typename F>
void PumpUntil(F condition)
{
    while (!condition()) {
        KOBPumpMainThread();
        std::this_thread::yield();
    }
}

class HolvarWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        m_worker = HolvarWorker::CreateSingleton();
    }
    void TearDown() override { HolvarWorker::DestroySingleton(); }

    // A callback that records the thread it ran on and answers 1.
    TCXCallback Recorder(std::atomic<uint32_t>* thread)
    {
        return TCXCallback(new TCXCallbackBoostBool([thread](void*) {
            thread->store(Zel::GetCurrentThreadId());
            return true;
        }));
    }

    HolvarWorker* m_worker = nullptr;
    EngineLogCapture m_log;
};

TEST_F(HolvarWorkerTest, MainThreadHoldsTheMainThreadLockForTheRun)
{
    EXPECT_EQ(HolvarWorker::s_mainThreadLock.FirstHolder(), Zel::GetCurrentThreadId());
    EXPECT_TRUE(HolvarWorker::s_mainThreadLock.IsExclusive());
    EXPECT_EQ(HolvarWorker::Singleton(), m_worker);
    EXPECT_STREQ(m_worker->Name(), "singleton");
}

TEST_F(HolvarWorkerTest, CallsForTheCallingThreadsOwnSideRunAtOnce)
{
    const uint32_t self = Zel::GetCurrentThreadId();
    std::atomic<uint32_t> ranOn{0};
    EXPECT_TRUE(m_worker->CallTask(HolvarWorker::kMainThread, Recorder(&ranOn), nullptr));
    EXPECT_EQ(ranOn.load(), self);
    std::thread([&] {
        std::atomic<uint32_t> there{0};
        EXPECT_TRUE(m_worker->CallTask(0, Recorder(&there), nullptr));
        EXPECT_EQ(there.load(), Zel::GetCurrentThreadId());
    }).join();
    EXPECT_FALSE(m_worker->HasPendingCalls());
}

TEST_F(HolvarWorkerTest, WorkersSynchronousCallOntoTheMainThreadCompletesWhileItPumps)
{
    const uint32_t main = Zel::GetCurrentThreadId();
    std::atomic<uint32_t> ranOn{0};
    std::atomic<int> answer{-1};
    std::thread caller(
        [&] { answer = m_worker->CallTask(HolvarWorker::kMainThread, Recorder(&ranOn), &ranOn) ? 1 : 0; });
    // The call is queued first and the main thread's event set just after.
    WaitFor([&] { return m_worker->HasPendingCalls() && HolvarWorker::WaitMainThreadEvent(0); });
    // The caller's wait is published on the main-thread lock while it is queued.
    EXPECT_EQ(HolvarLockWaits::Process().Count(), 1u);
    PumpUntil([&] { return answer.load() != -1; });
    caller.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(ranOn.load(), main);
    EXPECT_EQ(HolvarLockWaits::Process().Count(), 0u);
    EXPECT_FALSE(HolvarWorker::WaitMainThreadEvent(0)); // the pump reset it
}

TEST_F(HolvarWorkerTest, AsynchronousCallsGoWhereTheirFlagsSay)
{
    std::atomic<uint32_t> toWorker{0};
    std::atomic<uint32_t> toMain{0};
    std::thread([&] {
        EXPECT_TRUE(m_worker->CallTask(HolvarWorker::kAsync, Recorder(&toWorker), nullptr));
        EXPECT_TRUE(m_worker->CallTask(HolvarWorker::kAsync | HolvarWorker::kMainThread, Recorder(&toMain), nullptr));
    }).join();
    // The worker call gets a worker thread of its own.
    WaitFor([&] { return toWorker.load() != 0; });
    EXPECT_NE(toWorker.load(), Zel::GetCurrentThreadId());
    EXPECT_GE(m_worker->ThreadCount(), 1u);
    EXPECT_EQ(toMain.load(), 0u);
    PumpUntil([&] { return toMain.load() != 0; });
    EXPECT_EQ(toMain.load(), Zel::GetCurrentThreadId());
}

TEST_F(HolvarWorkerTest, BookkeepingPumpRunsNothingAndAMainAndWorkerCallRunsNowhere)
{
    std::atomic<uint32_t> ranOn{0};
    m_worker->CallTask(HolvarWorker::kAsync | HolvarWorker::kMainThread, Recorder(&ranOn), nullptr);
    EXPECT_TRUE(HolvarWorker::WaitMainThreadEvent(0));
    EXPECT_EQ(m_worker->InternalCallTask2(HolvarWorker::kBookkeepingOnly), 0u);
    EXPECT_FALSE(HolvarWorker::WaitMainThreadEvent(0));
    EXPECT_EQ(ranOn.load(), 0u);
    EXPECT_EQ(m_worker->InternalCallTask2(0), 0u); // ran it, none left
    EXPECT_NE(ranOn.load(), 0u);

    std::atomic<uint32_t> nowhere{0};
    int token = 0;
    m_worker->CallTask(HolvarWorker::kAsync | HolvarWorker::kMainThread | HolvarWorker::kWorkerThread,
                       Recorder(&nowhere), &token);
    EXPECT_EQ(m_worker->InternalCallTask2(0), 0u);
    EXPECT_TRUE(m_worker->HasPendingCalls());
    m_worker->CancelCalls(&token, true);
    EXPECT_FALSE(m_worker->HasPendingCalls());
    EXPECT_EQ(nowhere.load(), 0u);
}

TEST_F(HolvarWorkerTest, CancellingAWaitedCallAnswersItsCallerAsCancelled)
{
    int token = 0;
    SharedLock held;
    ASSERT_TRUE(held.TryLock(true));
    std::atomic<int> answer{-1};
    std::thread caller([&] {
        std::atomic<uint32_t> ranOn{0};
        answer = m_worker->CallTask(HolvarWorker::kMainThread, Recorder(&ranOn), &token, &held) ? 1 : 0;
    });
    WaitFor([&] { return m_worker->HasPendingCalls(); });
    m_worker->CancelCalls(&token, true);
    caller.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(held.Holders(), 0); // the submitter's lock was given back
    EXPECT_EQ(HolvarLockWaits::Process().Count(), 0u);
}

TEST_F(HolvarWorkerTest, DestroyingTheWorkerAnswersWaitingCallers)
{
    std::atomic<int> answer{-1};
    std::thread caller([&] {
        std::atomic<uint32_t> ranOn{0};
        answer = m_worker->CallTask(HolvarWorker::kMainThread, Recorder(&ranOn), nullptr) ? 1 : 0;
    });
    WaitFor([&] { return m_worker->HasPendingCalls(); });
    HolvarWorker::DestroySingleton();
    caller.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(HolvarWorker::s_mainThreadLock.Holds(), 0);
    m_worker = HolvarWorker::CreateSingleton();
}

TEST_F(HolvarWorkerTest, CallerLendsItsOwnerSoTheCallCanReenterItsTaskLock)
{
    HolvarRecursiveSharedLock taskLock;
    // Main holds the task lock and asks a worker thread to run a call that
    // takes it again.
    ASSERT_TRUE(HolvarTaskLock::LockNoDeadlock(taskLock, true));
    std::atomic<int> reentered{-1};
    std::atomic<uint64_t> ownerSeen{0};
    TCXCallback call(new TCXCallbackBoostBool([&](void*) {
        ownerSeen = LockOwnerForCurrentThread();
        reentered = HolvarTaskLock::TryLock(taskLock, true) ? 1 : 0;
        if (reentered == 1)
            HolvarTaskLock::Unlock(taskLock);
        return true;
    }));
    EXPECT_TRUE(m_worker->CallTask(HolvarWorker::kWorkerThread, call, nullptr));
    EXPECT_EQ(reentered.load(), 1);
    EXPECT_EQ(ownerSeen.load(), Zel::GetCurrentThreadId());
    EXPECT_TRUE(HolvarTaskLock::Unlock(taskLock));
    // An asynchronous call has no waiting caller: the worker thread runs it
    // as its own owner again.
    std::atomic<uint64_t> later{0};
    m_worker->CallTask(HolvarWorker::kAsync, TCXCallback(new TCXCallbackBoostBool([&](void*) {
                           later = LockOwnerForCurrentThread() == Zel::GetCurrentThreadId() ? 1 : 2;
                           return true;
                       })),
                       nullptr);
    WaitFor([&] { return later.load() != 0; });
    EXPECT_EQ(later.load(), 1u);
}

TEST_F(HolvarWorkerTest, MainThreadWaitingForATaskLockHeldByItsCallerIsADeadlock)
{
    HolvarRecursiveSharedLock taskLock;
    const uint64_t mainOwner = LockOwnerForCurrentThread();
    std::atomic<bool> locked{false};
    std::atomic<int> answer{-1};
    std::atomic<bool> ran{false};
    std::thread caller([&] {
        ASSERT_TRUE(HolvarTaskLock::LockNoDeadlock(taskLock, true));
        locked = true;
        // Once the main thread waits for the task lock, a synchronous call
        // onto the main thread closes the cycle: the caller sees it at once.
        WaitFor([&] { return HolvarLockWaits::Process().WaitedLock(mainOwner) == &taskLock; });
        answer = m_worker->CallTask(HolvarWorker::kMainThread, TCXCallback(new TCXCallbackBoostBool([&](void*) {
                                        ran = true;
                                        return true;
                                    })),
                                    nullptr)
                     ? 1
                     : 0;
        HolvarTaskLock::Unlock(taskLock);
    });
    WaitFor([&] { return locked.load(); });
    // Blocks until its own check sees the caller's published wait.
    EXPECT_FALSE(HolvarTaskLock::LockNoDeadlock(taskLock, true));
    EXPECT_EQ(m_log.Count("HolvarTaskLock::LockNoDeadlock> deadlock detected, abandoning lock attempt!"), 1u);
    EXPECT_GE(m_log.Count("HasDeadlock> target lock is waiting on us"), 1u);
    PumpUntil([&] { return answer.load() != -1; });
    caller.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(taskLock.Holds(), 0);
    // The caller reports the cycle as well only when its own check ran before
    // the main thread gave up its wait; never more than once.
    const size_t callerReports = m_log.Count("HolvarWorker::CallTask> possible main-thread deadlock condition?");
    EXPECT_LE(callerReports, 1u);
    EXPECT_GE(m_log.Count("HasDeadlock> target lock is waiting on us"), 1u + callerReports);
    EXPECT_EQ(HolvarLockWaits::Process().Count(), 0u);
}

TEST_F(HolvarWorkerTest, FifthWorkerThreadWaitsForFiveSecondsOfTheApplicationClock)
{
    CXTestClock clock;
    clock.Install();
    KOBPumpMainThread();
    std::barrier release(6);
    std::atomic<int> started{0};
    TCXCallback blocker(new TCXCallbackBoostBool([&](void*) {
        started.fetch_add(1);
        release.arrive_and_wait();
        return true;
    }));
    for (int i = 0; i < 4; ++i)
        m_worker->CallTask(HolvarWorker::kAsync, blocker, nullptr);
    WaitFor([&] { return started.load() == 4; });
    EXPECT_EQ(m_worker->ThreadCount(), 4u);
    m_worker->CallTask(HolvarWorker::kAsync, blocker, nullptr);
    KOBPumpMainThread();
    EXPECT_EQ(m_worker->ThreadCount(), 4u);
    clock.AdvanceMillis(5100);
    KOBPumpMainThread(); // the application clock moves; the main pump sees the skipped call
    EXPECT_GT(KOBApplicationClock(), 5.0);
    WaitFor([&] { return started.load() == 5; });
    EXPECT_EQ(m_worker->ThreadCount(), 5u);
    release.arrive_and_wait();
    m_worker->StopWorkerThreads();
    EXPECT_EQ(m_worker->ThreadCount(), 0u);
}

TEST_F(HolvarWorkerTest, IdleWorkerThreadsRetireAfterThirtySeconds)
{
    CXTestClock clock;
    clock.Install();
    std::atomic<int> ran{0};
    m_worker->CallTask(HolvarWorker::kAsync, TCXCallback(new TCXCallbackBoostBool([&](void*) {
                           ran = 1;
                           return true;
                       })),
                       nullptr);
    WaitFor([&] { return ran.load() == 1 && m_worker->IdleCount() == 1; });
    clock.AdvanceMillis(30001);
    // Nothing else wakes the idle thread: it leaves its wait and retires.
    WaitFor([&] { return m_worker->IdleCount() == 0; });
    m_worker->StopWorkerThreads();
    EXPECT_EQ(m_worker->ThreadCount(), 0u);
}

} // namespace
