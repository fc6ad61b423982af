#pragma once

#include "kuid/KUID.h"
#include "persistence/W2ServiceSlot.h"

#include <cstdint>
#include <memory>

class CXStream;
class HolvarInterfaceModule;
class ResultsLog;
class W2WorldState;
class WorldList;

// The loading screen a world shows while its jobs run: the game interface's
// (it draws on its own command thread). Its components are animated images;
// one whose image is missing is not added.
class W2LoadingScreen
{
public:
    virtual ~W2LoadingScreen() = default;
    // The image fills the screen, cropped by the anchor ('l' keeps its left
    // edge, 'r' its right, 'c' its middle) on narrow screens.
    virtual void AddCroppedComponent(char anchor, const KUID& image, int32_t frames, float rate) = 0;
    // At (x, y) in units of a 1080-line screen, scaled with it.
    virtual void AddFixedComponent(float x, float y, const KUID& image, int32_t frames, float rate) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// The interface modules a world's jobs switch to.
enum class W2ModuleKind : uint8_t
{
    Menu,
    Driver,
    Planner,
    ObjectPreview,
    TestTrack,
    TestTrackWorker,
};

// What a world's jobs need of the game interface, the script runtime, the
// loaders that keep the loading screen open, the heartbeat registry, the
// particles and the trains. The defaults: no loading screen, no modules,
// nothing pending, and the application clock as the global clock.
class W2WorldJobServices : public W2ServiceSlot<W2WorldJobServices>
{
public:
    virtual ~W2WorldJobServices() = default;

    virtual std::unique_ptr<W2LoadingScreen> CreateLoadingScreen(W2WorldState&, int32_t /*width*/, int32_t /*height*/)
    {
        return nullptr;
    }
    // The world thread leaves and rejoins the heartbeat registry around a load.
    virtual void UnregisterHeartbeat(W2WorldState&) {}
    virtual void RegisterHeartbeat(W2WorldState&) {}
    // Seconds on the process-wide clock the main thread advances.
    virtual double GlobalClock();
    // What is still to come in: the spatial grid's show lists, the
    // precache manager's queue and the stitched-mesh world's requests.
    virtual int64_t PendingShowCount(W2WorldState&) { return 0; }
    virtual int64_t PendingGroundShowCount(W2WorldState&) { return 0; }
    virtual int64_t PrecachePendingCount() { return 0; }
    virtual uint32_t StitchedPendingCount(W2WorldState&) { return 0; }
    virtual void RecordTiming(const char* name, uint64_t value);

    // The script library the modules' scripts use, made on first use.
    virtual void LoadScriptLibrary(W2WorldState&, const KUID&) {}
    virtual void ResetLibraryInterfaces(W2WorldState&) {}
    // A new module of a kind for the world; null when that module is not built.
    virtual std::unique_ptr<HolvarInterfaceModule> CreateModule(W2WorldState&, W2ModuleKind);
    // The driver module's start: for the driver interface InitModule,
    // AnnounceStart and StartSession; for the test track AnnounceStart,
    // StartSession and then InitModule, which sets up the test world.
    virtual void StartDriverModule(HolvarInterfaceModule&, W2ModuleKind) {}
    virtual void LoadMenu(HolvarInterfaceModule&, const KUID&) {}
    virtual void InitialisePlanner(HolvarInterfaceModule&, bool /*newMap*/) {}
    virtual void CaptureThumbnail(HolvarInterfaceModule&, int32_t, int32_t, int32_t) {}
    // The sky goes and the environment resets for an asset preview.
    virtual void ResetEnvironmentForPreview(W2WorldState&) {}
    // A results dialog on the world's window system listing the log.
    virtual void ShowResults(W2WorldState&, const char* /*titleKey*/, ResultsLog&) {}
    virtual void SwitchParticlesOff(W2WorldState&) {}
    // Posted to the physics thread: the world's particle emitters restart.
    virtual void ResetEmitters(W2WorldState&) {}
    // Builds a test-track course in the world.
    virtual void LoadTestTrackCourse(W2WorldState&, const KUID&, CXStream*) {}
    // The test-track worker takes its arguments.
    virtual void StartTestTrackWorker(HolvarInterfaceModule&, const char* /*arguments*/) {}
    // A world's train list; each train of a merge source binds to the target.
    virtual WorldList* GetTrainList(W2WorldState&) { return nullptr; }
    virtual void BindMergeTarget(WorldList& /*source*/, void* /*target*/) {}
};

// Job services that hand every job to the services installed before them;
// a service made on it overrides the jobs it takes and keeps the rest.
class W2WorldJobRelay : public W2WorldJobServices
{
public:
    explicit W2WorldJobRelay(W2WorldJobServices& inner) : m_inner(inner) {}

    std::unique_ptr<HolvarInterfaceModule> CreateModule(W2WorldState& w, W2ModuleKind kind) override;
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
