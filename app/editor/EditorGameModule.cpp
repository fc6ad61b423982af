/*
 * Runs the route editor as a game module across two threads: the module's own, which takes input,
 * opens windows and draws, and the edited world's, reached through m_session->Run. Jobs write
 * their results into locals by reference, so the code depends on Run having finished when it
 * returns. Step moves the camera and reads the world in one job, then opens or follows windows
 * outside it, and Draw paints just when m_dirty is set. Windows get the address of the module's
 * pointer to them, and a null pointer there is read as the window having gone. Start builds the
 * parts in dependency order and the destructor undoes them in roughly the reverse.
 */
#include "EditorGameModule.h"

#include "EditorRouteSession.h"
#include "EditorWorldMarkers.h"

#include "DrivePick.h"
#include "DriveSession.h"
#include "AppInterfaceParts.h"
#include "AppRenderPlugins.h"
#include "DriveWorldTrack.h"
#include "PlacedMeshObjects.h"
#include "GameDriverModule.h"
#include "GameDriving.h"
#include "GameDrivingWindows.h"
#include "GameInterfaceLayer.h"
#include "GameSessionWorld.h"
#include "Objects.h"
#include "traffic/Carz.h"
#include "Win32.h"
#include "cameras/PlannerCameraControl.h"
#include "driver/DrivingScreenshotMenu.h"
#include "screenshots/ScreenshotUploadNotice.h"
#include "clock/AppClock.h"
#include "element/UIWindowSystem.h"
#include "graph/TrackVertex.h"
#include "graph/TrackWorldMembers.h"
#include "files/HolvarAssetAccessor.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindWorld.h"
#include "ground/Ground.h"
#include "ground/GroundBookmarks.h"
#include "ground/GroundWorldMember.h"
#include "image/ZelBitmap.h"
#include "kuid/KUID.h"
#include "keymap/KeyboardMap.h"
#include "log/ZelLogChannel.h"
#include "module/Planner.h"
#include "layers/DlgAddLayerWindow.h"
#include "layers/LayerPanelWindow.h"
#include "route/DlgNewMap.h"
#include "route/DlgNewMapWindow.h"
#include "replace/DlgReplace.h"
#include "replace/DlgReplaceWindow.h"
#include "replace/WorldReplaceServices.h"
#include "rules/DlgProfileEditWindow.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "coordinates/WorldBox.h"
#include "route/DlgUnlockRoute.h"
#include "route/DlgUnlockRouteWindow.h"
#include "tooltabs/EditorToolTabsWindow.h"
#include "find/DlgFindObject.h"
#include "find/DlgFindObjectWindow.h"
#include "origin/DlgOrigin.h"
#include "origin/DlgOriginWindow.h"
#include "world/DlgEditWorld.h"
#include "world/DlgEditWorldWindow.h"
#include "EditorScriptExceptions.h"
#include "EditorWorldSettings.h"
#include "AppWorldScripts.h"
#include "AppInterfaceParts.h"
#include "layers/LayerDialogs.h"
#include "merge/DlgMap.h"
#include "merge/DlgMapWindow.h"
#include "merge/DlgMergeRoute.h"
#include "merge/DlgMergeRouteWindow.h"
#include "propedit/DlgPropEdit.h"
#include "propedit/DlgPropEditWindow.h"
#include "dialogwindows/DialogWindows.h"
#include "properties/DlgProperties.h"
#include "properties/DlgPropertiesWindow.h"
#include "save/DlgSaveRouteWindow.h"
#include "search/EditedWorldSearchPanelWindow.h"
#include "search/EditorSearchPanelServices.h"
#include "index/AssetIndex.h"
#include "manager/KOBSpecLookup.h"
#include "state/W2WorldState.h"
#include "tools/EditorTools.h"
#include "tools/EditorWaterTools.h"
#include "undo/UndoHistory.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cmath>
#include <mutex>
#include <vector>

// Asked on the edited world's thread, shown on the game world's.
struct EditorHelpPopups
{
    // Guards waiting. The module and the forwarder it gives the world share this struct through a
    // shared_ptr, so a request that arrives late still has a queue to land in, even when the
    // module is on its way out.
    std::mutex lock;
    std::vector<HelpPopupRequest> waiting;
};

