/*
 * Runs one game world on its own thread, from building its parts through the per-frame updates to
 * taking them down. The constructor makes the few parts the thread needs at its start,
 * OnThreadStart makes the rest in dependency order, and OnThreadEnd removes them in an order of
 * its own. Each frame's work is split between UpdateInFence and UpdateOutsideFence, which do
 * nothing until the start has finished. Most parts are reached through Call, which skips a part
 * that was not built. A world marked as a merge source keeps its parts when its thread ends, and
 * the destructor tears them down instead.
 */
#include "state/W2WorldState.h"

#include "items/WorldList.h"
#include "overlays/JunctionOverlayManager.h"
#include "overlays/LabelOverlay.h"
#include "spatial/SpatialManager.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "modules/W2WindowSystem.h"
#include "state/VehicleRegistry.h"
#include "state/W2WorldJobs.h"
#include "state/W2WorldServices.h"
#include "state/W2WorldSettings.h"
#include "state/W2WorldStateCull.h"
#include "state/WorldClock.h"
#include "time/CXTimingScope.h"
#include "undo/UndoHistory.h"

#include <cstdio>
#include <cstring>

using K = W2WorldMemberKind;
using C = W2MemberCall;

// The one world that advances the global frame counter. A world with a main view claims it in
// UpdateOutsideFence when it is null, and gives it up in OnThreadEnd.
std::atomic<W2WorldState*> W2WorldState::s_primary{nullptr};

namespace {

// The first world thread of the process starts the database's pending write.
std::atomic<bool> g_firstWorldThread{true};

// The script classes whose instance belongs to the world, registered with
// the script runtime when the world thread starts.
const char* const kStaticScriptObjects[] = {
    "Interface", "ConstructorsBase", "Constructors",     "World",
    "World1",    "NavPoints",        "BrowserInterface", "HolvarAssetSearch",
};

// Entry i names m_timing[i]. The array has a fixed size, so a scope added without a name here
// would compile and leave a null name.
const char* const kTimingScopeNames[W2WorldState::kTimingScopes] = {
    "W2WorldState::Cull",    "W2WorldState::Modifier", "W2WorldState::Animation",
    "W2WorldState::Coronas", "W2WorldState::UI",       "W2WorldState::InterfaceModule",
    "W2WorldState::PFX",     "W2WorldState::Ground",   "W2WorldState::Refresh"};

} // namespace

namespace W2WorldStateSpatialLocal
{
// What the spatial hierarchy asks of its world.
class WorldSpatialHost final : public SpatialManagerHost
{
public:
    explicit WorldSpatialHost(W2WorldState& world) : m_world(world) {}
    float GetDrawDistance() override { return m_world.GetDrawDistance(); }
    int32_t GetSceneryDetail() override { return W2WorldShellServices::Get().GetSceneryDetail(); }
    bool IsLoading() override { return m_world.IsLoadingActive(); }
    bool IsAttachedToView() override { return m_world.IsSceneAttached(); }

private:
    W2WorldState& m_world;
};
} // namespace W2WorldStateSpatialLocal

// A null name is printed as an empty one, because %s must not receive null. The world's address
// tells apart the threads of worlds with equal names, and text beyond 255 characters is cut off.
CXString W2WorldState::ThreadName(const char* format, const CXString& name, const void* world)
{
    char text[256];
    std::snprintf(text, sizeof text, format, name.Text() ? name.Text() : "", world);
    return CXString(text);
}

