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

// Job services that hand every job to the services installed before them;
// a test-track service overrides the jobs it takes and keeps the rest.
class TestTrackJobsRelay : public W2WorldJobServices
{
public:
    explicit TestTrackJobsRelay(W2WorldJobServices& inner) : m_inner(inner) {}

    std::unique_ptr<HolvarInterfaceModule> CreateModule(W2WorldState& w, W2ModuleKind kind) override
    {
        return m_inner.CreateModule(w, kind);
    }
    void StartTestTrackWorker(HolvarInterfaceModule& m, const char* arguments) override
    {
        m_inner.StartTestTrackWorker(m, arguments);
    }
    std::unique_ptr<W2LoadingScreen> CreateLoadingScreen(W2WorldState& w, int32_t width, int32_t height) override
    {
        return m_inner.CreateLoadingScreen(w, width, height);
    }
    void UnregisterHeartbeat(W2WorldState& w) override { m_inner.UnregisterHeartbeat(w); }
    void RegisterHeartbeat(W2WorldState& w) override { m_inner.RegisterHeartbeat(w); }
    double GlobalClock() override { return m_inner.GlobalClock(); }
    int64_t PendingShowCount(W2WorldState& w) override { return m_inner.PendingShowCount(w); }
    int64_t PendingGroundShowCount(W2WorldState& w) override { return m_inner.PendingGroundShowCount(w); }
    int64_t PrecachePendingCount() override { return m_inner.PrecachePendingCount(); }
    uint32_t StitchedPendingCount(W2WorldState& w) override { return m_inner.StitchedPendingCount(w); }
    void RecordTiming(const char* name, uint64_t value) override { m_inner.RecordTiming(name, value); }
    void LoadScriptLibrary(W2WorldState& w, const KUID& kuid) override { m_inner.LoadScriptLibrary(w, kuid); }
    void ResetLibraryInterfaces(W2WorldState& w) override { m_inner.ResetLibraryInterfaces(w); }
    void StartDriverModule(HolvarInterfaceModule& m, W2ModuleKind kind) override { m_inner.StartDriverModule(m, kind); }
    void LoadMenu(HolvarInterfaceModule& m, const KUID& kuid) override { m_inner.LoadMenu(m, kuid); }
    void InitialisePlanner(HolvarInterfaceModule& m, bool newMap) override { m_inner.InitialisePlanner(m, newMap); }
    void CaptureThumbnail(HolvarInterfaceModule& m, int32_t a, int32_t b, int32_t c) override
    {
        m_inner.CaptureThumbnail(m, a, b, c);
    }
    void ResetEnvironmentForPreview(W2WorldState& w) override { m_inner.ResetEnvironmentForPreview(w); }
    void ShowResults(W2WorldState& w, const char* titleKey, ResultsLog& log) override
    {
        m_inner.ShowResults(w, titleKey, log);
    }
    void SwitchParticlesOff(W2WorldState& w) override { m_inner.SwitchParticlesOff(w); }
    void ResetEmitters(W2WorldState& w) override { m_inner.ResetEmitters(w); }
    void LoadTestTrackCourse(W2WorldState& w, const KUID& kuid, CXStream* data) override
    {
        m_inner.LoadTestTrackCourse(w, kuid, data);
    }
    WorldList* GetTrainList(W2WorldState& w) override { return m_inner.GetTrainList(w); }
    void BindMergeTarget(WorldList& source, void* target) override { m_inner.BindMergeTarget(source, target); }

protected:
    W2WorldJobServices& m_inner;
};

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