namespace {

constexpr uint32_t kTextColour = 0xE8E8E8, kWarningColour = 0xFBC927;
// The marked area's edges: a dot every few metres.
constexpr uint32_t kAreaColour = 0xFFD21E;
constexpr float kAreaMarkSpacing = 2.0f;
// Caps the work for large areas. A 100 m edge gets 50 marks, one each 2 m; a 1600 m edge would
// need 800, is held to 400 and so gets one each 4 m.
constexpr int32_t kAreaMarksPerEdge = 400;
// The pointer's ray is walked in steps this long, as far as the picture reaches.
constexpr float kPickStep = 2.0f, kPickReach = 4000.0f;

struct Vec
{
    float x, y, z;
};
Vec Sub(const Vec& a, const Vec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec Cross(const Vec& a, const Vec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged instead of being divided by zero, so a caller that cannot
// accept zero length has to test for it, as BasisOf does for its right axis.
Vec Unit(const Vec& a)
{
    const float n = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return n > 0.0f ? Vec{a.x / n, a.y / n, a.z / n} : a;
}
// Puts cell and offset on one axis so that points of different cells can be subtracted: cell 2
// with x 5 becomes 2 * kCellSize + 5. Height has no cell part and passes through.
Vec Metres(const WorldCoordinate& c)
{
    return {float(c.cellX) * WorldCoordinate::kCellSize + c.x, float(c.cellY) * WorldCoordinate::kCellSize + c.y, c.z};
}

// The keys that choose the left button's tool.
struct ToolKey
{
    int32_t key, tab, id;
};
// OnKey gets here with a press without Control that neither the key file nor one of its earlier
// branches has taken. I, S, A, L, P and the digits are answered before, so a row for one of them
// would have no effect. A letter should stand in one row, because OnKey calls Choose for each row
// that matches.
constexpr ToolKey kToolKeys[] = {
    {'R', EditorToolIds::kTopologyTab, EditorToolIds::kRaiseGround},
    {'F', EditorToolIds::kTopologyTab, EditorToolIds::kLowerGround},
    {'G', EditorToolIds::kTopologyTab, EditorToolIds::kSetHeight},
    {'W', EditorToolIds::kTopologyTab, EditorToolIds::kPaintWater},
    {'D', EditorToolIds::kTopologyTab, EditorToolIds::kClearWater},
    {'Q', EditorToolIds::kTopologyTab, EditorToolIds::kFloodWater},
    {'B', EditorToolIds::kTopologyTab, EditorToolIds::kAreaSelect},
    {'X', EditorToolIds::kObjectsTab, EditorToolIds::kObjectDelete},
    {'M', EditorToolIds::kObjectsTab, EditorToolIds::kObjectMove},
    {'O', EditorToolIds::kObjectsTab, EditorToolIds::kObjectAdd},
    {'T', EditorToolIds::kPaintTab, EditorToolIds::kPaintDraw},
    {'H', EditorToolIds::kTrackTab, EditorToolIds::kTrackFlatten},
    {'K', EditorToolIds::kTrackTab, EditorToolIds::kTrackAdd},
    {'J', EditorToolIds::kTrackTab, EditorToolIds::kTrackSplit},
    {'U', EditorToolIds::kTrackTab, EditorToolIds::kTrackVertexMove},
    {'E', EditorToolIds::kTrackTab, EditorToolIds::kTrackVertexDelete},
    {'C', EditorToolIds::kTrackTab, EditorToolIds::kTrackVertexSeparate},
    {'V', EditorToolIds::kTracksideTab, EditorToolIds::kTracksideAdd},
};

// The asset of the route's first stretch of track (null when it has none).
KUID RouteTrackAsset(W2WorldState& world)
{
    WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
    const TrackSpecLookup* specs = cel ? cel->GetTrackSpecLookup() : nullptr;
    // An id may yield no stretch, so null is passed over, as is a stretch whose spec is unknown,
    // is not track or is a bridge; the result is plain track. Without a world cel or a spec lookup
    // the loop does not start and the null KUID is returned.
    for (uint32_t id = 0; specs && id < cel->GetTrackStretchIdLimit(); ++id) {
        const TrackStretch* stretch = cel->GetTrackStretch(id);
        TrackSpecMarks marks;
        if (stretch && specs->FindTrackSpec(stretch->GetTrackKUID(), marks) && marks.isTrack && !marks.bridge)
            return stretch->GetTrackKUID();
    }
    return KUID::Null();
}

} // namespace

// The edited world as the frame shows it: its ground and track read on its
// thread, its track's meshes built as the drive's are (shown from the point
// the camera looks at), its placed objects drawn from their mesh objects
// (drive::PlacedMeshObjects: where they stand and as they are posed) while
// their meshes exist, from their own mesh files otherwise, and its road
// traffic's cars from their mesh files.
class EditorGameModule::Scene final : public drive::DriveScene
{
public:
    explicit Scene(EditorRouteSession& session) : m_session(session)
    {
        // The track is built from the world's data, so it is made on the world's thread and, in
        // the destructor, deleted there too. The session must therefore outlive the scene.
        m_session.Run([&] { m_track = std::make_unique<drive::DriveWorldTrack>(*m_session.GetWorld()); });
    }
    ~Scene() override
    {
        m_session.Run([&] { m_track.reset(); });
    }
    // The placed objects' mesh objects (null: none), set and cleared on the
    // world's thread.
    void SetMeshObjects(drive::PlacedMeshObjects* meshes) { m_meshObjects = meshes; }
    void ShowFrom(const WorldCoordinate& at) override
    {
        m_session.Run([&] {
            if (m_track)
                m_track->ShowFrom(at);
        });
    }

    bool WithTrackAndGround(const std::function<void(WorldCel&, Ground&)>& body) override
    {
        // Stays false when the world lacks its track or its ground, and the body has not been
        // called then. The references given to the body are for use within the job.
        bool ran = false;
        m_session.Run([&] {
            W2WorldState& world = *m_session.GetWorld();
            WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
            Ground* ground = GroundWorldMember::FindGround(world);
            if (cel && ground) {
                body(*cel, *ground);
                ran = true;
            }
        });
        return ran;
    }
    // Makes several passes over the object list in one world job: it collects the scenery's views,
    // drops those on hidden layers, then appends the traffic's cars. The views and the flags are
    // matched by index, so the passes must see the same list in the same order and cannot be split
    // over separate jobs.
    std::vector<drive::DriveSceneryView> Scenery() const override
    {
        std::vector<drive::DriveSceneryView> views;
        m_session.Run([&] {
            Objects* objects = Objects::Find(m_session.GetWorld());
            if (!objects)
                return;
            // A signal shown from its mesh objects has its lit lamps' coronas.
            if (m_meshObjects)
                drive::session::CollectScenery(objects->GetList(), &m_meshObjects->Lamps(),
                                               m_meshObjects->World().renderOriginX,
                                               m_meshObjects->World().renderOriginY, views);
            else
                drive::session::CollectScenery(objects->GetList(), views);
            // One view per placed object in the list's order: those on hidden
            // layers are left out.
            // An object whose meshes the mesh objects show is drawn from them.
            const LayerTable* layers = m_session.GetEditor()->GetLayerTable();
            // Both run parallel to views: entry i describes view i. That holds while IsScenery
            // here accepts the same items, in the same order, as CollectScenery turned into views.
            std::vector<bool> hidden, meshObjects;
            objects->GetList().ForEach([&](WorldListItem* item) {
                if (!drive::session::IsScenery(item))
                    return;
                const auto& object = *static_cast<const MapKindBase*>(item);
                hidden.push_back(editortools::IsOnHiddenLayer(object, layers));
                meshObjects.push_back(m_meshObjects && m_meshObjects->Draws(object));
            });
            // With unequal counts an index could hide the wrong object, so the views go back as
            // collected, without the layer filter and without the cars.
            if (hidden.size() != views.size())
                return;
            // Compacts in place. With three views of which the second is hidden, view 0 stays,
            // view 2 moves into slot 1, kept ends at 2 and the resize cuts the rest.
            size_t kept = 0;
            for (size_t i = 0; i < views.size(); ++i)
                if (!hidden[i]) {
                    // Set while i still names the view, before the move: the flags are indexed by
                    // the old position, not by kept.
                    views[i].worldMeshes = meshObjects[i];
                    // Never onto itself: a view moved onto itself loses its
                    // coronas and names.
                    if (kept != i)
                        views[kept] = std::move(views[i]);
                    ++kept;
                }
            views.resize(kept);
            // The road traffic's cars after them, each where its mesh stands
            // and facing its travel, as the drive shows them.
            objects->GetList().ForEach([&](WorldListItem* item) {
                const auto* car = dynamic_cast<const CarObject*>(item);
                if (!car)
                    return;
                drive::DriveSceneryView view;
                view.kuid = car->GetAssetKUID();
                view.position = car->GetMeshPosition();
                view.yaw = car->GetMeshHeading();
                view.classId = item->GetClassId();
                views.push_back(std::move(view));
            });
        });
        return views;
    }
    // The visible meshes of the placed objects drawn from their mesh
    // objects (none on hidden layers).
    std::vector<drive::DriveMeshView> WorldMeshes() const override
    {
        // The filter uses the same Draws test that sets worldMeshes in Scenery, so both lists
        // agree on which objects come from mesh objects. Change the two together, or an object
        // could be drawn twice or not at all.
        std::vector<drive::DriveMeshView> meshes;
        m_session.Run([&] {
            if (!m_meshObjects)
                return;
            const LayerTable* layers = m_session.GetEditor()->GetLayerTable();
            m_meshObjects->Collect(
                [&](const MapKindBase& object) {
                    return m_meshObjects->Draws(object) && !editortools::IsOnHiddenLayer(object, layers);
                },
                meshes);
        });
        return meshes;
    }
    // The live particles of the placed objects' effects (none on hidden
    // layers), painted in the drive's particles' pass.
    std::vector<drive::DriveParticleView> SceneryParticles() const override
    {
        std::vector<drive::DriveParticleView> particles;
        m_session.Run([&] {
            if (!m_meshObjects)
                return;
            const LayerTable* layers = m_session.GetEditor()->GetLayerTable();
            // Just the layer is tested here. Draws is left out, unlike in WorldMeshes, so the
            // effects of an object whose meshes come from its own files can still be collected.
            m_meshObjects->CollectParticles(
                [&](const MapKindBase& object) { return !editortools::IsOnHiddenLayer(object, layers); }, particles);
        });
        return particles;
    }
    // The edited world's labels: the names of its placed objects.
    void DrawLabels(LabelCanvas& canvas, int32_t width, int32_t height, float fieldOfView, const float eye[3],
                    const W2Quaternion& orientation) override
    {
        m_session.Run([&] {
            W2WorldState& world = *m_session.GetWorld();
            const MapKindWorld* kinds = MapKindWorld::Find(&world);
            // The labels are placed against the render origin's cell. A world without map kinds
            // has none to ask, and cell 0, 0 is used; OverlayIcons falls back in the same way.
            const WorldCoordinate::CellPair origin = kinds ? kinds->renderOrigin : WorldCoordinate::CellPair{0, 0};
            drive::DrawWorldLabels(world, origin.x, origin.y, canvas, width, height, fieldOfView, eye, orientation);
        });
    }
    // The edited world's junction overlays, as the route editor shows them.
    std::vector<drive::DriveOverlayIcon> OverlayIcons(const float eye[3], const W2Quaternion& orientation) override
    {
        std::vector<drive::DriveOverlayIcon> icons;
        m_session.Run([&] {
            W2WorldState& world = *m_session.GetWorld();
            const MapKindWorld* kinds = MapKindWorld::Find(&world);
            const WorldCoordinate::CellPair origin = kinds ? kinds->renderOrigin : WorldCoordinate::CellPair{0, 0};
            icons = drive::CollectWorldOverlays(world, origin.x, origin.y, eye, orientation, true);
        });
        return icons;
    }

private:
    EditorRouteSession& m_session;
    // The world thread's.
    std::unique_ptr<drive::DriveWorldTrack> m_track;
    drive::PlacedMeshObjects* m_meshObjects = nullptr;
};

// The free camera's world: the edited ground it keeps clear of (read on the
// edited world's thread, where the camera runs).
class EditorGameModule::CameraWorld final : public ::CameraWorld, public CameraGround
{
public:
    void SetGround(Ground* ground) { m_ground = ground; }
    // The compass the camera makes is the markers' (none: one that draws nothing).
    void SetMarkers(EditorWorldMarkers* markers) { m_markers = markers; }
    void SetScreen(int32_t width, int32_t height) { m_width = width, m_height = height; }

    // This class is its own CameraGround and hands itself out just while it has a ground. The
    // height methods below use m_ground without a test and rely on being reached through this
    // pointer.
    const CameraGround* GetGround() const override { return m_ground ? this : nullptr; }
    void GetScreenSize(int32_t& width, int32_t& height) const override
    {
        width = m_width;
        height = m_height;
    }
    bool InterfaceTakesPointer() const override { return false; }
    std::unique_ptr<CameraCompass> CreateCompass() override
    {
        return m_markers ? m_markers->MakeCameraCompass() : std::make_unique<CameraCompass>();
    }

    // The second argument is what comes back where there is no ground. Here it is the point's own
    // height, so a point off the ground keeps the height it had.
    float GetHeight(const WorldCoordinate& at) const override { return m_ground->GetHeightAtZ(at, at.z); }
    bool GetVertexHeight(const WorldCoordinate& at, float& height) const override
    {
        return m_ground->TrySampleHeight(at, height);
    }
    // Samples a grid 5 m apart: a halfSize of 10 gives offsets -10, -5, 0, 5 and 10 on both axes,
    // 25 samples, and a halfSize of 0 just the centre. The result is the highest sample, so a peak
    // between grid points is not seen. The fallback is returned when no sample has ground.
    float GetMaxHeight(const WorldCoordinate& centre, float halfSize, float fallback) const override
    {
        // NAN marks that nothing has been found yet. Starting from 0 would be wrong for ground
        // that lies wholly below zero.
        float highest = NAN;
        for (float dy = -halfSize; dy <= halfSize; dy += 5.0f)
            for (float dx = -halfSize; dx <= halfSize; dx += 5.0f) {
                WorldCoordinate at = centre;
                at.TranslateXYZ(dx, dy, 0.0f);
                // The offset may carry the point over a cell edge, so the surplus is moved into
                // the cell part before the ground is asked.
                at.Normalise();
                const float h = m_ground->GetHeightAtZ(at, NAN);
                if (!std::isnan(h))
                    highest = std::isnan(highest) ? h : std::max(highest, h);
            }
        return std::isnan(highest) ? fallback : highest;
    }
    // NAN as the fallback tells missing ground from ground that stands at height 0.
    bool IsLoaded(const WorldCoordinate& at) const override { return !std::isnan(m_ground->GetHeightAtZ(at, NAN)); }

private:
    Ground* m_ground = nullptr;
    EditorWorldMarkers* m_markers = nullptr;
    int32_t m_width = 1024, m_height = 768;
};

// The free camera as the ground's bookmarks keep it: the point it looks at
// and its yaw, pitch and distance (edited world's thread).
class EditorGameModule::Bookmarks final : public GroundEditorCamera
{
public:
    explicit Bookmarks(PlannerCameraControl& camera) : m_camera(camera) {}
    void GetCamera(WorldCoordinate& position, float values[3]) override
    {
        float pitch = 0.0f, yaw = 0.0f, distance = 0.0f;
        m_camera.GetView(position, pitch, yaw, distance);
        // The order differs on the two sides: bookmarks keep yaw, pitch, distance, while GetView
        // and JumpTo take pitch before yaw. PlaceCamera swaps them back by passing values[1]
        // first; a mix-up would compile without complaint, as the values are all floats.
        values[0] = yaw;
        values[1] = pitch;
        values[2] = distance;
    }
    void PlaceCamera(const WorldCoordinate& position, const float values[3]) override
    {
        WorldCoordinate at = position;
        at.NormaliseIfNeeded();
        m_camera.JumpTo(at, values[1], values[0], values[2]);
    }

private:
    // A plain reference, so this object has to go before the camera. The destructor of the module
    // resets it, and the find dialog's camera, ahead of m_camera.
    PlannerCameraControl& m_camera;
};

// The free camera as the find-object dialog saves and puts it back (edited
// world's thread).
class EditorGameModule::FindCamera final : public FindObjectCamera
{
public:
    explicit FindCamera(PlannerCameraControl& camera) : m_camera(camera) {}
    View SaveView() override
    {
        View view;
        m_camera.GetView(view.position, view.pitch, view.heading, view.zoom);
        return view;
    }
    void RestoreView(const View& view) override { m_camera.JumpTo(view.position, view.pitch, view.heading, view.zoom); }

private:
    PlannerCameraControl& m_camera;
};

// The callbacks look at m_windows and m_routeName when they are called and not now, because
// neither is filled in until Start has run. A review asked for with no windows does nothing.
EditorGameModule::EditorGameModule(game::GameSessionWorld& world, int32_t width, int32_t height)
    : GameModule(world), m_width(width), m_height(height),
      m_screenshots({[this] {
                         if (m_windows)
                             m_windows->OpenScreenshotReview();
                     },
                     [this] { return std::vector<std::string>{m_routeName, "editor"}; }, nullptr, nullptr})
{
}

EditorGameModule::~EditorGameModule()
{
    // The exception windows reach the edited world's log as they go: they
    // are deleted while the session is there.
    if (m_exceptions) {
        m_exceptions->CloseWindows();
        // Closed windows are deleted in the layer's Update, so it is run here at once. Left to a
        // later pass, they would reach for a session that is gone by then.
        if (game::GameInterfaceLayer* layer = World().GetInterfaceLayer())
            layer->Update();
        m_exceptions.reset();
    }
    // The bar's button and the open menu go with their owner.
    m_uploadNotice.reset();
    m_screenshotMenu.reset();
    m_dialogs.reset();
    if (m_windows) {
        m_windows.reset();
        if (game::GameInterfaceLayer* layer = World().GetInterfaceLayer())
            layer->Update();
    }
    // The dialog windows call on the session's dialogs: they are closed (their
    // dialogs cancelled) while both are there.
    for (DialogRect* window : {m_saveWindow, m_propertiesWindow, m_addLayerWindow, m_layerPanelWindow, m_searchWindow, m_unlockWindow, m_routeWindow, m_tabsWindow, m_findWindow, m_chooserWindow, m_mergeWindow, m_mergeLayerPrompt, m_replaceWindow, m_rulesWindow, m_originWindow, m_editWorldWindow})
        if (window)
            window->Close();
    // Comes after the windows have been closed, since their closing still calls the session
    // through WindowRunner. From here on, lock() in a runner yields null and a late call from a
    // window does nothing.
    m_runTarget.reset();
    // The camera ran on the edited world's thread: it goes there, before the world.
    // The markers' render objects go with them, before the renderer's server.
    if (m_session && (m_camera || m_markers || m_meshObjects))
        m_session->Run([this] {
            // The scene lets go of its pointer before the mesh objects are freed, so a later
            // scenery call finds null and not a dead object.
            if (m_scene)
                m_scene->SetMeshObjects(nullptr);
            m_meshObjects.reset();
            if (W2WorldState* world = m_session->GetWorld())
                world->ClearEditorFocus();
            // From here to the camera jump, whatever Start or OpenEditWorld gave the world that
            // points at the camera or captures this module is taken back, while both still exist.
            // A new hook installed into the world needs its counterpart here.
            m_session->SetEditorCamera(nullptr);
            if (W2WorldState* edited = m_session->GetWorld())
                SetWorldFreeCamera(*edited, nullptr);
            for (const std::string& name : EditorCommandNames())
                m_session->SetEditorCommand(name, nullptr);
            if (WorldEditWorldServices* settings = m_session->GetEditWorldServices())
                settings->SetCameraJump(nullptr);
            // The bookmarks and the find camera hold references to the camera, so they go before
            // it. The render plug-ins draw into the markers' scene, so they go before the markers.
            m_bookmarks.reset();
            m_findCamera.reset();
            m_camera.reset();
            m_renderPlugins.reset();
            m_markers.reset();
        });
    // After the job above these resets find null and do nothing. They cover a job whose body did
    // not run, a case Start also allows for with its test of placed.
    m_camera.reset();
    m_renderPlugins.reset();
    m_markers.reset();
    m_meshObjects.reset();
    // The scene's destructor runs a job on the session, so it has to go while m_session is still
    // there.
    m_scene.reset();
    if (m_session && m_helpPopups && m_session->GetWorld())
        SetHelpPopupForwarder(*m_session->GetWorld(), {});
    m_session.reset();
}

void EditorGameModule::ShowWaitingHelpPopups()
{
    std::vector<HelpPopupRequest> waiting;
    if (m_helpPopups) {
        std::lock_guard<std::mutex> hold(m_helpPopups->lock);
        // Swapping takes the whole queue in one short hold of the lock, so the world's thread can
        // go on queueing while the windows are made. The requests are then shown in the order they
        // came.
        waiting.swap(m_helpPopups->waiting);
    }
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    for (const HelpPopupRequest& request : waiting)
        if (layer && ShowHelpPopupIn(&layer->GetWindowSystem(), request))
            m_dirty = true;
}

std::unique_ptr<EditorGameModule> EditorGameModule::Open(game::GameSessionWorld& world, const KUID& route,
                                                         const KUID& session, const std::string& shaderFolder,
                                                         int32_t width, int32_t height, std::string& error)
{
    std::unique_ptr<EditorGameModule> module(new EditorGameModule(world, width, height));
    // A failed Start destroys the module at whatever stage it reached. That is why the destructor
    // tests its parts for null and cannot assume a session, a scene or a camera. The error text
    // has been set by Start.
    if (!module->Start(route, session, shaderFolder, error))
        return nullptr;
    return module;
}

std::unique_ptr<EditorGameModule> EditorGameModule::OpenNew(game::GameSessionWorld& world,
                                                            const std::string& shaderFolder, int32_t width,
                                                            int32_t height, std::string& error)
{
    std::unique_ptr<EditorGameModule> module(new EditorGameModule(world, width, height));
    // Set before Start, which reads it to choose between opening a new route and loading one, to
    // place the first view and to leave the route's name empty.
    module->m_new = true;
    if (!module->Start(KUID::Null(), KUID::Null(), shaderFolder, error))
        return nullptr;
    // The new route is named first.
    module->OpenRouteProperties();
    return module;
}

// Builds in an order the parts depend on: session, scene, renderer, then in one world job the
// ground, markers, plug-ins, mesh objects and camera, and last the windows. False leaves a
// half-built module for the destructor, with error saying why.
bool EditorGameModule::Start(const KUID& route, const KUID& session, const std::string& shaderFolder,
                             std::string& error)
{
    game::GameSessionWorld& world = World();
    const game::GameLocaliser& localise = world.Localise();
    // Captures the localiser by value, so the session does not depend on a reference into the game
    // world for it. With no localiser the key itself is shown.
    m_session = std::make_unique<EditorRouteSession>(
        [localise](const std::string& key) { return localise ? localise(key) : key; });
    m_session->SetClosePoster([&world](const std::string& message, const std::string& argument) {
        world.PostToOwner(message, argument);
    });
    // The save dialog asks on the edited world's thread while this module's
    // thread waits for it, so the last picture is read as it stands.
    m_session->SetThumbnailSource([this](Zel::Bitmap& bitmap) {
        const drive::DrivePicture& p = m_lastPicture;
        // Refuses an empty picture, and one whose bytes do not match width * height * 3, before
        // the loop reads through it by pointer. Before the first draw there is thus no thumbnail
        // and false is returned.
        if (p.width <= 0 || p.height <= 0 || p.rgb.size() != size_t(p.width) * size_t(p.height) * 3 ||
            !bitmap.Create(Zel::Size{p.width, p.height}, 0, Zel::Bitmap::XRGB32, nullptr, 0))
            return false;
        for (int32_t y = 0; y < p.height; ++y) {
            uint8_t* row = bitmap.Row(y);
            const uint8_t* from = &p.rgb[size_t(y) * size_t(p.width) * 3];
            for (int32_t x = 0; x < p.width; ++x, row += 4, from += 3) {
                // The picture holds red, green, blue in 3 bytes; the bitmap's 4-byte pixels are
                // written blue first, with the last byte set to 255. A red pixel 255, 0, 0 becomes
                // 0, 0, 255, 255.
                row[0] = from[2];
                row[1] = from[1];
                row[2] = from[0];
                row[3] = 0xFF;
            }
        }
        return true;
    });
    if (!(m_new ? m_session->OpenNew(error) : m_session->Open(route, session, error)))
        return false;
    // Holds a pointer to the session and serves as a sign of life for the module: WindowRunner and
    // the message boxes keep weak references to it, which expire when the destructor resets it. It
    // does not keep the session itself alive.
    m_runTarget = std::make_shared<EditorRouteSession*>(m_session.get());
    // The edited world has no windows: its scripts' help pop-ups show in the editor's.
    m_helpPopups = std::make_shared<EditorHelpPopups>();
    SetHelpPopupForwarder(*m_session->GetWorld(), [popups = m_helpPopups](const HelpPopupRequest& request) {
        std::lock_guard<std::mutex> hold(popups->lock);
        popups->waiting.push_back(request);
    });
    m_shaderFolder = shaderFolder;
    // The track's meshes load with the scene, before the picture server starts.
    m_scene = std::make_unique<Scene>(*m_session);
    // On the program's running server: a second server's stop would take the
    // servers' published state from it.
    if (!m_renderer.StartOnRunning(m_width, m_height, shaderFolder, error))
        return false;
    m_cameraWorld = std::make_unique<CameraWorld>();
    m_cameraWorld->SetScreen(m_width, m_height);
    // Set as the last step of the job. If the body did not run, it is still false, and the camera
    // and markers the rest of the module uses without a test do not exist.
    bool placed = false;
    m_session->Run([&] {
        Ground* ground = GroundWorldMember::FindGround(*m_session->GetWorld());
        m_cameraWorld->SetGround(ground);
        // On the picture's server, before the camera makes its compass.
        m_markers = std::make_unique<EditorWorldMarkers>(TrackWorldMembers::GetWorldCel(*m_session->GetWorld()), ground);
        m_cameraWorld->SetMarkers(m_markers.get());
        // The world's render plug-ins draw into the scene the frame joins.
        if (ClientScene* scene = m_markers->GetScene())
            m_renderPlugins = std::make_unique<AppWorldRenderPlugins>(*m_session->GetWorld(), *scene);
        m_meshObjects = std::make_unique<drive::PlacedMeshObjects>(*m_session->GetWorld(), true);
        m_scene->SetMeshObjects(m_meshObjects.get());
        m_camera = std::make_unique<PlannerCameraControl>(*m_cameraWorld);
        // The camera is given the addresses of the words that hold the pressed keys, and it runs
        // in world jobs, so a change to them outside a job would race with it.
        m_camera->SetInputSources(&m_input, &m_buttons);
        // The first view looks at the ground's start position, unless the
        // route's bookmark file places the camera.
        WorldCoordinate start = ground ? ground->StartPosition() : WorldCoordinate();
        // A new route's has none: the middle of its ground.
        if (WorldBox bounds; m_new && ground && ground->GetBounds(bounds))
            start = WorldCoordinate(bounds.cellX, bounds.cellY, (bounds.minX + bounds.maxX) / 2.0f,
                                    (bounds.minY + bounds.maxY) / 2.0f, 0.0f, true);
        // The middle of a large ground can lie outside the cell it is measured from. A box from 0
        // to 1440 has its middle at 720, and whole cells in that offset belong in the cell part.
        start.NormaliseIfNeeded();
        m_camera->JumpTo(start, kStartPitch, 0.0f, kStartDistance);
        // The edited world's scripts see the editor through it.
        SetWorldFreeCamera(*m_session->GetWorld(), m_camera.get());
        m_bookmarks = std::make_unique<Bookmarks>(*m_camera);
        m_findCamera = std::make_unique<FindCamera>(*m_camera);
        if (ground) {
            if (CXAutoReference<HolvarAssetAccessor> route = ground->GetAssetAccessor())
                ground->SetBookmarkFile(*route, CXString("mapfile.gnd"));
            // Loaded after the JumpTo above: a camera placed from the file arrives through
            // Bookmarks::PlaceCamera and would otherwise be overwritten by the default view. The
            // file has to be named before this call.
            ground->LoadBookmarks(m_bookmarks.get());
        }
        m_session->SetEditorCamera(m_bookmarks.get());
        for (const std::string& name : EditorCommandNames())
            m_session->SetEditorCommand(name, [this, name] { QueueEditorCommand(name); });
        m_camera->SetDirect(true);
        placed = true;
    });
    if (!placed) {
        error = "the editor's world did not answer";
        return false;
    }
    m_keys = ReadKeyBindings(shaderFolder);
    m_routeName = m_new ? std::string() : std::string(KOBGetAssetName(route).View());
    // Without an interface layer the editor still runs and draws, but the tabs, the screenshot
    // menu and the upload notice are not made, and the Open methods return false. That is why
    // these pointers are tested wherever they are used.
    if (game::GameInterfaceLayer* layer = World().GetInterfaceLayer()) {
        m_tabsWindow = new EditorToolTabsWindow(&layer->GetWindowSystem(), *m_session->GetEditor(), WindowRunner(),
                                                [this] { OpenLayerPanel(); }, &m_tabsWindow);
        m_windows = std::make_unique<game::GameDrivingWindows>(
            *layer,
            [this](const std::string& major, const std::string& minor, float left, float bottom) {
                // The menu is made after the windows, since it needs the dialogs that need them.
                // Until then, and after the destructor has removed it, a message finds no menu and
                // is dropped.
                if (m_screenshotMenu)
                    m_screenshotMenu->HandleMessage(major, minor, left, bottom);
            },
            game::GameDriverModule::CaptureKeyName(m_keys));
        m_dialogs = std::make_unique<game::GameDrivingDialogs>();
        m_dialogs->SetWindows(m_windows.get());
        m_screenshotMenu = std::make_unique<DrivingScreenshotMenu>(*m_dialogs, World().Localise(),
                                                                   [this] { WantScreenshot(); });
        m_screenshotMenu->AddButton();
        ScreenshotUploadNotice::Services notices;
        notices.openReview = [this] {
            if (m_windows)
                m_windows->OpenScreenshotReview();
        };
        m_uploadNotice = std::make_unique<ScreenshotUploadNotice>(&layer->GetWindowSystem(), std::move(notices));
    }
    // The route opens with the labels its switches show standing at full
    // opacity: the fade is for changes while it is viewed.
    m_session->Run([&] {
        if (MapKindWorld* kinds = MapKindWorld::Find(m_session->GetWorld()))
            kinds->UpdateNameLabels(1.0f);
    });
    // A step of no time moves nothing but fills m_view, aims the world and embeds the first mesh
    // objects, so the first Draw and the first pick have a valid camera.
    Step(0.0f);
    Zel::LogProgress("EditorGameModule::Start> editing %s", m_new ? "a new route" : route.ToString().TextOrEmpty());
    return true;
}

// A missing file is logged and gives an empty list: the editor opens and its built-in keys in
// OnKey still work. Lines that cannot be parsed are counted for one warning, and the bindings that
// were read are kept.
std::vector<KeyboardMap::KeyBinding> EditorGameModule::ReadKeyBindings(const std::string& dataFolder)
{
    const std::string path = dataFolder + "/Interface/EditorKeys.txt";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Zel::LogError("EditorGameModule::ReadKeyBindings> cannot read '%s': the editor's key actions have no keys",
                      path.c_str());
        return {};
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int32_t rejected = 0;
    std::vector<KeyboardMap::KeyBinding> keys = game::ParseKeyBindings(text, &rejected);
    if (rejected)
        Zel::LogWarning("EditorGameModule::ReadKeyBindings> %d lines of '%s' bind no key", rejected, path.c_str());
    return keys;
}

void EditorGameModule::WantScreenshot()
{
    m_screenshots.Want();
    // The capture takes the next drawn picture.
    m_dirty = true;
}

bool EditorGameModule::OnKeyAction(int32_t key, bool down, uint32_t modifiers)
{
    // Other modifier bits are masked off, and the rest must match exactly: a binding on Control
    // plus a key is not met by Control, Shift and that key.
    constexpr uint32_t kModifiers = KeyboardMap::kShift | KeyboardMap::kControl | KeyboardMap::kAlt;
    for (const KeyboardMap::KeyBinding& binding : m_keys) {
        if (binding.key != key || binding.modifiers != (modifiers & kModifiers))
            continue;
        // The capture fires on the key's release, the others on its press.
        const bool capture = binding.command == "screenshot_capture";
        // The half of the stroke that does not act is still claimed, so it cannot fall through to
        // a tool. For the capture the press arrives as down true and capture true and is
        // swallowed, and the release acts; for another command it is the release that is
        // swallowed.
        if (down == capture)
            return true;
        // With a menu, the command goes to it, and its false means that it does not know the
        // command. Without one, the capture is the single command that still works, by the direct
        // call below.
        if (m_screenshotMenu ? !m_screenshotMenu->OnKeyAction(binding.command) : !capture)
            Zel::LogWarning("EditorGameModule::OnKeyAction> the editor has no action \"%s\"", binding.command.c_str());
        else if (!m_screenshotMenu)
            WantScreenshot();
        return true;
    }
    return false;
}

void EditorGameModule::Choose(int32_t tab, int32_t id)
{
    bool chosen = false;
    m_session->Run([&] {
        Planner& editor = *m_session->GetEditor();
        chosen = editor.SelectTool(tab, id);
        // The cast is null when the chosen tool lays no spline, so there is no chain to end and no
        // asset to fill in. The return leaves just the job; the warning and the tab update after
        // it still run.
        auto* laying = dynamic_cast<SplineAddTool*>(editor.GetActiveTool(tab));
        if (!chosen || !laying)
            return;
        // Chosen again, the tool starts a new chain.
        laying->EndChain();
        // Until the search panel gives the track tab an asset it lays the route's own track.
        if (tab == EditorToolIds::kTrackTab && editor.GetTabAsset(tab).IsNull())
            editor.SetTabAsset(tab, RouteTrackAsset(*m_session->GetWorld()));
    });
    if (!chosen)
        Zel::LogWarning("EditorGameModule::Choose> tab %d offers no tool %d", tab, id);
    // A tool may be chosen by key, so the tabs window is told to show the new choice. The cast
    // gives null, and nothing happens, when that window is not there.
    if (auto* tabs = dynamic_cast<EditorToolTabsWindow*>(m_tabsWindow))
        tabs->Sync();
}

bool EditorGameModule::IsModified()
{
    bool modified = false;
    m_session->Run([&] {
        Planner& editor = *m_session->GetEditor();
        const UndoHistory* history = m_session->GetWorld()->GetUndoHistory();
        // Either sign is enough: something left to undo in the editor, or the world's own history
        // calling the route modified. A world without a history leaves the decision to the
        // editor's undo alone.
        modified = editor.GetUndo().CanUndo() || (history && history->IsRouteModified());
    });
    return modified;
}

void EditorGameModule::Leave()
{
    bool posted = false;
    // This only asks. Nothing is torn down here, so the module goes on stepping until its owner
    // lets it go.
    m_session->Run([&] { posted = m_session->GetEditor()->CloseModule("planner"); });
    if (posted)
        Zel::LogProgress("EditorGameModule::Leave> back to the main menu");
}

void EditorGameModule::OnKey(int32_t key, bool down, uint32_t modifiers)
{
    // The keys the editor's key file binds come first, then the edited
    // world's scripts' control sets in the "planner" context.
    const bool bound = OnKeyAction(key, down, modifiers);
    // Runs for releases as well as presses, and for a key the key file has already bound, because
    // the test of bound comes after it. Scripts therefore see both halves of a stroke.
    m_session->Run([&] {
        if (W2WorldState* world = m_session->GetWorld())
            DispatchWorldControlSetKey(*world, kPlannerContext, KeyboardMap::KeyEvent{key, down, modifiers, false});
    });
    if (bound)
        return;
    // Camera keys are held states, not single actions, so they are handled before releases are
    // dropped below. A key that is no camera key leaves bit at 0.
    uint32_t bit = 0;
    switch (key) {
    case VK_LEFT: bit = PlannerCameraControl::kLeft; break;
    case VK_RIGHT: bit = PlannerCameraControl::kRight; break;
    case VK_UP: bit = PlannerCameraControl::kForward; break;
    case VK_DOWN: bit = PlannerCameraControl::kBack; break;
    case VK_PRIOR: bit = PlannerCameraControl::kZoomIn; break;
    case VK_NEXT: bit = PlannerCameraControl::kZoomOut; break;
    default: break;
    }
    if (bit) {
        // The words are the camera's: changed only inside the world's jobs.
        m_session->Run([&] {
            // With Left and Right both held, both bits are set, and letting go of Left clears just
            // its own. The swap bit follows Shift as it stood at the last camera key event;
            // pressing Shift alone does not change it.
            m_input = down ? (m_input | bit) : (m_input & ~bit);
            m_input = (modifiers & KeyboardMap::kShift) ? (m_input | PlannerCameraControl::kSwapStyle)
                                                         : (m_input & ~PlannerCameraControl::kSwapStyle);
        });
        return;
    }
    if (!down)
        return;
    using namespace EditorToolIds;
    const bool control = (modifiers & KeyboardMap::kControl) != 0;
    if (key == VK_ESCAPE) {
        // With unsaved changes the first Escape just sets m_leaveAsked, which makes Draw show the
        // warning, and a second one leaves. Another press that gets past this point withdraws the
        // question. Camera keys and keys from the key file return earlier and do not, so the user
        // may look around in between.
        if (m_leaveAsked || !IsModified())
            Leave();
        else
            m_leaveAsked = true;
        m_dirty = true;
        return;
    }
    m_leaveAsked = false;
    bool changed = false;
    // The Control branches stand ahead of the tool keys because M, E, D, F and W mean something
    // else there. They return at once, so they do not set m_dirty here; the methods they call do
    // that when they change something.
    if (control && key == 'S') {
        OpenSave();
        return;
    }
    if (control && key == 'M') {
        OpenMerge();
        return;
    }
    if (control && key == 'E') {
        OpenReplace();
        return;
    }
    if (control && key == 'D') {
        AskDeleteMissingAssets();
        return;
    }
    if (control && key == 'F') {
        OpenFindObject();
        return;
    }
    if (control && key == 'W') {
        OpenEditWorld();
        return;
    }
    // The digit's character code is turned into a bookmark number, '7' into 7. Control stores the
    // view under it and a plain press goes to it. The job is needed because the bookmarks work on
    // the camera.
    if (key >= '0' && key <= '9') {
        // The search panel's bookmark operations, on the editor's camera.
        m_session->Run([&] {
            if (EditorSearchPanelServices* search = m_session->GetSearchPanelServices())
                search->Bookmark(key - '0', control ? SearchPanelServices::BookmarkOp::Set
                                                    : SearchPanelServices::BookmarkOp::Go);
        });
        return;
    }
    if (key == 'I' && !control) {
        OpenRouteProperties();
        // The key's own letter follows it as a typed character: not part of the name.
        if (auto* properties = dynamic_cast<DlgNewMapWindow*>(m_routeWindow))
            properties->DropNextCharOf(key);
        return;
    }
    if (key == 'S' && !control) {
        OpenSessionRules();
        // The key's own letter follows it as a typed character: not part of the name.
        if (auto* rules = dynamic_cast<DlgProfileEditWindow*>(m_rulesWindow))
            rules->DropNextCharOf(key);
        return;
    }
    if (key == 'A' && !control) {
        ToggleSearchPanel();
        // The key's own letter follows it as a typed character: not a keyword.
        if (auto* search = dynamic_cast<EditedWorldSearchPanelWindow*>(m_searchWindow))
            search->DropNextCharOf(key);
        return;
    }
    if (key == 'L') {
        if (modifiers & KeyboardMap::kShift)
            OpenLayerPanel();
        else
            OpenAddLayer();
        return;
    }
    if (key == 'P') {
        // A negative m_pointerX means there is no pointer position to use, and the middle of the
        // picture stands in for it.
        const float x = m_pointerX >= 0.0f ? m_pointerX : m_width / 2.0f;
        const float y = m_pointerX >= 0.0f ? m_pointerY : m_height / 2.0f;
        WorldCoordinate at;
        // A track vertex near the pointer goes first. If that opens no window, the ground point is
        // tried, and with neither a vertex nor ground under the pointer nothing opens.
        if (!OpenVertexPropertiesAt(x, y) && PickGround(x, y, at))
            OpenProperties(at);
        m_dirty = true;
        return;
    }
    if (control && (key == 'Z' || key == 'Y')) {
        m_session->Run([&] {
            // An undo or redo may bring back or take away layers and their states, so the layer
            // states are read again in the same job and the panel is refreshed after it. Nothing
            // is refreshed when there was nothing to undo.
            changed = key == 'Z' ? m_session->GetEditor()->Undo() : m_session->GetEditor()->Redo();
            if (changed)
                m_session->RefreshLayerStates();
        });
        if (changed)
            RefreshLayerPanel();
    }
    else if (!control)
        for (const ToolKey& tool : kToolKeys)
            if (tool.key == key)
                Choose(tool.tab, tool.id);
    // A plain press that gets here redraws even if it did nothing, while a Control press does so
    // just when the undo or redo changed something.
    m_dirty = m_dirty || changed || !control;
}

void EditorGameModule::ApplySettingsChange(uint32_t flags)
{
    W2WorldState* edited = m_session ? m_session->GetWorld() : nullptr;
    if (!edited)
        return;
    // Posted and not waited for, so the lambda holds copies of the pointer and the flags; a
    // capture by reference would outlive this call. A world that takes no more jobs costs a
    // warning and the change is not applied.
    if (!edited->PostJob([edited, flags] { edited->OnSettingsChanged(flags); }))
        Zel::LogWarning("EditorGameModule::ApplySettingsChange> the edited world took no more jobs");
}

// True tells the caller that the body has run and finished on the world's thread. False covers a
// missing session, a missing world and a job that was not run.
bool EditorGameModule::WithWorldState(const std::function<void(W2WorldState&)>& body)
{
    bool ran = false;
    if (m_session)
        m_session->Run([&] {
            if (W2WorldState* world = m_session->GetWorld()) {
                body(*world);
                ran = true;
            }
        });
    return ran;
}

std::function<void(const std::function<void()>&)> EditorGameModule::WindowRunner() const
{
    // A window outliving the module (swept later) finds no session to call.
    std::weak_ptr<EditorRouteSession*> target = m_runTarget;
    // After the module has gone the body is skipped without a sign to the caller, so a result it
    // should write needs a starting value, as merged has in FollowMergeIntoLayer. The lock holds
    // the shared pointer and not the session itself.
    return [target](const std::function<void()>& body) {
        if (const std::shared_ptr<EditorRouteSession*> session = target.lock())
            (*session)->Run(body);
    };
}

bool EditorGameModule::OpenSave()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (m_saveWindow || !layer)
        return false;
    // The other dialogs follow the same pattern: the dialog object is made in a world job, as it
    // works on the world's data, and the window that shows it is made here on the module's thread.
    // The window reaches its dialog through the runner.
    DlgSaveRoute* dialog = nullptr;
    m_session->Run([&] { dialog = m_session->OpenSaveRoute(); });
    if (!dialog)
        return false;
    m_saveWindow = new DlgSaveRouteWindow(
        &layer->GetWindowSystem(), *dialog,
        WindowRunner(),
        &m_saveWindow);
    // Step watches for this flag with m_saveWindow null again, and then reports once what became
    // of the route. The old notice is cleared so that it is not taken for this save's result.
    m_saving = true;
    m_notice.clear();
    m_dirty = true;
    return true;
}

bool EditorGameModule::OpenVertexPropertiesAt(float x, float y)
{
    if (!World().GetInterfaceLayer())
        return false;
    // Far off, a pixel spans metres of ground: the vertex is picked where its
    // marker is drawn, by pixels, not by the ground point under the pointer.
    uint32_t nearest = 0;
    bool found = false;
    m_session->Run([&] {
        WorldCel* cel = TrackWorldMembers::GetWorldCel(*m_session->GetWorld());
        if (!cel)
            return;
        // Starts at the farthest distance allowed and shrinks with each hit, so one comparison
        // serves both as the limit and as the search for the nearest. If vertices 6 and then 4
        // pixels away are both within the limit, the second replaces the first; at equal distance
        // the later one wins.
        float best = kVertexPickPixels;
        cel->Vertices().ForEach([&](WorldListItem* item) {
            const WorldCoordinate at = static_cast<TrackVertex*>(item)->GetPosition();
            float px = 0.0f, py = 0.0f;
            if (!ProjectToPicture(at, px, py))
                return;
            const float pixels = std::hypot(px - x, py - y);
            if (pixels <= best) {
                best = pixels;
                nearest = item->GetId();
                found = true;
            }
        });
    });
    if (!found)
        return false;
    // Closed after a vertex has been found and not before, so a miss leaves an open properties
    // window alone.
    if (m_propertiesWindow)
        m_propertiesWindow->Close();
    DlgProperties* dialog = nullptr;
    std::string error;
    m_session->Run([&] { dialog = m_session->OpenVertexPropertiesOf(nearest, error); });
    return ShowPropertiesWindow(dialog, error);
}

bool EditorGameModule::OpenProperties(const WorldCoordinate& at)
{
    if (!World().GetInterfaceLayer())
        return false;
    // One at a time: the open one is cancelled first.
    if (m_propertiesWindow)
        m_propertiesWindow->Close();
    DlgProperties* dialog = nullptr;
    std::string error;
    const drive::DriveView view = GetView();
    m_session->Run([&] {
        // An object placed since the last step is picked by its meshes too.
        if (m_meshObjects)
            m_meshObjects->Step(0.0f, view.eye, view.target);
        dialog = m_session->OpenPropertiesNearest(at, error);
    });
    return ShowPropertiesWindow(dialog, error);
}

bool EditorGameModule::ShowPropertiesWindow(DlgProperties* dialog, const std::string& error)
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer)
        return false;
    // Both property openers pass a null dialog here when they found nothing to show. The reason
    // becomes the notice line that Draw puts over the key hints.
    if (!dialog) {
        m_notice = error;
        m_dirty = true;
        return false;
    }
    m_propertiesWindow = new DlgPropertiesWindow(
        &layer->GetWindowSystem(), *dialog,
        WindowRunner(),
        &m_propertiesWindow);
    m_dirty = true;
    return true;
}

