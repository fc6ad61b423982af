/*
 * Exercises the lock, event and wait classes under sync/, mostly by polling with a time-out of 0
 * so that a result shows state without blocking. Ownership is probed through OnOtherThread,
 * because a re-entrant lock would let the test's own thread in again. Where threads must meet, the
 * tests use events, joins or a yield loop on a visible count. The 5000 limits bound waits that
 * should succeed much sooner, while short time-outs such as 20 and 30 are meant to run out and are
 * checked against the steady clock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sync/ZelConditionVariable.h"
#include "sync/ZelCriticalSection.h"
#include "sync/ZelMultiBlock.h"
#include "sync/ZelMultiWait.h"
#include "sync/ZelMutex.h"
#include "system/ZelProcessorInfo.h"
#include "sync/ZelReadWriteLock.h"
#include "sync/ZelScopedLock.h"
#include "sync/ZelSemaphore.h"
#include "sync/ZelSpinLock.h"
#include "system/ZelThreadId.h"
#include "sync/ZelWEvent.h"
#include "sync/ZelWEventCombo.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so 29.9 ms reads as 29 and a check for at least 30 needs 30 full
// milliseconds.
int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs f on another thread and waits for it.
template <typename F>
void OnOtherThread(F f)
{
    // The join comes before the return, so f may capture the caller's locals by reference and the
    // caller can read its results without a lock.
    std::thread t(f);
    t.join();
}

TEST(ZelSyncObject, EventsResetAsTheirKindSays)
{
    // The first argument selects manual reset and the second the starting state, so this event
    // starts signalled and clears itself after one successful wait.
    Zel::WEvent autoReset(false, true);
    EXPECT_TRUE(autoReset.Lock(0));
    EXPECT_FALSE(autoReset.Lock(0)); // the first wait took the signal

    Zel::WEvent manual(true, false);
    EXPECT_FALSE(manual.Lock(0));
    ASSERT_TRUE(manual.Set());
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.Lock(0));
    ASSERT_TRUE(manual.Reset());
    EXPECT_FALSE(manual.Lock(0));

    // An event has no units to give back, so Release fails on it while Unlock still reports
    // success.
    EXPECT_FALSE(manual.Release(1));
    EXPECT_TRUE(manual.Unlock());
}

TEST(ZelSyncObject, TimedWaitGivesUpAfterItsTimeOut)
{
    Zel::WEvent never(true, false);
    const auto start = Clock::now();
    EXPECT_FALSE(never.Lock(30));
    EXPECT_GE(MsSince(start), 30);
}

TEST(ZelSyncObject, SetWakesAWaiterOnAnotherThread)
{
    Zel::WEvent go(false, false);
    Zel::WEvent done(false, false);
    std::thread waiter([&] {
        if (go.Lock(Zel::kInfinite))
            done.Set();
    });
    // The order of this call and the waiter's Lock does not matter: an auto-reset event keeps its
    // signal until a wait takes it.
    go.Set();
    EXPECT_TRUE(done.Lock(5000));
    waiter.join();
    EXPECT_FALSE(go.Lock(0)); // taken by the waiter
}

TEST(ZelSyncObject, SemaphoreCountsUnitsUpToItsMaximum)
{
    // Starts with 2 units of at most 3. Two locks leave 0, Release(2) makes 2, the refused release
    // leaves 2, and Unlock adds one to reach 3, which the three locks below use up.
    Zel::Semaphore s(2, 3);
    EXPECT_TRUE(s.Lock(0));
    EXPECT_TRUE(s.Lock(0));
    EXPECT_FALSE(s.Lock(0));
    EXPECT_TRUE(s.Release(2));
    EXPECT_FALSE(s.Release(2)); // 2 + 2 passes the maximum of 3
    EXPECT_TRUE(s.Unlock());
    EXPECT_TRUE(s.Lock(0));
    EXPECT_TRUE(s.Lock(0));
    EXPECT_TRUE(s.Lock(0));
    EXPECT_FALSE(s.Lock(0));

    // A starting count above the maximum creates no semaphore: the handle stays null and later
    // calls report failure.
    Zel::Semaphore invalid(4, 3);
    EXPECT_EQ(invalid.GetHandle(), nullptr);
    EXPECT_FALSE(invalid.Lock(0));
    EXPECT_FALSE(invalid.Release(1));
}

TEST(ZelSyncObject, MutexIsReentrantForItsOwnerOnly)
{
    Zel::Mutex m(false);
    ASSERT_TRUE(m.Lock(0));
    ASSERT_TRUE(m.Lock(0));
    bool otherGot = true;
    bool otherReleased = true;
    OnOtherThread([&] {
        otherGot = m.Lock(0);
        // Unlocking from a thread that is not the owner fails and leaves the count alone, so the
        // owner below still needs exactly two unlocks for its two locks.
        otherReleased = m.Unlock();
    });
    EXPECT_FALSE(otherGot);
    EXPECT_FALSE(otherReleased);
    EXPECT_TRUE(m.Unlock());
    EXPECT_TRUE(m.Unlock());
    EXPECT_FALSE(m.Unlock()); // no longer held
    OnOtherThread([&] {
        otherGot = m.Lock(0);
        m.Unlock();
    });
    EXPECT_TRUE(otherGot);

    // Passing true makes the constructing thread the owner at once, so one release is due without
    // any Lock call before it.
    Zel::Mutex owned(true);
    OnOtherThread([&] { otherGot = owned.Lock(0); });
    EXPECT_FALSE(otherGot);
    EXPECT_TRUE(owned.Release(1));
}

TEST(ZelSyncObject, CriticalSectionOnlyTriesUnlessTheTimeOutIsInfinite)
{
    Zel::CriticalSection cs;
    ASSERT_TRUE(cs.Lock(Zel::kInfinite));
    ASSERT_TRUE(cs.Lock(0)); // re-entrant
    bool polled = true;
    bool timed = true;
    std::atomic<bool> entered{false};
    OnOtherThread([&] {
        polled = cs.Lock(0);
        const auto start = Clock::now();
        // The limit of 400 ms lies below the requested 500 ms, so the check would fail if this
        // call really waited for its time-out.
        timed = cs.Lock(500); // a try, not a wait
        EXPECT_LT(MsSince(start), 400);
    });
    EXPECT_FALSE(polled);
    EXPECT_FALSE(timed);

    std::thread blocker([&] {
        cs.Lock(Zel::kInfinite);
        entered = true;
        cs.Unlock();
    });
    // This holds whether or not the blocker has started yet, since the section is still held twice
    // here. The join after the second unlock is what proves that the blocker got in.
    EXPECT_FALSE(entered.load());
    cs.Unlock();
    EXPECT_FALSE(entered.load()); // still held once
    cs.Unlock();
    blocker.join();
    EXPECT_TRUE(entered.load());
}

TEST(ZelSyncObject, ScopedLockReleasesOnScopeEnd)
{
    Zel::Mutex m;
    {
        Zel::ScopedLock hold(m);
        EXPECT_TRUE(hold.IsHeld());
        bool other = true;
        OnOtherThread([&] { other = m.Lock(0); });
        EXPECT_FALSE(other);
    }
    bool other = false;
    OnOtherThread([&] {
        other = m.Lock(0);
        m.Unlock();
    });
    EXPECT_TRUE(other);

    // With false the guard does not lock on construction, and its Unlock succeeds although nothing
    // is held.
    Zel::ScopedLock later(m, false);
    EXPECT_FALSE(later.IsHeld());
    EXPECT_TRUE(later.Unlock());
}

TEST(ZelSyncObject, MultiBlockOpensWhenNothingIsOutstanding)
{
    Zel::MultiBlock block(0);
    EXPECT_TRUE(block.Lock(0));
    // Two units are outstanding after this, so the first Unlock leaves 1 and the block stays shut.
    // The worker's Unlock brings it to 0 and opens it.
    block.Add(2);
    EXPECT_FALSE(block.Lock(0));
    block.Unlock();
    EXPECT_FALSE(block.Lock(0));
    std::thread worker([&] { block.Unlock(); });
    EXPECT_TRUE(block.Lock(5000));
    worker.join();
    EXPECT_TRUE(block.Lock(0)); // stays open
    EXPECT_EQ(block.GetCount(), 0);
    EXPECT_EQ(block.GetHandle(), nullptr);
}

TEST(ZelMultiWait, AnyReportsTheSignalledIndexAndMarksOnlyIt)
{
    Zel::WEvent a(false, false), b(false, false), c(false, false);
    Zel::SyncObject* objects[] = {&a, &b, &c};
    Zel::MultiWait wait(objects, 3, false);
    EXPECT_EQ(wait.Wait(0, false), Zel::MultiWait::kTimedOut);
    c.Set();
    // The result is 0x10000000 plus the index of the object that ended the wait, here 2 for c.
    EXPECT_EQ(wait.Wait(0, false), 0x10000002u);
    EXPECT_FALSE(wait.IsAcquired(0));
    EXPECT_FALSE(wait.IsAcquired(1));
    EXPECT_TRUE(wait.IsAcquired(2));
    EXPECT_FALSE(c.Lock(0)); // the wait took the auto-reset signal

    // Several ready: the lowest index wins.
    b.Set();
    c.Set();
    // Only b is consumed by this wait. The marks from the earlier wait on c do not stop the same
    // MultiWait from being used again.
    EXPECT_EQ(wait.Wait(0, false), 0x10000001u);
}

TEST(ZelMultiWait, AllTakesEveryObjectAtOnceOrNone)
{
    Zel::WEvent event(false, false);
    Zel::Semaphore units(1, 5);
    Zel::SyncObject* objects[] = {&event, &units};
    {
        Zel::MultiWait wait(objects, 2, false);
        const auto start = Clock::now();
        // The semaphore has a unit but the event is not set, so a wait for all must run to its
        // time-out.
        EXPECT_EQ(wait.Wait(20, true), Zel::MultiWait::kTimedOut);
        EXPECT_GE(MsSince(start), 20);
        EXPECT_TRUE(units.Lock(0)); // the unit was not taken by the failed wait
        units.Unlock();

        std::thread setter([&] { event.Set(); });
        // A successful wait for all returns the base value with no index to report, and both
        // objects are marked as acquired.
        EXPECT_EQ(wait.Wait(5000, true), 0x10000000u);
        setter.join();
        EXPECT_TRUE(wait.IsAcquired(0));
        EXPECT_TRUE(wait.IsAcquired(1));
        // The only unit now belongs to the wait. This check must stay inside the scope, because
        // leaving it returns the unit.
        EXPECT_FALSE(units.Lock(0));
    }
    // Destroying the wait gave the semaphore unit back.
    EXPECT_TRUE(units.Lock(0));
}

TEST(ZelMultiWait, BadObjectsFail)
{
    Zel::WEvent a(true, true);
    Zel::CriticalSection noHandle;
    Zel::SyncObject* withSection[] = {&a, &noHandle};
    Zel::MultiWait wait(withSection, 2, false);
    // The wait fails even though a is already signalled and could have satisfied a wait for any.
    EXPECT_EQ(wait.Wait(0, false), Zel::MultiWait::kFailed);

    Zel::SyncObject* twice[] = {&a, &a};
    Zel::MultiWait same(twice, 2, false);
    // Listing one object twice is refused only when waiting for all. A wait for any accepts it and
    // reports the lower index, 0.
    EXPECT_EQ(same.Wait(0, true), Zel::MultiWait::kFailed);
    EXPECT_EQ(same.Wait(0, false), 0x10000000u);
}

TEST(ZelMultiWait, WaitsForAMutexAndGivesItBack)
{
    Zel::Mutex m;
    Zel::WEvent never(true, false);
    Zel::SyncObject* objects[] = {&never, &m};
    bool otherGot = true;
    {
        // The event is never set, so only the free mutex at index 1 can end this wait. The
        // constructing thread then owns the mutex until the wait is destroyed.
        Zel::MultiWait wait(objects, 2, true); // waits now, for any
        EXPECT_TRUE(wait.IsAcquired(1));
        OnOtherThread([&] { otherGot = m.Lock(0); });
        EXPECT_FALSE(otherGot);
    }
    OnOtherThread([&] {
        otherGot = m.Lock(0);
        m.Unlock();
    });
    EXPECT_TRUE(otherGot);
}

TEST(ZelWEventSharedSemaCombo, TrueOnlyForTheSemaphore)
{
    Zel::Semaphore work(0, 100);
    Zel::WEvent quit(false, false);
    Zel::WEventSharedSemaCombo combo(&work, &quit);
    // False covers both a time-out, as here, and the quit event further down, so the result alone
    // does not tell a caller which one happened.
    EXPECT_FALSE(combo.Wait(0));
    std::thread producer([&] { work.Release(1); });
    EXPECT_TRUE(combo.Wait(5000));
    producer.join();
    quit.Set();
    EXPECT_FALSE(combo.Wait(5000));

    Zel::WEventComboEvt own;
    EXPECT_FALSE(own.Wait(0));
    own.GetEvent().Set();
    EXPECT_TRUE(own.Wait(0));
}

TEST(ZelSpinLock, ExcludesAndPolls)
{
    // Runs the same checks on both variants: told of 8 processors the lock has no fallback, told
    // of 1 it has one.
    for (uint32_t processors : {8u, 1u}) {
        SCOPED_TRACE(processors);
        Zel::SpinLock lock(processors);
        EXPECT_EQ(lock.HasFallback(), processors == 1);
        EXPECT_TRUE(lock.Lock(0)); // a poll takes a free lock
        bool other = true;
        OnOtherThread([&] { other = lock.Lock(0); });
        EXPECT_FALSE(other);
        lock.Unlock();

        int64_t counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 20000; ++i) {
                    lock.Lock();
                    // The counter is deliberately not atomic. Only the lock keeps increments from
                    // being lost, so 4 threads of 20000 rounds must give exactly 80000.
                    ++counter;
                    lock.Unlock();
                }
            });
        }
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(counter, 80000);
    }
}

TEST(ZelSpinLock, FallsBackOnlyOnOneProcessor)
{
    Zel::SpinLock detected;
    EXPECT_EQ(detected.HasFallback(), Zel::EnsureProcessorInfo().usableProcessors <= 1);
}

TEST(ZelSpinLock, TimedLockGivesUp)
{
    Zel::SpinLock lock(8);
    lock.Lock();
    bool got = true;
    int64_t waited = 0;
    OnOtherThread([&] {
        const auto start = Clock::now();
        got = lock.Lock(20);
        waited = MsSince(start);
    });
    EXPECT_FALSE(got);
    EXPECT_GE(waited, 20);
    lock.Unlock();
}

// Waits until n waiters are listed.
void AwaitWaiters(Zel::ConditionVariable& cv, int32_t n)
{
    // Watches the waiter list instead of sleeping for a guessed time. It has no time-out and
    // returns only when the count is exactly n.
    while (cv.GetWaiterCount() != n)
        std::this_thread::yield();
}

TEST(ZelConditionVariable, NotifyOneWakesTheOldestWaiter)
{
    Zel::ConditionVariable cv;
    std::vector<int> woken;
    auto waiter = [&](int id) {
        cv.Lock();
        cv.Wait();
        woken.push_back(id);
        cv.Unlock();
    };
    std::thread first(waiter, 1);
    // The second thread starts only after the first is listed. That fixes which waiter is the
    // oldest and makes the expected order certain.
    AwaitWaiters(cv, 1);
    std::thread second(waiter, 2);
    AwaitWaiters(cv, 2);

    cv.NotifyOne();
    AwaitWaiters(cv, 1);
    first.join();
    cv.Lock();
    EXPECT_EQ(woken, std::vector<int>{1});
    // The second waiter needs the mutex back before it can record its id, so it stays blocked
    // until the Unlock below. Joining it before that Unlock would deadlock.
    cv.NotifyAll(); // re-entrant: the caller holds the mutex
    cv.Unlock();
    second.join();
    EXPECT_EQ(woken, (std::vector<int>{1, 2}));

    cv.NotifyAll(); // nobody listed: nothing happens
    EXPECT_EQ(cv.GetWaiterCount(), 0);
}

TEST(ZelConditionVariable, WaitUntilEndsAtTheDeadline)
{
    Zel::ConditionVariable cv;
    cv.Lock();
    const auto start = Clock::now();
    // One millisecond is 10000 units here, so the deadline is 30 ms ahead. The elapsed time comes
    // from the steady clock, and the check of 29 leaves one millisecond between the two.
    EXPECT_FALSE(cv.WaitUntil(Zel::ConditionVariable::SystemTimeNow() + 30 * 10000));
    EXPECT_GE(MsSince(start), 29);
    // The timed-out waiter must have left the list. Otherwise the notifier below would see a count
    // of 1 at once and notify before the second wait began.
    EXPECT_EQ(cv.GetWaiterCount(), 0);

    std::thread notifier([&] {
        AwaitWaiters(cv, 1);
        cv.NotifyAll();
    });
    EXPECT_TRUE(cv.WaitUntil(Zel::ConditionVariable::SystemTimeNow() + 5000ULL * 10000));
    cv.Unlock();
    notifier.join();
}

TEST(ZelReadWriteLock, ExclusiveHolderReentersAndKeepsOthersOut)
{
    Zel::ReadWriteLock rw;
    rw.Lock(true);
    rw.Lock(false); // shared while exclusive: no block
    rw.Lock(true);  // exclusive again
    EXPECT_TRUE(rw.IsReader(Zel::GetCurrentThreadId()));
    bool other = true;
    OnOtherThread([&] { other = rw.TryLockShared() || rw.TryLockExclusive(); });
    EXPECT_FALSE(other);
    // Each Unlock names the kind of hold it ends. After these two, one exclusive hold of the three
    // remains, and other threads are still refused.
    rw.Unlock(true);
    rw.Unlock(false);
    OnOtherThread([&] { other = rw.TryLockShared(); });
    EXPECT_FALSE(other);
    rw.Unlock(true);
    OnOtherThread([&] {
        other = rw.TryLockShared();
        if (other)
            rw.UnlockShared();
    });
    EXPECT_TRUE(other);
    EXPECT_FALSE(rw.IsReader(Zel::GetCurrentThreadId()));
}

TEST(ZelReadWriteLock, WriterWaitsForReadersAndKeepsNewReadersOut)
{
    Zel::ReadWriteLock rw;
    rw.LockShared();
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        rw.LockExclusive();
        writerIn = true;
        rw.Unlock(true);
    });
    // Once the writer is counted, another thread's try fails while this
    // reader may still take it again.
    bool other = true;
    // Until the writer is counted, the probe succeeds and must release its shared hold again, or
    // that hold would keep the writer out.
    for (;;) {
        OnOtherThread([&] {
            other = rw.TryLockShared();
            if (other)
                rw.UnlockShared();
        });
        if (!other)
            break;
        std::this_thread::yield();
    }
    EXPECT_FALSE(writerIn.load());
    // A reader that already holds the lock is let in past the waiting writer. If it had to queue
    // behind that writer, each would wait for the other.
    EXPECT_TRUE(rw.TryLockShared()); // re-entrant reader
    rw.UnlockShared();
    EXPECT_FALSE(writerIn.load());
    rw.UnlockShared();
    writer.join();
    EXPECT_TRUE(writerIn.load());

    // Many readers share it: each reaches the countdown while holding it, so
    // the countdown opens only when all four hold it at once.
    std::vector<std::thread> readers;
    Zel::MultiBlock allIn(4);
    std::atomic<int> passed{0};
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            rw.LockShared();
            allIn.Unlock();
            // If the lock let in fewer than four readers at once, the countdown could not reach 0
            // while they held it, and passed would end below 4.
            if (allIn.Lock(5000))
                ++passed;
            rw.UnlockShared();
        });
    }
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(passed.load(), 4);
}

} // namespace
