#include "time/CXTestClock.h"
#include "threads/CXThread.h"
#include "sync/CountedCriticalSection.h"
#include "sync/CountedMutex.h"
#include "locks/HolvarLockWaits.h"
#include "locks/HolvarRecursiveSharedLock.h"
#include "sync/SharedLock.h"
#include "system/ZelThreadCountTable.h"
#include "system/ZelThreadId.h"

#include "EngineLogCapture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Lock = HolvarRecursiveSharedLock;

class HolvarLockTest : public ::testing::Test
{
protected:
    void SetUp() override { CXThreadInitMain(); }
    EngineLogCapture m_log;
};

// Waits (without sleeping a fixed time) until the condition holds.
template <typename F>
void WaitFor(F condition)
{
    while (!condition())
        std::this_thread::yield();
}

TEST_F(HolvarLockTest, ExclusiveOwnerReentersAndOnlyTheLastUnlockFreesTheLock)
{
    Lock lock;
    EXPECT_TRUE(lock.TryLock(1, true));
    EXPECT_TRUE(lock.TryLock(1, false));
    EXPECT_TRUE(lock.TryLock(1, true));
    EXPECT_FALSE(lock.TryLock(2, false));
    EXPECT_FALSE(lock.TryLock(2, true));
    EXPECT_EQ(lock.Holds(), 3);
    EXPECT_EQ(lock.HoldsOf(1), 3);
    EXPECT_FALSE(lock.Unlock(1));
    EXPECT_FALSE(lock.Unlock(1));
    EXPECT_TRUE(lock.IsExclusive());
    EXPECT_TRUE(lock.Unlock(1));
    EXPECT_FALSE(lock.IsExclusive());
    EXPECT_EQ(lock.FirstHolder(), Lock::kNobody);
    EXPECT_TRUE(lock.TryLock(2, false));
}

TEST_F(HolvarLockTest, SharedHoldIsNeverUpgraded)
{
    Lock lock;
    ASSERT_TRUE(lock.TryLock(1, false));
    EXPECT_FALSE(lock.TryLock(1, true));
    EXPECT_EQ(m_log.Count("HolvarRecursiveSharedLock::TryLock> upgrading from shared-lock to exclusive-lock would "
                          "cause deadlock"),
              1u);
    // With another owner sharing, the refusal is silent.
    ASSERT_TRUE(lock.TryLock(2, false));
    m_log.Take();
    EXPECT_FALSE(lock.TryLock(1, true));
    EXPECT_EQ(m_log.Take().size(), 0u);
    lock.Unlock(2);

    // As the only holder, a checked wait ends at its first check.
    HolvarLockWaits& waits = HolvarLockWaits::Process();
    EXPECT_FALSE(lock.Lock(1, true, -1, true));
    EXPECT_GE(m_log.Count("HasDeadlock> target lock is waiting on us"), 1u);
    EXPECT_FALSE(waits.IsPublished(1));
    EXPECT_EQ(lock.WaitingExclusive(), 0);
}

TEST_F(HolvarLockTest, UnlockByAnOwnerThatHoldsNothingIsRefused)
{
    Lock lock;
    ASSERT_TRUE(lock.TryLock(1, false));
    ASSERT_TRUE(lock.TryLock(2, false));
    EXPECT_FALSE(lock.Unlock(3));
    EXPECT_FALSE(lock.Unlock(3));
    EXPECT_EQ(m_log.Count("HolvarRecursiveSharedLock::Unlock> owner 3 holds no lock"), 2u);
    EXPECT_EQ(lock.Holds(), 2);
    EXPECT_TRUE(lock.IsHeldBy(1));
    EXPECT_FALSE(lock.Unlock(1));
    EXPECT_TRUE(lock.Unlock(2));
}

TEST_F(HolvarLockTest, FifthSharedOwnerGoesToTheMapAndFirstHolderStaysInline)
{
    Lock lock;
    for (uint64_t owner : {50u, 40u, 30u, 20u, 5u})
        ASSERT_TRUE(lock.TryLock(owner, false));
    EXPECT_EQ(lock.FirstHolder(), 50u);
    lock.Unlock(50); // the last inline owner (20) moves into the first place
    EXPECT_EQ(lock.FirstHolder(), 20u);
    for (uint64_t owner : {20u, 40u, 30u})
        lock.Unlock(owner);
    EXPECT_EQ(lock.FirstHolder(), 5u); // only the map is left
}