void EditorGameModule::AskPropertiesQuestion(const std::string& text, int32_t flags, std::function<void()> confirm)
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer)
        return;
    // The first button applies the properties dialog's changes where it
    // lives; a box answered after the module went finds nothing to call.
    std::weak_ptr<EditorRouteSession*> target = m_runTarget;
    auto* box = new DlgMsgBoxWindow(
        &layer->GetWindowSystem(), text,
        [this, target, run = WindowRunner(), confirm = std::move(confirm)](DlgMsgBox& answered) {
            // The target is tested before a member is used: the box belongs to the interface layer
            // and can be answered after the module is gone, when this would point at freed memory.
            // A result of 0 is the first button; the others change nothing.
            if (answered.GetResult() != 0 || target.expired() || !confirm)
                return;
            // The change is made on the world's thread first, and the window then reads the new
            // values. If the properties window was closed meanwhile, the cast gives null and just
            // the change remains.
            run(confirm);
            if (auto* properties = dynamic_cast<DlgPropertiesWindow*>(m_propertiesWindow))
                properties->Refresh();
            m_dirty = true;
        },
        uint32_t(flags));
    box->TakeFocus();
    m_dirty = true;
}

bool EditorGameModule::OpenAddLayer()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer)
        return false;
    // Asking again discards the open dialog and starts a fresh one. The old window has to go
    // before the session makes the next dialog, because it still refers to its own.
    if (m_addLayerWindow)
        m_addLayerWindow->Close();
    DlgAddLayer* dialog = nullptr;
    m_session->Run([&] { dialog = m_session->OpenAddLayer(); });
    if (!dialog)
        return false;
    m_addLayerWindow = new DlgAddLayerWindow(
        &layer->GetWindowSystem(), *dialog,
        WindowRunner(),
        &m_addLayerWindow);
    m_dirty = true;
    return true;
}

