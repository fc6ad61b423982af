/*
 * Checks how the shared worker pool grows, counts jobs by owner, runs main-thread jobs, survives
 * bad jobs and shuts down. Jobs are held at semaphores so that the counts can be read at known
 * moments, and a test clock stands in for waiting time where growth matters. An owner is just an
 * address used as a key, and WaitForOwner returns once no job is counted under it. Jobs capture
 * locals by reference, so each test waits for them before it ends.
 */
#include "tasks/CXTaskHost.h"
#include "time/CXTestClock.h"
#include "threads/CXThread.h"
#include "workers/CXWorkerHost.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Has no time limit: a condition that stays false hangs the test instead of failing it.
template <typename F>
void WaitFor(F condition)
{
    while (!condition())
        std::this_thread::yield();
}

// Shutdown after each test gives the next one a new pool with a single worker. The last test has
// already shut the pool down itself, so a second call must do no harm.
class CXWorkerHostTest : public ::testing::Test
{
protected:
    void SetUp() override { CXThreadInitMain(); }
    void TearDown() override { CXWorkerHost::Shutdown(); }
};

// Gives 3 for "CXWorkerHost::WorkerThread:3" and -1 for a name with another prefix. Without a
// number after the prefix std::stoi throws.
int NumberOf(const CXString& name)
{
    const std::string prefix = "CXWorkerHost::WorkerThread:";
    const std::string text(name.Text());
    if (text.compare(0, prefix.size(), prefix) != 0)
        return -1;
    return std::stoi(text.substr(prefix.size()));
}

