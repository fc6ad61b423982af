/*
 * Brings routes, sessions, saved games and interface modules into a world on its own thread,
 * behind a loading screen that stays until the world has settled. Loads are bracketed by BeginJob
 * and EndJob, which nest through m_jobDepth; after the outermost EndJob, UpdateLoadingScreen polls
 * the remaining work and CloseLoadingScreen undoes what BeginJob changed. The interface loaders
 * hand their module to SetInterfaceModule, which swaps it in through ReplaceInterfaceModule, and
 * start it afterwards. Each loader checks IsCurrentThread first and does nothing on another
 * thread.
 */
#include "state/W2WorldState.h"

#include "index/AssetIndex.h"
#include "items/WorldList.h"
#include "kinds/SpecKinds.h"
#include "items/WorldLogScope.h"
#include "modules/HolvarInterfaceModule.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldJobs.h"
#include "state/WorldClock.h"
#include "streams/CXStream.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "time/CXTimingStats.h"
#include "undo/UndoHistory.h"
#include "workers/KOBPumpMainThread.h"

namespace worldjobs {

constexpr KUID kLoadingBackdrop{30501, 130014, 0};
constexpr KUID kLoadingLogo{401543, 2102, 0};
constexpr KUID kLoadingSpinner{401543, 2101, 0};
constexpr KUID kScriptLibrary{30501, 1026, 0};
constexpr KUID kDefaultMenu{447264, 1007, 0};

// Counted from the moment the outermost job ends, not from the start of the load.
constexpr double kCloseDeadlineSeconds = 300.0;
constexpr int32_t kQuietFramesToClose = 30;
// The comparison is strict: 100 waiting items still count as quiet, 101 as busy.
constexpr int64_t kBusyShowList = 100;

// A null KUID gives an empty reference without asking the asset services. Callers test the
// reference and skip the load when it is empty.
template <typename Spec>
SpecReference SpecOf(const KUID& kuid)
{
    if (kuid.IsNull())
        return SpecReference();
    return W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<Spec>);
}

// An empty spec gives a null KUID, which SpecOf turns into an empty reference again, so lookups
// can be chained without a check between them.
KUID ConfigKUID(const SpecReference& spec, const char* key)
{
    return spec ? spec->GetConfig().GetAsKUID(Zel::PString(key), KUID::Null()) : KUID::Null();
}

} // namespace worldjobs

// EndJob sets the close deadline from this clock and UpdateLoadingScreen compares against it, so
// both must read the same one.
double W2WorldJobServices::GlobalClock()
{
    return KOBApplicationClock();
}

// The base services make no module. The loaders then install null, which removes the current
// interface, and skip their start step.
std::unique_ptr<HolvarInterfaceModule> W2WorldJobServices::CreateModule(W2WorldState&, W2ModuleKind)
{
    return nullptr;
}

std::unique_ptr<HolvarInterfaceModule> W2WorldJobRelay::CreateModule(W2WorldState& w, W2ModuleKind kind)
{
    return m_inner.CreateModule(w, kind);
}

void W2WorldJobServices::RecordTiming(const char* name, uint64_t value)
{
    CXTimingStats::Record(CXString(name), value);
}

void W2WorldState::SetMasterVolume(float volume)
{
    Call(W2WorldMemberKind::VolumeMaster, W2MemberCall::SetNow, volume);
}