TEST_F(HolvarLockTest, WaitingWriterKeepsNewReadersOutUnlessTheyMayOvertake)
{
    Lock lock;
    ASSERT_TRUE(lock.TryLock(1, false));
    std::atomic<bool> granted{false};
    std::thread writer([&] { granted = lock.Lock(2, true, -1, false); });
    WaitFor([&] { return lock.WaitingExclusive() == 1; });
    EXPECT_FALSE(lock.TryLock(3, false));
    EXPECT_TRUE(lock.TryLock(1, false)); // re-entry of a holder is granted
    EXPECT_TRUE(lock.TryLock(3, false, true));
    EXPECT_FALSE(granted.load());
    lock.Unlock(3);
    lock.Unlock(1);
    lock.Unlock(1);
    writer.join();
    EXPECT_TRUE(granted.load());
    EXPECT_EQ(lock.FirstHolder(), 2u);
    EXPECT_EQ(lock.WaitingExclusive(), 0);
    lock.Unlock(2);
}

TEST_F(HolvarLockTest, TimeoutsRunOnTheKernelClock)
{
    CXTestClock clock;
    clock.Install();
    Lock lock;
    ASSERT_TRUE(lock.TryLock(1, true));
    const uint64_t published = HolvarLockWaits::Process().Count();
    EXPECT_FALSE(lock.Lock(2, true, 0, true)); // one try: nothing published or counted
    EXPECT_EQ(HolvarLockWaits::Process().Count(), published);
    EXPECT_EQ(lock.WaitingExclusive(), 0);

    const int64_t before = clock.MonotonicNanos();
    EXPECT_FALSE(lock.Lock(2, false, 1000, false));
    EXPECT_GE(clock.MonotonicNanos() - before, 1000 * 1000000LL);
    EXPECT_EQ(lock.WaitingExclusive(), 0);
}

TEST_F(HolvarLockTest, TwoThreadsTakingTwoLocksInOppositeOrderGetTheDeadlockReport)
{
    Lock a, b;
    HolvarLockWaits& waits = HolvarLockWaits::Process();
    std::barrier both(2);
    std::atomic<uint64_t> firstOwner{0};
    std::atomic<int> firstResult{-1};
    std::atomic<int> secondResult{-1};

    std::thread first([&] {
        const uint64_t self = Zel::GetCurrentThreadId();
        firstOwner = self;
        ASSERT_TRUE(a.TryLock(self, true));
        both.arrive_and_wait(); // both hold their first lock
        firstResult = b.Lock(self, true, -1, true) ? 1 : 0;
        if (firstResult == 1)
            b.Unlock(self);
        a.Unlock(self);
    });
    std::thread second([&] {
        const uint64_t self = Zel::GetCurrentThreadId();
        ASSERT_TRUE(b.TryLock(self, true));
        both.arrive_and_wait();
        // The first thread's wait is published before this one asks, so this
        // thread is the one whose check closes the cycle.
        WaitFor([&] { return waits.WaitedLock(firstOwner.load()) == &b; });
        secondResult = a.Lock(self, true, -1, true) ? 1 : 0;
        if (secondResult == 1)
            a.Unlock(self);
        b.Unlock(self);
    });
    second.join();
    first.join();
    // The second thread's check closes the cycle, unless the first thread's
    // next retry saw both waits published before it: then the first gives up
    // and the second gets its lock. Either way one side reports the cycle.
    ASSERT_NE(firstResult.load(), -1);
    ASSERT_NE(secondResult.load(), -1);
    EXPECT_TRUE(firstResult.load() == 0 || secondResult.load() == 0);
    EXPECT_GE(m_log.Count("HasDeadlock> target lock is waiting on us"), 1u);
    EXPECT_GE(m_log.Count("LogDeadlock> waiting thread"), 1u);
    EXPECT_FALSE(waits.IsPublished(firstOwner.load()));
    EXPECT_EQ(a.Holds() + b.Holds(), 0);
}

