/*
 * Tests a task that shows a job's progress in a window, using fake windows and a test clock.
 * Reports are gathered and reach the window as one update once 100 ms have passed on that clock
 * and the posted messages have been stepped. Jobs run on other threads, and their completion is
 * handled when the test pumps. A task normally goes once its job has ended and its window has
 * closed, and tear-down checks that no task is left.
 */
#include "tasks/KOBTaskHolvarContent.h"

#include "tasks/CXMessagePostTask.h"
#include "tasks/CXTaskHost.h"
#include "threads/CXThread.h"
#include "time/CXTestClock.h"

#include "ContentManagerTestSupport.h"
#include "ContentTaskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

using cmtest::FakeTaskWindow;
using cmtest::FakeWindowFactory;
using cmtest::LambdaJob;
using cmtest::PumpUntil;

class TaskBaseTest : public cmtest::SettingsFixture
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        cmtest::SettingsFixture::SetUp();
        // Sleeping moves the test clock forward, so a wait that sleeps on this clock reaches its
        // limit without taking that long in real time.
        clock.SetSleepsAdvance(true);
        clock.Install();
    }
    void TearDown() override
    {
        // Comes before the clock is uninstalled, so that the 2000 ms are counted on the test
        // clock.
        EXPECT_EQ(KOBTaskHolvarContent::CancelAllAndWait(2000), 0u);
        clock.Uninstall();
        cmtest::SettingsFixture::TearDown();
    }
    // Delivers what is due after the clock moved on.
    void After(int64_t millis)
    {
        clock.AdvanceMillis(millis);
        CXMessagePostTask::Get().Step();
    }

    // Kept for the life of the process: the operation log's trim thread reads
    // the kernel clock after a test has ended.
    static CXTestClock& ProcessClock()
    {
        static CXTestClock* clock = new CXTestClock();
        return *clock;
    }
    // One clock serves all tests, so time carries on from one to the next. Tests can rely on
    // differences but not on absolute values.
    CXTestClock& clock = ProcessClock();
    FakeWindowFactory factory;
};

TEST_F(TaskBaseTest, AThousandReportsWithin100MillisecondsRefreshTheWindowOnce)
{
    auto* task = new KOBTaskHolvarContent(CXString("Job"));
    FakeTaskWindow* window = factory.Last();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->task, task);
    // The task is also the log. The cast picks its ResultsLog part, whose address may differ from
    // that of the whole object.
    EXPECT_EQ(window->log, static_cast<ResultsLog*>(task));

    for (int i = 1; i <= 1000; ++i) {
        task->SetProgress(float(i) / 1000.0f);
        task->SetStatusText(("item " + std::to_string(i)).c_str());
        // Ten steps of 9 ms make 90 ms, just short of the 100 ms at which an update falls due. The
        // 20 ms added further down bring it to 110.
        if (i % 100 == 0)
            clock.AdvanceMillis(9);
    }
    CXMessagePostTask::Get().Step();
    EXPECT_EQ(window->valueWrites, 0) << "nothing before 100 ms";
    After(20);
    EXPECT_EQ(window->valueWrites, 1);
    EXPECT_EQ(window->statusWrites, 1);
    // The window counts in thousandths: 1.0 gives 1000, and 0.25 gives 250 below.
    EXPECT_EQ(window->value, 1000);
    EXPECT_EQ(window->status, "item 1000");
    // With no new report, the passing of time alone causes no write.
    After(500);
    EXPECT_EQ(window->valueWrites, 1);

    // A later change is one more update.
    task->SetProgress(0.25f);
    After(100);
    EXPECT_EQ(window->valueWrites, 2);
    EXPECT_EQ(window->value, 250);
    window->Close();
}