// Depth is counted before the early return, so EndJob balances also in a world without a view or
// with the screen already up. The first job with a view pauses the clock, mutes the sound, takes
// the world off the heartbeat and shows the screen.
void W2WorldState::BeginJob()
{
    ++m_jobDepth;
    if (m_loadingScreen || !m_mainView)
        return;
    W2WorldJobServices& jobs = W2WorldJobServices::Get();
    m_loadingActive = true;
    // When CreateLoadingScreen gives nothing, a nested BeginJob comes through here again;
    // m_loadPaused keeps the pauser from being added twice. The address of m_jobDepth serves as
    // the pauser's key, and CloseLoadingScreen must remove that same address.
    if (m_clock && !m_loadPaused) {
        m_clock->AddPauser(&m_jobDepth);
        m_loadPaused = true;
    }
    SetMasterVolume(0.0f);
    jobs.UnregisterHeartbeat(*this);
    m_loadingScreen = jobs.CreateLoadingScreen(*this, m_screenWidth, m_screenHeight);
    if (m_loadingScreen) {
        AddLoadingComponents(*m_loadingScreen);
        m_loadingScreen->Start();
    }
    // Zero means no deadline. A job begun while the screen is up returns earlier and leaves an old
    // deadline standing, but UpdateLoadingScreen does not look at it while a job is open, and the
    // outermost EndJob replaces it.
    m_closeDeadline = 0.0;
}

void W2WorldState::AddLoadingComponents(W2LoadingScreen& screen)
{
    screen.AddCroppedComponent('l', worldjobs::kLoadingBackdrop, 1, 0.0f);
    screen.AddFixedComponent(210.0f, 235.0f, worldjobs::kLoadingLogo, 1, 0.0f);
    screen.AddFixedComponent(425.0f, 295.0f, worldjobs::kLoadingSpinner, 21, 12.0f);
}

// CloseLoadingScreen leaves m_jobDepth alone, so a job that is open across the change goes on
// without a screen until the next BeginJob puts one up for the new view.
void W2WorldState::SetMainView(ClientView* view)
{
    if (!IsCurrentThread() || view == m_mainView)
        return;
    // A screen shown for the view the world leaves goes with it.
    if (m_loadingActive)
        CloseLoadingScreen();
    m_mainView = view;
}

// Starts the deadline but does not close the screen; that is left to UpdateLoadingScreen. An
// unmatched call is ignored, so the depth never goes negative. When LoadSession calls LoadRoute
// the depth runs 1, 2, 1, 0, and the deadline is set once, at 0.
void W2WorldState::EndJob()
{
    if (m_jobDepth <= 0)
        return;
    if (--m_jobDepth == 0)
        m_closeDeadline = W2WorldJobServices::Get().GlobalClock() + worldjobs::kCloseDeadlineSeconds;
}

// Both callers here check m_loadingActive first. Without that check a second call would register
// the heartbeat again and overwrite the volume.
void W2WorldState::CloseLoadingScreen()
{
    W2WorldJobServices& jobs = W2WorldJobServices::Get();
    if (m_loadingScreen) {
        m_loadingScreen->Stop();
        m_loadingScreen.reset();
    }
    jobs.RegisterHeartbeat(*this);
    // A preview world stays silent after its loads.
    SetMasterVolume(m_previewSilent ? 0.0f : 1.0f);
    if (m_clock && m_loadPaused)
        m_clock->RemovePauser(&m_jobDepth);
    m_loadPaused = false;
    m_loadingActive = false;
    m_quietFrames = 0;
    m_closeDeadline = 0.0;
}

