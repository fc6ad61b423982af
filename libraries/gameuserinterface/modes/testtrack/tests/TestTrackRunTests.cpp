/*
 * Tests a run in which a worker world simulates ahead of a displayed world, with both worlds faked
 * and everything on the test's own thread. The run posts to the link fake, which queues a job;
 * RunWorker executes it on the worker, whose answers land in a second queue that RunDisplayedJobs
 * feeds back into the run. A request therefore has no effect until its queue is pumped, and a
 * round trip needs both pumps, worker first. The other tests check plain functions and values:
 * snapshot spacing, saving of the previous test, choice of a train and reverting of engine edits.
 */
#include "graphs/TestTrackPhysicsBuffers.h"
#include "run/TestTrackRun.h"
#include "worker/TestTrackWorker.h"

#include "spec/EngineSpec.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>

namespace {

// Drops the key's first character, so "$testtrack_prompt_exit" becomes "testtrack_prompt_exit".
// The key must hold at least one character.
std::string RunLocalise(const char* key)
{
    return key + 1;
}

// The state both worlds simulate: a clock, the throttle and the speed.
struct SimState
{
    float clock = 0.0f;
    float throttle = 0.0f;
    float speed = 0.0f;
};

// Copies the state as raw bytes, which works because SimState is only three floats; a member that
// owns memory could not be stored this way.
std::unique_ptr<TestTrackSnapshot> Snap(uint8_t kind, const SimState& state)
{
    auto snapshot = std::make_unique<TestTrackSnapshot>();
    snapshot->kind = kind;
    snapshot->time = state.clock;
    snapshot->data.resize(sizeof(SimState));
    std::memcpy(snapshot->data.data(), &state, sizeof(SimState));
    return snapshot;
}

// The inverse of Snap. The data must hold a whole SimState, and the snapshot's time field wins
// over the clock stored in the bytes.
SimState Unsnap(const TestTrackSnapshot& snapshot)
{
    SimState state;
    std::memcpy(&state, snapshot.data.data(), sizeof(SimState));
    state.clock = snapshot.time;
    return state;
}

// One train of three vehicles whose speed follows the throttle.
class WorkerWorldFake : public TestTrackWorkerWorld
{
public:
    float GetClockTime() override { return state.clock; }
    std::unique_ptr<TestTrackSnapshot> TakeSnapshot(uint8_t kind) override { return Snap(kind, state); }
    // Replaces the throttle along with clock and speed, which is how a restart carries the
    // displayed world's new throttle into the worker. The hold and the step count are left alone.
    void ApplySnapshot(const TestTrackSnapshot& snapshot) override { state = Unsnap(snapshot); }
    void HoldPause(bool hold) override { held = hold; }
    void Sample(TestTrackWorldSample& sample) override
    {
        TestTrackTrainSample train;
        train.id = 1;
        train.displayName = "Test train";
        train.velocity = state.speed;
        train.throttle = state.throttle;
        // The same value DisplayedWorldFake starts with, so the two worlds agree on the reverser.
        train.reverser = 2;
        for (uint32_t v = 0; v < 3; ++v) {
            TestTrackVehicleSample vehicle;
            vehicle.id = 10 + v;
            vehicle.displayName = "car " + std::to_string(v);
            train.vehicles.push_back(vehicle);
        }
        sample = {train};
    }
    // The tests have a single thread, so it has to pass as the worker's.
    bool IsWorkerThread() override { return true; }
    // One world iteration: the module's update, then the simulation.
    void Step(TestTrackWorker& worker)
    {
        // The update comes before the hold is checked: a worker that pauses itself stops the
        // simulation in that same iteration, and a held world still gets its updates.
        worker.Update(0.1f);
        if (held)
            return;
        state.speed += state.throttle * 0.1f;
        // Rounding to tenths keeps float error from piling up, so 600 steps end on 60.0 and tests
        // can predict which step reaches a given time.
        state.clock = std::round((state.clock + 0.1f) * 10.0f) / 10.0f;
        ++steps;
    }
    SimState state;
    bool held = false;
    // Counts simulated steps only; iterations spent on hold are not included.
    int steps = 0;
};

using Jobs = std::deque<std::function<void()>>;

class DisplayedJobsFake : public TestTrackDisplayedJobs
{
public:
    // Takes the pointer by reference because it is still null when the fixture builds this object;
    // it is read only when a job runs.
    DisplayedJobsFake(Jobs& jobs, TestTrackRun*& run) : m_jobs(jobs), m_run(run) {}
    bool PostApply(uint64_t generation, std::unique_ptr<TestTrackSnapshot> snapshot) override
    {
        // Recorded on posting, so a test can check which snapshot was picked without running the
        // job.
        lastTime = snapshot->time;
        // std::function needs a copyable callable, which a captured unique_ptr would prevent. The
        // job shares the snapshot and hands the run a copy of its own.
        std::shared_ptr<TestTrackSnapshot> shared(std::move(snapshot));
        m_jobs.push_back([this, generation, shared] {
            m_run->ApplySnapshot(generation, std::make_unique<TestTrackSnapshot>(*shared));
        });
        return true;
    }
    bool PostGraphsReady(uint64_t generation, TagContainer selection) override
    {
        m_jobs.push_back([this, generation, selection] { m_run->OnWorkerGraphsReady(generation, selection); });
        return true;
    }

