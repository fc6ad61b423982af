#include "worker/TestTrackWorkerWorldState.h"

#include "graphs/TestTrackPhysicsBuffers.h"
#include "tests/TestTrackJobsScope.h"
#include "tests/TestTrackTrainFake.h"
#include "worker/TestTrackWorkerJobs.h"

#include "state/W2WorldState.h"
#include "state/WorldClock.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string WorkerLocalise(const char* key)
{
    return key + 1;
}

// The displayed world's side: its own train and clock, and the jobs the
// worker posts from its thread (kept under a lock).
class DisplayedSide : public TestTrackDisplayedJobs, public TestTrackSnapshotParts
{
public:
    bool PostApply(uint64_t generation, std::unique_ptr<TestTrackSnapshot> snapshot) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        applied.emplace_back(generation, std::move(snapshot));
        return true;
    }
    bool PostGraphsReady(uint64_t generation, TagContainer) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        graphsReady.push_back(generation);
        return true;
    }
    std::unique_ptr<TestTrackSnapshot> TakeApplied()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (applied.empty())
            return nullptr;
        std::unique_ptr<TestTrackSnapshot> last = std::move(applied.back().second);
        applied.clear();
        return last;
    }

    void SaveNodeList(CXStream& stream, uint8_t) override { train.Save(stream); }
    bool LoadNodeList(CXStream& stream, uint8_t) override { return train.Load(stream); }
    void SaveObjects(CXStream&) override {}
    bool LoadObjects(CXStream&) override { return true; }
    void RunScriptsOnce() override {}
    float GetClockTime() override { return clock; }
    void SetClockTime(float t) override { clock = t; }

    vosktest::SimpleTrain train;
    float clock = 0.0f;
    std::mutex mutex;
    std::vector<std::pair<uint64_t, std::unique_ptr<TestTrackSnapshot>>> applied;
    std::vector<uint64_t> graphsReady;
};

// What the worker holds, read on its thread.
struct WorkerView
{
    bool hasModule = false;
    std::vector<float> snapshots;
    std::vector<float> restarts;
    float clock = -1.0f;
    float recorded = -1.0f;
    std::thread::id stepThread;
};

WorkerView ReadWorker(TestTrackWorkerThread& link, TestTrackPhysicsBuffers& buffers)
{
    WorkerView view;
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    EXPECT_TRUE(link.Post([&](TestTrackWorkerModule* module) {
        if (module) {
            view.hasModule = true;
            view.snapshots = module->GetWorker().GetSnapshotTimes();
            view.restarts = module->GetWorker().GetRestartTimes();
            TestTrackWorkerWorldState state(*module->GetWorld(), module->GetTrain());
            view.clock = state.GetClockTime();
            view.stepThread = static_cast<vosktest::SimpleTrain&>(module->GetTrain()).stepThread;
        }
        view.recorded = buffers.GetRecordedTime();
        done.set_value();
    }));
    EXPECT_EQ(ran.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return view;
}

std::vector<float> Seconds(int from, int to)
{
    std::vector<float> out;
    for (int t = from; t < to; ++t)
        out.push_back(float(t));
    return out;
}

constexpr float kStep = 0.25f;
constexpr int32_t kDuration = 20;

// The lines of a results file (the header first).
size_t ResultLines(TestTrackPhysicsBuffers& buffers, uint32_t id, bool vehicle)
{
    CXStreamDynamicBuffer out;
    if (!(vehicle ? buffers.WriteVehicleResults(id, out) : buffers.WriteTrainResults(id, out)))
        return 0;
    const std::string text(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetSize()));
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    return lines;
}

} // namespace

// The worker world runs the whole test ahead on its own thread; a seek
// brings its snapshot back, and loading it puts the displayed train where
// the same steps take it.
TEST(TestTrackWorkerWorldStateTest, AWorkerRunsTheWholeTestAheadAndItsSnapshotsRestoreTheTrain)
{
    DisplayedSide displayed;
    displayed.train.throttle = 0.5f;
    displayed.train.velocity = 1.0f;
    const vosktest::SimpleTrain start = displayed.train;
    TestTrackPhysicsBuffers buffers(kDuration, TagContainer(), WorkerLocalise);
    TestTrackWorkerThread link(displayed.train, [](W2WorldState&) { return std::make_unique<vosktest::SimpleTrain>(); }, displayed, kStep);
    link.UseBuffers(&buffers, float(kDuration));
    ASSERT_TRUE(link.Start(1));
    ASSERT_TRUE(link.WaitUntilFinished(1, 20000));

    const WorkerView view = ReadWorker(link, buffers);
    ASSERT_TRUE(view.hasModule);
    EXPECT_EQ(view.snapshots, Seconds(0, kDuration));
    EXPECT_TRUE(view.restarts.empty());
    // Held paused at the duration, the recording whole.
    EXPECT_EQ(view.clock, float(kDuration));
    EXPECT_EQ(view.recorded, float(kDuration));
    EXPECT_NE(view.stepThread, std::this_thread::get_id());
    // The displayed train itself never moved.
    EXPECT_EQ(displayed.train.steps, 0);

    ASSERT_TRUE(link.PostSeek(7.6f));
    ReadWorker(link, buffers);
    std::unique_ptr<TestTrackSnapshot> seek = displayed.TakeApplied();
    ASSERT_NE(seek, nullptr);
    EXPECT_EQ(seek->time, 7.0f);
    ASSERT_TRUE(TestTrackApplySnapshot(displayed, *seek));

    vosktest::SimpleTrain expected = start;
    for (int i = 0; i < 28; ++i)
        expected.Step(kStep);
    EXPECT_EQ(displayed.clock, 7.0f);
    EXPECT_EQ(displayed.train.throttle, 0.5f);
    EXPECT_EQ(displayed.train.velocity, expected.velocity);
    EXPECT_EQ(displayed.train.odometer, expected.odometer);
    EXPECT_GT(displayed.train.odometer, 0.0f);
}