TEST_F(CXWorkerHostTest, StartUpSizeGivesFourNumberedWorkers)
{
    CXWorkerHost& pool = CXWorkerHost::Get();
    EXPECT_EQ(&pool, &CXWorkerHost::Get());
    EXPECT_EQ(pool.WorkerCount(), 1u);
    EXPECT_EQ(pool.CXTask::Host(), &CXMainTaskHost());
    pool.SetPoolSize(4, 8);
    EXPECT_EQ(pool.WorkerCount(), 4u);
    EXPECT_EQ(pool.MaximumWorkers(), 8u);
    const std::vector<CXString> names = pool.WorkerNames();
    ASSERT_EQ(names.size(), 4u);
    // Later names are compared with the first number, not with 1, so the test does not depend on
    // pools made before it.
    const int first = NumberOf(names[0]);
    EXPECT_GE(first, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(NumberOf(names[static_cast<size_t>(i)]), first + i);
    // A maximum of 0 is raised to 1, while the four workers already there stay.
    pool.SetPoolSize(0, 0);
    EXPECT_EQ(pool.MaximumWorkers(), 1u);
    EXPECT_EQ(pool.WorkerCount(), 4u); // never shrinks
}

TEST_F(CXWorkerHostTest, NineLongJobsGrowThePoolToAtMostEight)
{
    CXTestClock clock;
    clock.Install();
    CXWorkerHost& pool = CXWorkerHost::Get();
    pool.SetPoolSize(4, 8);
    // Nine jobs take nine permits: one is released for the first job to end, then eight for the
    // rest.
    std::counting_semaphore<16> gate(0);
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    int owner = 0;
    for (int i = 0; i < 9; ++i)
        pool.QueueJob(&owner, [&] {
            started.fetch_add(1);
            gate.acquire();
            finished.fetch_add(1);
        });
    EXPECT_EQ(pool.OwnerCount(&owner), 9);
    // Four workers take four jobs and five stay queued. The clock stands still, so no further
    // worker can be added yet.
    WaitFor([&] { return started.load() == 4; });
    EXPECT_EQ(pool.WorkerCount(), 4u);
    // Each further worker needs 100 ms of waiting on the kernel clock: time
    // moves only as the test moves it.
    while (started.load() < 8) {
        clock.AdvanceMillis(10);
        std::this_thread::yield();
    }
    // Another 5000 ms with a job still queued would show growth past the maximum of eight.
    for (int i = 0; i < 50; ++i) {
        clock.AdvanceMillis(100);
        std::this_thread::yield();
    }
    EXPECT_EQ(pool.WorkerCount(), 8u);
    EXPECT_EQ(started.load(), 8);
    // The ninth starts when a worker parks.
    gate.release();
    WaitFor([&] { return started.load() == 9; });
    gate.release(8);
    pool.WaitForOwner(&owner);
    EXPECT_EQ(finished.load(), 9);
    EXPECT_EQ(pool.OwnerCount(&owner), 0);
    EXPECT_EQ(pool.WorkerCount(), 8u);
}

TEST_F(CXWorkerHostTest, WaitingForAnOwnerWithoutJobsDoesNotSleep)
{
    CXTestClock clock;
    clock.Install();
    CXWorkerHost& pool = CXWorkerHost::Get();
    int owner = 0;
    // Taken just before the wait, so that any sleep it made would show as a difference.
    const uint64_t sleeps = clock.SleepCount();
    pool.WaitForOwner(&owner);
    EXPECT_EQ(clock.SleepCount(), sleeps);
}

TEST_F(CXWorkerHostTest, MainThreadJobsRunAtThePumpAndInTheMainThreadsWait)
{
    CXWorkerHost& pool = CXWorkerHost::Get();
    int owner = 0;
    std::vector<std::string> ran;
    pool.QueueMainThreadJob(nullptr, [&] {
        ran.push_back("first");
        // Queued while a job runs; it must wait its turn and still be run by the second pump.
        pool.QueueMainThreadJob(nullptr, [&] { ran.push_back("queued by first"); });
    });
    EXPECT_EQ(pool.OwnerCount(nullptr), 0); // main-thread jobs of nobody are not counted
    CXMainTaskHost().Pump();                // stages the pool's task
    CXMainTaskHost().Pump();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "queued by first"}));

    // The main thread waiting for an owner runs that owner's main-thread job.
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id ranOn;
    pool.QueueMainThreadJob(&owner, [&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(pool.OwnerCount(&owner), 1);
    // Nothing pumps here, so the wait has to run the job itself or it would never end.
    pool.WaitForOwner(&owner);
    EXPECT_EQ(ranOn, self);

    // A pool job of nobody is counted under the null owner.
    std::binary_semaphore gate(0);
    // The gate keeps the job unfinished, so the count of 1 cannot drop before it is read.
    pool.QueueJob(nullptr, [&] { gate.acquire(); });
    EXPECT_EQ(pool.OwnerCount(nullptr), 1);
    gate.release();
    pool.WaitForOwner(nullptr);
    EXPECT_EQ(pool.OwnerCount(nullptr), 0);
}

TEST_F(CXWorkerHostTest, JobsWithoutAFunctionOrEndedByAnExceptionAreLoggedAndStillCounted)
{
    CXWorkerHost& pool = CXWorkerHost::Get();
    int owner = 0;
    std::atomic<int> ran{0};
    LogCapture log;
    pool.QueueJob(&owner, nullptr);
    pool.QueueJob(&owner, [] { throw std::runtime_error("disk gone"); });
    pool.QueueMainThreadJob(&owner, nullptr);
    // Not a std::exception, so the log line has no text to add after "exception".
    pool.QueueMainThreadJob(&owner, [] { throw 7; });
    pool.QueueJob(&owner, [&] { ran.fetch_add(1); });
    // Workers may already have taken theirs; the main thread's two wait for it.
    EXPECT_GE(pool.OwnerCount(&owner), 2);
    // The main thread runs its two jobs here; the pool keeps working after
    // the throwing one.
    pool.WaitForOwner(&owner);
    EXPECT_EQ(pool.OwnerCount(&owner), 0);
    EXPECT_EQ(ran.load(), 1);
    std::vector<std::string> texts;
    for (const LogCapture::Line& line : log.Take())
        texts.push_back(line.text);
    // Workers and the main thread log in no fixed order, so the lines are sorted before comparing.
    // The shorter of the two exception lines sorts first, being a prefix of the other.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"CXWorkerHost::RunJob> job ended by an exception",
                                               "CXWorkerHost::RunJob> job ended by an exception: disk gone",
                                               "CXWorkerHost::RunJob> job without a function skipped",
                                               "CXWorkerHost::RunJob> job without a function skipped"}));
}

TEST_F(CXWorkerHostTest, ShutdownDropsQueuedJobsAfterTheRunningOneFinishes)
{
    CXWorkerHost& pool = CXWorkerHost::Get();
    // With a single worker the two later jobs must stay queued behind the one at the gate.
    pool.SetPoolSize(1, 1);
    std::binary_semaphore gate(0);
    std::atomic<bool> runningFinished{false};
    std::atomic<int> queuedRan{0};
    std::atomic<bool> started{false};
    pool.QueueJob(nullptr, [&] {
        started = true;
        gate.acquire();
        runningFinished = true;
    });
    // The first job must have been taken by the worker, or the shutdown could drop it with the
    // others.
    WaitFor([&] { return started.load(); });
    pool.QueueJob(nullptr, [&] { queuedRan.fetch_add(1); });
    pool.QueueJob(nullptr, [&] { queuedRan.fetch_add(1); });
    // Shutdown blocks until the running job ends, so it needs a thread of its own while this one
    // opens the gate.
    std::thread shutdown([] { CXWorkerHost::Shutdown(); });
    // The pool lives until the running job ends; free it only once the stop
    // is requested, or the next job could still be handed out.
    WaitFor([&] { return pool.CXThread::IsStopRequested(); });
    gate.release();
    shutdown.join();
    EXPECT_TRUE(runningFinished.load());
    EXPECT_EQ(queuedRan.load(), 0);
}

} // namespace