    float lastTime = -1.0f;

private:
    Jobs& m_jobs;
    TestTrackRun*& m_run;
};

class DisplayedWorldFake : public TestTrackDisplayedWorld
{
public:
    DisplayedWorldFake() { controls.reverser = 2; }
    float GetClockTime() override { return state.clock; }
    void SetClockTime(float t) override { state.clock = t; }
    bool IsClockRunning() override { return running; }
    int32_t GetMode() override { return mode; }
    // The throttle reported is the simulated state's, so a test changes it through state.throttle;
    // a value put in controls.throttle is overwritten here. The other controls come from the
    // controls member. The output is filled even when there is no train.
    bool GetFocusControls(TestTrackControls& out) override
    {
        out = controls;
        out.throttle = state.throttle;
        return hasTrain;
    }
    std::unique_ptr<TestTrackSnapshot> TakeSnapshot() override { return Snap(1, state); }
    // Only the simulated state is replaced. The controls and orders members keep what the test
    // gave them.
    void ApplySnapshot(const TestTrackSnapshot& snapshot) override
    {
        state = Unsnap(snapshot);
        ++applied;
    }
    TagContainer SaveGraphList() override { return TagContainer::MakeNew(); }
    void ClearGraphs() override { ++cleared; }
    void LoadGraphList(const TagContainer&) override { ++loaded; }
    std::vector<uint8_t> GetFocusOrders() override { return orders; }