// The driver shuts the throttle at 7 s: the restart keeps the run's past,
// adds a restart point, and the worker runs to the end again on the new
// controls.
TEST(TestTrackWorkerWorldStateTest, ARestartFromTheDisplayedStateRunsOnFromItsTime)
{
    DisplayedSide displayed;
    displayed.train.throttle = 0.5f;
    const vosktest::SimpleTrain start = displayed.train;
    TestTrackPhysicsBuffers buffers(kDuration, TagContainer(), WorkerLocalise);
    TestTrackWorkerThread link(displayed.train, [](W2WorldState&) { return std::make_unique<vosktest::SimpleTrain>(); }, displayed, kStep);
    link.UseBuffers(&buffers, float(kDuration));
    ASSERT_TRUE(link.Start(4));
    ASSERT_TRUE(link.WaitUntilFinished(4, 20000));
    ASSERT_TRUE(link.PostSeek(7.0f));
    ReadWorker(link, buffers);
    std::unique_ptr<TestTrackSnapshot> seek = displayed.TakeApplied();
    ASSERT_NE(seek, nullptr);
    ASSERT_TRUE(TestTrackApplySnapshot(displayed, *seek));

    displayed.train.throttle = 0.0f;
    ASSERT_TRUE(link.PostRestart(TestTrackTakeSnapshot(displayed, 0), false, TagContainer::MakeNew()));
    // Past the restart job the worker no longer counts as finished.
    ReadWorker(link, buffers);
    ASSERT_TRUE(link.WaitUntilFinished(4, 20000));
    const WorkerView view = ReadWorker(link, buffers);
    EXPECT_EQ(view.snapshots, Seconds(0, kDuration));
    EXPECT_EQ(view.restarts, std::vector<float>{7.0f});
    EXPECT_EQ(view.clock, float(kDuration));

    ASSERT_TRUE(link.PostSeek(15.0f));
    ReadWorker(link, buffers);
    std::unique_ptr<TestTrackSnapshot> later = displayed.TakeApplied();
    ASSERT_NE(later, nullptr);
    ASSERT_TRUE(TestTrackApplySnapshot(displayed, *later));
    vosktest::SimpleTrain expected = start;
    for (int i = 0; i < 28; ++i)
        expected.Step(kStep);
    expected.throttle = 0.0f;
    for (int i = 0; i < 32; ++i)
        expected.Step(kStep);
    EXPECT_EQ(displayed.clock, 15.0f);
    EXPECT_EQ(displayed.train.throttle, 0.0f);
    EXPECT_EQ(displayed.train.velocity, expected.velocity);
    EXPECT_EQ(displayed.train.odometer, expected.odometer);
    // Every graph selection came from this worker's generation.
    std::lock_guard<std::mutex> lock(displayed.mutex);
    EXPECT_EQ(displayed.graphsReady, std::vector<uint64_t>{4});
}

// Without recorded graphs to fill there is no worker; a stopped link takes
// no jobs.
TEST(TestTrackWorkerWorldStateTest, NoWorkerStartsWithoutItsGraphsAndADestroyedOneTakesNoJobs)
{
    DisplayedSide displayed;
    TestTrackWorkerThread link(displayed.train, [](W2WorldState&) { return std::make_unique<vosktest::SimpleTrain>(); }, displayed, kStep);
    EXPECT_FALSE(link.Start(1));
    EXPECT_FALSE(link.HasWorld());
    EXPECT_FALSE(link.PostSeek(1.0f));
    TestTrackPhysicsBuffers buffers(kDuration, TagContainer(), WorkerLocalise);
    link.UseBuffers(&buffers, float(kDuration));
    ASSERT_TRUE(link.Start(2));
    EXPECT_TRUE(link.HasWorld());
    link.Destroy();
    EXPECT_FALSE(link.HasWorld());
    EXPECT_FALSE(link.PostPlay(0.0f, 1.0f));
    EXPECT_FALSE(link.WaitUntilFinished(2, 0));
}

