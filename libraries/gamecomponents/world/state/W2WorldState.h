#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "spec/SpecReference.h"
#include "coordinates/WorldCoordinate.h"
#include "state/W2WorldMembers.h"
#include "state/W2WorldThread.h"
#include "state/W2WorldView.h"
#include "state/WorldUpdateLists.h"
#include "text/CXString.h"
#include "time/CXTimingScope.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>

class CXStream;
class CXTimingScope;
class W2LoadingScreen;
class W2WindowSystem;
class ClientScene;
class UndoHistory;
class W2WorldStateLoadSave;
class ClientView;
class VehicleRegistry;
class W2OwnerWindow;
class W2WorldSettings;
class W2WorldStateCull;
class SpatialManager;
class SpatialManagerHost;
class JunctionOverlayManager;
class LabelOverlay;
class WorldClock;
class WorldList;

// A renderable whose render proxy is refreshed inside the fence.
class W2RefreshRenderable
{
public:
    virtual ~W2RefreshRenderable() = default;
    virtual void Refresh() = 0;
};

// The hooks of the current interface module that the world calls.
class W2InterfaceModuleHooks
{
public:
    virtual ~W2InterfaceModuleHooks() = default;
    virtual void OnResize(int32_t, int32_t) {}
    virtual void OnSettingsChanged(uint32_t) {}
    virtual void OnWorldStopping() {}
    virtual void UpdateInFence(float) {}
    virtual void LateUpdateInFence(float) {}
    virtual void UpdateOutsideFence() {}
    // The editor (a planner) and the driver interface (the test track too)
    // are known to the world by their role.
    enum class Role : uint8_t
    {
        Other,
        Editor,
        Driver
    };
    virtual Role GetRole() const { return Role::Other; }
    // Switches the module's edit mode (0: none, the driving of a driver
    // module); false when the mode is not allowed or already set. A module
    // without modes has only 0.
    virtual bool SetMode(int32_t /*mode*/, bool /*notify*/) { return false; }
    virtual W2WindowSystem* GetWindowSystem() const { return nullptr; }
    // The driver character a driver module has selected for the player, its
    // id in the world's driver list; -1 for none. A module whose HUD selects
    // drivers answers through its HUD instead.
    virtual int32_t GetSelectedDriverId() const { return -1; }
    // Whether the world's performance overlay draws its statistics.
    virtual bool ShowsPerformanceStatistics() const { return false; }
};

// One loaded world and the two threads that run it: the world thread, on
// which every part of the world is made, updated and torn down and posted
// jobs run between frames, and an async thread for background work.
//
// Other threads reach a world only by posting jobs; every operation that must
// run on the world thread does nothing when called from another. The world's
// contents take no locks of their own (they belong to the world thread).
//
// Lock order: the job queues' locks and the thread state lock are never held
// while world code runs; member services may take their own locks inside.
// m_moduleLock guards the current module's pointer, which only the world
// thread changes and the stopping thread also reads: it is taken alone,
// never while a module is made or destroyed, and held across the stop's
// OnWorldStopping so that the module cannot go while it is told.
class W2WorldState : public W2WorldThread
{
public:
    // The base loop's frame value is handed on as it is.
    W2WorldState(ClientView* mainView, ClientScene* scene, W2OwnerWindow* ownerWindow, const CXString& name);
    ~W2WorldState() override;

    // Jobs to the world thread in posting order; false once the queue is closed.
    bool PostJob(Job job) { return Post(std::move(job)); }
    // Background work; false once the async queue is closed.
    bool PostAsync(Job job) { return m_async.Post(std::move(job)); }

    // Ends the frame loop, stops the async thread, tells the module and stops
    // the parts' own threads; later calls do nothing.
    void RequestStop() override;
    // Both updates, on the world thread only (the loop calls them).
    void UpdateInFence(float step, int32_t frame) override;
    void UpdateOutsideFence(float step, int32_t frame) override;

    // On the world thread: closes the queue; the world thread runs out its
    // queued jobs and ends without tearing anything down, so that another
    // thread may read the world until it destroys it (and tears it down).
    void PrepareAsMergeWorldState();
    bool IsMergeSource() const { return m_mergeSource.load(); }