bool EditorGameModule::OpenMerge()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer || m_chooserWindow || m_mergeWindow)
        return false;
    // The first of two stages. This shows the list of routes; once its window has gone,
    // FollowMerge picks up the choice and opens the merge itself. A locked route leaves the
    // chooser null, and the unlock dialog is shown by Step, so false here need not be an error.
    DlgMap* chooser = nullptr;
    bool locked = false;
    m_session->Run([&] {
        // A locked route asks to unlock first; the merge starts again after.
        locked = m_session->GetEditor()->IsLocked(true);
        if (!locked)
            chooser = m_session->OpenRouteChooser();
    });
    if (!chooser)
        return false;
    m_chooserWindow = new DlgMapWindow(&layer->GetWindowSystem(), *chooser, WindowRunner(), &m_chooserWindow);
    m_dirty = true;
    return true;
}

// Called from Step, because it has to notice windows that have closed by themselves. A merge left
// without its window is closed; while the chooser or the merge window is open it waits; with
// neither open, a chosen route starts the merge. If that fails, the reason becomes the notice.
void EditorGameModule::FollowMerge()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    // The merge dialog goes once its window has.
    if (!m_mergeWindow && m_session->GetMerge()) {
        m_session->CloseMerge();
        RefreshLayerPanel();
        m_dirty = true;
    }
    if (m_chooserWindow || m_mergeWindow || !layer)
        return;
    KUID chosen = KUID::Null();
    m_session->Run([&] { chosen = m_session->TakeChosenMergeRoute(); });
    if (chosen.IsNull())
        return;
    std::string error;
    DlgMergeRoute* merge = m_session->OpenMerge(chosen, error);
    if (!merge) {
        m_notice = error;
        m_dirty = true;
        return;
    }
    m_mergeWindow = new DlgMergeRouteWindow(&layer->GetWindowSystem(), *merge, WindowRunner(), &m_mergeWindow);
    m_dirty = true;
}

