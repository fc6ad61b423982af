#pragma once

#include "graphs/TestTrackSamples.h"

#include "containers/TagContainer.h"

#include <cstdint>
#include <memory>
#include <vector>

class TestTrackPhysicsBuffers;

// A world's state at one clock time: kind 1 a periodic snapshot (or the
// displayed world's state sent to the worker), 0 a restart point.
struct TestTrackSnapshot
{
    uint8_t kind = 1;
    float time = 0.0f;
    std::vector<uint8_t> data;
};

// The worker world as its module uses it, on the worker world's thread.
class TestTrackWorkerWorld
{
public:
    virtual ~TestTrackWorkerWorld() = default;
    virtual float GetClockTime() = 0;
    virtual std::unique_ptr<TestTrackSnapshot> TakeSnapshot(uint8_t kind) = 0;
    // Loads the state and sets the clock to the snapshot's time.
    virtual void ApplySnapshot(const TestTrackSnapshot& snapshot) = 0;
    // The worker's hold in the world's pause registry.
    virtual void HoldPause(bool hold) = 0;
    virtual void Sample(TestTrackWorldSample& sample) = 0;
    virtual bool IsWorkerThread() = 0;
};

// The jobs the worker posts to the displayed world. Each carries the
// worker's generation, by which the displayed world drops a replaced
// worker's jobs; false when the queue refused the job.
class TestTrackDisplayedJobs
{
public:
    virtual ~TestTrackDisplayedJobs() = default;
    virtual bool PostApply(uint64_t generation, std::unique_ptr<TestTrackSnapshot> snapshot) = 0;
    virtual bool PostGraphsReady(uint64_t generation, TagContainer selection) = 0;
};

// The worker module: simulates a test ahead of the displayed world in fixed
// steps, records its graphs, keeps a periodic snapshot every interval (the
// k-th at k intervals, so a time t is found at floor(t / interval); a
// restart keeps those taken up to its time) and a restart point after each state the displayed world sent at a time above
// 0. It holds its world paused once the clock reaches the duration; a
// restart lets it go on.
class TestTrackWorker
{
public:
    TestTrackWorker(TestTrackWorkerWorld& world, TestTrackDisplayedJobs& displayed, TestTrackPhysicsBuffers& buffers,
                    float duration, uint64_t generation);

    static float SnapshotInterval(float duration);

    void Update(float dt);
    void SeekSnapshot(float time);
    void PlaySnapshots(float from, float to);
    void RestartFrom(std::unique_ptr<TestTrackSnapshot> snapshot, bool clearGraphs, TagContainer selection);

    uint64_t GetGeneration() const { return m_generation; }
    float GetNextSnapshotTime() const { return m_nextSnapshotTime; }
    float GetSnapshotInterval() const { return m_interval; }
    std::vector<float> GetSnapshotTimes() const;
    std::vector<float> GetRestartTimes() const;
    bool IsFinished() const { return m_finished; }

private:
    TestTrackWorkerWorld& m_world;
    TestTrackDisplayedJobs& m_displayed;
    TestTrackPhysicsBuffers& m_buffers;
    const float m_duration;
    const float m_interval;
    const uint64_t m_generation;
    float m_nextSnapshotTime = 0.0f;
    bool m_finished = false;
    std::vector<std::unique_ptr<TestTrackSnapshot>> m_periodic;
    std::vector<std::unique_ptr<TestTrackSnapshot>> m_restarts;
    TestTrackWorldSample m_sample;
};