TEST_F(TaskBaseTest, AnUnchangedValueRequestsNothingUntilTheBarWentIndeterminate)
{
    auto* task = new KOBTaskHolvarContent(CXString("Job"));
    FakeTaskWindow* window = factory.Last();
    task->SetProgress(0.0f);
    EXPECT_FALSE(task->CurrentDisplay().updatePending) << "a first 0 on a new task";
    task->SetProgressIndeterminate();
    EXPECT_TRUE(task->CurrentDisplay().updatePending);
    After(100);
    EXPECT_FALSE(window->determinate);
    task->SetProgressIndeterminate();
    EXPECT_FALSE(task->CurrentDisplay().updatePending);
    // The number is 0 as it was at the start, but the bar was indeterminate in between, so this
    // counts as a change.
    task->SetProgress(0.0f);
    EXPECT_TRUE(task->CurrentDisplay().updatePending);
    After(100);
    EXPECT_TRUE(window->determinate);
    // A NaN always differs and shows as 0.
    task->SetProgress(std::nanf(""));
    EXPECT_TRUE(task->CurrentDisplay().updatePending);
    After(100);
    EXPECT_EQ(window->value, 0);
    window->Close();
}

TEST_F(TaskBaseTest, AnEmptyTitleRequestLeavesTheWindowTitle)
{
    auto* task = new KOBTaskHolvarContent(CXString("First title"));
    FakeTaskWindow* window = factory.Last();
    EXPECT_EQ(window->title, "First title");
    // The status change makes sure that an update reaches the window, so the title is seen to
    // survive a real update and not just the lack of one.
    task->SetStatusText("working");
    task->SetTitle("");
    After(100);
    EXPECT_EQ(window->title, "First title");
    task->SetTitle("Second");
    After(100);
    EXPECT_EQ(window->title, "Second");
    window->Close();
}

// One row of the table below: what the job reports, how the window is set up, and whether the
// window is expected to close by itself.
struct CompletionCase
{
    int errors;
    int warnings;
    bool closeWhenDone;
    bool detailsShown;
    bool closes;
};

class TaskCompletionTest : public TaskBaseTest, public ::testing::WithParamInterface<CompletionCase>
{
};

TEST_P(TaskCompletionTest, SummaryThenCloseAsTheFlagsSay)
{
    const CompletionCase c = GetParam();
    // The job gets its own copy of the case, as it runs on another thread. Level 3 is counted as
    // an error and level 2 as a warning.
    LambdaJob* job = new LambdaJob([c](KOBTask& task) {
        for (int i = 0; i < c.errors; ++i)
            task.AddMessage(3, "bad");
        for (int i = 0; i < c.warnings; ++i)
            task.AddMessage(2, "odd");
    });
    KOBTaskHolvarContent::StartWithWindow(CXString("Job"), job, c.closeWhenDone);
    FakeTaskWindow* window = factory.Last();
    // Set before anything is pumped, so the flag is in place when the completion is handled.
    window->detailsShown = c.detailsShown;
    // The task may be deleted once its window has closed, so nothing below uses this pointer after
    // the completion has been seen.
    KOBTaskHolvarContent* task = window->task;
    ASSERT_TRUE(PumpUntil([&] { return task->IsComplete(); }));
    EXPECT_FALSE(window->progressVisible);
    EXPECT_EQ(window->title, "Done");
    EXPECT_EQ(window->status, "Finished with " + std::to_string(c.errors) + " error(s) and " +
                                  std::to_string(c.warnings) + " warning(s).");
    CXMessagePostTask::Get().Step();
    EXPECT_EQ(window->closed, c.closes);
    // A window that closed by itself releases its task at a later pump. One that stayed open has
    // to be closed here, or it would hold the task through tear-down.
    if (c.closes)
        EXPECT_TRUE(PumpUntil([] { return KOBTaskHolvarContent::LiveCount() == 0; }));
    else
        window->Close();
}

// In order: warnings do not keep the window open, an error does, a window not asked to close
// stays, and so does one whose details are shown.
INSTANTIATE_TEST_SUITE_P(Cases, TaskCompletionTest,
                         ::testing::Values(CompletionCase{0, 3, true, false, true}, CompletionCase{1, 0, true, false, false},
                                           CompletionCase{0, 0, false, false, false},
                                           CompletionCase{0, 0, true, true, false}));