bool EditorGameModule::OpenFindObject()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer)
        return false;
    if (m_findWindow)
        m_findWindow->Close();
    DlgFindObject* dialog = nullptr;
    m_session->Run([&] {
        dialog = m_session->OpenFindObject(m_findCamera.get(), [this](uint32_t id) {
            // Called in the edited world's jobs, where the camera lives.
            Objects* objects = Objects::Find(m_session->GetWorld());
            const WorldListItem* item = objects ? objects->GetList().GetItem(id) : nullptr;
            // The object may have been deleted since the dialog listed it. The item is then null,
            // the cast of null is null too, and the camera stays where it is.
            const auto* object = dynamic_cast<const MapKindBase*>(item);
            if (!object)
                return;
            WorldCoordinate focus;
            float pitch = 0.0f, yaw = 0.0f, distance = 0.0f;
            // The current pitch, yaw and distance are read and handed back, so the jump moves just
            // the point looked at and the user keeps the angle and the zoom.
            m_camera->GetView(focus, pitch, yaw, distance);
            WorldCoordinate at = object->GetPosition();
            at.NormaliseIfNeeded();
            m_camera->JumpTo(at, pitch, yaw, distance);
        });
    });
    if (!dialog)
        return false;
    m_findWindow = new DlgFindObjectWindow(&layer->GetWindowSystem(), *dialog, WindowRunner(), &m_findWindow);
    m_dirty = true;
    return true;
}

