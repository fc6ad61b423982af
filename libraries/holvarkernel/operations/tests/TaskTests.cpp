/*
 * Runs small jobs through KOBTask and KOBTaskThread to pin down starting, cancelling, waiting,
 * ownership and the free space limits. GatedThread stays inside Run until the test releases or
 * cancels it, which makes the running state observable, while CountingThread ends at once and
 * records that it ran. CountingTask counts completions. The test waits for a gated job to start
 * before acting on it, then releases or cancels it, since otherwise waiting for the task would not
 * end.
 */
#include "tasks/KOBTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A job that runs until it is cancelled or released, counting what happens.
class GatedThread : public KOBTaskThread
{
public:
    GatedThread() : KOBTaskThread("KOBTaskTestGated") {}

    void Run() override
    {
        ++runs;
        {
            // Setting started under the lock lets WaitStarted see it whether it begins waiting
            // before or after this point.
            std::unique_lock<std::mutex> hold(lock);
            started = true;
            changed.notify_all();
        }
        // The task may be null, so the loop and the result below test it before asking for the
        // cancel flag.
        KOBTask* task = GetTask();
        std::unique_lock<std::mutex> hold(lock);
        // Bounded polls of the cancel flag, as a job checks it between steps.
        while (!released && !(task && task->IsCancelRequested()))
            changed.wait_for(hold, std::chrono::milliseconds(2));
        // Read after the loop, so a cancelled end can be told from a released one.
        sawCancel = task && task->IsCancelRequested();
        if (sawCancel)
            ++s_cancelledRuns;
    }

    void WaitStarted()
    {
        // The predicate also covers a job that started earlier. After five seconds the assertion
        // fails, but it returns from this helper alone and the calling test goes on.
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(5), [&] { return started; }));
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
        changed.notify_all();
    }

    std::atomic<int> runs{0};
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    bool sawCancel = false;
    // Outlives the threads, for tests that delete them.
    static std::atomic<int> s_cancelledRuns;
};
std::atomic<int> GatedThread::s_cancelledRuns{0};

class CountingTask : public KOBTask
{
public:
    // Counts instead of setting a flag, so a test can tell one completion from none or from two.
    void SetComplete() override { ++completions; }
    std::atomic<int> completions{0};
};

class CountingThread : public KOBTaskThread
{
public:
    CountingThread() : KOBTaskThread("KOBTaskTestCounting") {}
    void Run() override
    {
        ++runs;
        ++s_runs;
        // Has to be stored while the job runs, because the thread reports -1 once the run is over.
        threadId = GetRunningThreadId();
    }
    // Shared by the instances, so it can still be read after a thread object has been deleted.
    static std::atomic<int> s_runs;
    std::atomic<int> runs{0};
    std::atomic<int64_t> threadId{0};
};
std::atomic<int> CountingThread::s_runs{0};

uint64_t g_free = 0;
// Ignores the path and answers with g_free, which lets a test choose the free space to the byte.
uint64_t FakeFree(const CXString&)
{
    return g_free;
}

} // namespace

TEST(KOBTask, StartsCancelsAndIsWaitedFor)
{
    CountingTask task;
    auto* thread = new GatedThread;
    ASSERT_TRUE(KOBStartTask(thread, &task));
    EXPECT_TRUE(task.IsRunning());
    EXPECT_EQ(task.GetThread(), thread);
    thread->WaitStarted();
    EXPECT_GT(thread->GetRunningThreadId(), 0);

    task.RequestCancel();
    // The wait deletes the thread, so the local pointer must not be used from here on.
    KOBWaitForTask(&task);
    EXPECT_FALSE(task.IsRunning());
    EXPECT_EQ(task.GetThread(), nullptr); // deleted by the wait
    // A cancelled job still counts as completed, exactly once.
    EXPECT_EQ(task.completions.load(), 1);
}

TEST(KOBTask, RunsToTheEndWithoutCancel)
{
    CountingTask task;
    auto* thread = new GatedThread;
    KOBStartTask(thread, &task);
    thread->WaitStarted();
    thread->Release();
    KOBWaitForTask(&task);
    EXPECT_FALSE(task.IsRunning());
    EXPECT_EQ(task.completions.load(), 1);
    // Waiting does not itself request a cancel.
    EXPECT_FALSE(task.IsCancelRequested());
}

TEST(KOBTask, RestartWaitsForThePreviousThreadAndClearsCancel)
{
    CountingTask task;
    auto* first = new GatedThread;
    KOBStartTask(first, &task);
    first->WaitStarted();
    // Nothing releases the first thread, so without this request the second start would wait for
    // it forever.
    task.RequestCancel();
    auto* second = new CountingThread;
    // Waits for the first (which ends on the cancel) and deletes it.
    KOBStartTask(second, &task);
    // The flag was meant for the first job. If it stayed set, the second would begin already
    // cancelled.
    EXPECT_FALSE(task.IsCancelRequested());
    EXPECT_EQ(task.GetThread(), second);
    KOBWaitForTask(&task);
    // One completion for each of the two threads.
    EXPECT_EQ(task.completions.load(), 2);
}

TEST(KOBTask, WaitOnACompletedTaskLeavesTheThreadAttached)
{
    CountingTask task;
    auto* thread = new CountingThread;
    KOBStartTask(thread, &task);
    // The completion flag clears at the very end of the thread's body.
    ASSERT_TRUE(thread->WaitForExit(5000));
    ASSERT_FALSE(task.IsRunning());
    // With the task no longer running, the wait returns without deleting the thread, so reading
    // its run count below is still valid.
    KOBWaitForTask(&task);
    EXPECT_EQ(task.GetThread(), thread);
    EXPECT_EQ(thread->runs.load(), 1);
}