W2WorldState::W2WorldState(ClientView* mainView, ClientScene* scene, W2OwnerWindow* ownerWindow, const CXString& name)
    : W2WorldThread(ThreadName("W2WorldState %s %p", name, this)), m_mainView(mainView), m_scene(scene),
      m_ownerWindow(ownerWindow), m_name(name), m_async(ThreadName("W2WorldStateAsync %s %p", name, this))
{
    for (int i = 0; i < kTimingScopes; ++i)
        m_timing[size_t(i)] = std::make_unique<CXTimingScope>(kTimingScopeNames[i]);
    m_labels = std::make_unique<LabelOverlay>(this);
    W2WorldShellServices& shell = W2WorldShellServices::Get();
    m_appliedTreeDetail = shell.GetSpeedtreeDetail();
    m_drawDistance = shell.GetOverallDrawDistance();
    // These parts and the spatial manager must exist before Start, because OnThreadStart calls the
    // world sound as soon as the services are ready.
    Make(K::WorldSound);
    Make(K::VolumeMaster);
    Make(K::VolumeWorld);
    Make(K::VolumeChannel0);
    Make(K::VolumeChannel2);
    Make(K::ExceptionLog);
    m_spatialHost = std::make_unique<W2WorldStateSpatialLocal::WorldSpatialHost>(*this);
    m_spatial = std::make_unique<SpatialManager>(*m_spatialHost, this);
    if (!mainView)
        SetRunMode(false, 1000);
    else
        SetRunMode(true, 1);
    // From here OnThreadStart may already be running, so nothing the world thread reads during its
    // start may be set up below this line.
    Start();
    m_async.SetRunMode(false, 1000);
    m_async.Start();
}

W2WorldState::~W2WorldState()
{
    // A merge source's thread left OnThreadEnd early and kept every part, so the full teardown
    // happens here, after that thread has been waited for.
    if (m_mergeSource.load()) {
        // The world thread has ended (or ends now) without a teardown; this
        // thread does it.
        CloseQueue();
        W2WorldThread::StopAndWait();
        // Cleared before the call to OnThreadEnd, which would otherwise return at once again and
        // tear nothing down.
        m_mergeSource.store(false);
        W2WorldScriptServices::Get().TakeOwnerThread(*this);
        RequestStop();
        OnThreadEnd();
    } else {
        RequestStop();
        CloseQueue();
        W2WorldThread::StopAndWait();
    }
    // What the world thread did not tear down (a failed start) goes here.
    for (size_t i = m_members.size(); i-- > 0;)
        if (m_members[i])
            Delete(K(i));
}

// With no services installed, or when they return null, the slot holds no part and later calls to
// it are skipped.
void W2WorldState::Make(K kind)
{
    if (W2WorldMemberServices* services = W2WorldMemberServices::Get())
        m_members[size_t(kind)].reset(services->CreateMember(kind, *this));
}

void W2WorldState::Delete(K kind)
{
    m_members[size_t(kind)].reset();
}

// The null test lets the start, frame and teardown sequences name every part without asking
// whether it was built.
void W2WorldState::Call(K kind, C call, float step, int32_t frame)
{
    if (W2WorldMember* member = m_members[size_t(kind)].get())
        member->Call(call, step, frame);
}

void W2WorldState::NoteOwn(K kind, bool created)
{
    if (W2WorldMemberServices* services = W2WorldMemberServices::Get())
        services->OnOwnMember(kind, created, *this);
}