bool EditorGameModule::OpenOrigin()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer)
        return false;
    if (m_originWindow)
        m_originWindow->Close();
    DlgOrigin* dialog = nullptr;
    m_session->Run([&] { dialog = m_session->OpenOrigin(); });
    if (!dialog)
        return false;
    m_originWindow = new DlgOriginWindow(&layer->GetWindowSystem(), *dialog, WindowRunner(), &m_originWindow);
    m_dirty = true;
    return true;
}

bool EditorGameModule::OpenEditWorld()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer)
        return false;
    // This window is kept and shown again and not made anew, unlike the find and origin windows:
    // its dialog and what the user set in it stay as they were.
    if (m_editWorldWindow) {
        m_editWorldWindow->SetVisible(true);
        return true;
    }
    DlgEditWorld* dialog = nullptr;
    m_session->Run([&] {
        dialog = m_session->OpenEditWorld();
        // The origin button's camera is the editor's, which lives in the world's jobs.
        if (WorldEditWorldServices* services = m_session->GetEditWorldServices())
            services->SetCameraJump([this](const WorldCoordinate& at, float pitch, float heading, float distance) {
                // Works on a copy, since the position comes in as a const reference, and
                // normalises it because the caller's offset may reach past its cell.
                WorldCoordinate to = at;
                to.NormaliseIfNeeded();
                m_camera->JumpTo(to, pitch, heading, distance);
            });
    });
    if (!dialog)
        return false;
    auto* window = new DlgEditWorldWindow(&layer->GetWindowSystem(), *dialog, WindowRunner(), &m_editWorldWindow);
    m_editWorldWindow = window;
    // Its search buttons open the asset search panel (one already open stays).
    window->SetSearchOpener([this] {
        if (!m_searchWindow)
            ToggleSearchPanel();
    });
    m_dirty = true;
    return true;
}

void EditorGameModule::FollowEditWorld()
{
    bool originWanted = false;
    WorldEditWorldServices::Question question;
    bool asked = false;
    // The dialog's requests are left on the world's side and collected here, because windows are
    // opened on the module's thread. Both are taken in the same job, so one step can serve an
    // origin request and a question together.
    m_session->Run([&] {
        if (WorldEditWorldServices* services = m_session->GetEditWorldServices()) {
            originWanted = services->TakeOriginRequest();
            asked = services->TakeQuestion(question);
        }
    });
    if (originWanted)
        OpenOrigin();
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!asked || !layer)
        return;
    // Yes and No both answer (the dialog asks once at a time); a close is No.
    auto* box = new DlgMsgBoxWindow(
        &layer->GetWindowSystem(), question.text,
        [this, target = std::weak_ptr<EditorRouteSession*>(m_runTarget), run = WindowRunner(),
         answer = std::move(question.answer)](DlgMsgBox& answered) {
            if (target.expired() || !answer)
                return;
            const bool accepted = answered.GetResult() == 0;
            // The answer goes back in a world job, where the dialog acts on it, and Sync then
            // brings the window in line with the outcome. Sync is skipped if the window was closed
            // in the meantime.
            run([&] { answer(accepted); });
            if (auto* window = dynamic_cast<DlgEditWorldWindow*>(m_editWorldWindow))
                window->Sync();
            m_dirty = true;
        },
        uint32_t(1 | 0x100 | 0x200));
    box->TakeFocus();
    m_dirty = true;
}

void EditorGameModule::AskDeleteMissingAssets()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer)
        return;
    const game::GameLocaliser& localise = World().Localise();
    // Without a localiser the message key itself is shown, so the question is still asked.
    const std::string text =
        localise ? localise("$plnr_warn_delete_missing_assets") : "$plnr_warn_delete_missing_assets";
    auto* box = new DlgMsgBoxWindow(
        &layer->GetWindowSystem(), text,
        [this, target = std::weak_ptr<EditorRouteSession*>(m_runTarget), run = WindowRunner()](DlgMsgBox& answered) {
            if (target.expired() || answered.GetResult() != 0)
                return;
            run([this] { m_session->DeleteMissingAssets(); });
            m_dirty = true;
        },
        uint32_t(1 | 0x100 | 0x200));
    box->TakeFocus();
    m_dirty = true;
}

bool EditorGameModule::OpenReplace()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer)
        return false;
    if (m_replaceWindow)
        m_replaceWindow->Close();
    WorldCoordinate at;
    // PickGround runs a world job of its own, so the point is settled before the job below starts.
    // With no pointer position, or no ground under it, overGround is false and the dialog opens
    // without the preload.
    const bool overGround = m_pointerX >= 0.0f && PickGround(m_pointerX, m_pointerY, at);
    DlgReplace* dialog = nullptr;
    ReplaceServices* services = nullptr;
    m_session->Run([&] {
        dialog = m_session->OpenReplace();
        services = m_session->GetReplaceServices();
        Planner& editor = *m_session->GetEditor();
        Ground* ground = GroundWorldMember::FindGround(*m_session->GetWorld());
        const KUID paint = editor.GetTabAsset(EditorToolIds::kPaintTab);
        KUID under;
        int32_t rotation = 0, scale = 0;
        // The preload needs a texture chosen on the paint tab and another found on the ground
        // under the pointer. If one is missing, the job ends here and the dialog opens as the
        // session made it.
        if (!dialog || paint.IsNull() || !overGround || !ground || !ground->PickTexture(at, under, rotation, scale))
            return;
        // The replace-texture command's preload.
        editor.SetPointerTarget(at);
        // The paint tab's texture becomes the source, and the texture under the pointer the sole
        // target, which is why the old targets are cleared first. The editor's pointer target was
        // set just before so that a section can be taken from it.
        dialog->SetSource(paint);
        dialog->ClearTargets();
        dialog->AddTarget(under);
        dialog->SelectSectionArea();
        dialog->SetKeepTransform(true);
    });
    if (!dialog || !services)
        return false;
    m_replaceWindow = new DlgReplaceWindow(&layer->GetWindowSystem(), *dialog, *services, WindowRunner(), &m_replaceWindow);
    m_dirty = true;
    return true;
}

bool EditorGameModule::OpenSessionRules()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer)
        return false;
    // The open window is kept, with whatever is being edited in it, and counts as success. The
    // find and replace windows are remade in this case.
    if (m_rulesWindow)
        return true;
    BehaviorList* rules = nullptr;
    ProfileEditServices* services = nullptr;
    m_session->Run([&] {
        rules = m_session->GetSessionRules();
        services = m_session->GetProfileEditServices();
    });
    if (!rules || !services)
        return false;
    m_rulesWindow = new DlgProfileEditWindow(&layer->GetWindowSystem(), *rules, *services, AssetIndex::Global(),
                                             WindowRunner(), nullptr, &m_rulesWindow);
    m_dirty = true;
    return true;
}

bool EditorGameModule::OpenRouteProperties()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer)
        return false;
    if (m_routeWindow)
        m_routeWindow->Close();
    // A new route's dialog is the new-route one until the route is saved as an asset.
    bool isNew = false;
    DlgNewMap* dialog = nullptr;
    m_session->Run([&] {
        const Planner* editor = m_session->GetEditor();
        isNew = editor && editor->IsNewMap() && m_session->GetWorld()->GetLoadSave()->GetRouteKUID().IsNull();
        // The same isNew goes to the session and to the window, so that the dialog and what shows
        // it agree on whether the route is new.
        dialog = m_session->OpenRouteProperties(isNew);
    });
    if (!dialog)
        return false;
    m_routeWindow = new DlgNewMapWindow(&layer->GetWindowSystem(), *dialog, isNew, WindowRunner(), &m_routeWindow);
    m_dirty = true;
    return true;
}

bool EditorGameModule::ToggleSearchPanel()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer)
        return false;
    // True means that the panel was opened or closed, not that it is open now. A caller that wants
    // it open has to test m_searchWindow first, as the edit-world window's search opener does.
    if (m_searchWindow) {
        m_searchWindow->Close();
        m_dirty = true;
        return true;
    }
    EditorSearchPanelServices* services = nullptr;
    m_session->Run([&] { services = m_session->GetSearchPanelServices(); });
    if (!services)
        return false;
    auto* window = new EditedWorldSearchPanelWindow(&layer->GetWindowSystem(), WindowRunner(), *services, *services,
                                                    AssetIndex::Global(), &m_searchWindow);
    m_searchWindow = window;
    // Opened to search: the keywords box takes the typed keys.
    window->SetSearchMode(true);
    m_dirty = true;
    return true;
}

std::vector<drive::DriveSceneryView> EditorGameModule::GetScenery() const
{
    // Runs a job on the world's thread and waits for it, as do the two methods below. Without a
    // scene they return an empty list.
    return m_scene ? m_scene->Scenery() : std::vector<drive::DriveSceneryView>();
}

std::vector<drive::DriveMeshView> EditorGameModule::GetWorldMeshes() const
{
    return m_scene ? m_scene->WorldMeshes() : std::vector<drive::DriveMeshView>();
}

std::vector<drive::DriveParticleView> EditorGameModule::GetSceneryParticles() const
{
    return m_scene ? m_scene->SceneryParticles() : std::vector<drive::DriveParticleView>();
}

bool EditorGameModule::OpenLayerPanel()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer)
        return false;
    if (m_layerPanelWindow) {
        RefreshLayerPanel();
        return true;
    }
    LayerPanel* panel = nullptr;
    m_session->Run([&] { panel = m_session->GetLayerPanel(); });
    if (!panel)
        return false;
    m_layerPanelWindow = new LayerPanelWindow(
        &layer->GetWindowSystem(), *panel, WindowRunner(),
        LayerPanelWindow::Opener{[this] { OpenAddLayer(); }, [this] { m_dirty = true; }}, &m_layerPanelWindow);
    m_dirty = true;
    return true;
}

void EditorGameModule::FollowMergeIntoLayer()
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    int32_t from = -1;
    LayerPanel* panel = nullptr;
    std::vector<LayerPanel::Row> targets;
    m_session->Run([&] {
        // A negative number means that no merge was asked for, which is the usual case, as this
        // runs on each step. Taking the request hands it over, so it is not acted on again at the
        // next step.
        from = m_session->TakeMergeIntoLayer();
        panel = m_session->GetLayerPanel();
        if (from >= 0 && panel)
            targets = panel->MergeTargets(uint8_t(from));
    });
    if (from < 0 || !panel || !layer || m_mergeLayerPrompt)
        return;
    // A read-only choice of the other layers; the chosen one takes the contents.
    auto run = WindowRunner();
    auto* prompt = new DlgPropEditWindow(
        &layer->GetWindowSystem(),
        [this, run, panel, from](DlgPropEdit& answered) {
            if (answered.GetResult() != 0)
                return;
            const int32_t into = answered.GetWholeValue();
            bool merged = false;
            // The range is tested before the number is cut down to 8 bits: 256 would otherwise
            // become 0 and merge into the wrong layer, and -1 would become 255. merged stays false
            // if the world is gone.
            run([&] { merged = into >= 0 && into < 256 && panel->MergeInto(uint8_t(from), uint8_t(into)); });
            answered.Close();
            if (merged)
                RefreshLayerPanel();
        },
        std::string(), "$dlg_deletelayer_merge_text", DlgPropEdit::kList, 0.0f, 255.0f, 1.0f,
        DlgPropEdit::kListReadOnly, &m_mergeLayerPrompt);
    m_mergeLayerPrompt = prompt;
    prompt->TakeFocus();
    // The entries carry the layer's id, and that id is what GetWholeValue returns once one is
    // chosen, not the entry's place in the list.
    for (const LayerPanel::Row& row : targets)
        prompt->AddListEntry(row.name, row.id, KUID());
    m_dirty = true;
}