    // The step the world's simulation runs on (0 while paused without override).
    float ScaledStep(float step) const;
    // Whether the last frame's simulation ran (not paused), for the parts'
    // own threads; false before the first frame.
    bool IsSimulating() const { return m_simulating.load(); }

    void SetScreenSize(int32_t width, int32_t height);
    void GetScreenSize(int32_t& width, int32_t& height) const;
    void OnSettingsChanged(uint32_t flags);
    // A job: the windows marked to survive go over to the new module's
    // window system, the current module is deleted and the new one (may be
    // null) takes its place, sized to the screen.
    void SetInterfaceModule(std::unique_ptr<W2InterfaceModuleHooks> module);
    W2WindowSystem* GetWindowSystem() const { return m_windowSystem; }
    W2InterfaceModuleHooks* GetEditorModule() const { return m_editorModule; }
    W2InterfaceModuleHooks* GetDriverModule() const { return m_driverModule; }

    // Jobs, posted to the world thread; each does nothing on another thread.
    // Loads pause the world, mute it and show the loading screen (a world
    // with a main view) until the world has settled after the last one.
    void LoadRoute(const KUID& route);
    void LoadSession(const KUID& session);
    void LoadDriverSavedSession(const KUID& savedGame);
    void LoadDriverUserInterface();
    // The null KUID: the last menu shown, or the main menu.
    void LoadMenuUserInterface(const KUID& menu);
    void LoadPlannerUserInterface(bool newMap);
    // The held reference is the poster's, released here.
    void LoadObjectPreview(const KUID& asset, SpecReference held);
    void LoadObjectPreviewInterface();
    void LoadTestTrackCourse(const KUID& course, CXStream* data);
    void LoadTestTrackUserInterface();
    void LoadTestTrackWorkerInterface(const CXString& arguments, std::unique_ptr<CXStream> stream);
    void RestartSession();
    // The trains of a merge source (its thread ended) join this world's
    // train list; false when they could not be passed on.
    bool MergeTrains(WorldList& source, void* target);
    void CaptureObjectPreviewThumbnail(int32_t a, int32_t b, int32_t c);

    // The job bracket and the loading screen.
    void BeginJob();
    // The loading screen's three pictures, as every job bracket shows them:
    // the backdrop, the logo and the turning wheel.
    static void AddLoadingComponents(W2LoadingScreen& screen);
    void EndJob();
    void CloseLoadingScreen();
    // Each out-of-fence update: closes the screen 30 quiet frames after the
    // last job, or 300 s after it at the latest.
    void UpdateLoadingScreen(float step);
    int32_t GetJobDepth() const { return m_jobDepth; }
    bool IsLoadingActive() const { return m_loadingActive; }
    bool HasLoadingScreen() const { return m_loadingScreen != nullptr; }
    int32_t GetQuietFrames() const { return m_quietFrames; }
    double GetCloseDeadline() const { return m_closeDeadline; }
    // From a module's destructor: the world forgets it when it is the current one
    // (as its editor or driver module too, and its window system).
    void OnInterfaceModuleDestroyed(W2InterfaceModuleHooks* module);
    W2InterfaceModuleHooks* GetInterfaceModule() const { return m_module.get(); }

    void QueueRefresh(W2RefreshRenderable* renderable);
    void UnqueueRefresh(W2RefreshRenderable* renderable);
    void FlushRefresh();