bool W2WorldState::OnThreadStart()
{
    // The exchange hands the old value to one caller only, so two worlds starting together still
    // ask for the write once.
    if (g_firstWorldThread.exchange(false))
        W2WorldShellServices::Get().StartPendingDatabaseWrite(false);
    W2WorldScriptServices& script = W2WorldScriptServices::Get();
    // Failing here leaves m_initialised false, so both updates keep returning early. The parts
    // made by the constructor are left to the destructor.
    if (!script.InitScriptClasses())
        return false;
    for (const char* scriptClass : kStaticScriptObjects)
        script.RegisterStaticObject(*this, scriptClass);
    Call(K::WorldSound, C::Initialise);
    // The setting travels in the frame argument, 1 for on and 0 for off; the step is not used for
    // it.
    Call(K::WorldSound, C::Set3D, 0.0f, W2WorldShellServices::Get().Get3DSoundEnabled() ? 1 : 0);

    Make(K::DelayedDeletions);
    Make(K::SplineCache);
    m_gameMutexes = std::make_unique<WorldList>(this, -1, 10);
    NoteOwn(K::GameMutexes, true);
    m_settings = std::make_unique<W2WorldSettings>(this);
    NoteOwn(K::WorldSettings, true);
    m_signals = std::make_unique<WorldUpdateList>();
    NoteOwn(K::Signals, true);
    m_turntables = std::make_unique<WorldUpdateList>();
    NoteOwn(K::Turntables, true);
    m_triggers = std::make_unique<WorldUpdateList>();
    NoteOwn(K::Triggers, true);
    m_stringTables = std::make_unique<StringTables>();
    NoteOwn(K::StringTables, true);
    m_clock = std::make_unique<WorldClock>(this);
    NoteOwn(K::WorldClock, true);
    m_cull = std::make_unique<W2WorldStateCull>(this);
    NoteOwn(K::Culling, true);
    m_loadSave = std::make_unique<W2WorldStateLoadSave>(*this);
    NoteOwn(K::LoadSave, true);
    Make(K::StitchedMeshes);
    Make(K::Replication);
    Make(K::Coronas);
    // The value in the frame argument depends on the owner window: with one, coronas get 1 and
    // physics 0; without one, coronas get 0 and physics 2.
    Call(K::Coronas, C::StartThread, 0.0f, m_ownerWindow ? 1 : 0);
    Make(K::Environment);
    Make(K::Particles);
    Make(K::Physics);
    Call(K::Physics, C::StartThread, 0.0f, m_ownerWindow ? 0 : 2);
    Call(K::Particles, C::StartThread);
    Make(K::SpatialGrid);
    Make(K::ObjectLayers);
    Make(K::Ground);
    // The ground is made and initialised before the map objects, which are bound to it by
    // SetGround below.
    Call(K::Ground, C::Initialise);
    Make(K::TrackCircuits);
    Make(K::WorldCell);
    Make(K::MapObjects);
    Call(K::MapObjects, C::SetGround);
    Make(K::RoadTraffic);
    Make(K::Actors);
    Make(K::Rulers);
    Make(K::Trains);
    m_vehicles = std::make_unique<VehicleRegistry>(this);
    NoteOwn(K::Vehicles, true);
    Make(K::SessionRules);
    Make(K::AssetRestrictions);
    Make(K::Drivers);
    Make(K::DriverCommands);
    Make(K::Animations);
    Make(K::NavPoints);
    Make(K::PerformanceOverlay);
    Make(K::InterfaceObject);
    Make(K::WorldObject);
    Make(K::AssetSearch);
    Make(K::Display2D);
    // The volume groups: world under master, both channels under world;
    // the first channel drives sound channel 0, the second channel 2.
    Call(K::VolumeWorld, C::WireVolumes, 0.0f, -1);
    Call(K::VolumeChannel0, C::WireVolumes, 0.0f, 0);
    Call(K::VolumeChannel2, C::WireVolumes, 0.0f, 2);
    m_undo = std::make_unique<UndoHistory>(*this);
    NoteOwn(K::Undo, true);
    m_overlays = std::make_unique<JunctionOverlayManager>(this, m_scene);
    NoteOwn(K::JunctionOverlays, true);
    Make(K::TextLabels);
    if (m_mainView && m_ownerWindow)
        Make(K::PostProcessing);
    // Set last, because the updates use m_clock, m_cull, m_overlays and the signal, turntable and
    // trigger lists without a null test and rely on this flag instead.
    m_initialised.store(true);
    return true;
}