void EditorGameModule::RefreshLayerPanel()
{
    if (auto* panel = dynamic_cast<LayerPanelWindow*>(m_layerPanelWindow))
        panel->Refresh();
    m_dirty = true;
}

void EditorGameModule::OnWheel(float notches)
{
    // A notch away from the user zooms in by a step that grows with the distance.
    m_session->Run([&] { m_camera->ZoomBy(notches, false); });
}

namespace {

// The picture's camera: where the eye is, which way it looks, and the
// picture's half extents at a distance of 1 ahead.
struct ViewBasis
{
    Vec eye, forward, right, up;
    float tanHalf, aspect;
};

ViewBasis BasisOf(const drive::DriveView& view, int32_t width, int32_t height)
{
    ViewBasis b;
    b.eye = Metres(view.eye);
    b.forward = Unit(Sub(Metres(view.target), b.eye));
    // Forward crossed with straight up gives the right-hand side: looking along +y, (0, 1, 0) x
    // (0, 0, 1) is (1, 0, 0). Looking straight down or up, the two are parallel and the product
    // vanishes, so the x axis is taken instead.
    Vec right = Cross(b.forward, Vec{0.0f, 0.0f, 1.0f});
    if (right.x * right.x + right.y * right.y + right.z * right.z < 1e-8f)
        right = {1.0f, 0.0f, 0.0f}; // looking straight down
    b.right = Unit(right);
    // Needs no Unit: the product of two unit vectors at right angles has length 1 already.
    b.up = Cross(b.right, b.forward);
    b.tanHalf = std::tan(drive::kDriveVerticalFov / 2.0f);
    // A window without height counts as 1 pixel high, so that the aspect stays finite.
    b.aspect = float(width) / float(std::max(height, 1));
    return b;
}

float Dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// Hands the world the view the picture is drawn with, built from the same basis that picking uses,
// so the world's idea of the camera and the picture agree. It writes the world's state, so it
// belongs in a world job, as in Step.
void EditorGameModule::AimWorldView(W2WorldState& world, const drive::DriveView& view, int32_t width, int32_t height)
{
    const ViewBasis b = BasisOf(view, width, height);
    world.SetFocusCoordinate(view.eye);
    // The camera looks along its own -z, its x to the right and y up.
    world.SetFocusDirection(W2Quaternion::FromAxes(W2Vec3{b.right.x, b.right.y, b.right.z},
                                                   W2Vec3{b.up.x, b.up.y, b.up.z},
                                                   W2Vec3{-b.forward.x, -b.forward.y, -b.forward.z}));
    world.SetEditorFocus(view.target);
    int32_t w = 0, h = 0;
    world.GetScreenSize(w, h);
    if (w != width || h != height)
        world.SetScreenSize(width, height);
    world.SetCameraProjection(drive::kDriveVerticalFov, b.aspect);
}

// Turns a world point into pixel coordinates with the camera of the last step. A point beside the
// picture still returns true with coordinates outside it, so a caller that draws has to test the
// bounds, as MarkSelectedArea does.
bool EditorGameModule::ProjectToPicture(const WorldCoordinate& at, float& x, float& y) const
{
    const ViewBasis b = BasisOf(m_view, m_width, m_height);
    const Vec d = Sub(Metres(at), b.eye);
    const float depth = Dot(d, b.forward);
    // Points behind the eye, or within 0.1 m in front of it, are refused: dividing by a depth near
    // zero or below would throw them far off or mirror them into the picture.
    if (depth <= 0.1f)
        return false;
    const float sx = Dot(d, b.right) / depth / (b.tanHalf * b.aspect);
    const float sy = Dot(d, b.up) / depth / b.tanHalf;
    // PickGround's mapping from the pixel, turned round.
    x = (sx + 1.0f) / 2.0f * float(std::max(m_width, 1)) - 0.5f;
    // Turns the height over, as pixels count downwards. A point straight ahead has sx and sy 0 and
    // lands in a 1024 x 768 picture at 511.5, 383.5; PickGround adds the half pixel back and gets
    // 0, 0 again.
    y = (1.0f - sy) / 2.0f * float(std::max(m_height, 1)) - 0.5f;
    return true;
}

void EditorGameModule::MarkSelectedArea(game::GameFrame& frame) const
{
    std::vector<WorldCoordinate> points;
    m_session->Run([&] {
        const Planner* editor = m_session->GetEditor();
        if (!editor || !editor->HasSelectedArea())
            return;
        const WorldBox& area = editor->GetSelectedArea();
        Ground* ground = GroundWorldMember::FindGround(*m_session->GetWorld());
        // The first corner is repeated as the fifth, so that the loop over four edges can use
        // corner edge + 1 and closes the outline.
        const float corners[5][2] = {{area.minX, area.minY}, {area.maxX, area.minY}, {area.maxX, area.maxY},
                                     {area.minX, area.maxY}, {area.minX, area.minY}};
        for (int edge = 0; edge < 4; ++edge) {
            const float* from = corners[edge];
            const float* to = corners[edge + 1];
            const float length = std::hypot(to[0] - from[0], to[1] - from[1]);
            const int32_t steps = std::clamp(int32_t(length / kAreaMarkSpacing), 1, kAreaMarksPerEdge);
            for (int32_t i = 0; i < steps; ++i) {
                // t stops short of 1, since the end of an edge is the start of the next one and
                // would be marked twice. With 4 steps it takes 0, 0.25, 0.5 and 0.75.
                const float t = float(i) / float(steps);
                WorldCoordinate p(area.cellX, area.cellY, from[0] + (to[0] - from[0]) * t,
                                  from[1] + (to[1] - from[1]) * t, 0.0f);
                // The area is measured from a single cell and may reach far beyond it, so the
                // point is brought into its own cell before the ground is asked for a height.
                p.Normalise();
                // Lifted half a metre over the ground so that the dots follow its shape. Where
                // there is no ground, height 0 is used.
                p.z = (ground ? ground->GetHeightAtZ(p, 0.0f) : 0.0f) + 0.5f;
                points.push_back(p);
            }
        }
    });
    for (const WorldCoordinate& p : points) {
        float x = 0.0f, y = 0.0f;
        // The bounds are tested while the numbers are still floats, which also keeps a huge
        // coordinate from being converted to int32_t.
        if (!ProjectToPicture(p, x, y) || x < 0.0f || y < 0.0f || x >= float(m_width) || y >= float(m_height))
            continue;
        const int32_t px = int32_t(x), py = int32_t(y);
        // The box reaches from one pixel before the point to two after it: 100 gives 99 to 102. A
        // dot at the picture's border can reach past it by a pixel.
        frame.boxes.push_back({px - 1, py - 1, px + 2, py + 2, kAreaColour});
    }
}

// Sends a ray from the eye through the pixel's middle and walks it until it meets the ground. It
// uses m_view, the camera of the last step, and not the live one, so the point belongs to the
// picture the user is pointing at. When it returns false, at must not be used.
bool EditorGameModule::PickGround(float x, float y, WorldCoordinate& at)
{
    const ViewBasis basis = BasisOf(m_view, m_width, m_height);
    const Vec forward = basis.forward, right = basis.right, up = basis.up;
    const float tanHalf = basis.tanHalf;
    const float aspect = basis.aspect;
    // Maps the pixel to -1 to 1 across the picture and then scales by the half extent at distance
    // 1. In a 1024 wide picture, x 511.5 gives 0 and x 1023.5 gives 1 before the scaling.
    const float sx = (2.0f * (x + 0.5f) / float(std::max(m_width, 1)) - 1.0f) * tanHalf * aspect;
    const float sy = (1.0f - 2.0f * (y + 0.5f) / float(std::max(m_height, 1))) * tanHalf;
    const Vec ray = Unit({forward.x + right.x * sx + up.x * sy, forward.y + right.y * sx + up.y * sy,
                          forward.z + right.z * sx + up.z * sy});
    bool found = false;
    m_session->Run([&] {
        Ground* ground = GroundWorldMember::FindGround(*m_session->GetWorld());
        if (!ground)
            return;
        const float direction[3] = {ray.x, ray.y, ray.z};
        // NAN is returned where there is no ground, so that the walk can tell a gap from ground at
        // height 0.
        found = drive::DriveGroundAlongRay([ground](const WorldCoordinate& p) { return ground->GetHeightAtZ(p, NAN); },
                                           m_view.eye, direction, kPickStep, kPickReach, at);
    });
    return found;
}

// The button and m_toolHeld together decide the step: button down with no tool held is a press,
// down with one held a drag, and up with one held a release. Plain movement just stores the
// position, which keys and OpenReplace use later.
void EditorGameModule::OnPointer(float x, float y, uint32_t buttons)
{
    m_pointerX = x;
    m_pointerY = y;
    const bool held = (buttons & game::GameInterfaceLayer::kLeftButton) != 0;
    if (!held && !m_toolHeld)
        return;
    // A press on an in-game window is the window's: the tool under it stays still.
    if (held && !m_toolHeld && IsOverWindow(x, y))
        return;
    WorldCoordinate at;
    const bool onGround = PickGround(x, y, at);
    bool changed = false;
    m_session->Run([&] {
        Planner& editor = *m_session->GetEditor();
        if (held && !m_toolHeld) {
            // A press off the ground, or one the tool refuses, leaves m_toolHeld false. While the
            // button stays down, the next movement counts as a press again, so a tool can start as
            // soon as the pointer reaches usable ground.
            m_toolHeld = onGround && editor.PressTool(at);
            changed = m_toolHeld;
        } else if (held) {
            // A drag off the ground is left out but does not end the tool, so it carries on when
            // the pointer comes back.
            changed = onGround && editor.DragTool(at);
        } else {
            // Releases the tool even when the pointer is off the ground; otherwise m_toolHeld
            // would stay set with no button down.
            editor.ReleaseTool();
            m_toolHeld = false;
            changed = true;
        }
    });
    m_dirty = m_dirty || changed;
    // A click of the area tool may have cleared the area the replace window's button holds.
    if (changed && !held)
        if (auto* replace = dynamic_cast<DlgReplaceWindow*>(m_replaceWindow))
            replace->Sync();
}

bool EditorGameModule::IsOverWindow(float x, float y)
{
    game::GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer)
        return false;
    // Tests the window system's top-level windows. A hidden one does not count, since it would
    // block the tools over an area where nothing can be seen.
    for (IElement* window = layer->GetWindowSystem().FirstChild(); window; window = window->NextSibling())
        if (window->IsVisible() && window->HitTest(UIPoint{x, y}))
            return true;
    return false;
}

const std::vector<std::string>& EditorGameModule::EditorCommandNames()
{
    // Start installs these names into the session and the destructor takes the same ones out, so a
    // command added here is registered and removed by itself. It still needs its own branch in
    // RunQueuedEditorCommands.
    static const std::vector<std::string> names = {DlgSearchPanel::kSearchCommand};
    return names;
}