// Closes the screen after 30 calls in a row that find no busy list and no progress on the stitched
// meshes. Any busy source sets the count back to zero. After a reset with nothing pending, the
// first call records 0 as the new low and the next 30 count as quiet, so the 31st closes.
void W2WorldState::UpdateLoadingScreen(float x)
{
    if (!m_loadingActive)
        return;
    // An open job holds the screen whatever else is pending. Raising the low mark to its maximum
    // makes the first count after the job register as progress.
    if (m_jobDepth > 0) {
        m_quietFrames = 0;
        m_lowestPending = 0xFFFFFFFFu;
        return;
    }
    W2WorldJobServices& jobs = W2WorldJobServices::Get();
    // Tested before the busy checks, so work that never settles cannot hold the screen past the
    // deadline.
    if (m_closeDeadline > 0.0 && jobs.GlobalClock() > m_closeDeadline) {
        CloseLoadingScreen();
        return;
    }
    // Restarts the quiet count and the low mark together; the sample is optional, and x is
    // recorded with its fraction cut off.
    const auto busy = [&](const char* sample) {
        m_quietFrames = 0;
        m_lowestPending = 0xFFFFFFFFu;
        if (sample)
            jobs.RecordTiming(sample, uint64_t(x));
    };
    if (jobs.PendingShowCount(*this) > worldjobs::kBusyShowList) {
        busy("W2WorldState::UpdateLoadingScreen> show-list-busy");
        return;
    }
    if (jobs.PendingGroundShowCount(*this) > 0) {
        busy("W2WorldState::UpdateLoadingScreen> show-list-ground-busy");
        return;
    }
    if (jobs.PrecachePendingCount() > 0) {
        busy(nullptr);
        return;
    }
    const uint32_t pending = jobs.StitchedPendingCount(*this);
    // What counts is a new low, not zero: with pending counts of 12, 9, 9, the first two restart
    // the quiet count and the third is quiet frame 1. A count that stalls above zero therefore
    // does not keep the screen up.
    if (pending < m_lowestPending) {
        m_lowestPending = pending;
        m_quietFrames = 0;
        jobs.RecordTiming("W2WorldState::UpdateLoadingScreen> stitched-mesh-progressing", uint64_t(x));
        return;
    }
    if (++m_quietFrames >= worldjobs::kQuietFramesToClose)
        CloseLoadingScreen();
}

// Unlike the other loaders this one also needs m_initialised. A KUID that resolves to no map
// leaves the route and the undo history as they are.
void W2WorldState::LoadRoute(const KUID& route)
{
    if (!IsCurrentThread() || !m_initialised.load())
        return;
    BeginJob();
    const SpecReference spec = worldjobs::SpecOf<MapSpec>(route);
    if (spec && m_loadSave) {
        m_loadSave->LoadRoute(spec);
        // Cleared after the load, so steps recorded while loading go as well, and the fresh route
        // starts out unmodified.
        if (m_undo) {
            m_undo->Clear();
            m_undo->SetRouteModified(false);
        }
    }
    EndJob();
}

// The route named by the session is loaded first, nested in this job, and the session is then
// loaded into it.
void W2WorldState::LoadSession(const KUID& session)
{
    if (!IsCurrentThread())
        return;
    BeginJob();
    const SpecReference spec = worldjobs::SpecOf<ProfileSpec>(session);
    if (spec && m_loadSave) {
        LoadRoute(worldjobs::ConfigKUID(spec, "map-kuid"));
        m_loadSave->LoadSession(spec);
        // Runs one update on the spot with a zero step, before the job ends: no time passes, and
        // the frame number is the count of frames already finished.
        UpdateInFence(0.0f, int32_t(FramesRun()));
    }
    EndJob();
}

// With a session as parent, the route comes from that session's map-kuid; otherwise the parent
// itself is tried as a map. If no route resolves, nothing is loaded. The order is route, session,
// then the saved state on top of both.
void W2WorldState::LoadDriverSavedSession(const KUID& savedGame)
{
    if (!IsCurrentThread())
        return;
    BeginJob();
    const SpecReference spec = worldjobs::SpecOf<SavegameSpec>(savedGame);
    if (spec && m_loadSave) {
        // The recorded parent is a session (whose route comes first) or a route.
        const KUID parent = worldjobs::ConfigKUID(spec, "parent-asset");
        const SpecReference session = worldjobs::SpecOf<ProfileSpec>(parent);
        const SpecReference route =
            worldjobs::SpecOf<MapSpec>(session ? worldjobs::ConfigKUID(session, "map-kuid") : parent);
        if (route) {
            LoadRoute(route->GetKUID());
            if (session)
                m_loadSave->LoadSession(session);
            m_loadSave->LoadSavedSession(spec);
            UpdateInFence(0.0f, int32_t(FramesRun()));
        }
    }
    EndJob();
}