// Takes the world down in stages: module and loading screen, then the objects, then the parts that
// held them, then the part threads, and the shared lists, volumes and sound at the end. The
// exception log is not deleted here; the destructor's closing loop takes it.
void W2WorldState::OnThreadEnd()
{
    if (m_mergeSource.load())
        return;
    m_initialised.store(false);
    if (m_spatial)
        m_spatial->SetFrozen(true);
    Call(K::SpatialGrid, C::ShuttingDown);
    // The module goes while the world's parts still exist, so its own cleanup can still reach
    // them.
    ReplaceInterfaceModule(nullptr);
    if (m_loadingScreen) {
        m_loadingScreen->Stop();
        m_loadingScreen.reset();
    }

    DeleteOwn(m_undo, K::Undo);
    Delete(K::Rulers);

    // The objects are removed first and the delayed deletions drained while the parts that held
    // them are still there. Deleting those parts earlier would leave queued objects to die without
    // them.
    Call(K::MapObjects, C::RemoveAll);
    Call(K::Trains, C::RemoveAll);
    Call(K::WorldCell, C::Clear);
    Call(K::StitchedMeshes, C::Clear);
    Call(K::DelayedDeletions, C::Drain);
    W2WorldScriptServices& script = W2WorldScriptServices::Get();
    script.ReleaseScriptObjects(*this);

    Call(K::RoadTraffic, C::Clear);
    Delete(K::RoadTraffic);
    Delete(K::MapObjects);
    if (m_vehicles)
        m_vehicles->Clear();
    DeleteOwn(m_vehicles, K::Vehicles);
    Delete(K::Trains);
    Delete(K::SessionRules);
    Delete(K::Drivers);
    Delete(K::DriverCommands);
    Delete(K::AssetRestrictions);
    Delete(K::Actors);
    Delete(K::WorldCell);
    Delete(K::Animations);
    Delete(K::TrackCircuits);

    script.DropLibraries(*this, true);

    Call(K::Replication, C::Shutdown);
    Delete(K::Replication);
    Delete(K::Ground);
    Delete(K::ObjectLayers);
    Delete(K::SpatialGrid);

    // Both threads are stopped before either part is deleted, so neither runs on while the other
    // part goes away. RequestStop may have asked for the same stop already.
    Call(K::Physics, C::StopThread);
    Call(K::Particles, C::StopThread);
    Delete(K::Particles);
    Delete(K::Physics);

    Delete(K::PostProcessing);
    Delete(K::Environment);
    Call(K::Coronas, C::StopThread);
    Delete(K::Coronas);
    Delete(K::StitchedMeshes);
    DeleteOwn(m_loadSave, K::LoadSave);
    DeleteOwn(m_clock, K::WorldClock);
    DeleteOwn(m_overlays, K::JunctionOverlays);
    Delete(K::TextLabels);

    script.ShutdownObjectTables(*this);

    // A second drain takes what the deletions since the first one have queued. It must come before
    // the queue itself is deleted.
    Call(K::DelayedDeletions, C::Drain);
    DeleteOwn(m_cull, K::Culling);
    Delete(K::DelayedDeletions);

    Delete(K::NavPoints);
    Delete(K::PerformanceOverlay);
    DeleteOwn(m_gameMutexes, K::GameMutexes);
    Call(K::SplineCache, C::Clear);
    Delete(K::SplineCache);
    Delete(K::InterfaceObject);
    Delete(K::WorldObject);
    DeleteOwn(m_settings, K::WorldSettings);
    DeleteOwn(m_signals, K::Signals);
    DeleteOwn(m_turntables, K::Turntables);
    DeleteOwn(m_triggers, K::Triggers);
    DeleteOwn(m_stringTables, K::StringTables);
    Delete(K::AssetSearch);
    Delete(K::Display2D);

    // Children go before parents: both channels hang under the world group, and that under the
    // master. The sound they drive is stopped and deleted after them.
    Delete(K::VolumeChannel2);
    Delete(K::VolumeChannel0);
    Delete(K::VolumeWorld);
    Delete(K::VolumeMaster);
    Call(K::WorldSound, C::Stop);
    Delete(K::WorldSound);

    W2WorldState* self = this;
    if (s_primary.load() == this) {
        W2WorldShellServices& shell = W2WorldShellServices::Get();
        shell.RequestQueueBlock(shell.AdvanceGlobalFrame());
        // Clears the slot only if it still holds this world; another main-view world can then
        // claim it on its next UpdateOutsideFence.
        s_primary.compare_exchange_strong(self, nullptr);
    }
}

void W2WorldState::RequestStop()
{
    // Once only: the destructor asks again after an owner's own stop.
    if (m_stopping.exchange(true))
        return;
    W2WorldThread::RequestStop();
    // The async thread is closed and waited for before the module and the part threads are told to
    // stop, so no async job is still running by then.
    m_async.CloseQueue();
    m_async.StopAndWait();
    {
        // A job still running on the world thread may replace the module.
        std::lock_guard<std::mutex> hold(m_moduleLock);
        if (m_module)
            m_module->OnWorldStopping();
    }
    Call(K::StitchedMeshes, C::Stop);
    Call(K::Particles, C::StopThread);
    Call(K::Physics, C::StopThread);
    Call(K::Coronas, C::StopThread);
}

// Works on the world thread only and is ignored elsewhere. The flag is set before the queue
// closes, so that OnThreadEnd already sees it and leaves the parts in place for the merge.
void W2WorldState::PrepareAsMergeWorldState()
{
    if (!IsCurrentThread())
        return;
    m_mergeSource.store(true);
    CloseQueue();
}

