/*
 * Checks the main-thread service step: queued main-thread calls run first, then the main task host
 * is pumped once, and the application clock moves only there. The fixture installs a test clock
 * and creates the worker singleton for each test. Queued calls and TraceTask write to one trace
 * vector, so a single comparison proves both what ran and in which order.
 */
#include "workers/KOBPumpMainThread.h"

#include "tasks/CXTask.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTestClock.h"
#include "threads/CXThread.h"
#include "workers/HolvarWorker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class TraceTask : public CXTask
{
public:
    explicit TraceTask(std::vector<std::string>* trace) : CXTask("TraceTask"), m_trace(trace) {}
    void Step() override
    {
        m_trace->push_back("step");
        if (m_action)
            m_action();
    }
    std::function<void()> m_action;

private:
    std::vector<std::string>* m_trace;
};

class KOBPumpMainThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        m_clock.Install();
        m_worker = HolvarWorker::CreateSingleton();
    }
    void TearDown() override { HolvarWorker::DestroySingleton(); }

    void QueueMainThreadCall(std::vector<std::string>* trace, std::string label)
    {
        m_worker->CallTask(HolvarWorker::kAsync | HolvarWorker::kMainThread,
                           TCXCallback::FromFunction([trace, label](void*) { trace->push_back(label); }), nullptr);
    }

    CXTestClock m_clock;
    HolvarWorker* m_worker = nullptr;
};

TEST_F(KOBPumpMainThreadTest, RunsEveryQueuedMainThreadCallThenPumpsTheMainHostOnce)
{
    std::vector<std::string> trace;
    TraceTask task(&trace);
    CXMainTaskHost().Attach(&task);
    for (const char* label : {"call 1", "call 2", "call 3"})
        QueueMainThreadCall(&trace, label);
    KOBPumpMainThread();
    EXPECT_EQ(trace, (std::vector<std::string>{"call 1", "call 2", "call 3", "step"}));
    EXPECT_FALSE(m_worker->HasPendingCalls());
    // The host was given the address of a local, so the task leaves the host before it goes out of
    // scope.
    CXMainTaskHost().Detach(&task);
}

TEST_F(KOBPumpMainThreadTest, InsideAPumpItRunsCallsButDoesNotPumpTheHostAgain)
{
    std::vector<std::string> trace;
    TraceTask task(&trace);
    // A step that waits for background work calls the service step itself.
    task.m_action = [&] {
        // Step() has already written "step" when this runs, and the nested pump then runs the new
        // call. Had the nested pump stepped the host too, a second "step" would stand in the
        // trace.
        QueueMainThreadCall(&trace, "call during the step");
        KOBPumpMainThread();
    };
    CXMainTaskHost().Attach(&task);
    KOBPumpMainThread();
    EXPECT_EQ(trace, (std::vector<std::string>{"step", "call during the step"}));
    EXPECT_FALSE(CXMainTaskHost().IsPumping());
    CXMainTaskHost().Detach(&task);
}

TEST_F(KOBPumpMainThreadTest, TheApplicationClockFollowsTheKernelClockInSeconds)
{
    KOBPumpMainThread();
    const double before = KOBApplicationClock();
    // 2500 ms on the kernel clock must show as 2.5 s, but not before the next service step.
    m_clock.AdvanceMillis(2500);
    EXPECT_EQ(KOBApplicationClock(), before); // only the service step moves it
    KOBPumpMainThread();
    EXPECT_NEAR(KOBApplicationClock() - before, 2.5, 1e-9);
}

} // namespace