void W2WorldState::LoadDriverUserInterface()
{
    if (!IsCurrentThread())
        return;
    BeginJob();
    W2WorldJobServices& jobs = W2WorldJobServices::Get();
    jobs.LoadScriptLibrary(*this, worldjobs::kScriptLibrary);
    std::unique_ptr<HolvarInterfaceModule> module = jobs.CreateModule(*this, W2ModuleKind::Driver);
    // SetInterfaceModule takes the ownership, so this raw pointer may be used afterwards only if
    // m_module still holds the same object; hence the comparison before the start. The other
    // interface loaders follow the same pattern.
    HolvarInterfaceModule* driver = module.get();
    SetInterfaceModule(std::move(module));
    if (driver && m_module.get() == driver)
        jobs.StartDriverModule(*driver, W2ModuleKind::Driver);
    // Reported ready even when no module was made.
    if (m_loadSave)
        m_loadSave->SetInterfaceReady(true);
    EndJob();
}

void W2WorldState::LoadMenuUserInterface(const KUID& menu)
{
    if (!IsCurrentThread())
        return;
    BeginJob();
    // The last menu is a user setting: used only once the settings are loaded,
    // so that a menu made before their load neither waits for them nor blocks
    // the world's thread on the write.
    const bool settings = AssetIndex::Global().AreSettingsLoaded();
    KUID chosen = menu;
    // A null menu asks for the last one used: the stored KUID if the settings are loaded, else
    // kDefaultMenu, which also stands in for a stored null. The fallback is not written back; a
    // menu passed in is, and then only when it differs from the stored one.
    if (chosen.IsNull()) {
        if (settings)
            chosen = KOBGetSettingKUID("interface", "last-menu");
        if (chosen.IsNull())
            chosen = worldjobs::kDefaultMenu;
    } else if (settings && KOBGetSettingKUID("interface", "last-menu") != chosen) {
        KOBSetSettingKUID("interface", "last-menu", chosen);
    }
    W2WorldJobServices& jobs = W2WorldJobServices::Get();
    jobs.LoadScriptLibrary(*this, worldjobs::kScriptLibrary);
    std::unique_ptr<HolvarInterfaceModule> module = jobs.CreateModule(*this, W2ModuleKind::Menu);
    HolvarInterfaceModule* menuModule = module.get();
    SetInterfaceModule(std::move(module));
    if (menuModule && m_module.get() == menuModule)
        jobs.LoadMenu(*menuModule, chosen);
    EndJob();
}

void W2WorldState::LoadPlannerUserInterface(bool newMap)
{
    if (!IsCurrentThread())
        return;
    BeginJob();
    W2WorldJobServices& jobs = W2WorldJobServices::Get();
    jobs.LoadScriptLibrary(*this, worldjobs::kScriptLibrary);
    std::unique_ptr<HolvarInterfaceModule> module = jobs.CreateModule(*this, W2ModuleKind::Planner);
    HolvarInterfaceModule* planner = module.get();
    SetInterfaceModule(std::move(module));
    // By now ReplaceInterfaceModule has set m_editorModule for a module with the editor role, so
    // the planner is initialised as the installed interface.
    if (planner && m_module.get() == planner)
        jobs.InitialisePlanner(*planner, newMap);
    if (m_loadSave)
        m_loadSave->SetInterfaceReady(true);
    EndJob();
}

// Opens no job, so it shows no loading screen itself. The reference in held keeps the asset
// referenced until this method returns.
void W2WorldState::LoadObjectPreview(const KUID& asset, SpecReference held)
{
    if (!IsCurrentThread())
        return;
    if (m_loadSave)
        m_loadSave->LoadObjectPreview(asset);
    // Outlasts this call: when a loading screen closes later, CloseLoadingScreen reads it and sets
    // the volume to 0 instead of 1.
    m_previewSilent = true;
    SetMasterVolume(0.0f);
    // The poster's reference goes once the asset is shown.
    const SpecReference release = std::move(held);
}