    SimState state;
    TestTrackControls controls;
    std::vector<uint8_t> orders;
    bool running = true;
    bool hasTrain = true;
    int32_t mode = 0;
    int applied = 0, cleared = 0, loaded = 0;
};

// The worker world's queue and its module, run on the test's thread.
class WorkerLinkFake : public TestTrackWorkerLink
{
public:
    WorkerLinkFake(DisplayedWorldFake& displayed, Jobs& displayedJobs, TestTrackRun*& run)
        : m_displayed(displayed), m_jobsOut(displayedJobs, run)
    {
    }
    // The worker world begins as a copy of the displayed state, so a throttle set before the start
    // is what the worker runs with. The world and buffers are made first because the worker is
    // constructed on them.
    bool Start(uint64_t generation) override
    {
        world = std::make_unique<WorkerWorldFake>();
        world->state = m_displayed.state;
        buffers = std::make_unique<TestTrackPhysicsBuffers>(duration, TagContainer::MakeNew(), RunLocalise);
        worker = std::make_unique<TestTrackWorker>(*world, m_jobsOut, *buffers, float(duration), generation);
        ++starts;
        return true;
    }
    // Queued jobs go first since they call through the worker pointer, then the worker before the
    // world it was built on. The buffers stay, so a recording outlives its worker.
    void Destroy() override
    {
        jobs.clear();
        worker.reset();
        world.reset();
    }
    bool PostPlay(float from, float to) override
    {
        // The worker is looked up when the job runs, not when it is posted.
        jobs.push_back([this, from, to] { worker->PlaySnapshots(from, to); });
        return true;
    }
    bool PostSeek(float time) override
    {
        jobs.push_back([this, time] { worker->SeekSnapshot(time); });
        return true;
    }
    bool PostRestart(std::unique_ptr<TestTrackSnapshot> snapshot, bool fromZero, TagContainer selection) override
    {
        std::shared_ptr<TestTrackSnapshot> shared(std::move(snapshot));
        jobs.push_back([this, shared, fromZero, selection] {
            worker->RestartFrom(std::make_unique<TestTrackSnapshot>(*shared), fromZero, selection);
        });
        // Counted on posting, so a test sees a restart at once, while its effect on the worker
        // waits for RunWorker.
        ++restarts;
        return true;
    }
    // The worker thread: its jobs, then iterations.
    void RunWorker(int iterations)
    {
        // The queue is drained even with zero iterations, so RunWorker(0) delivers pending
        // requests without advancing the simulation.
        while (!jobs.empty()) {
            // The job is moved out and popped before it runs, so it may post to or clear the queue
            // without destroying itself.
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        for (int i = 0; i < iterations; ++i)
            world->Step(*worker);
    }

    // Test length in seconds, read by Start; a change takes effect with the next worker.
    int32_t duration = 60;
    std::unique_ptr<WorkerWorldFake> world;
    std::unique_ptr<TestTrackPhysicsBuffers> buffers;
    std::unique_ptr<TestTrackWorker> worker;
    Jobs jobs;
    int starts = 0, restarts = 0;

private:
    DisplayedWorldFake& m_displayed;
    DisplayedJobsFake m_jobsOut;
};

class TestRunTest : public ::testing::Test
{
protected:
    // The address is stored once the members exist, and before any test can run a job that follows
    // it.
    TestRunTest() { runPointer = &run; }
    void RunDisplayedJobs()
    {
        while (!displayedJobs.empty()) {
            auto job = std::move(displayedJobs.front());
            displayedJobs.pop_front();
            job();
        }
    }
    // One displayed frame of dt seconds.
    void Frame(float dt)
    {
        // The clock moves before the update, so a change made ahead of a frame is noticed at the
        // time the frame ends on.
        displayed.state.clock += dt;
        run.UpdateModule();
    }