// The walk as a function of the published waits, on a table of its own.
struct Chain
{
    explicit Chain(int n) : locks(static_cast<size_t>(n))
    {
        for (auto& l : locks)
            l = std::make_unique<Lock>();
    }
    Lock& operator[](int i) { return *locks[static_cast<size_t>(i)]; }
    std::vector<std::unique_ptr<Lock>> locks;
};

TEST_F(HolvarLockTest, DeadlockWalkOverPublishedWaits)
{
    struct Case
    {
        const char* name;
        bool exclusive;       // the waiter's mode
        bool closeTheCycle;   // owner 3 waits on lock 0, held by the waiter
        bool sharedHoldOfMid; // lock 1 is held shared instead of exclusively
        bool midNotWaiting;   // owner 2 has no published wait
        bool expected;
    };
    const Case cases[] = {
        {"cycle through the waiter", true, true, false, false, true},
        {"chain that ends in a holder that does not wait", true, false, false, false, false},
        {"shared waiter stops at a shared hold", false, true, true, false, false},
        {"exclusive waiter walks through a shared hold", true, true, true, false, true},
        {"holder not waiting", true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Owner 1 (the waiter) holds lock 0 and waits on lock 1; owner 2
        // holds lock 1 and waits on lock 2; owner 3 holds lock 2 and waits
        // on lock 0 (or on nothing).
        Chain locks(3);
        HolvarLockWaits waits;
        ASSERT_TRUE(locks[0].TryLock(1, true));
        ASSERT_TRUE(locks[1].TryLock(2, !c.sharedHoldOfMid));
        ASSERT_TRUE(locks[2].TryLock(3, true));
        waits.Publish(&locks[1], 1);
        if (!c.midNotWaiting)
            waits.Publish(&locks[2], 2);
        if (c.closeTheCycle)
            waits.Publish(&locks[0], 3);
        EXPECT_EQ(waits.HasDeadlock(&locks[1], 1, c.exclusive), c.expected);
        EXPECT_FALSE(waits.HasDeadlock(&locks[1], 99, c.exclusive)); // not waiting: no walk
    }
}

TEST_F(HolvarLockTest, LongChainsAndOtherProcessesCountAsDeadlocks)
{
    CXTestClock clock; // the external-process retries sleep 100 ms each
    clock.Install();
    {
        Chain locks(131);
        HolvarLockWaits waits;
        // Owner i + 1 holds lock i and waits on lock i + 1; the waiter (owner
        // 1000) waits on lock 0, which it does not hold.
        for (int i = 0; i < 131; ++i) {
            ASSERT_TRUE(locks[i].TryLock(static_cast<uint64_t>(i + 1), true));
            if (i < 130)
                waits.Publish(&locks[i + 1], static_cast<uint64_t>(i + 1));
        }
        waits.Publish(&locks[0], 1000);
        EXPECT_TRUE(waits.HasDeadlock(&locks[0], 1000, true));
        EXPECT_EQ(m_log.Count("HasDeadlock> target lock appears to be deadlocked"), 1u);
    }
    {
        Lock lock;
        HolvarLockWaits waits;
        ASSERT_TRUE(lock.TryLock(Lock::kOtherProcess, true));
        waits.Publish(&lock, 7);
        const uint64_t sleeps = clock.SleepCount();
        EXPECT_TRUE(waits.HasDeadlock(&lock, 7, false));
        EXPECT_EQ(clock.SleepCount() - sleeps, 49u);
        EXPECT_EQ(m_log.Count("HasDeadlock> target lock is waiting on an external process"), 1u);
    }
}

TEST_F(HolvarLockTest, PublicationBookkeepingAndTheOneTimeStateDump)
{
    Lock lock;
    HolvarLockWaits waits;
    ASSERT_TRUE(lock.TryLock(5, true));
    waits.Unpublish(&lock, 9);
    EXPECT_EQ(m_log.Count("UnpublishLockWait> no lock-wait published"), 1u);
    waits.Publish(&lock, 9);
    waits.Publish(&lock, 9); // duplicate: logged, replaced, and the states dumped
    EXPECT_EQ(m_log.Count("PublishLockWait> (duplicate lock)"), 1u);
    EXPECT_EQ(m_log.Count("LogAllLockStates> begins"), 1u);
    EXPECT_EQ(m_log.Count("effectiveThread=9 lock=<lock>"), 1u);
    EXPECT_EQ(m_log.Count("currentLockHolderThread=5"), 1u);
    EXPECT_EQ(waits.Count(), 1u);
    waits.LogAllLockStates();
    waits.LogAllLockStates();
    EXPECT_EQ(m_log.Count("LogAllLockStates> begins"), 1u);
    waits.Unpublish(&lock, 9);
    EXPECT_EQ(waits.Count(), 0u);
}

// A thread that runs one step at a time for the test, so that threads that
// take a lock as their own owners can be driven in a set order.
class Actor
{
public:
    Actor()
        : m_thread([this] {
              m_self = Zel::GetCurrentThreadId();
              std::unique_lock<std::mutex> hold(m_mutex);
              for (;;) {
                  m_wake.wait(hold, [this] { return m_job || m_stop; });
                  if (m_job) {
                      m_job();
                      m_job = nullptr;
                      m_wake.notify_all();
                  } else {
                      return;
                  }
              }
          })
    {
        Run([] {});
    }
    ~Actor()
    {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    uint64_t Self() const { return m_self; }
    void Run(std::function<void()> job)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_job = std::move(job);
        m_wake.notify_all();
        m_wake.wait(hold, [this] { return !m_job; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_job;
    bool m_stop = false;
    uint64_t m_self = 0;
    std::thread m_thread;
};

// Threads that take the lock shared as their own owners keep the owner
// table's order (first four in arrival order, a leaver's place taken by the
// last of them, later owners in the map), with or without a query between
// steps.
TEST_F(HolvarLockTest, SharedThreadsKeepTheOwnerTableOrder)
{
    struct Step
    {
        int actor;
        bool take;
    };
    const Step steps[] = {{0, true}, {1, true},  {2, true},  {3, true},  {0, false}, {4, true},
                          {1, true}, {1, true},  {5, true},  {2, false}, {3, false}, {1, false},
                          {0, true}, {4, false}, {1, false}, {1, false}, {5, false}, {0, false}};
    for (const bool queryEachStep : {false, true}) {
        SCOPED_TRACE(queryEachStep ? "queried each step" : "queried at the end");
        std::vector<std::unique_ptr<Actor>> actors;
        for (int i = 0; i < 6; ++i)
            actors.push_back(std::make_unique<Actor>());
        Lock lock;
        Zel::ThreadCountTable model;
        int32_t holds = 0;
        auto check = [&] {
            EXPECT_EQ(lock.FirstHolder(), model.First());
            EXPECT_EQ(lock.Holds(), holds);
            EXPECT_FALSE(lock.IsExclusive());
            for (const auto& a : actors)
                EXPECT_EQ(lock.HoldsOf(a->Self()), model.Contains(a->Self()) ? model.Get(a->Self()) : 0);
        };
        for (const Step& s : steps) {
            Actor& a = *actors[size_t(s.actor)];
            bool result = false;
            a.Run([&] { result = s.take ? lock.TryLock(a.Self(), false) : lock.Unlock(a.Self()); });
            if (s.take) {
                EXPECT_TRUE(result);
                ++model.Get(a.Self());
                ++holds;
            } else {
                if (--model.Get(a.Self()) == 0)
                    model.Remove(a.Self());
                --holds;
                EXPECT_EQ(result, holds == 0);
            }
            if (queryEachStep)
                check();
        }
        check();
        EXPECT_EQ(lock.FirstHolder(), Lock::kNobody);
    }
}

// A hold a thread took as its own owner may be released by another thread
// acting for it; the owner's own release is then refused, and an upgrade is
// refused and logged as for any owner.
TEST_F(HolvarLockTest, SharedThreadHoldsAreReleasedForTheirOwnerAndNeverUpgraded)
{
    Lock lock;
    Actor owner;
    const uint64_t self = owner.Self();
    owner.Run([&] { EXPECT_TRUE(lock.TryLock(self, false)); });
    owner.Run([&] { EXPECT_FALSE(lock.TryLock(self, true)); });
    EXPECT_EQ(m_log.Count("HolvarRecursiveSharedLock::TryLock> upgrading from shared-lock to exclusive-lock would "
                          "cause deadlock"),
              1u);
    EXPECT_TRUE(lock.IsHeldBy(self));
    EXPECT_TRUE(lock.Unlock(self)); // this thread acts for the owner
    EXPECT_FALSE(lock.IsHeldBy(self));
    owner.Run([&] { EXPECT_FALSE(lock.Unlock(self)); });
    EXPECT_EQ(m_log.Count("holds no lock; unlock refused"), 1u);
    // A waiting writer keeps the owner's new take out; its re-entry is let in.
    owner.Run([&] { EXPECT_TRUE(lock.TryLock(self, false)); });
    std::atomic<bool> granted{false};
    std::thread writer([&] { granted = lock.Lock(Zel::GetCurrentThreadId(), true, -1, false); });
    WaitFor([&] { return lock.WaitingExclusive() == 1; });
    owner.Run([&] { EXPECT_TRUE(lock.TryLock(self, false)); });
    Actor newcomer;
    newcomer.Run([&] { EXPECT_FALSE(lock.TryLock(newcomer.Self(), false)); });
    EXPECT_EQ(lock.HoldsOf(self), 2);
    owner.Run([&] {
        EXPECT_FALSE(lock.Unlock(self));
        EXPECT_TRUE(lock.Unlock(self));
    });
    writer.join();
    EXPECT_TRUE(granted.load());
    EXPECT_TRUE(lock.IsExclusive());
    EXPECT_EQ(lock.Holds(), 1);
}

// Threads past the word's four places are the owner table's map part: with
// the lock left alone between steps or queried (which moves every hold into
// the table and back), each keeps its own holds, the first holder is the
// smallest of them once the first four are gone, and a waiting writer lets
// only their re-entries in.
TEST_F(HolvarLockTest, SharedThreadsPastTheFourPlacesKeepTheirHoldsAndTheWriterWaits)
{
    constexpr int kActors = 12;
    for (const bool queryBetween : {false, true}) {
        SCOPED_TRACE(queryBetween ? "queried between steps" : "left alone between steps");
        std::vector<std::unique_ptr<Actor>> actors;
        for (int i = 0; i < kActors; ++i)
            actors.push_back(std::make_unique<Actor>());
        Lock lock;
        // Actor i holds 1 + i % 3 times.
        for (int i = 0; i < kActors; ++i) {
            Actor& a = *actors[size_t(i)];
            for (int h = 0; h <= i % 3; ++h) {
                a.Run([&] { EXPECT_TRUE(lock.TryLock(a.Self(), false)); });
                if (queryBetween) {
                    EXPECT_EQ(lock.HoldsOf(a.Self()), h + 1);
                }
            }
        }
        int32_t total = 0;
        for (int i = 0; i < kActors; ++i) {
            EXPECT_EQ(lock.HoldsOf(actors[size_t(i)]->Self()), 1 + i % 3) << "actor " << i;
            total += 1 + i % 3;
        }
        EXPECT_EQ(lock.Holds(), total);
        EXPECT_EQ(lock.FirstHolder(), actors[0]->Self());
        EXPECT_FALSE(lock.TryLock(Zel::GetCurrentThreadId(), true));

        // The first four leave: the smallest owner of the rest comes first.
        for (int i = 0; i < 4; ++i) {
            Actor& a = *actors[size_t(i)];
            for (int h = 0; h <= i % 3; ++h)
                a.Run([&] { lock.Unlock(a.Self()); });
        }
        uint64_t smallest = ~0ull;
        for (int i = 4; i < kActors; ++i)
            smallest = std::min(smallest, actors[size_t(i)]->Self());
        EXPECT_EQ(lock.FirstHolder(), smallest);
        EXPECT_FALSE(lock.IsHeldBy(actors[0]->Self()));

        // A writer waits; the holders' re-entries are let in, a newcomer not.
        std::atomic<bool> granted{false};
        std::thread writer([&] { granted = lock.Lock(Zel::GetCurrentThreadId(), true, -1, false); });
        WaitFor([&] { return lock.WaitingExclusive() == 1; });
        for (int i = 4; i < kActors; ++i) {
            Actor& a = *actors[size_t(i)];
            a.Run([&] { EXPECT_TRUE(lock.TryLock(a.Self(), false)); });
        }
        actors[0]->Run([&] { EXPECT_FALSE(lock.TryLock(actors[0]->Self(), false)); });
        EXPECT_FALSE(granted.load());
        for (int i = 4; i < kActors; ++i) {
            Actor& a = *actors[size_t(i)];
            for (int h = 0; h <= 1 + i % 3; ++h) {
                bool freed = false;
                a.Run([&] { freed = lock.Unlock(a.Self()); });
                EXPECT_EQ(freed, i == kActors - 1 && h == 1 + i % 3);
            }
        }
        writer.join();
        EXPECT_TRUE(granted.load());
        EXPECT_TRUE(lock.IsExclusive());
        EXPECT_EQ(lock.Holds(), 1);
    }
}

// Readers that take and release the lock at once on many threads (where
// they meet on the state word, new arrivals hold in their own slots): held
// together, every hold shows and a writer stays out; let go, the lock is
// free, takes a writer, and then keeps the table order of single steps again.
TEST_F(HolvarLockTest, ManyReadersAtOnceLeaveAWholeStateAndAFreeLock)
{
    constexpr int kThreads = 12;
    Lock lock;
    std::barrier holding(kThreads + 1);
    std::barrier release(kThreads + 1);
    std::vector<uint64_t> owners(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const uint64_t self = Zel::GetCurrentThreadId();
            owners[size_t(t)] = self;
            for (int round = 0; round < 20000; ++round) {
                if (!lock.Lock(self, false, -1, false)) {
                    ADD_FAILURE() << "shared take refused";
                    break;
                }
                lock.Unlock(self);
            }
            EXPECT_TRUE(lock.Lock(self, false, -1, false));
            EXPECT_TRUE(lock.TryLock(self, false));
            holding.arrive_and_wait();
            release.arrive_and_wait();
            lock.Unlock(self);
            lock.Unlock(self);
        });
    }
    holding.arrive_and_wait();
    EXPECT_EQ(lock.Holds(), 2 * kThreads);
    for (const uint64_t owner : owners)
        EXPECT_EQ(lock.HoldsOf(owner), 2);
    EXPECT_FALSE(lock.IsExclusive());
    EXPECT_TRUE(std::find(owners.begin(), owners.end(), lock.FirstHolder()) != owners.end());
    EXPECT_FALSE(lock.TryLock(Zel::GetCurrentThreadId(), true));
    release.arrive_and_wait();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(lock.Holds(), 0);
    EXPECT_EQ(lock.FirstHolder(), Lock::kNobody);
    ASSERT_TRUE(lock.TryLock(Zel::GetCurrentThreadId(), true));
    EXPECT_TRUE(lock.Unlock(Zel::GetCurrentThreadId()));

    // One step at a time: the first arrival is the first holder, and the
    // last of four takes the place of a leaver.
    std::vector<std::unique_ptr<Actor>> actors;
    for (int i = 0; i < 4; ++i)
        actors.push_back(std::make_unique<Actor>());
    for (auto& a : actors)
        a->Run([&] { EXPECT_TRUE(lock.TryLock(a->Self(), false)); });
    EXPECT_EQ(lock.FirstHolder(), actors[0]->Self());
    actors[0]->Run([&] { EXPECT_FALSE(lock.Unlock(actors[0]->Self())); });
    EXPECT_EQ(lock.FirstHolder(), actors[3]->Self());
    for (int i = 1; i < 4; ++i)
        actors[size_t(i)]->Run([&] { EXPECT_EQ(lock.Unlock(actors[size_t(i)]->Self()), i == 3); });
    EXPECT_EQ(lock.Holds(), 0);
}

// Readers and writers on several threads: a writer is always alone, every
// hold is given back, and the queries of a further thread see a whole state.
TEST_F(HolvarLockTest, ThreadsMixingSharedAndExclusiveHoldsNeverOverlap)
{
    // Six threads fit the word's places and the section; twelve go past the
    // places into the reader slots.
    for (const int kThreads : {6, 12}) {
        SCOPED_TRACE(kThreads);
        Lock lock;
        std::atomic<int> readers{0};
        std::atomic<int> writers{0};
        std::atomic<int> faults{0};
        std::atomic<bool> stop{false};
        constexpr int kRounds = 400;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const uint64_t self = Zel::GetCurrentThreadId();
                uint32_t pick = uint32_t(t) * 2654435761u + 1;
                for (int round = 0; round < kRounds; ++round) {
                    pick = pick * 1103515245u + 12345u;
                    const bool exclusive = (pick >> 16) % 5 == 0;
                    const int depth = 1 + int((pick >> 20) % 3);
                    for (int d = 0; d < depth; ++d)
                        ASSERT_TRUE(lock.Lock(self, exclusive && d == 0, -1, false));
                    if (exclusive) {
                        if (writers.fetch_add(1) != 0 || readers.load() != 0)
                            ++faults;
                        writers.fetch_sub(1);
                    } else {
                        readers.fetch_add(1);
                        if (writers.load() != 0)
                            ++faults;
                        readers.fetch_sub(1);
                    }
                    for (int d = 0; d < depth; ++d)
                        lock.Unlock(self);
                    if (lock.HoldsOf(self) != 0)
                        ++faults;
                }
            });
        }
        std::thread watcher([&] {
            while (!stop.load()) {
                const int32_t holds = lock.Holds();
                if (holds < 0 || holds > kThreads * 3)
                    ++faults;
                lock.FirstHolder();
                std::this_thread::yield();
            }
        });
        for (auto& t : threads)
            t.join();
        stop = true;
        watcher.join();
        EXPECT_EQ(faults.load(), 0);
        EXPECT_EQ(lock.Holds(), 0);
        EXPECT_EQ(lock.FirstHolder(), Lock::kNobody);
    }
}