void W2WorldState::LoadObjectPreviewInterface()
{
    if (!IsCurrentThread())
        return;
    BeginJob();
    W2WorldJobServices& jobs = W2WorldJobServices::Get();
    SetInterfaceModule(jobs.CreateModule(*this, W2ModuleKind::ObjectPreview));
    jobs.ResetEnvironmentForPreview(*this);
    EndJob();
}

void W2WorldState::LoadTestTrackCourse(const KUID& course, CXStream* data)
{
    if (!IsCurrentThread())
        return;
    W2WorldJobServices::Get().LoadTestTrackCourse(*this, course, data);
}

void W2WorldState::LoadTestTrackUserInterface()
{
    if (!IsCurrentThread())
        return;
    BeginJob();
    W2WorldJobServices& jobs = W2WorldJobServices::Get();
    std::unique_ptr<HolvarInterfaceModule> module = jobs.CreateModule(*this, W2ModuleKind::TestTrack);
    HolvarInterfaceModule* testTrack = module.get();
    SetInterfaceModule(std::move(module));
    if (testTrack && m_module.get() == testTrack) {
        // ReplaceInterfaceModule has cleared this pointer and sets it again only for the driver
        // role, so the test track module is entered here whatever its role, before it is started.
        m_driverModule = testTrack;
        jobs.StartDriverModule(*testTrack, W2ModuleKind::TestTrack);
    }
    if (m_loadSave && (m_loadSave->GetErrorCount() > 0 || m_loadSave->GetWarningCount() > 0))
        jobs.ShowResults(*this, "$testtrack_load_results", *m_loadSave);
    EndJob();
}

void W2WorldState::LoadTestTrackWorkerInterface(const CXString& arguments, std::unique_ptr<CXStream> stream)
{
    if (!IsCurrentThread())
        return;
    W2WorldJobServices& jobs = W2WorldJobServices::Get();
    jobs.SwitchParticlesOff(*this);
    std::unique_ptr<HolvarInterfaceModule> module = jobs.CreateModule(*this, W2ModuleKind::TestTrackWorker);
    HolvarInterfaceModule* worker = module.get();
    SetInterfaceModule(std::move(module));
    // Text() may give null for a string without text; the worker then gets an empty one.
    if (worker && m_module.get() == worker)
        jobs.StartTestTrackWorker(*worker, arguments.Text() ? arguments.Text() : "");
    stream.reset();
}

// The clearing and the reload share one outer job, so the screen stays up from the emptied world
// to the loaded one.
void W2WorldState::RestartSession()
{
    if (!IsCurrentThread())
        return;
    BeginJob();
    if (m_loadSave) {
        m_loadSave->ClearWorldContents();
        W2WorldJobServices::Get().ResetEmitters(*this);
        // Session and route are asked for after the clearing, so this relies on ClearWorldContents
        // keeping both. Without a session the route alone is loaded again.
        const SpecReference session = m_loadSave->GetSessionSpec();
        if (session)
            LoadSession(session->GetKUID());
        else
            LoadRoute(m_loadSave->GetRouteKUID());
    }
    EndJob();
}

// Copies trains by saving the source list into memory and loading that into this world's list.
// False means a call from another thread, no train list, or a failed write.
bool W2WorldState::MergeTrains(WorldList& source, void* target)
{
    if (!IsCurrentThread())
        return false;
    W2WorldJobServices& jobs = W2WorldJobServices::Get();
    WorldList* trains = jobs.GetTrainList(*this);
    if (!trains)
        return false;
    jobs.BindMergeTarget(source, target);
    // The trains pass through memory of this merge's own, never a shared
    // file another merge could overwrite or a failed write could leave.
    CXStreamDynamicBuffer buffer;
    source.SaveItems(buffer, 1, 1);
    // Checked before Load, so a failed write leaves this world's trains as they were.
    if (buffer.HasFailed()) {
        WorldLogScope::Log(kWorldLogError, "W2WorldState::MergeTrains> Unable to write the trains of the merged route (error %d)",
                           int(buffer.GetError()));
        return false;
    }
    // Writing leaves the position at the end of the data; Load has to begin at the start.
    buffer.Seek(0, 0);
    trains->Load(buffer, false, 0);
    return true;
}