TEST_F(TaskBaseTest, ClosingTheWindowCancelsTheJobAndTheTaskGoesAtTheNextPump)
{
    std::atomic<bool> sawCancel{false};
    LambdaJob* job = new LambdaJob([&](KOBTask& task) {
        // steady_clock is real time and does not follow the test clock. If the cancel did not
        // come, the job would end by itself after 5 seconds with sawCancel still false.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!task.IsCancelRequested() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawCancel = task.IsCancelRequested();
    });
    KOBTaskHolvarContent::StartWithWindow(CXString("Job"), job, false);
    FakeTaskWindow* window = factory.Last();
    KOBTaskHolvarContent* task = window->task;
    window->Close();
    // The task can still be read here because it goes only when the test pumps, even if its job
    // has already ended.
    EXPECT_TRUE(task->IsCancelRequested());
    EXPECT_EQ(task->Window(), nullptr);
    ASSERT_TRUE(PumpUntil([] { return KOBTaskHolvarContent::LiveCount() == 0; }));
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(window->status, "") << "the summary never reached the closed window";
}

TEST_F(TaskBaseTest, CompletionMessageMakesTheWindowModalAndClosesItWhateverTheErrors)
{
    cmtest::CountingTarget application;
    KOBTaskHolvarContent::SetApplicationTarget(&application);
    LambdaJob* job = new LambdaJob([](KOBTask& task) { task.AddMessage(3, "bad"); });
    auto* task = new KOBTaskHolvarContent(CXString("Repair"));
    FakeTaskWindow* window = factory.Last();
    // Set before the job starts, so the window is modal and without a close box for the whole run.
    // It has to close by itself at the end, even with the error that would otherwise keep it open.
    task->SetCompletionMessage(CXString("repair-done"));
    EXPECT_TRUE(window->modal);
    EXPECT_FALSE(window->closeBox);
    KOBStartTask(job, task);
    ASSERT_TRUE(PumpUntil([&] { return window->closed; }));
    ASSERT_TRUE(PumpUntil([&] { return application.Count("repair-done") == 1; }));

    // Set after the window closed: posted at once.
    auto* late = new KOBTaskHolvarContent(CXString("Late"));
    factory.Last()->Close();
    // This task has no job and no window that could still close, so one step is enough to deliver
    // the message.
    late->SetCompletionMessage(CXString("late-done"));
    CXMessagePostTask::Get().Step();
    EXPECT_EQ(application.Count("late-done"), 1);
    // The target is set for the whole class and points at a local of this test, so it has to be
    // cleared before the test returns.
    KOBTaskHolvarContent::SetApplicationTarget(nullptr);
}

TEST_F(TaskBaseTest, ShutdownCancelsTwoRunningJobsAndReturnsWhenBothTasksAreGone)
{
    std::atomic<int> cancelled{0};
    auto body = [&](KOBTask& task) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!task.IsCancelRequested() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (task.IsCancelRequested())
            ++cancelled;
    };
    KOBTaskHolvarContent::StartWithWindow(CXString("A"), new LambdaJob(body), false);
    // Last() gives the newest window, so each one is closed before the next task is started.
    // Closing already asks its job to cancel.
    factory.Last()->Close();
    KOBTaskHolvarContent::StartWithWindow(CXString("B"), new LambdaJob(body), false);
    factory.Last()->Close();
    // Real jobs take real time: the system clock paces this wait.
    clock.Uninstall();
    EXPECT_EQ(KOBTaskHolvarContent::CancelAllAndWait(5000), 0u);
    // Two means that both bodies ran and saw the request. A job dropped before its start would
    // leave the count lower.
    EXPECT_EQ(cancelled.load(), 2);
    EXPECT_EQ(KOBTaskHolvarContent::LiveCount(), 0u);
}

TEST_F(TaskBaseTest, AWindowLeftOpenNoLongerHoldsShutdownForEver)
{
    auto* task = new KOBTaskHolvarContent(CXString("Open"));
    FakeTaskWindow* window = factory.Last();
    ASSERT_EQ(window->task, task);
    const int64_t before = CXClock::MonotonicMillis();
    // The open window keeps the task alive up to the limit. The task is then removed all the same,
    // and 0 are left.
    EXPECT_EQ(KOBTaskHolvarContent::CancelAllAndWait(3000), 0u);
    EXPECT_GE(CXClock::MonotonicMillis() - before, 3000) << "the test clock's sleeps make up the wait";
    EXPECT_EQ(KOBTaskHolvarContent::LiveCount(), 0u);
    EXPECT_EQ(window->task, nullptr) << "the window was detached";
    EXPECT_EQ(window->log, nullptr);
}

} // namespace