// Before the clock is made and after it is deleted, the step comes back unchanged.
float W2WorldState::ScaledStep(float step) const
{
    return m_clock ? m_clock->ScaledStep(step) : step;
}

// Parts that follow game time get the scaled step s, such as animations, traffic and vehicles. The
// ground, rulers, actors and the module get the real step x and keep moving when the clock scales
// time to zero.
void W2WorldState::UpdateInFence(float x, int32_t f)
{
    if (!IsCurrentThread() || !m_initialised.load())
        return;
    const float s = ScaledStep(x);
    // Scales a step of 1.0 instead of testing s, so a frame whose own step is 0 does not count as
    // a halted simulation.
    m_simulating.store(ScaledStep(1.0f) > 0.0f);
    Call(K::StitchedMeshes, C::UpdateInFence, x, f);
    Timed(kGround, [&] {
        Call(K::Ground, C::Update, x);
        Call(K::Ground, C::RenderUpdate, x);
    });
    Call(K::Rulers, C::Update, x);
    Timed(kCull, [&] { m_cull->UpdateLOD(); });
    Timed(kUI, [&] { m_overlays->Update(); });
    Timed(kAnimation, [&] { Call(K::Animations, C::Update, s); });
    Call(K::RoadTraffic, C::Update, s);
    if (m_vehicles)
        m_vehicles->Update(s);
    Timed(kUI, [&] {
        Call(K::Actors, C::Update, x);
        Call(K::Actors, C::CameraPass, 1.0f);
    });
    Call(K::Environment, C::UpdateInFence, s, f);
    Call(K::PostProcessing, C::Update, x);
    Timed(kCoronas, [&] { Call(K::Coronas, C::UpdateCoronas, s); });
    // The module moves first, then the view target and camera are brought up to date, and
    // LateUpdateInFence below runs with the camera already settled.
    Timed(kInterfaceModule, [&] {
        if (m_module)
            m_module->UpdateInFence(x);
    });
    Timed(kUI, [&] {
        UpdateViewTarget();
        UpdateCameraAndReflection();
    });
    if (m_module)
        m_module->LateUpdateInFence(x);
    Call(K::Actors, C::LateUpdate, x);
    // The particles' camera for their thread's next passes.
    Call(K::Particles, C::UpdateInFence, s, f);
    Timed(kRefresh, [&] {
        // Each entry is erased before its Refresh and the first one is fetched anew, so Refresh
        // may queue or unqueue renderables without upsetting the loop. One queued meanwhile is
        // handled in the same frame.
        while (!m_refresh.empty()) {
            W2RefreshRenderable* renderable = *m_refresh.begin();
            m_refresh.erase(m_refresh.begin());
            renderable->Refresh();
        }
    });
    Timed(kUI, [&] {
        // The labels, windows and performance overlay must be drawn between BeginFrame and
        // EndFrame of the 2-D display.
        Call(K::Display2D, C::BeginFrame);
        if (m_sceneAttached)
            Call(K::TextLabels, C::Draw);
        if (m_windowSystem)
            m_windowSystem->Draw();
        Call(K::PerformanceOverlay, C::Draw);
        Call(K::Display2D, C::EndFrame);
    });
}