    // The view: the focus and camera orientation the interface module sets,
    // the main camera placed from them relative to the render origin, the
    // water reflection, and the conversions between screen and world that
    // the editor's tools, the minimap and the labels use.
    void SetViewHost(W2WorldViewHost* host) { m_viewHost = host; }
    W2WorldViewHost* GetViewHost() const { return m_viewHost; }
    // Stored only when it differs from the stored focus.
    void SetFocusCoordinate(const WorldCoordinate& focus);
    const WorldCoordinate& GetFocusCoordinate() const { return m_focus; }
    void SetFocusDirection(const W2Quaternion& orientation) { m_orientation = orientation; }
    const W2Quaternion& GetFocusDirection() const { return m_orientation; }
    void SetCameraProjection(float fieldOfView, float aspect);
    const W2ViewCamera& GetCamera() const { return m_camera; }
    void SetSceneAttached(bool attached);
    bool IsSceneAttached() const { return m_sceneAttached; }
    // The editor's own focus, the point its camera looks at, which the view
    // target takes in place of the focus (a view host's editor focus comes
    // first); cleared when the editor goes. While the view target is an
    // editor's focus the spatial reach has no direction: the viewer stands
    // at the point looked at, and what lies between it and the camera is in
    // plain view, not behind.
    void SetEditorFocus(const WorldCoordinate& focus);
    void ClearEditorFocus() { m_hasEditorFocus = false; }
    bool HasEditorFocus() const { return m_hasEditorFocus; }
    const WorldCoordinate& GetViewTarget() const { return m_viewTarget; }
    const W2Plane& GetWaterPlane() const { return m_waterPlane; }
    // A coordinate's place relative to the render origin's cell.
    W2Vec3 RenderPosition(const WorldCoordinate& at) const;
    // (u, v) in 0..1, u to the right, v downwards: a unit ray from the focus.
    W2Ray ScreenPointToRay(float u, float v) const;
    // The ground height where the ray through (u, v) meets the ground; the
    // coordinate is left at the hit point (the last point above the ground).
    float PickGround(float u, float v, WorldCoordinate& at) const;
    // Whether the point is in front of the camera (and, with clip, inside the
    // screen less the margin); simple uses the plain pinhole projection,
    // otherwise the camera's projection with its near and far planes.
    bool ProjectToScreen(const WorldCoordinate& at, W2ScreenPoint& out, bool clip, float margin, bool simple) const;
    void UpdateViewTarget();
    void UpdateCameraAndReflection();
    void UpdateSpatialVisibility(float step);
    void OnRenderOriginMoved();
    // Null before the world thread has started and after its teardown.
    W2WorldStateCull* GetCull() const { return m_cull.get(); }
    // The world's spatial hierarchy: made with the world, frozen when its
    // teardown begins; structure and frame updates run with the view's.
    SpatialManager* GetSpatialManager() const { return m_spatial.get(); }
    float GetDrawDistance() const { return m_drawDistance; }
    // The icons drawn over the world; null before the start and after the teardown.
    JunctionOverlayManager* GetJunctionOverlays() const { return m_overlays.get(); }
    // The 2-D texts drawn over the world (objects' name labels): the
    // world's from its making to its end, so a provider may leave it at any
    // time of the world's life.
    LabelOverlay* GetLabelOverlay() const { return m_labels.get(); }

    const CXString& GetName() const { return m_name; }
    bool IsInitialised() const { return m_initialised.load(); }
    bool HasMainView() const { return m_mainView != nullptr; }
    // World thread: the view the world now shows in (its module shows in a
    // window), or none. Later jobs show their loading screen there; how the
    // world runs its frames stays as it was made.
    void SetMainView(ClientView* view);
    ClientView* GetMainView() const { return m_mainView; }
    ClientScene* GetScene() const { return m_scene; }
    W2OwnerWindow* GetOwnerWindow() const { return m_ownerWindow; }
    W2WorldThread& AsyncThread() { return m_async; }

    // Members of the world's own; null before the start and after the teardown.
    WorldClock* GetWorldClock() const { return m_clock.get(); }
    W2WorldSettings* GetWorldSettings() const { return m_settings.get(); }
    VehicleRegistry* GetVehicleRegistry() const { return m_vehicles.get(); }
    WorldList* GetGameMutexes() const { return m_gameMutexes.get(); }
    WorldUpdateList* GetSignals() const { return m_signals.get(); }
    WorldUpdateList* GetTurntables() const { return m_turntables.get(); }
    WorldUpdateList* GetTriggers() const { return m_triggers.get(); }
    W2WorldStateLoadSave* GetLoadSave() const { return m_loadSave.get(); }
    UndoHistory* GetUndoHistory() const { return m_undo.get(); }
    struct StringTables;
    StringTables* GetStringTables() const { return m_stringTables.get(); }
    // A part made by its own subsystem, or null.
    W2WorldMember* GetMember(W2WorldMemberKind kind) const { return m_members[size_t(kind)].get(); }

    // The world whose out-of-fence update drives the global frame counter.
    static W2WorldState* PrimaryWorld() { return s_primary.load(); }

    static constexpr int kTimingScopes = 9;