TEST(SharedLock, WriterPreferenceAndRefusedUnlock)
{
    SharedLock lock;
    ASSERT_TRUE(lock.TryLock(false));
    EXPECT_TRUE(lock.TryLock(false));
    EXPECT_FALSE(lock.TryLock(true));
    std::atomic<bool> written{false};
    std::thread writer([&] {
        lock.Lock(true);
        written = true;
        lock.Unlock();
    });
    WaitFor([&] { return lock.WaitingExclusive() == 1; });
    EXPECT_FALSE(lock.TryLock(false)); // a waiting writer keeps readers out
    lock.Unlock();
    lock.Unlock();
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(lock.Holders(), 0);
    LogCapture log;
    lock.Unlock();
    EXPECT_EQ(lock.Holders(), 0);
    ASSERT_EQ(log.Take().size(), 1u);
}

TEST(CountedLocks, HoldCountsAndOwnership)
{
    CountedCriticalSection section;
    EXPECT_FALSE(section.IsHeldByCurrentThread());
    section.Enter();
    section.Enter();
    EXPECT_TRUE(section.IsHeldByCurrentThread());
    bool otherSees = true;
    std::thread([&] { otherSees = section.IsHeldByCurrentThread(); }).join();
    EXPECT_FALSE(otherSees);
    section.Leave();
    section.Leave();
    EXPECT_EQ(section.Holds(), 0);

    CountedMutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_EQ(mutex.Holds(), 2);
    LogCapture log;
    bool otherUnlocked = true;
    std::thread([&] { otherUnlocked = mutex.Unlock(); }).join();
    EXPECT_FALSE(otherUnlocked);
    EXPECT_EQ(mutex.Holds(), 2);
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_FALSE(mutex.Unlock());
    EXPECT_EQ(log.Take().size(), 2u);
}

} // namespace