void W2WorldState::UpdateOutsideFence(float x, int32_t f)
{
    if (!IsCurrentThread() || !m_initialised.load())
        return;
    // Taken before the clock advances, so the whole pass uses one scaled step even if Advance
    // changes the scale.
    const float s = ScaledStep(x);
    m_clock->Advance(x);
    if (m_module)
        m_module->UpdateOutsideFence();
    W2WorldScriptServices::Get().UpdateContext(*this, s);
    m_cull->VisitVisible();
    Call(K::Replication, C::Update, x);
    // The fades take the real step, so a volume change still completes while game time stands
    // still.
    Call(K::VolumeMaster, C::Fade, x);
    Call(K::VolumeChannel0, C::Fade, x);
    Call(K::VolumeWorld, C::Fade, x);
    Call(K::VolumeChannel2, C::Fade, x);
    Call(K::Environment, C::UpdateOutsideFence, s, f);
    W2WorldShellServices& shell = W2WorldShellServices::Get();
    // Read anew each frame, ahead of the far plane and the spatial visibility, so that a changed
    // setting reaches both in the same pass.
    m_drawDistance = shell.GetOverallDrawDistance();
    // An interior camera gets a near plane of 0.1 so that close surfaces are not clipped; other
    // cameras, and a world without a view host, get 1.0.
    m_camera.nearPlane = m_viewHost && m_viewHost->IsInteriorCamera() ? 0.1f : 1.0f;
    m_camera.farPlane = m_drawDistance;
    if (m_viewHost)
        m_viewHost->SetMainCameraPlanes(m_camera.nearPlane, m_camera.farPlane);
    UpdateSpatialVisibility(x);
    Call(K::Trains, C::Update, s);
    // One pass a frame spreads the deletions over time; the full drain is kept for the teardown.
    Call(K::DelayedDeletions, C::Pass);
    Call(K::AssetSearch, C::Update, x);
    if (m_windowSystem)
        m_windowSystem->Update(x);
    Call(K::WorldCell, C::RebuildWaiting);
    if (m_loadSave)
        m_loadSave->Update();
    Timed(kModifier, [&] { m_cull->UpdateTime(s); });
    UpdateSignals(*m_signals, s);
    UpdateTurntables(*m_turntables, s);
    UpdateTriggers(*m_triggers, *m_clock, s);
    UpdateLoadingScreen(x);
    Call(K::WorldSound, C::Update, x);
    Call(K::SplineCache, C::Evict);
    if (m_mainView) {
        // A failed exchange writes the present holder into this variable, so it has to start as
        // null on every pass. With two main-view worlds, only the holder passes the test below and
        // advances the frame.
        W2WorldState* none = nullptr;
        s_primary.compare_exchange_strong(none, this);
        if (s_primary.load() == this)
            shell.RequestQueueBlock(shell.AdvanceGlobalFrame());
    }
    const int32_t detail = shell.GetSpeedtreeDetail();
    // The map objects are reapplied only when the level differs from the last one applied, which
    // the constructor first took from the shell.
    if (detail != m_appliedTreeDetail) {
        Call(K::MapObjects, C::ReapplyDetail, 0.0f, detail);
        m_appliedTreeDetail = detail;
    }
}

// The size is stored even without a module, so GetScreenSize reports it to one that arrives later.
void W2WorldState::SetScreenSize(int32_t width, int32_t height)
{
    m_screenWidth = width;
    m_screenHeight = height;
    if (m_module)
        m_module->OnResize(width, height);
}

void W2WorldState::GetScreenSize(int32_t& width, int32_t& height) const
{
    width = m_screenWidth;
    height = m_screenHeight;
}

void W2WorldState::OnSettingsChanged(uint32_t flags)
{
    if (!IsCurrentThread())
        return;
    if (m_module)
        m_module->OnSettingsChanged(flags);
}

void W2WorldState::OnInterfaceModuleDestroyed(W2InterfaceModuleHooks* module)
{
    // Its owner is deleting it: let go without deleting it again, and keep
    // nothing that would reach it (its window system goes with it).
    std::lock_guard<std::mutex> hold(m_moduleLock);
    // A module that is not the current one is ignored, so a late notice from a replaced module
    // does not detach its successor.
    if (!module || m_module.get() != module)
        return;
    (void)m_module.release();
    // A window system belonging to something other than this module stays in place.
    if (m_windowSystem && m_windowSystem == module->GetWindowSystem())
        m_windowSystem = nullptr;
    m_editorModule = nullptr;
    m_driverModule = nullptr;
}

// The set holds plain pointers and does not own them. An entry waits for the next UpdateInFence or
// FlushRefresh, and null is ignored.
void W2WorldState::QueueRefresh(W2RefreshRenderable* renderable)
{
    if (renderable)
        m_refresh.insert(renderable);
}

// A renderable that is destroyed while queued must be taken out first, or the next refresh would
// call through a dangling pointer. Removing one that is not queued does nothing.
void W2WorldState::UnqueueRefresh(W2RefreshRenderable* renderable)
{
    m_refresh.erase(renderable);
}

// Empties the queue at once with the same erase-then-refresh order as UpdateInFence, without
// waiting for a frame and without testing the thread or m_initialised.
void W2WorldState::FlushRefresh()
{
    while (!m_refresh.empty()) {
        W2RefreshRenderable* renderable = *m_refresh.begin();
        m_refresh.erase(m_refresh.begin());
        renderable->Refresh();
    }
}