void W2WorldState::CaptureObjectPreviewThumbnail(int32_t a, int32_t b, int32_t c)
{
    if (!IsCurrentThread())
        return;
    // The module is held by its hooks type, so the cast finds out whether it can take a thumbnail;
    // with no module the cast gives null and nothing happens.
    if (auto* module = dynamic_cast<HolvarInterfaceModule*>(m_module.get()))
        W2WorldJobServices::Get().CaptureThumbnail(*module, a, b, c);
}

// The swap is a job of its own, so it brings up the loading screen even outside a loader. Called
// from another thread, it destroys the module passed in and leaves the current one in place.
void W2WorldState::SetInterfaceModule(std::unique_ptr<W2InterfaceModuleHooks> module)
{
    if (!IsCurrentThread())
        return;
    BeginJob();
    ReplaceInterfaceModule(std::move(module));
    EndJob();
}

// Windows are taken out of the old window system while its module still exists. Without a new
// module they are not taken, and if the new module has no window system they are destroyed at the
// end of this method.
void W2WorldState::ReplaceInterfaceModule(std::unique_ptr<W2InterfaceModuleHooks> module)
{
    std::vector<std::unique_ptr<W2Window>> surviving;
    if (module && m_windowSystem)
        surviving = m_windowSystem->TakeSurvivingWindows();
    // These raw pointers lead into the old module and are cleared before it is destroyed, so
    // nothing called from its destructor can reach it through them.
    m_windowSystem = nullptr;
    W2WorldJobServices::Get().ResetLibraryInterfaces(*this);
    const bool hadEditor = m_editorModule != nullptr;
    m_editorModule = nullptr;
    m_driverModule = nullptr;
    // The old module goes before the new one takes its place; its destructor
    // finds no current module to forget.
    std::unique_ptr<W2InterfaceModuleHooks> old;
    {
        // The lock covers just the move. The destructor runs without it and may take m_moduleLock
        // itself, which a std::mutex would not allow the same thread to do twice. Until the second
        // move, other threads find no module.
        std::lock_guard<std::mutex> hold(m_moduleLock);
        old = std::move(m_module);
    }
    old.reset();
    {
        std::lock_guard<std::mutex> hold(m_moduleLock);
        m_module = std::move(module);
    }
    if (m_module) {
        m_windowSystem = m_module->GetWindowSystem();
        // The new module gets the screen size before the surviving windows are attached to its
        // window system.
        m_module->OnResize(m_screenWidth, m_screenHeight);
        if (m_windowSystem)
            m_windowSystem->AttachWindows(std::move(surviving));
        if (m_module->GetRole() == W2InterfaceModuleHooks::Role::Editor)
            m_editorModule = m_module.get();
        else if (m_module->GetRole() == W2InterfaceModuleHooks::Role::Driver)
            m_driverModule = m_module.get();
    }
    // Planner-only track and objects are drawn only while the editor is up.
    if (hadEditor != (m_editorModule != nullptr)) {
        // Only the editor coming or going counts: swapping one editor module for another makes
        // neither call, while going from editor to driver makes both and passes 0.
        Call(W2WorldMemberKind::WorldCell, W2MemberCall::RefreshStretches);
        Call(W2WorldMemberKind::MapObjects, W2MemberCall::EditorModeChanged, 0.0f, m_editorModule != nullptr ? 1 : 0);
    }
}
