#pragma once

#include "run/TestTrackRun.h"
#include "worker/TestTrackWorkerWorldState.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TrainControlsBase;
class W2WorldState;
class WorldClock;

// The displayed world as the test run reads and sets it: its game clock,
// the focus train's hand controls and the test train's state, framed as a
// snapshot of the same form as the worker's (so the two load each other's).
// The graph list and the mode are the module's and HUD's, reached through
// hooks. Displayed world's thread only.
class TestTrackDisplayedState : public TestTrackDisplayedWorld, public TestTrackSnapshotParts
{
public:
    struct Hooks
    {
        std::function<int32_t()> mode;
        // The focus train's controls and control mode; null without one.
        std::function<TrainControlsBase*(int32_t& controlMode)> focus;
        std::function<TagContainer()> saveGraphs;
        std::function<void()> clearGraphs;
        std::function<void(const TagContainer&)> loadGraphs;
        // The focus train's driver's orders as bytes (none: no orders).
        std::function<std::vector<uint8_t>()> focusOrders;
    };

    TestTrackDisplayedState(WorldClock& clock, TestTrackTrainState& train, Hooks hooks)
        : m_clock(clock), m_train(train), m_hooks(std::move(hooks))
    {
    }

    // The hand controls as the run compares them.
    static TestTrackControls ReadControls(const TrainControlsBase& controls, int32_t controlMode);

    // TestTrackDisplayedWorld
    float GetClockTime() override;
    void SetClockTime(float t) override;
    bool IsClockRunning() override;
    int32_t GetMode() override { return m_hooks.mode ? m_hooks.mode() : 0; }
    bool GetFocusControls(TestTrackControls& controls) override;
    std::vector<uint8_t> GetFocusOrders() override
    {
        return m_hooks.focusOrders ? m_hooks.focusOrders() : std::vector<uint8_t>();
    }
    std::unique_ptr<TestTrackSnapshot> TakeSnapshot() override { return TestTrackTakeSnapshot(*this, 1); }
    // The train and clock only: the driver's cameras are not in a snapshot.
    void ApplySnapshot(const TestTrackSnapshot& snapshot) override;
    TagContainer SaveGraphList() override;
    void ClearGraphs() override;
    void LoadGraphList(const TagContainer& list) override;

    // TestTrackSnapshotParts
    void SaveNodeList(CXStream& stream, uint8_t) override { m_train.Save(stream); }
    bool LoadNodeList(CXStream& stream, uint8_t) override { return m_train.Load(stream); }
    void SaveObjects(CXStream&) override {}
    bool LoadObjects(CXStream&) override { return true; }
    void RunScriptsOnce() override {}

private:
    WorldClock& m_clock;
    TestTrackTrainState& m_train;
    Hooks m_hooks;
};

// The worker's jobs to the displayed world: each goes onto the displayed
// world's queue and reaches the run on its thread, where the run drops
// those of an earlier generation. Posting is safe from the worker's
// thread; once detached (the module going) queued jobs reach nothing.
//
// Lock order: the target's lock is held while a job calls the run, and
// taken by Detach alone.
class TestTrackDisplayedQueue : public TestTrackDisplayedJobs
{
public:
    explicit TestTrackDisplayedQueue(W2WorldState& displayed);
    ~TestTrackDisplayedQueue() override;

    // The run the jobs reach (it is made after the worker link it uses).
    void Attach(TestTrackRun& run);

    bool PostApply(uint64_t generation, std::unique_ptr<TestTrackSnapshot> snapshot) override;
    bool PostGraphsReady(uint64_t generation, TagContainer selection) override;
    void Detach();

private:
    struct Target
    {
        std::mutex lock;
        TestTrackRun* run = nullptr;
    };
    W2WorldState& m_displayed;
    std::shared_ptr<Target> m_target;
};