    // Declaration order matters here: link keeps references to the members above it, and run is
    // built on displayed and link.
    Jobs displayedJobs;
    TestTrackRun* runPointer = nullptr;
    DisplayedWorldFake displayed;
    WorkerLinkFake link{displayed, displayedJobs, runPointer};
    TestTrackRun run{displayed, link};
};

// The done-means: a 60 s run of a train of 3 vehicles finishes ahead of the
// displayed world, holds itself paused, and holds one sample a second.
TEST_F(TestRunTest, AWorkerRunsTheWholeTestAheadAndPausesItself)
{
    displayed.state.throttle = 1.0f;
    run.StartWorker();
    // The first capture after a start gives later ones something to compare with; it does not
    // restart the worker.
    run.CaptureControlState();
    // At 0.1 s a step, 60 s takes 600 iterations. The 100 left over show that the worker holds the
    // world instead of running past the end.
    link.RunWorker(700);
    EXPECT_TRUE(link.worker->IsFinished());
    EXPECT_TRUE(link.world->held);
    EXPECT_EQ(link.world->steps, 600);
    EXPECT_FLOAT_EQ(link.world->state.clock, 60.0f);
    EXPECT_FLOAT_EQ(link.buffers->GetRecordedTime(), 60.0f);
    // Slots 0 to 60, one a second, each the speed the throttle gave by then.
    std::vector<float> speeds;
    {
        // The lock covers only the lookup and the copy; the samples are checked after the block
        // releases it.
        CXMutex::Hold hold(link.buffers->Lock());
        TestTrackGraph* speed = link.buffers->FindGraph("t0/speed");
        ASSERT_NE(speed, nullptr);
        speeds = speed->CopySamples();
    }
    ASSERT_EQ(speeds.size(), 61u);
    // Full throttle adds 0.1 a step, or 1.0 a second. Each slot is expected one step behind its
    // second: slot 1 holds about 0.9, the speed after nine steps. Slot 0 is skipped because the
    // formula would give -0.1.
    for (size_t k = 1; k < speeds.size(); ++k)
        EXPECT_NEAR(speeds[k], float(k) - 0.1f, 0.01f) << k;
    // The displayed world is still at its start.
    EXPECT_FLOAT_EQ(displayed.state.clock, 0.0f);
    std::map<std::string, int32_t> vehicles;
    link.buffers->ListVehicles(vehicles);
    EXPECT_EQ(vehicles.size(), 3u);
}

TEST(TestTrackWorkerSnapshots, IntervalsAndTheSnapshotOfATime)
{
    // The three values fit a thousandth of the duration with a floor of 1 s: 3600 gives 3.6, while
    // 600 and 300 would give 0.6 and 0.3.
    EXPECT_FLOAT_EQ(TestTrackWorker::SnapshotInterval(600.0f), 1.0f);
    EXPECT_FLOAT_EQ(TestTrackWorker::SnapshotInterval(3600.0f), 3.6f);
    EXPECT_FLOAT_EQ(TestTrackWorker::SnapshotInterval(300.0f), 1.0f);

    WorkerWorldFake world;
    Jobs jobs;
    // There is no run in this test, so the posted jobs must not be executed; they are only counted
    // and cleared.
    TestTrackRun* none = nullptr;
    DisplayedJobsFake out(jobs, none);
    TestTrackPhysicsBuffers buffers(3600, TagContainer(), RunLocalise);
    TestTrackWorker worker(world, out, buffers, 3600.0f, 1);
    // 200 steps cover 20 s, which has room for snapshots at 0, 3.6, 7.2, 10.8, 14.4 and 18.0; the
    // next would be due at 21.6.
    for (int i = 0; i < 200; ++i)
        world.Step(worker);
    // The k-th at k intervals.
    const std::vector<float> times = worker.GetSnapshotTimes();
    ASSERT_EQ(times.size(), 6u);
    // The tolerance is one step, as a snapshot can only be taken on an update.
    for (size_t k = 0; k < times.size(); ++k)
        EXPECT_NEAR(times[k], 3.6f * float(k), 0.1f + 1e-4f) << k;
    EXPECT_GE(times[1], 3.6f);

    // A seek takes floor(t / interval), clamped to the recorded ones.
    struct Seek
    {
        float time;
        size_t index;
    } seeks[] = {{5.4f, 1}, {3.5f, 0}, {7.3f, 2}, {-4.0f, 0}, {500.0f, 5}};
    // 5.4 / 3.6 is 1.5 and gives index 1; 3.5 falls short of one interval and gives 0; 7.3 is just
    // past two. -4 and 500 lie outside the recording and take the first and the last snapshot.
    for (const Seek& s : seeks) {
        // Emptying the queue first lets the size check prove that each seek posts exactly one job.
        jobs.clear();
        worker.SeekSnapshot(s.time);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_FLOAT_EQ(out.lastTime, times[s.index]) << s.time;
    }
}

TEST_F(TestRunTest, SeekLoadsTheSnapshotOfThatInterval)
{
    run.StartWorker();
    link.RunWorker(100);
    // Clears out what the worker posted while running, so the apply counted below can only come
    // from the seek.
    RunDisplayedJobs();
    run.SeekTo(4.5f);
    // Two pumps complete the seek: the worker picks the snapshot and posts it, then the displayed
    // side applies it. With 1 s intervals, 4.5 lands on the snapshot at 4.0.
    link.RunWorker(0);
    RunDisplayedJobs();
    EXPECT_EQ(displayed.applied, 1);
    EXPECT_FLOAT_EQ(displayed.state.clock, 4.0f);
    run.SeekTo(-1.0f);
    link.RunWorker(0);
    RunDisplayedJobs();
    EXPECT_FLOAT_EQ(displayed.state.clock, 0.0f);
}

// The done-means: a throttle change in the displayed world truncates the
// recording at that time and the worker goes on from there.
TEST_F(TestRunTest, AThrottleChangeTruncatesAndRestartsTheWorker)
{
    run.StartWorker();
    run.CaptureControlState();
    link.RunWorker(700);
    ASSERT_TRUE(link.worker->IsFinished());
    // 25 unchanged frames bring the clock to 2.5 s without a restart; the frame with the new
    // throttle ends at 2.6 s, which becomes the restart time.
    for (int i = 0; i < 25; ++i)
        Frame(0.1f);
    EXPECT_EQ(link.restarts, 0);
    displayed.state.throttle = 0.5f;
    Frame(0.1f);
    EXPECT_EQ(link.restarts, 1);
    EXPECT_EQ(displayed.cleared, 1);
    // Until this call the restart is only a queued job, and the worker still counts as finished.
    link.RunWorker(0);
    EXPECT_FALSE(link.worker->IsFinished());
    EXPECT_FALSE(link.world->held);
    EXPECT_NEAR(link.buffers->GetRecordedTime(), 2.6f, 1e-4f);
    // The snapshots after 2.6 s are gone; the next one is due at 3 intervals.
    EXPECT_EQ(link.worker->GetSnapshotTimes().size(), 3u);
    EXPECT_FLOAT_EQ(link.worker->GetNextSnapshotTime(), 3.0f);
    ASSERT_EQ(link.worker->GetRestartTimes().size(), 1u);
    EXPECT_NEAR(link.worker->GetRestartTimes()[0], 2.6f, 1e-4f);
    // The updates see 2.6, 2.7, 2.8, 2.9 and 3.0, so the fifth is the first on which the next
    // snapshot is due.
    link.RunWorker(5);
    ASSERT_EQ(link.worker->GetSnapshotTimes().size(), 4u);
    EXPECT_NEAR(link.worker->GetSnapshotTimes()[3], 3.0f, 1e-4f);
    link.RunWorker(700);
    EXPECT_TRUE(link.worker->IsFinished());
    EXPECT_FLOAT_EQ(link.world->state.throttle, 0.5f);

    // The displayed world takes the restart point when it passes it, and
    // the capture after it never restarts.
    displayed.state.clock = 2.0f;
    run.UpdateModule();
    link.RunWorker(0);
    // This frame goes from 2.0 to 3.0 and so crosses the restart at 2.6. Applying that snapshot
    // sets the clock back to 2.6.
    Frame(1.0f);
    link.RunWorker(0);
    RunDisplayedJobs();
    EXPECT_EQ(displayed.applied, 1);
    EXPECT_NEAR(displayed.state.clock, 2.6f, 1e-4f);
    // The throttle differs again, but this is the first capture since a snapshot was applied, so
    // it is taken as the new starting point.
    displayed.state.throttle = 0.9f;
    Frame(0.1f);
    EXPECT_EQ(link.restarts, 1);
}

// A restart before one interval keeps the time-0 snapshot at index 0.
TEST_F(TestRunTest, ARestartBeforeOneIntervalKeepsTheFirstSnapshot)
{
    run.StartWorker();
    run.CaptureControlState();
    // Five seconds leave several snapshots recorded; a restart at 0.5 s must discard all but the
    // first.
    link.RunWorker(50);
    displayed.state.clock = 0.5f;
    displayed.state.throttle = 1.0f;
    run.UpdateModule();
    link.RunWorker(0);
    ASSERT_EQ(link.worker->GetSnapshotTimes().size(), 1u);
    EXPECT_FLOAT_EQ(link.worker->GetSnapshotTimes()[0], 0.0f);
    EXPECT_FLOAT_EQ(link.worker->GetNextSnapshotTime(), 1.0f);
}

TEST_F(TestRunTest, EveryControlChangeRestartsInEveryMode)
{
    run.StartWorker();
    struct Change
    {
        const char* what;
        std::function<void(TestTrackControls&)> change;
    } changes[] = {
        {"control mode 2 to 4", [](TestTrackControls& c) { c.controlMode = 4; }},
        {"train brake in mode 4", [](TestTrackControls& c) { c.trainBrake = 0.5f; }},
        {"reverser", [](TestTrackControls& c) { c.reverser = 0; }},
        {"dynamic brake", [](TestTrackControls& c) { c.dynamicBrake = 3; }},
    };
    displayed.controls.controlMode = 2;
    run.CaptureControlState();
    int expected = 0;
    // The changes build up on one set of controls, so the brake row runs in the control mode set
    // by the row before it. The restart jobs stay queued, since only their count is checked.
    for (const Change& c : changes) {
        c.change(displayed.controls);
        EXPECT_TRUE(run.CaptureControlState()) << c.what;
        EXPECT_EQ(link.restarts, ++expected) << c.what;
    }
    EXPECT_FALSE(run.CaptureControlState());
    // Outside testing nothing is compared; without a train nothing is kept.
    displayed.mode = 11;
    displayed.controls.trainBrake = 0.9f;
    EXPECT_FALSE(run.CaptureControlState());
    displayed.mode = 0;
    displayed.hasTrain = false;
    EXPECT_FALSE(run.CaptureControlState());
    displayed.hasTrain = true;
    // The brake was 0.5 at the last restart and is 0.9 now, yet the first capture after the train
    // returns reports no change.
    EXPECT_FALSE(run.CaptureControlState());
}

// The driver's orders are compared with the controls: an order added,
// changed or removed (the order bar's edits) restarts the finished worker
// from the displayed time, as a control's change does; the same orders do
// not. Orders that came with an applied snapshot restart nothing.
TEST_F(TestRunTest, AnOrdersChangeRestartsTheWorkerFromTheDisplayedTime)
{
    displayed.orders = {1, 2};
    run.StartWorker();
    run.CaptureControlState();
    link.RunWorker(700);
    ASSERT_TRUE(link.worker->IsFinished());
    struct Step
    {
        const char* what;
        std::vector<uint8_t> orders;
        bool restarts;
    };
    // Each row is compared with the one before it, so their order matters. The row with the orders
    // moved holds the same bytes in another sequence, which must count as a change too.
    const Step steps[] = {
        {"the same orders", {1, 2}, false},
        {"an order added", {1, 2, 3}, true},
        {"the same again", {1, 2, 3}, false},
        {"an order's settings changed", {1, 2, 4}, true},
        {"the orders moved", {2, 1, 4}, true},
        {"every order removed", {}, true},
    };
    int expected = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        displayed.orders = step.orders;
        const float before = displayed.state.clock;
        Frame(0.5f);
        expected += step.restarts ? 1 : 0;
        EXPECT_EQ(link.restarts, expected);
        // Delivers the restart, if any, without simulating, so the clock can be compared with the
        // exact restart time.
        link.RunWorker(0);
        if (step.restarts) {
            // From the displayed time, not from 0: the run goes on from there.
            EXPECT_FALSE(link.worker->IsFinished());
            EXPECT_NEAR(link.world->state.clock, before + 0.5f, 1e-4f);
            EXPECT_NEAR(link.buffers->GetRecordedTime(), before + 0.5f, 1e-4f);
            // Runs the worker to its end again, so the next row also starts from a finished
            // worker.
            link.RunWorker(700);
        }
        EXPECT_TRUE(link.worker->IsFinished());
    }
    // A snapshot applied since the last capture brought its own orders.
    run.ApplySnapshot(run.GetGeneration(), Snap(1, displayed.state));
    displayed.orders = {7};
    // {7} differs from the empty list captured last, but the apply in between makes this capture a
    // fresh start. The second call finds the same orders and confirms they were stored.
    EXPECT_FALSE(run.CaptureControlState());
    EXPECT_FALSE(run.CaptureControlState());
    EXPECT_EQ(link.restarts, expected);
}

// Jobs of a replaced worker are dropped by their generation.
TEST_F(TestRunTest, AReplacedWorkersJobsAreDropped)
{
    run.StartWorker();
    const uint64_t first = run.GetGeneration();
    link.RunWorker(30);
    run.SeekTo(1.0f);
    link.RunWorker(0);
    // The seek accounts for one job; the other was posted earlier by the same worker. Both carry
    // the first generation.
    ASSERT_EQ(displayedJobs.size(), 2u);
    run.StartWorker();
    EXPECT_NE(run.GetGeneration(), first);
    RunDisplayedJobs();
    // Only the new worker's graph selection arrives.
    EXPECT_EQ(displayed.applied, 0);
    EXPECT_EQ(displayed.loaded, 1);
    run.ApplySnapshot(run.GetGeneration(), Snap(1, SimState{3.0f, 0.0f, 0.0f}));
    EXPECT_EQ(displayed.applied, 1);
    run.DestroyWorker();
    // After the worker is destroyed, even the generation the run itself reports no longer lets a
    // snapshot through.
    run.ApplySnapshot(run.GetGeneration(), Snap(1, SimState{}));
    EXPECT_EQ(displayed.applied, 1);
}

TEST(TestTrackPreviousTest, RoundTripsACustomTestAndNamesACourseByItsKUID)
{
    TestTrackPreviousTest test;
    test.duration = 900;
    test.sections = {{1500.0f, -300.0f, 2.5f}, {800.0f, 0.0f, 0.0f}};
    test.interfaceUnits = 1;
    test.hasTrain = true;
    test.train = {{KUID(3, 4, 0), false}, {KUID(3, 5, 1), true}};
    test.graphs = TagContainer::MakeNew();
    test.graphs.SetString(TagContainer::MakeTagName("0"), Zel::PString("t1/speed"));

    // Written without a course, the test stores its own duration and sections, so the defaults
    // passed to Read should not show up in the result.
    const TestTrackPreviousTest back = TestTrackPreviousTest::Read(test.Write(false), TestTrackPreviousTest());
    EXPECT_TRUE(back.course.IsNull());
    EXPECT_EQ(back.duration, 900);
    ASSERT_EQ(back.sections.size(), 2u);
    EXPECT_FLOAT_EQ(back.sections[0].curveRadius, -300.0f);
    EXPECT_FLOAT_EQ(back.sections[1].length, 800.0f);
    EXPECT_EQ(back.interfaceUnits, 1);
    ASSERT_EQ(back.train.size(), 2u);
    EXPECT_EQ(back.train[1].kuid, KUID(3, 5, 1));
    EXPECT_TRUE(back.train[1].reversed);
    EXPECT_STREQ(back.graphs.GetString(TagContainer::MakeTagName("0")).TextOrEmpty(), "t1/speed");

    test.course = KUID(7, 1, 0);
    // With a course, its KUID stands in for the details: duration and sections are left out.
    const TagContainer written = test.Write(true);
    EXPECT_EQ(written.GetAsKUID(TagContainer::MakeTagName("kuid"), KUID()), KUID(7, 1, 0));
    EXPECT_FALSE(written.HasTag(TagContainer::MakeTagName("duration")));
    EXPECT_FALSE(written.HasTag(TagContainer::MakeTagName("track-sections")));

    // Missing tags keep the defaults; an empty train is no train.
    TestTrackPreviousTest defaults;
    defaults.duration = 300;
    defaults.interfaceUnits = 0;
    TagContainer sparse = TagContainer::MakeNew();
    sparse.SetSoup(TagContainer::MakeTagName("train"), TagContainer::MakeNew());
    TagContainer sections = TagContainer::MakeNew();
    // A section with no tags still counts as a section and gets the default length of 2000.
    sections.SetSoup(TagContainer::MakeTagName("0"), TagContainer::MakeNew());
    sparse.SetSoup(TagContainer::MakeTagName("track-sections"), sections);
    const TestTrackPreviousTest read = TestTrackPreviousTest::Read(sparse, defaults);
    EXPECT_EQ(read.duration, 300);
    EXPECT_FALSE(read.hasTrain);
    ASSERT_EQ(read.sections.size(), 1u);
    EXPECT_FLOAT_EQ(read.sections[0].length, 2000.0f);
}

TEST(TestTrackTrainChoice, TheTrainThatTakesPartIsTheOnlyOneCheckedForSteam)
{
    struct Case
    {
        const char* what;
        // Each entry reads as id, vehicle count, derailed, has a lead vehicle, steam. The chosen
        // and destroy members hold ids, not positions in the list.
        std::vector<TestTrackTrainInfo> trains;
        std::optional<uint32_t> chosen;
        bool steam;
        std::vector<uint32_t> destroy;
    } cases[] = {
        {"more vehicles win", {{1, 3, false, true, false}, {2, 5, false, true, false}}, 2, false, {1}},
        {"ties keep the first", {{1, 4, false, true, false}, {2, 4, false, true, false}}, 1, false, {2}},
        {"a lead vehicle wins", {{1, 9, false, false, false}, {2, 2, false, true, false}}, 2, false, {1}},
        {"derailed trains go", {{1, 9, true, true, false}, {2, 2, false, true, false}}, 2, false, {1}},
        // A steam train that loses to a larger one does not refuse the test.
        {"steam that loses", {{1, 2, false, true, true}, {2, 6, false, true, false}}, 2, false, {1}},
        {"steam that wins refuses and keeps all",
         {{1, 9, true, true, false}, {2, 6, false, true, true}, {3, 2, false, true, false}},
         std::nullopt,
         true,
         {}},
        {"no trains", {}, std::nullopt, false, {}},
    };
    // In the steam row that refuses, train 1 is the longest but derailed, so train 2 wins with 6
    // vehicles. Being steam, it leaves nothing chosen, and the destroy list stays empty even for
    // the derailed train.
    for (const Case& c : cases) {
        const TestTrackTrainChoice choice = TestTrackChooseTrain(c.trains);
        EXPECT_EQ(choice.chosen, c.chosen) << c.what;
        EXPECT_EQ(choice.steam, c.steam) << c.what;
        EXPECT_EQ(choice.destroy, c.destroy) << c.what;
    }
    for (int32_t mode = 0; mode < 20; ++mode)
        EXPECT_EQ(TestTrackIsModeAllowed(mode), mode == 0 || mode == 11 || mode == 12) << mode;
}

// The done-means: the exit prompt's revert undoes in-memory engine edits.
TEST(TestTrackEngineEdits, TheExitRevertRereadsTheEngineSpec)
{
    TagContainer asset = TagContainer::MakeNew();
    asset.SetFloat(TagContainer::MakeTagName("mass"), 90000.0f);
    EngineSpec spec(KUID(3, 1004, 0), asset, 3.8f);
    TagContainer edited;
    // The edit is made on a separate copy, so asset still holds 90000 for the revert to read.
    edited.CopyFrom(asset);
    edited.SetFloat(TagContainer::MakeTagName("mass"), 1.0f);
    spec.ReplaceConfig(edited);
    // Confirms the edit took hold; otherwise the 90000 checked later would prove nothing about the
    // revert.
    ASSERT_FLOAT_EQ(spec.GetConfig().GetFloat(TagContainer::MakeTagName("mass"), 0.0f), 1.0f);

    TestTrackEngineEdits edits;
    EXPECT_STREQ(edits.ExitPromptKey(), "$testtrack_prompt_exit");
    edits.SetEdited(KUID(3, 1004, 0), true);
    EXPECT_STREQ(edits.ExitPromptKey(), "$testtrack_warn_in_memory_edits");
    std::vector<KUID> reverted;
    // The callback does the reverting for each edited engine, and the set of edits is empty
    // afterwards.
    edits.RevertAll([&](const KUID& kuid) {
        reverted.push_back(kuid);
        EXPECT_TRUE(TestTrackRevertEngine(&spec, asset));
    });
    EXPECT_EQ(reverted, std::vector<KUID>{KUID(3, 1004, 0)});
    EXPECT_FLOAT_EQ(spec.GetConfig().GetFloat(TagContainer::MakeTagName("mass"), 0.0f), 90000.0f);
    EXPECT_TRUE(edits.IsEmpty());
    // A revert needs both a spec and a container to read from; lacking either, it reports false.
    EXPECT_FALSE(TestTrackRevertEngine(&spec, TagContainer()));
    EXPECT_FALSE(TestTrackRevertEngine(nullptr, asset));
    // Saved edits are no longer in memory only.
    edits.SetEdited(KUID(3, 1, 0), true);
    edits.SetEdited(KUID(3, 1, 0), false);
    EXPECT_TRUE(edits.IsEmpty());
}

} // namespace
