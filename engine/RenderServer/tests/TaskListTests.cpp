/*
 * Drives the task list through whole pumps and checks the order in which tasks initialise and
 * step. Recorder tasks write to one shared log, and their result fields decide whether a step
 * carries on, finishes the task or stops the pump. Constructing a task is enough for the list to
 * learn of it; a test starts the list with the fixture's settings and then calls Run. The fixture
 * destroys the list before and after each test, so no state carries over.
 */
#include "tasks/ZelTask.h"
#include "tasks/ZelTaskList.h"
#include "system/ZelParamList.h"
#include "threads/ZelThread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One log for all tasks, so their relative order can be compared; initialisations carry the prefix
// "init " and steps are the bare label.
std::vector<std::string> g_steps;

class Recorder : public Zel::Task
{
public:
    Recorder(const char* name, float priority, bool enabled, int32_t result = kKeepRunning)
        : Task(Zel::PString(name), priority, enabled), m_label(name), m_result(result)
    {
    }
    bool Init(Zel::ParamList* settings) override
    {
        g_steps.push_back("init " + m_label);
        // The entry is logged first, so a failed initialisation still shows; with m_initResult
        // false the base Init is not called at all.
        return m_initResult && Task::Init(settings);
    }
    int32_t Step(float) override
    {
        g_steps.push_back(m_label);
        return m_result;
    }
    std::string m_label;
    int32_t m_result;
    bool m_initResult = true;
};

class TaskListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Zel::SetMainThread();
        Zel::TaskList::Destroy();
        g_steps.clear();
    }
    // The Recorders are locals of the test body, so they are already destroyed when the list goes.
    void TearDown() override { Zel::TaskList::Destroy(); }
    Zel::ParamList settings;
};

TEST_F(TaskListTest, EqualPrioritiesRunNewestFirstAndAnEnabledTaskRunsInItsFirstPump)
{
    Recorder early("before start", 3.0f, true);
    Zel::TaskList& list = Zel::TaskList::Get();
    list.StartList(&settings);
    Recorder a("first 5", 5.0f, false), b("one", 1.0f, false), c("second 5", 5.0f, false);
    a.Enable();
    b.Enable();
    c.Enable();
    // Initialisation follows the order in which the tasks were made, while steps go from the
    // lowest priority up: 1, 3, then the two at 5 with the later one ahead.
    ASSERT_TRUE(list.Run(0.016f));
    EXPECT_EQ(g_steps, (std::vector<std::string>{"init before start", "init first 5", "init one", "init second 5",
                                                 "one", "before start", "second 5", "first 5"}));
    // The rotation leaves the run order as it was, "Frame End" last.
    const std::vector<Zel::Task*> order = list.RunOrder();
    // Four Recorders and the list's own "Frame End".
    ASSERT_EQ(order.size(), 5u);
    EXPECT_STREQ(order.back()->GetName().Text(), "Frame End");
    g_steps.clear();
    ASSERT_TRUE(list.Run(0.016f));
    EXPECT_EQ(g_steps, (std::vector<std::string>{"one", "before start", "second 5", "first 5"}));
}

TEST_F(TaskListTest, FinishedTasksLeaveAndAStopEndsThePump)
{
    Zel::TaskList& list = Zel::TaskList::Get();
    list.StartList(&settings);
    Recorder once("once", 1.0f, true, Zel::Task::kFinished);
    Recorder stopper("stopper", 2.0f, true);
    Recorder late("late", 3.0f, true);
    ASSERT_TRUE(list.Run(0.1f));
    // Drops the first pump's entries, which hold the initialisations and the only step of "once"
    // before it finished.
    g_steps.clear();
    ASSERT_TRUE(list.Run(0.1f));
    EXPECT_EQ(g_steps, (std::vector<std::string>{"stopper", "late"})); // once is gone
    // Enabling a finished task brings it back without a second initialisation: the log below has
    // no "init once".
    once.Enable();
    stopper.m_result = Zel::Task::kStopAll;
    g_steps.clear();
    EXPECT_FALSE(list.Run(0.1f));
    EXPECT_EQ(g_steps, (std::vector<std::string>{"once", "stopper"})); // late was not reached
    // The stop outlasts its pump, so a further Run is refused too.
    EXPECT_FALSE(list.Run(0.1f));
}

TEST_F(TaskListTest, AFailedInitStopsTheListAndKeepsTheRestPending)
{
    Zel::TaskList& list = Zel::TaskList::Get();
    list.StartList(&settings);
    Recorder bad("bad", 1.0f, true);
    bad.m_initResult = false;
    Recorder after("after", 2.0f, true);
    EXPECT_FALSE(list.Run(0.1f));
    // The failure ends the pump at once: "bad" never steps and "after" is not even initialised.
    EXPECT_EQ(g_steps, (std::vector<std::string>{"init bad"}));
    EXPECT_FALSE(list.Run(0.1f));
}

TEST_F(TaskListTest, TasksMadeOnOtherThreadsJoinAtTheNextPump)
{
    Zel::TaskList& list = Zel::TaskList::Get();
    list.StartList(&settings);
    std::unique_ptr<Recorder> made;
    std::thread other([&] { made = std::make_unique<Recorder>("from a worker", 1.0f, true); });
    // Joining first means made is fully written, and the worker is done with the list, before this
    // thread reads either.
    other.join();
    EXPECT_TRUE(list.RunOrder().size() == 1u); // only "Frame End" so far
    ASSERT_TRUE(list.Run(0.1f));
    EXPECT_EQ(g_steps, (std::vector<std::string>{"init from a worker", "from a worker"}));
    // Destroying the task also takes it off the list, so the next pump still succeeds but logs
    // nothing.
    made.reset();
    g_steps.clear();
    ASSERT_TRUE(list.Run(0.1f));
    EXPECT_TRUE(g_steps.empty());
    list.StopList();
    EXPECT_FALSE(list.Run(0.1f));
}

TEST_F(TaskListTest, TheWaveServerIsLookedForOnlyInTheInstallationFolder)
{
    // "On" with no library in the installation folder: ignored, the list starts.
    settings.Set("WaveServer", "On");
    Zel::TaskList& list = Zel::TaskList::Get();
    list.StartList(&settings);
    EXPECT_TRUE(list.IsStarted());
    EXPECT_TRUE(list.Run(1.0f));
}

} // namespace