    // The world's string tables: 0 and 1 for the route, 2 and 3 for the session.
    struct StringTables
    {
        std::array<TagContainer, 4> tables;
    };

protected:
    bool OnThreadStart() override;
    void OnThreadEnd() override;

private:
    void ReplaceInterfaceModule(std::unique_ptr<W2InterfaceModuleHooks> module);
    void SetMasterVolume(float volume);
    void Make(W2WorldMemberKind kind);
    void Delete(W2WorldMemberKind kind);
    void Call(W2WorldMemberKind kind, W2MemberCall call, float step = 0.0f, int32_t frame = 0);
    void NoteOwn(W2WorldMemberKind kind, bool created);
    template <typename T>
    void DeleteOwn(std::unique_ptr<T>& member, W2WorldMemberKind kind)
    {
        if (member) {
            member.reset();
            NoteOwn(kind, false);
        }
    }
    enum Timing
    {
        kCull,
        kModifier,
        kAnimation,
        kCoronas,
        kUI,
        kInterfaceModule,
        kPFX,
        kGround,
        kRefresh
    };
    // Runs a stretch of the frame inside its timing scope.
    template <typename F>
    void Timed(Timing scope, F&& body)
    {
        m_timing[size_t(scope)]->Begin();
        body();
        m_timing[size_t(scope)]->End();
    }
    static CXString ThreadName(const char* format, const CXString& name, const void* world);

    ClientView* m_mainView;
    ClientScene* m_scene;
    W2OwnerWindow* m_ownerWindow;
    CXString m_name;
    W2WorldThread m_async;
    WorldCoordinate m_focus;
    W2Quaternion m_orientation;
    WorldCoordinate m_viewTarget;
    WorldCoordinate m_editorFocus;
    bool m_hasEditorFocus = false;
    // The last view target was an editor's focus.
    bool m_viewTargetIsEditors = false;
    W2ViewCamera m_camera;
    W2Plane m_waterPlane;
    W2WorldViewHost* m_viewHost = nullptr;
    std::unique_ptr<W2WorldStateCull> m_cull;
    std::unique_ptr<SpatialManagerHost> m_spatialHost;
    std::unique_ptr<SpatialManager> m_spatial;
    std::unique_ptr<JunctionOverlayManager> m_overlays;
    std::unique_ptr<LabelOverlay> m_labels;
    std::atomic<bool> m_initialised{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_mergeSource{false};
    std::atomic<bool> m_simulating{false};
    bool m_sceneAttached = true;
    int32_t m_appliedTreeDetail = 0;
    float m_drawDistance = 0.0f;
    int32_t m_screenWidth = 1024;
    int32_t m_screenHeight = 768;
    std::set<W2RefreshRenderable*> m_refresh;
    std::array<std::unique_ptr<CXTimingScope>, kTimingScopes> m_timing;
    mutable std::mutex m_moduleLock;
    std::unique_ptr<W2InterfaceModuleHooks> m_module; // written under m_moduleLock
    W2WindowSystem* m_windowSystem = nullptr;
    W2InterfaceModuleHooks* m_editorModule = nullptr;
    W2InterfaceModuleHooks* m_driverModule = nullptr;
    std::unique_ptr<W2LoadingScreen> m_loadingScreen;
    int32_t m_jobDepth = 0;
    bool m_loadingActive = false;
    bool m_loadPaused = false;
    bool m_previewSilent = false;
    int32_t m_quietFrames = 0;
    uint32_t m_lowestPending = 0xFFFFFFFFu;
    double m_closeDeadline = 0.0;

    std::array<std::unique_ptr<W2WorldMember>, size_t(W2WorldMemberKind::Count)> m_members;
    std::unique_ptr<WorldList> m_gameMutexes;
    std::unique_ptr<W2WorldSettings> m_settings;
    std::unique_ptr<WorldUpdateList> m_signals;
    std::unique_ptr<WorldUpdateList> m_turntables;
    std::unique_ptr<WorldUpdateList> m_triggers;
    std::unique_ptr<StringTables> m_stringTables;
    std::unique_ptr<WorldClock> m_clock;
    std::unique_ptr<VehicleRegistry> m_vehicles;
    std::unique_ptr<W2WorldStateLoadSave> m_loadSave;
    std::unique_ptr<UndoHistory> m_undo;

    static std::atomic<W2WorldState*> s_primary;
};
