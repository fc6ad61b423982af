#pragma once

#include "state/W2WorldJobs.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TestTrackDisplayedJobs;
class TestTrackPhysicsBuffers;
class TestTrackTrainState;

// A test-track service overrides the jobs it takes and keeps the rest.
using TestTrackJobsRelay = W2WorldJobRelay;

// The worker world's module as its own job makes it: the world's
// LoadTestTrackWorkerInterface asks the job services for a TestTrackWorker
// module, and these services make a TestTrackWorkerModule for a world that
// has a pending start (its train made and loaded from the seed; a seed that
// does not load makes none), then start it at time 0. Everything else, and
// every world without a pending start, goes to the services installed
// before them.
//
// Lock: m_lock guards the pending starts only; never held while a module is
// made or another service runs.
class TestTrackWorkerJobs final : public TestTrackJobsRelay
{
public:
    struct Start
    {
        std::function<std::unique_ptr<TestTrackTrainState>(W2WorldState&)> makeTrain;
        std::vector<uint8_t> seed; // the displayed train's saved state
        TestTrackDisplayedJobs* displayed = nullptr;
        TestTrackPhysicsBuffers* buffers = nullptr;
        float duration = 0.0f;
        uint64_t generation = 0;
        std::function<void(uint64_t, bool)> onFinished;
    };

    explicit TestTrackWorkerJobs(W2WorldJobServices& inner) : TestTrackJobsRelay(inner) {}

    // Installs the services once, over those installed now; any thread.
    static TestTrackWorkerJobs& Install();
    // The world's next TestTrackWorker module is made of this (replacing a
    // start not taken yet). Any thread.
    void SetPendingStart(const W2WorldState& world, Start start);
    // Drops a start the world has not taken. Any thread.
    void ClearPendingStart(const W2WorldState& world);

    std::unique_ptr<HolvarInterfaceModule> CreateModule(W2WorldState& world, W2ModuleKind kind) override;
    void StartTestTrackWorker(HolvarInterfaceModule& module, const char* arguments) override;

private:
    std::mutex m_lock;
    std::map<const W2WorldState*, Start> m_pending;
};
