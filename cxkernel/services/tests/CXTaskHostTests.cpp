#include "tasks/CXTask.h"
#include "tasks/CXTaskHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A task that records its steps into a shared trace and may run an action.
class TraceTask : public CXTask
{
public:
    TraceTask(std::vector<std::string>* trace, std::string label)
        : CXTask("TraceTask"), m_trace(trace), m_label(std::move(label))
    {
    }
    void Step() override
    {
        m_trace->push_back(m_label);
        if (m_action)
            m_action();
    }
    std::function<void()> m_action;

private:
    std::vector<std::string>* m_trace;
    std::string m_label;
};

TEST(CXTaskHost, StepsOncePerPumpInOrderOfEntry)
{
    std::vector<std::string> trace;
    CXTaskHost host;
    TraceTask a(&trace, "a");
    host.Attach(&a);
    host.Pump();
    TraceTask b(&trace, "b");
    host.Attach(&b);
    host.Attach(&b); // attached already: nothing changes
    EXPECT_EQ(host.StagedCount(), 1u);
    host.Pump();
    host.Pump();
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "a", "b", "a", "b"}));
    EXPECT_EQ(a.Host(), &host);
    EXPECT_FALSE(host.IsPumping());
}

TEST(CXTaskHost, TasksStagedTogetherEnterInAddressOrder)
{
    std::vector<std::string> trace;
    CXTaskHost host;
    std::vector<std::unique_ptr<TraceTask>> tasks;
    for (int i = 0; i < 6; ++i)
        tasks.push_back(std::make_unique<TraceTask>(&trace, std::to_string(i)));
    // Attach in reverse creation order; the pump lists them by address.
    for (int i = 5; i >= 0; --i)
        host.Attach(tasks[static_cast<size_t>(i)].get());
    host.Pump();
    std::vector<TraceTask*> byAddress;
    for (auto& t : tasks)
        byAddress.push_back(t.get());
    std::sort(byAddress.begin(), byAddress.end());
    std::vector<std::string> expected;
    for (TraceTask* t : byAddress)
        expected.push_back(std::to_string(
            std::find_if(tasks.begin(), tasks.end(), [t](auto& u) { return u.get() == t; }) - tasks.begin()));
    EXPECT_EQ(trace, expected);
}

TEST(CXTaskHost, AttachDuringAStepWaitsForTheNextPumpAndNestedPumpDoesNothing)
{
    std::vector<std::string> trace;
    CXTaskHost host;
    TraceTask late(&trace, "late");
    TraceTask first(&trace, "first");
    bool nestedWasPumping = false;
    first.m_action = [&] {
        nestedWasPumping = host.IsPumping();
        host.Pump(); // re-entry: returns at once
        host.Attach(&late);
    };
    host.Attach(&first);
    host.Pump();
    EXPECT_TRUE(nestedWasPumping);
    EXPECT_EQ(trace, (std::vector<std::string>{"first"}));
    first.m_action = nullptr;
    host.Pump();
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "first", "late"}));
}

TEST(CXTaskHost, DetachingDuringAPumpRemovesForLaterPumps)
{
    std::vector<std::string> trace;
    CXTaskHost host;
    TraceTask a(&trace, "a");
    TraceTask b(&trace, "b");
    TraceTask c(&trace, "c");
    host.Attach(&a);
    host.Pump();
    host.Attach(&b);
    host.Pump();
    host.Attach(&c);
    host.Pump(); // list: a b c
    trace.clear();
    // a detaches itself; b moves into its place and is not stepped by this
    // pump; c still is.
    a.m_action = [&] { host.Detach(&a); };
    host.Pump();
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(a.Host(), nullptr);
    trace.clear();
    host.Pump();
    EXPECT_EQ(trace, (std::vector<std::string>{"b", "c"}));
    // A task destroyed inside a step leaves the host at once.
    trace.clear();
    auto doomed = std::make_unique<TraceTask>(&trace, "doomed");
    host.Attach(doomed.get());
    host.Pump();
    b.m_action = [&] { doomed.reset(); };
    trace.clear();
    host.Pump();
    EXPECT_EQ(trace, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(host.ListedCount(), 2u);
}

TEST(CXTaskHost, SubTasksFollowTheirParent)
{
    std::vector<std::string> trace;
    CXTaskHost host;
    TraceTask parent(&trace, "p");
    auto child = std::make_unique<TraceTask>(&trace, "c");
    TraceTask grandchild(&trace, "g");
    parent.AddSubTask(child.get());
    child->AddSubTask(&grandchild);
    host.Attach(&parent);
    EXPECT_EQ(grandchild.Host(), &host);
    host.Pump();
    EXPECT_EQ(trace.size(), 3u);
    EXPECT_EQ(host.ListedCount(), 3u);

    // Destroying a sub-task takes it (and its own sub-tasks) from the host and
    // from its parent; the grandchild survives with no dangling parent.
    child.reset();
    EXPECT_TRUE(parent.SubTasks().empty());
    EXPECT_EQ(grandchild.Parent(), nullptr);
    EXPECT_EQ(grandchild.Host(), nullptr);
    trace.clear();
    host.Pump();
    EXPECT_EQ(trace, (std::vector<std::string>{"p"}));
    host.Detach(&parent);
    EXPECT_EQ(parent.Host(), nullptr);
    EXPECT_EQ(host.ListedCount(), 0u);
}

TEST(CXTaskHost, DestroyedHostLeavesNoHostPointers)
{
    std::vector<std::string> trace;
    TraceTask listed(&trace, "l");
    TraceTask staged(&trace, "s");
    {
        CXTaskHost host;
        host.Attach(&listed);
        host.Pump();
        host.Attach(&staged);
    }
    EXPECT_EQ(listed.Host(), nullptr);
    EXPECT_EQ(staged.Host(), nullptr);
}

TEST(CXTaskHost, MainTaskHostIsOneProcessWideHost)
{
    EXPECT_EQ(&CXMainTaskHost(), &CXMainTaskHost());
}

} // namespace

#include "time/CXTestClock.h"
#include "workers/TaskHostThread.h"

#include <atomic>
#include <thread>

namespace {

class CountingTask : public CXTask
{
public:
    CountingTask() : CXTask("CountingTask") {}
    void Step() override
    {
        thread = std::this_thread::get_id();
        steps.fetch_add(1);
    }
    std::atomic<int> steps{0};
    std::thread::id thread;
};

TEST(TaskHostThread, PumpsOnItsOwnThreadAndSleepsBetweenPumpsInIdleModeOne)
{
    CXTestClock clock;
    clock.Install();
    CountingTask task;
    {
        TaskHostThread pumper;
        EXPECT_EQ(pumper.SleepMillis(), 5u);
        pumper.Attach(&task);
        pumper.Start();
        while (task.steps.load() < 3)
            std::this_thread::yield();
        pumper.StopAndWait();
        EXPECT_NE(task.thread, std::this_thread::get_id());
        // One sleep of 5 ms follows every pump.
        EXPECT_GE(clock.SleptNanos(), 5000000LL * (task.steps.load() - 1));
    }
    EXPECT_EQ(task.Host(), nullptr);
}

} // namespace