TEST(KOBTask, DeletingARunningTaskCancelsAndWaits)
{
    // The counter is static and keeps its value from earlier tests, hence the comparison with a
    // starting value.
    const int before = GatedThread::s_cancelledRuns.load();
    {
        auto task = std::make_unique<CountingTask>();
        auto* thread = new GatedThread;
        KOBStartTask(thread, task.get());
        // Makes sure Run is under way before the closing brace destroys the task. With no Release
        // call, cancelling is what lets the job end.
        thread->WaitStarted();
    }
    // The destructor set the cancel flag and returned only after Run did.
    EXPECT_EQ(GatedThread::s_cancelledRuns.load(), before + 1);
}

TEST(KOBTask, AThreadNeverStartedDoesNotRun)
{
    const int before = CountingThread::s_runs.load();
    {
        CountingTask task;
        auto thread = std::make_unique<CountingThread>();
        thread.reset();
        EXPECT_EQ(task.completions.load(), 0);
    }
    EXPECT_EQ(CountingThread::s_runs.load(), before);
}

TEST(KOBTask, RunInCurrentThreadCompletesWithoutTouchingTheTaskLink)
{
    // Both objects live on the stack: the call runs the job before it returns and takes ownership
    // of neither.
    CountingTask task;
    CountingThread thread;
    KOBRunTaskInCurrentThread(&thread, &task);
    EXPECT_EQ(thread.runs.load(), 1);
    EXPECT_EQ(task.completions.load(), 1);
    EXPECT_EQ(task.GetThread(), nullptr);
    EXPECT_FALSE(task.IsRunning());
    // The link between task and thread is empty in both directions afterwards, although the job
    // did run and complete.
    EXPECT_EQ(thread.GetTask(), nullptr);
    EXPECT_EQ(thread.GetRunningThreadId(), -1);
    EXPECT_GT(thread.threadId.load(), 0);
}

TEST(KOBTask, FreeSpaceLimitsAreStrictAndInclusive)
{
    KOBTaskThread::SetFreeSpaceQuery(&FakeFree);
    struct Case
    {
        uint64_t free;
        bool canStart;
        bool hasFifty;
    };
    // Starting needs strictly more than 104857600 bytes, while KOBHasFreeDiskSpace accepts an
    // exact match. So 52428800 free bytes satisfy a request for 52428800, yet 104857600 is still
    // one byte short of a start.
    const Case cases[] = {
        {0, false, false},
        {52428799, false, false},
        {52428800, false, true},
        {104857599, false, true},
        {104857600, false, true}, // exactly 100 MiB: not enough
        {104857601, true, true},
    };
    for (const Case& c : cases) {
        g_free = c.free;
        EXPECT_EQ(KOBTaskThread::CanStartOnVolume(CXString("/any")), c.canStart) << c.free;
        // Never started; it exists to show that the member check agrees with the static one.
        CountingThread thread;
        EXPECT_EQ(thread.CanStart(CXString("/any")), c.canStart) << c.free;
        EXPECT_EQ(KOBHasFreeDiskSpace(CXString("/any"), 52428800), c.hasFifty) << c.free;
    }
    // Takes the fake query away, so the paths below are really looked up.
    KOBTaskThread::SetFreeSpaceQuery(nullptr);
    // A path whose volume cannot be read counts as 0 bytes.
    EXPECT_FALSE(KOBTaskThread::CanStartOnVolume(CXString("/no/such/volume/anywhere")));
    // Zero free bytes still satisfy a request for zero, as the comparison is inclusive.
    EXPECT_TRUE(KOBHasFreeDiskSpace(CXString("/no/such/volume/anywhere"), 0));
}

namespace {

std::atomic<int> g_pumps{0};
GatedThread* g_pumpedThread = nullptr;
// The third call opens the gate, so the job can finish only if the waiting thread keeps pumping.
// Comparing for equality makes Release run once, and later calls leave the thread pointer alone,
// which matters because the wait deletes that thread.
void CountingPump()
{
    // The main-thread services run while the job waits for them.
    if (++g_pumps == 3 && g_pumpedThread)
        g_pumpedThread->Release();
}

} // namespace

TEST(KOBTask, WaitingOnTheMainThreadKeepsItsServicesRunning)
{
    g_pumps = 0;
    KOBSetTaskWaitPump(&CountingPump);
    CountingTask task;
    // A main thread of the test's own: once it ends the process has none,
    // as the tests after this one expect.
    std::thread main([&task] {
        Zel::SetMainThread();
        ASSERT_TRUE(Zel::IsMainThread());
        auto* thread = new GatedThread;
        // Set before the start, so the pump finds the thread from its first call.
        g_pumpedThread = thread;
        KOBStartTask(thread, &task);
        thread->WaitStarted();
        KOBWaitForTask(&task);
    });
    main.join();
    EXPECT_FALSE(Zel::IsMainThread());
    KOBSetTaskWaitPump(nullptr);
    g_pumpedThread = nullptr;
    // The wait may pump again between the release and the end of the job, so three is a lower
    // bound.
    EXPECT_GE(g_pumps.load(), 3);
    EXPECT_FALSE(task.IsRunning());
    EXPECT_EQ(task.GetThread(), nullptr);
    EXPECT_EQ(task.completions.load(), 1);
}
