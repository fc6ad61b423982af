#include "run/TestTrackDisplayedState.h"

#include "graphs/TestTrackPhysicsBuffers.h"
#include "tests/TestTrackTrainFake.h"

#include "PostedJobSupport.h"
#include "controls/TrainControlsBase.h"
#include "state/W2WorldState.h"
#include "state/WorldClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace {

std::string DisplayedLocalise(const char* key)
{
    return key + 1;
}

constexpr float kDisplayedStep = 0.25f;
constexpr int32_t kDisplayedDuration = 20;

// Both worlds real: the displayed world runs the test run on its thread,
// the worker world the test ahead on its own; they meet only through their
// queues.
class TwoWorlds
{
public:
    TwoWorlds() : displayed(nullptr, nullptr, nullptr, CXString("TestTrackDisplayed"))
    {
        buffers = std::make_unique<TestTrackPhysicsBuffers>(kDisplayedDuration, TagContainer(), DisplayedLocalise);
        controls.throttle = 0.5f;
        controls.reverser = 2;
        shown.throttle = 0.5f;
        start = shown;
    }
    ~TwoWorlds()
    {
        OnDisplayed([this] {
            if (run)
                run->DestroyWorker();
            if (queue)
                queue->Detach();
        });
        run.reset();
        link.reset();
        queue.reset();
        state.reset();
    }

    // Runs the body on the displayed world's thread and waits for it.
    bool OnDisplayed(std::function<void()> body) { return vosktest::RunPostedJob(displayed, body); }
    // Every job the worker had is done, and so is every job it posted back.
    bool Settle()
    {
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        if (!link->Post([&](TestTrackWorkerModule*) { done.set_value(); }))
            return false;
        if (ran.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            return false;
        return OnDisplayed([] {});
    }
    bool Begin()
    {
        return OnDisplayed([this] {
            WorldClock* clock = displayed.GetWorldClock();
            // The displayed clock stands still unless the test moves it.
            clock->AddPauser(this);
            clock->SetGameTime(0.0);
            TestTrackDisplayedState::Hooks hooks;
            hooks.mode = [] { return 0; };
            hooks.focus = [this](int32_t& mode) {
                mode = 2;
                return &controls;
            };
            hooks.saveGraphs = [] { return TagContainer::MakeNew(); };
            hooks.clearGraphs = [this] { ++cleared; };
            hooks.loadGraphs = [this](const TagContainer&) { ++loaded; };
            state = std::make_unique<TestTrackDisplayedState>(*clock, shown, std::move(hooks));
            queue = std::make_unique<TestTrackDisplayedQueue>(displayed);
            link = std::make_unique<TestTrackWorkerThread>(
                shown, [](W2WorldState&) { return std::make_unique<vosktest::SimpleTrain>(); }, *queue, kDisplayedStep);
            run = std::make_unique<TestTrackRun>(*state, *link);
            queue->Attach(*run);
            link->UseBuffers(buffers.get(), float(kDisplayedDuration));
            run->StartWorker();
            run->CaptureControlState();
        });
    }
    // The displayed train's state and clock after the worker's answer to a seek.
    bool SeekAndRead(float time, vosktest::SimpleTrain& train, float& clock)
    {
        if (!OnDisplayed([&] { run->SeekTo(time); }) || !Settle())
            return false;
        return OnDisplayed([&] {
            train = shown;
            clock = state->GetClockTime();
        });
    }

    W2WorldState displayed;
    std::unique_ptr<TestTrackPhysicsBuffers> buffers;
    TrainControlsBase controls;
    vosktest::SimpleTrain shown;
    vosktest::SimpleTrain start;
    std::unique_ptr<TestTrackDisplayedState> state;
    std::unique_ptr<TestTrackDisplayedQueue> queue;
    std::unique_ptr<TestTrackWorkerThread> link;
    std::unique_ptr<TestTrackRun> run;
    int cleared = 0;
    int loaded = 0;
};

vosktest::SimpleTrain Driven(vosktest::SimpleTrain train, int steps, float throttle)
{
    train.throttle = throttle;
    for (int i = 0; i < steps; ++i)
        train.Step(kDisplayedStep);
    return train;
}

} // namespace