void EditorGameModule::QueueEditorCommand(const std::string& name)
{
    // The command is only noted here, under the lock, because it can arrive on another thread than
    // the one that may open windows. The next Step carries it out.
    std::lock_guard<std::mutex> hold(m_commandLock);
    m_queuedCommands.push_back(name);
}

void EditorGameModule::RunQueuedEditorCommands()
{
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> hold(m_commandLock);
        // The lock is given up before the commands run. ToggleSearchPanel waits for a world job,
        // and if that job's thread wanted to queue a command meanwhile, the two would wait for
        // each other.
        names.swap(m_queuedCommands);
    }
    for (const std::string& name : names) {
        if (name == DlgSearchPanel::kSearchCommand)
            ToggleSearchPanel();
        else
            Zel::LogWarning("EditorGameModule::RunQueuedEditorCommands> no command %s", name.c_str());
    }
}

// One world job does the moving and the reading and leaves its results in the locals below. What
// follows it works from those copies on the module's thread, where windows may be made.
void EditorGameModule::Step(float seconds)
{
    RunQueuedEditorCommands();
    drive::DriveView view;
    DlgUnlockRoute* unlock = nullptr;
    EditorRouteSession::PropertiesQuestion question;
    bool asked = false;
    // Starts from the last known value, so that without markers the comparison after the job finds
    // no change and asks for no redraw.
    bool markersShown = m_markersShown;
    bool pluginsRunning = false;
    bool labelsChanged = false;
    bool meshesChanged = false;
    std::vector<ScriptExceptionRecord> exceptions;
    m_session->Run([&] {
        const float mouse[2] = {0.0f, 0.0f};
        // Zero seconds, as at the end of Start, skips the movement but still works out the
        // camera's position below.
        if (seconds > 0.0f) {
            m_camera->Update(seconds, mouse);
            // The view keeps its heading while the focus glides to the goal:
            // the camera's turn toward the goal measures the heading from the
            // x axis while its view at yaw 0 looks along y, so it would spin.
            const float yaw = m_camera->GetViewYaw();
            m_camera->FollowFocus(seconds);
            // Puts back what FollowFocus turned. If the yaw was 0.5 and is 0.7 afterwards, -0.2 is
            // added and it is 0.5 again.
            m_camera->AddYaw(yaw - m_camera->GetViewYaw());
        }
        m_camera->Normalise();
        m_camera->UpdateCameraPosition();
        view.eye = m_camera->GetCameraCoordinate();
        view.target = m_camera->GetFocus();
        // Comes before the editor, labels and mesh objects are updated, so that they work with
        // this step's camera and not the one before.
        AimWorldView(*m_session->GetWorld(), view, m_width, m_height);
        Planner& editor = *m_session->GetEditor();
        editor.Update(seconds);
        // The placed objects' name labels fade in and out with the steps.
        if (MapKindWorld* kinds = MapKindWorld::Find(m_session->GetWorld()))
            labelsChanged = kinds->UpdateNameLabels(seconds);
        // The markers turn with the program clock.
        editor.SetMarkerAngle(2.0 * AppClock::Get());
        if (m_renderPlugins) {
            m_renderPlugins->Step(seconds);
            pluginsRunning = m_renderPlugins->World().HasPluginLibraries();
        }
        // The placed objects' mesh objects: those new to the list are
        // embedded (the world's frames show those within reach of the point
        // looked at), and their animations move on.
        if (m_meshObjects)
            meshesChanged = m_meshObjects->Step(seconds, view.eye, view.target);
        if (m_markers) {
            markersShown = editor.ShowsWorldMarkers();
            m_markers->Update(view.target, editor.GetSplinePointSwitches(), float(editor.GetMarkerAngle()),
                              markersShown);
            view.scene = m_markers->GetSceneHandle();
        }
        unlock = m_session->GetOpenUnlock();
        asked = m_session->TakePropertiesQuestion(question);
        exceptions = ReadWorldScriptExceptions(*m_session->GetWorld());
    });
    // Made at the first step that finds an interface layer, and after the job, because it creates
    // windows. Steps without a layer leave the exceptions unshown.
    if (!m_exceptions)
        if (game::GameInterfaceLayer* layer = World().GetInterfaceLayer())
            m_exceptions = std::make_unique<EditorScriptExceptions>(*m_session, &layer->GetWindowSystem());
    if (m_exceptions)
        m_exceptions->Follow(std::move(exceptions), AppClock::Get());
    ShowWaitingHelpPopups();
    if (asked)
        AskPropertiesQuestion(question.text, question.flags, std::move(question.confirm));
    // The session reports an open unlock dialog at each step, so m_unlockWindow is tested to avoid
    // a second window on the same dialog.
    if (unlock && !m_unlockWindow)
        if (game::GameInterfaceLayer* layer = World().GetInterfaceLayer()) {
            m_unlockWindow =
                new DlgUnlockRouteWindow(&layer->GetWindowSystem(), *unlock, WindowRunner(), &m_unlockWindow);
            m_dirty = true;
        }
    // Compared before m_view is replaced below; the other way round, no movement would be noticed
    // and the picture would stand still.
    if (!view.eye.Equals(m_view.eye) || !view.target.Equals(m_view.target) || view.scene != m_view.scene ||
        markersShown != m_markersShown)
        m_dirty = true;
    m_markersShown = markersShown;
    m_view = view;
    // Render plug-ins change what they draw on their own: while one runs,
    // every step is drawn; so is each step of a label fading, and each that
    // embedded an object or moved a shown pose.
    if (pluginsRunning || labelsChanged || meshesChanged)
        m_dirty = true;
    FollowMerge();
    FollowEditWorld();
    FollowMergeIntoLayer();
    // Acts on the one step at which the add-layer window has gone since the step before, so that
    // the panel shows a layer that was just added.
    if (m_addLayerWasOpen && !m_addLayerWindow)
        RefreshLayerPanel();
    m_addLayerWasOpen = m_addLayerWindow != nullptr;
    // A notice slides while it shows: the frame is drawn again each step.
    if (m_uploadNotice) {
        m_uploadNotice->Update();
        if (m_uploadNotice->GetNotice())
            m_dirty = true;
    }
    // True at the first step after the window has closed. m_saving is cleared straight away, so
    // the result is fetched once and not at each later step.
    if (m_saving && !m_saveWindow) {
        // The save dialog closed: what became of the route.
        m_saving = false;
        KUID saved = KUID::Null();
        m_session->Run([&] { saved = m_session->GetLastSavedRoute(); });
        const std::vector<std::string> messages = m_session->GetMessages();
        const game::GameLocaliser& localise = World().Localise();
        // A saved route is named by its KUID; failing that, the session's last message is shown.
        // With neither, as after a cancel without messages, the notice stays empty, as OpenSave
        // left it.
        if (!saved.IsNull())
            m_notice = (localise ? localise("$gamewindow_editor_saved") : "$gamewindow_editor_saved") + " " +
                       saved.ToString().TextOrEmpty();
        else if (!messages.empty())
            m_notice = messages.back();
        m_dirty = true;
    }
}

// False means that nothing has changed and the frame was not touched. A failed draw still returns
// true, with the text lines but without the area's marks.
bool EditorGameModule::Draw(game::GameFrame& frame)
{
    if (!m_dirty)
        return false;
    // Cleared before the drawing, so that a wish for another frame raised further down, as by a
    // waiting capture, is not lost.
    m_dirty = false;
    std::string error;
    if (!m_renderer.Draw(*m_scene, frame.picture, error, &m_view)) {
        // A failure that repeats is logged once, when its text first appears. A draw that succeeds
        // clears the memory, so the same failure is logged again if it comes back later.
        if (error != m_drawFailure)
            Zel::LogError("EditorGameModule::Draw> %s", error.c_str());
        m_drawFailure = error;
        // A capture asked for now finds no picture.
        m_screenshots.OnPicture(drive::DrivePicture{});
    } else {
        m_drawFailure.clear();
        // A route's thumbnail shows the route, not the editor's compass and
        // markers: while a window that takes one is open, its picture is
        // drawn again without their scene.
        drive::DriveView plain = m_view;
        plain.scene = 0;
        // The frame's own picture serves as the thumbnail in three cases: the view has no marker
        // scene, no window that takes a thumbnail is open, or the second draw failed. The extra
        // draw is thus paid for just while one of those windows is open.
        if (m_view.scene == 0 || !(m_saveWindow || m_routeWindow) ||
            !m_renderer.Draw(*m_scene, m_lastPicture, error, &plain))
            m_lastPicture = frame.picture;
        // The 3-D view as drawn, before the marked area and the windows go over it.
        m_screenshots.OnPicture(frame.picture);
        MarkSelectedArea(frame);
    }
    // A capture that waits for the user settings takes a later picture.
    if (m_screenshots.IsWanted())
        m_dirty = true;
    const game::GameLocaliser& localise = World().Localise();
    const auto text = [&](const char* key) { return localise ? localise(key) : std::string(key); };
    frame.lines.push_back({text("$gamewindow_editor_tool_keys"), 12, m_height - 48, 14, kTextColour});
    frame.lines.push_back({text("$gamewindow_editor_keys"), 12, m_height - 28, 14, kTextColour});
    if (m_leaveAsked)
        frame.lines.push_back({text("$gamewindow_editor_leave_unsaved"), 12, m_height - 74, 16, kWarningColour});
    else if (!m_notice.empty())
        frame.lines.push_back({m_notice, 12, m_height - 74, 16, kTextColour});
    return true;
}

void EditorGameModule::OnResize(int32_t width, int32_t height)
{
    // Sizes that stay the same return early, because the steps below start the renderer's pictures
    // anew and may rebuild the markers.
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    if (m_exceptions)
        m_exceptions->Place(float(width), float(height));
    // The camera reads the size on the world's thread, so it is written there too.
    if (m_cameraWorld)
        m_session->Run([&] { m_cameraWorld->SetScreen(width, height); });
    std::string error;
    // A server of the renderer's own is replaced: the markers' objects go
    // before it stops and are made again on the next.
    const bool remake = m_markers && m_renderer.DrawsOnItsOwnServer();
    if (remake)
        m_session->Run([&] {
            // The plug-ins draw into the markers' scene, so they go before the markers drop it,
            // and are made again from the new scene once the markers are remade.
            m_renderPlugins.reset();
            m_markers->Drop();
        });
    // The pictures are the window's size.
    if (!m_renderer.StartOnRunning(width, height, m_shaderFolder, error))
        Zel::LogError("EditorGameModule::OnResize> %s", error.c_str());
    if (remake)
        m_session->Run([&] {
            m_markers->Remake();
            // The old handle belonged to the scene that was dropped. Draw can come before the next
            // Step, so the stored view has to carry the new one at once.
            m_view.scene = m_markers->GetSceneHandle();
            if (ClientScene* scene = m_markers->GetScene())
                m_renderPlugins = std::make_unique<AppWorldRenderPlugins>(*m_session->GetWorld(), *scene);
        });
    if (auto* tabs = dynamic_cast<EditorToolTabsWindow*>(m_tabsWindow))
        tabs->PlaceOnScreen();
    m_dirty = true;
}
