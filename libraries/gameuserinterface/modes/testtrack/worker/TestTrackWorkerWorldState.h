#pragma once

#include "worker/TestTrackWorldStream.h"
#include "run/TestTrackRun.h"

#include "modules/HolvarInterfaceModule.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CXStream;
class W2WorldState;

// The test train as a world holds it: its whole state saved to and loaded
// from a stream (the worker's copy is made from the displayed one's), one
// simulation step, and the values a recording step reads.
class TestTrackWorkerJobs;

class TestTrackTrainState
{
public:
    virtual ~TestTrackTrainState() = default;
    virtual void Save(CXStream& stream) = 0;
    // False for data that is not a whole saved state; the train keeps what it read.
    virtual bool Load(CXStream& stream) = 0;
    virtual void Step(float dt) = 0;
    virtual void Sample(TestTrackWorldSample& sample) = 0;
};

// The worker side of a real world: its game clock, its pause registry and
// its thread, with the test train's state framed as a snapshot. World
// thread only (the world's clock belongs to it).
class TestTrackWorkerWorldState : public TestTrackWorkerWorld, public TestTrackSnapshotParts
{
public:
    TestTrackWorkerWorldState(W2WorldState& world, TestTrackTrainState& train) : m_world(world), m_train(train) {}

    // TestTrackWorkerWorld
    float GetClockTime() override;
    std::unique_ptr<TestTrackSnapshot> TakeSnapshot(uint8_t kind) override;
    void ApplySnapshot(const TestTrackSnapshot& snapshot) override;
    void HoldPause(bool hold) override;
    void Sample(TestTrackWorldSample& sample) override { m_train.Sample(sample); }
    bool IsWorkerThread() override;

    // TestTrackSnapshotParts: the train is the node list; no objects of its own.
    void SaveNodeList(CXStream& stream, uint8_t kind) override;
    bool LoadNodeList(CXStream& stream, uint8_t kind) override;
    void SaveObjects(CXStream&) override {}
    bool LoadObjects(CXStream&) override { return true; }
    void RunScriptsOnce() override {}
    void SetClockTime(float t) override;

private:
    W2WorldState& m_world;
    TestTrackTrainState& m_train;
};

// The worker world's interface module: each frame the worker records the
// train's state at the clock's time, then the train steps on the world's
// scaled step (so a snapshot taken at t holds the train as it was at t).
// Once the clock reaches the duration the worker holds the world paused
// and the train stops with it.
class TestTrackWorkerModule : public HolvarInterfaceModule
{
public:
    TestTrackWorkerModule(W2WorldState& world, std::unique_ptr<TestTrackTrainState> train,
                          TestTrackDisplayedJobs& displayed, TestTrackPhysicsBuffers& buffers, float duration,
                          uint64_t generation, std::function<void(uint64_t, bool)> onFinished);
    ~TestTrackWorkerModule() override;

    void UpdateInFence(float step) override;
    // Tells the finish hook when the worker has reached the duration or been
    // restarted since it last told.
    void Report();

    TestTrackWorker& GetWorker() { return *m_worker; }
    TestTrackTrainState& GetTrain() { return *m_train; }

private:
    W2WorldState& m_worldState;
    std::unique_ptr<TestTrackTrainState> m_train;
    TestTrackWorkerWorldState m_adapter;
    std::unique_ptr<TestTrackWorker> m_worker;
    std::function<void(uint64_t, bool)> m_onFinished;
    bool m_reported = false;
};

// The worker world behind the displayed world's link: a second, headless
// world on a thread of its own stepping at a fixed step, seeded with a copy
// of the displayed train, its module made by the world's own job
// (LoadTestTrackWorkerInterface, through TestTrackWorkerJobs) and driven by
// jobs posted to its queue.
// The displayed world's thread calls every operation; the worker module is
// reached only from jobs on the worker's thread.
//
// Lock order: m_finishLock is taken alone, never while a job runs.
class TestTrackWorkerThread : public TestTrackWorkerLink
{
public:
    using MakeTrain = std::function<std::unique_ptr<TestTrackTrainState>(W2WorldState& worker)>;

    // displayedTrain is saved at each start; makeTrain makes the empty train
    // the copy is loaded into, in the worker world on its thread.
    TestTrackWorkerThread(TestTrackTrainState& displayedTrain, MakeTrain makeTrain, TestTrackDisplayedJobs& displayed,
                          float fixedStep);
    ~TestTrackWorkerThread() override;

    bool Start(uint64_t generation) override;
    void UseBuffers(TestTrackPhysicsBuffers* buffers, float duration) override;
    void Destroy() override;
    bool PostPlay(float from, float to) override;
    bool PostSeek(float time) override;
    bool PostRestart(std::unique_ptr<TestTrackSnapshot> snapshot, bool fromZero, TagContainer selection) override;

    // Runs the body on the worker's thread with its module (null before the
    // module is in place), then has the module report; false when no worker
    // took the job.
    bool Post(std::function<void(TestTrackWorkerModule*)> body);
    bool HasWorld() const { return m_world != nullptr; }
    // Until the worker of that generation has reached the duration (and not
    // been restarted since), at most the limit; true once it has.
    bool WaitUntilFinished(uint64_t generation, int64_t limitMs);

private:
    void OnFinished(uint64_t generation, bool finished);

    TestTrackTrainState& m_displayedTrain;
    MakeTrain m_makeTrain;
    TestTrackDisplayedJobs& m_displayed;
    const float m_fixedStep;
    TestTrackPhysicsBuffers* m_buffers = nullptr;
    float m_duration = 0.0f;
    TestTrackWorkerJobs& m_jobs;
    std::unique_ptr<W2WorldState> m_world;
    std::mutex m_finishLock;
    std::condition_variable m_finishChanged;
    uint64_t m_finished = 0;
};