// A minute's test of a three-vehicle train: the worker is done well inside
// the minute, holds its world paused at the end, and the recording holds one
// sample a second of the train and of each vehicle.
TEST(TestTrackWorkerWorldStateTest, AMinutesTestFinishesAheadOfRealTimeWithASampleEachSecond)
{
    constexpr int32_t minute = 60;
    DisplayedSide displayed;
    displayed.train.throttle = 0.8f;
    TestTrackPhysicsBuffers buffers(minute, TagContainer(), WorkerLocalise);
    TestTrackWorkerThread link(displayed.train, [](W2WorldState&) { return std::make_unique<vosktest::SimpleTrain>(); }, displayed,
                               kStep);
    link.UseBuffers(&buffers, float(minute));
    ASSERT_TRUE(link.Start(3));
    // Well ahead of the minute the test takes in the displayed world.
    ASSERT_TRUE(link.WaitUntilFinished(3, 30000));

    bool paused = false;
    float clock = -1.0f;
    size_t train = 0, vehicles[3] = {0, 0, 0}, unknown = 1;
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    ASSERT_TRUE(link.Post([&](TestTrackWorkerModule* module) {
        if (module) {
            W2WorldState& world = *module->GetWorld();
            paused = world.GetWorldClock()->IsPaused();
            clock = float(world.GetWorldClock()->GetGameTime());
        }
        train = ResultLines(buffers, 7, false);
        for (uint32_t i = 0; i < 3; ++i)
            vehicles[i] = ResultLines(buffers, 8 + i, true);
        unknown = ResultLines(buffers, 99, true);
        done.set_value();
    }));
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(paused);
    EXPECT_EQ(clock, float(minute));
    EXPECT_EQ(train, size_t(1 + minute));
    for (size_t lines : vehicles)
        EXPECT_EQ(lines, size_t(1 + minute));
    EXPECT_EQ(unknown, 0u);
}

namespace {

// Job services over the worker's that record which modules the worlds' own
// jobs ask for and start (any thread; read after the worlds are gone).
class RecordingJobs final : public W2WorldJobServices
{
public:
    explicit RecordingJobs(W2WorldJobServices& inner) : m_inner(inner) {}
    std::unique_ptr<HolvarInterfaceModule> CreateModule(W2WorldState& world, W2ModuleKind kind) override
    {
        std::unique_ptr<HolvarInterfaceModule> made = m_inner.CreateModule(world, kind);
        std::lock_guard<std::mutex> lock(mutex);
        asked.emplace_back(kind, made != nullptr);
        return made;
    }
    void StartTestTrackWorker(HolvarInterfaceModule& module, const char* arguments) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++starts;
        }
        m_inner.StartTestTrackWorker(module, arguments);
    }
    std::mutex mutex;
    std::vector<std::pair<W2ModuleKind, bool>> asked;
    int starts = 0;

private:
    W2WorldJobServices& m_inner;
};

// The seed of a train that never loads.
class UnloadableTrain : public vosktest::SimpleTrain
{
public:
    bool Load(CXStream&) override { return false; }
};

} // namespace

// The worker world's module is made by the world's own job: it asks the job
// services for a test-track worker module and starts it; a world nobody
// started a worker for, or whose seed does not load, gets none.
TEST(TestTrackWorkerWorldStateTest, TheWorkerWorldsOwnJobMakesItsModuleThroughTheJobServices)
{
    DisplayedSide displayed;
    TestTrackPhysicsBuffers buffers(kDuration, TagContainer(), WorkerLocalise);
    TestTrackWorkerThread link(displayed.train, [](W2WorldState&) { return std::make_unique<vosktest::SimpleTrain>(); }, displayed, kStep);
    RecordingJobs recording(TestTrackJobsScope::Installed());
    // Declared after the recording: the services before it are back before it goes.
    TestTrackJobsScope recorded(recording);
    link.UseBuffers(&buffers, float(kDuration));
    ASSERT_TRUE(link.Start(3));
    ASSERT_TRUE(link.WaitUntilFinished(3, 20000));
    EXPECT_TRUE(ReadWorker(link, buffers).hasModule);
    link.Destroy();

    TestTrackWorkerThread broken(displayed.train, [](W2WorldState&) { return std::make_unique<UnloadableTrain>(); }, displayed, kStep);
    broken.UseBuffers(&buffers, float(kDuration));
    ASSERT_TRUE(broken.Start(4));
    EXPECT_FALSE(ReadWorker(broken, buffers).hasModule);
    broken.Destroy();
    {
        W2WorldState plain(nullptr, nullptr, nullptr, CXString("NoWorker"));
        std::promise<bool> done;
        std::future<bool> none = done.get_future();
        ASSERT_TRUE(plain.PostJob([&] {
            plain.LoadTestTrackWorkerInterface(CXString(), nullptr);
            done.set_value(plain.GetInterfaceModule() == nullptr);
        }));
        EXPECT_TRUE(none.get());
    }
    using Asked = std::pair<W2ModuleKind, bool>;
    EXPECT_EQ(recording.asked, (std::vector<Asked>{{W2ModuleKind::TestTrackWorker, true},
                                                   {W2ModuleKind::TestTrackWorker, false},
                                                   {W2ModuleKind::TestTrackWorker, false}}));
    EXPECT_EQ(recording.starts, 1);
}