// A seek brings the worker's state back across the queues; the driver
// closing the throttle restarts the worker from the displayed state, and a
// later seek shows the train as the new controls drove it.
TEST(TestTrackDisplayedStateTest, TheRunAndItsWorkerMeetOnlyThroughTheirWorldsQueues)
{
    TwoWorlds worlds;
    ASSERT_TRUE(worlds.Begin());
    const uint64_t generation = worlds.run->GetGeneration();
    ASSERT_TRUE(worlds.run->HasWorker());
    ASSERT_TRUE(worlds.link->WaitUntilFinished(generation, 20000));

    vosktest::SimpleTrain train;
    float clock = -1.0f;
    ASSERT_TRUE(worlds.SeekAndRead(7.6f, train, clock));
    const vosktest::SimpleTrain atSeven = Driven(worlds.start, 28, 0.5f);
    EXPECT_EQ(clock, 7.0f);
    EXPECT_EQ(train.velocity, atSeven.velocity);
    EXPECT_EQ(train.odometer, atSeven.odometer);
    EXPECT_EQ(train.steps, 0);

    bool restarted = false, unchanged = true;
    ASSERT_TRUE(worlds.OnDisplayed([&] {
        // The frame that applied a snapshot is not a change of the controls.
        unchanged = worlds.run->CaptureControlState();
        worlds.controls.throttle = 0.0f;
        worlds.shown.throttle = 0.0f;
        restarted = worlds.run->CaptureControlState();
    }));
    EXPECT_FALSE(unchanged);
    ASSERT_TRUE(restarted);
    ASSERT_TRUE(worlds.Settle());
    ASSERT_TRUE(worlds.link->WaitUntilFinished(generation, 20000));

    ASSERT_TRUE(worlds.SeekAndRead(15.0f, train, clock));
    const vosktest::SimpleTrain atFifteen = Driven(atSeven, 32, 0.0f);
    EXPECT_EQ(clock, 15.0f);
    EXPECT_EQ(train.throttle, 0.0f);
    EXPECT_EQ(train.velocity, atFifteen.velocity);
    EXPECT_EQ(train.odometer, atFifteen.odometer);
    EXPECT_EQ(worlds.cleared, 1);
    EXPECT_EQ(worlds.loaded, 1);
}

// A replaced worker's late answer and any job after the module went reach
// nothing: the displayed train stays where it was.
TEST(TestTrackDisplayedStateTest, AnswersOfAGoneWorkerOrAfterDetachingChangeNothing)
{
    TwoWorlds worlds;
    ASSERT_TRUE(worlds.Begin());
    const uint64_t first = worlds.run->GetGeneration();
    ASSERT_TRUE(worlds.link->WaitUntilFinished(first, 20000));
    std::unique_ptr<TestTrackSnapshot> late;
    ASSERT_TRUE(worlds.OnDisplayed([&] {
        vosktest::SimpleTrain moved = Driven(worlds.start, 12, 0.5f);
        TestTrackDisplayedState other(*worlds.displayed.GetWorldClock(), moved, {});
        late = other.TakeSnapshot();
        worlds.run->StartWorker();
    }));
    ASSERT_NE(worlds.run->GetGeneration(), first);
    ASSERT_TRUE(worlds.queue->PostApply(first, std::move(late)));
    vosktest::SimpleTrain train;
    ASSERT_TRUE(worlds.OnDisplayed([&] { train = worlds.shown; }));
    EXPECT_EQ(train.odometer, worlds.start.odometer);
    EXPECT_EQ(train.velocity, worlds.start.velocity);

    ASSERT_TRUE(worlds.link->WaitUntilFinished(worlds.run->GetGeneration(), 20000));
    worlds.queue->Detach();
    float clock = -1.0f;
    ASSERT_TRUE(worlds.SeekAndRead(9.0f, train, clock));
    EXPECT_EQ(clock, 0.0f);
    EXPECT_EQ(train.odometer, worlds.start.odometer);
}

// Every hand control reaches the comparison that restarts the worker.
TEST(TestTrackDisplayedStateTest, EveryHandControlChangesTheComparedState)
{
    const std::vector<std::pair<const char*, std::function<void(TrainControlsBase&)>>> cases = {
        {"throttle", [](TrainControlsBase& c) { c.throttle = 0.75f; }},
        {"train brake", [](TrainControlsBase& c) { c.trainBrakeSetting = 2.0f; }},
        {"loco brake", [](TrainControlsBase& c) { c.locoBrakeSetting = 0.5f; }},
        {"dynamic brake", [](TrainControlsBase& c) { c.dynamicBrakeMode = 1; }},
        {"reverser", [](TrainControlsBase& c) { c.reverser = 0; }},
        {"sanding", [](TrainControlsBase& c) { c.sanding = 1; }},
        {"ep mode", [](TrainControlsBase& c) { c.epBrakeMode = 1; }},
        {"ep command", [](TrainControlsBase& c) { c.epBrakeCommand = 3; }},
        {"brake state", [](TrainControlsBase& c) { c.trainBrakeState = 3; }},
        {"stop gently", [](TrainControlsBase& c) { c.stopGently = 1; }},
    };
    TrainControlsBase base;
    base.throttle = 0.5f;
    base.reverser = 2;
    const std::vector<uint8_t> before = TestTrackRun::SerialiseControls(TestTrackDisplayedState::ReadControls(base, 2));
    EXPECT_NE(before, TestTrackRun::SerialiseControls(TestTrackDisplayedState::ReadControls(base, 1)));
    for (const auto& [name, change] : cases) {
        TrainControlsBase changed = base;
        change(changed);
        EXPECT_NE(before, TestTrackRun::SerialiseControls(TestTrackDisplayedState::ReadControls(changed, 2))) << name;
    }
}
