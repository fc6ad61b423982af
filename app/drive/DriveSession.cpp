#include "DriveSession.h"
#include "DriveCabScript.h"
#include "DriveWorldGround.h"

#include "DriveMeshObjects.h"
#include "DriveObjectCamera.h"
#include "DriveRenderer.h"
#include "DriveSavedState.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "assetapi/KOBAssetEdits.h"
#include "exceptions/GSExceptionLog.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2DriverInterfaceFiles.h"
#include "persistence/W2EditedAsset.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "results/ResultsLog.h"
#include "manager/KOBSpecLookup.h"
#include "kinds/SpecKinds.h"
#include "specs/ConsistAssetSpec.h"
#include "DriveTrainWorld.h"
#include "MapObject.h"
#include "MapObjectStub.h"
#include "MapObjectItemServices.h"
#include "Objects.h"
#include "items/WorldList.h"
#include "graph/TrackWorldMembers.h"
#include "ground/Ground.h"
#include "state/W2WorldSettings.h"
#include "ground/GroundWorldMember.h"
#include "state/W2WorldMembers.h"
#include "state/W2WorldServices.h"
#include "stretchmesh/TrackMeshWorldMembers.h"
#include "persistence/W2ObjectFiles.h"
#include "state/W2WorldState.h"
#include "state/W2WorldStateCull.h"
#include "modules/W2WindowSystem.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindItemServices.h"
#include "cameras/MOCamera.h"
#include "DriveSceneCameras.h"
#include "junctions/MOJunction.h"
#include "scenery/MOCrossing.h"
#include "signals/MOSignal.h"
#include "signals/MOSignalBlockLogic.h"
#include "trackside/MOTrackside.h"
#include "trackside/MOTracksideSpecParams.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "factories/WorldItemKinds.h"
#include "files/HolvarAssetAccessor.h"
#include "physics/TrainCarPhysicsCore.h"
#include "graph/TrackItemServices.h"
#include "persistence/W2WorldFileIO.h"
#include "spec/HolvarBaseSpec.h"
#include "streams/CXStreamHolvarAsset.h"
#include "controls/CarControls.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"
#include "traffic/Carz.h"
#include "traffic/RoadTrafficHorns.h"
#include "traffic/TrackRoadNetwork.h"
#include "graph/TrackSpecLookup.h"
#include "specs/SplineBaseSpec.h"
#include "MeshObject.h"
#include "vehicle/MOVehicle.h"
#include "specs/MOVehicleAssetSpec.h"
#include "world/VehicleSoundManagerSounds.h"
#include "world/VehicleWorld.h"
#include "world/GSOWorldDriverLists.h"
#include "world/GSOWorldSoundMember.h"
#include "world/GSOWorldEnvironment.h"
#include "environment/FXEnvironmental.h"
#include "rules/ScenarioBehavior.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "graph/TrackPicking.h"
#include "world/GSOWorld.h"
#include "log/ZelLogChannel.h"
#include "menu/GSOMenu.h"
#include "menu/MenuSoup.h"
#include "navpoints/NavPoints.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>

namespace drive {

static_assert(kDriveSignalClass == MOSignal::kClassId && kDriveLeverClass == MOJunction::kClassId &&
              kDriveTracksideClass == MOTrackside::kClassId && kDriveCrossingClass == MOCrossing::kClassId);

namespace session {

// The built-in sample session, driven when none is named.
constexpr KUID kSampleSession{-1, 990012, 127};

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

std::string KuidText(const KUID& kuid)
{
    return kuid.ToString().TextOrEmpty();
}

// Track items and placed objects read from a route's files are made by the
// track's and the object list's item services; a drive installs them when
// nothing else has.
void EnsureTrackItemServices()
{
    static TrackItemServices track;
    static MapKindItemServices kinds(&track);
    static MapObjectItemServices services(&kinds);
    WorldLinkItemFactories();
    if (!WorldItemKindServices::Get())
        WorldItemKindServices::Install(&services);
}

bool IsScenery(const WorldListItem* item)
{
    // The road's cars are the traffic's (Cars), not placed scenery.
    return dynamic_cast<const MapKindBase*>(item) && !dynamic_cast<const CarObject*>(item);
}

// A signal's lit lights' coronas: each of its live coronas (the drive's
// mesh objects' lamps) that is lit, where its point stands on the shown meshes.
void CollectCoronas(const MOSignal& signal, const DriveLampCoronas& lamps, int16_t originX, int16_t originY,
                    std::vector<DriveCoronaView>& out)
{
    for (size_t light = 0; light < signal.CountLights(); ++light) {
        DriveCoronaView corona;
        if (lamps.View(signal.GetLightCoronaId(light), originX, originY, corona))
            out.push_back(std::move(corona));
    }
}

// Each placed object of a list as a frame shows it: an object on the track
// faces along it (its yaw turns it from there), a lever shows the mesh of
// its junction's direction, a signal its lit lights' coronas.

void CollectScenery(const WorldList& list, const DriveMeshObjects* meshes, std::vector<DriveSceneryView>& views)
{
    if (meshes)
        CollectScenery(list, &meshes->Lamps(), meshes->RenderOriginX(), meshes->RenderOriginY(), views);
    else
        CollectScenery(list, nullptr, 0, 0, views);
}

void CollectScenery(const WorldList& list, const DriveLampCoronas* lamps, int16_t originX, int16_t originY,
                    std::vector<DriveSceneryView>& views)
{
    list.ForEach([&](WorldListItem* item) {
        if (!IsScenery(item))
            return;
        const auto* object = static_cast<const MapKindBase*>(item);
        DriveSceneryView view;
        view.id = object->GetId();
        view.kuid = object->GetAssetKUID();
        view.position = object->GetPosition();
        view.yaw = object->GetYaw();
        view.classId = item->GetClassId();
        const auto* trackside = dynamic_cast<const MOTrackside*>(object);
        if (trackside && trackside->GetTrackpos().IsValid()) {
            const WorldCoordinate::Vector d = trackside->GetTrackDirection(false);
            view.yaw += std::atan2(-d.x, d.y);
            // Only plain objects: a junction lever with its vertex is a trigger too.
            if (view.classId == kDriveTracksideClass) {
                view.trackMark = trackside->HasFlagBit(MOTracksideSpecParams::kBitTrackMark);
                view.trigger = !view.trackMark && trackside->HasFlagBit(MapKindBase::kBitTrigger);
            }
            if (view.trackMark || view.trigger) {
                view.name = trackside->GetDisplayName();
                const float length = std::sqrt(d.x * d.x + d.y * d.y);
                if (length > 1e-6f) {
                    view.tangent[0] = d.x / length;
                    view.tangent[1] = d.y / length;
                }
            }
        }
        if (const auto* signal = dynamic_cast<const MOSignal*>(object)) {
            view.signalState = signal->GetSignalState();
            view.reason = signal->GetReason();
        }
        view.worldMeshes = object->GetMeshObject() != nullptr;
        if (const auto* signal = dynamic_cast<const MOSignal*>(object); signal && lamps)
            CollectCoronas(*signal, *lamps, originX, originY, view.coronas);
        if (const MeshObject* mesh = object->GetMeshObject(); mesh && lamps)
            lamps->ViewEffects(*mesh, originX, originY, view.coronas);
        if (const auto* crossing = dynamic_cast<const MOCrossing*>(object))
            view.crossingState = crossing->GetCrossingState();
        if (const auto* lever = dynamic_cast<const MOJunction*>(object)) {
            view.junctionDirection = lever->GetDirection();
            const TagContainer table = KOBGetAssetConfig(view.kuid).GetSoup(Tag("mesh-table"));
            const int32_t shown = lever->GetShownMesh();
            if (shown >= 0 && uint64_t(shown) < table.GetTagCount())
                view.mesh = table.GetTagName(uint64_t(shown)).TextOrEmpty();
        }
        views.push_back(std::move(view));
    });
}

// The placed objects on the track of a list, by the names they go by.
void CollectDestinations(const WorldList& list, std::vector<DriveDestinationView>& out)
{
    out.clear();
    list.ForEach([&](WorldListItem* item) {
        const auto* trackside = dynamic_cast<const MOTrackside*>(item);
        if (!trackside || !trackside->GetTrackpos().IsValid())
            return;
        DriveDestinationView view;
        view.id = item->GetId();
        view.kuid = trackside->GetAssetKUID();
        // A track mark or trigger goes by its default name when it has none
        // of its own ("Trackmark 30"), as scripts and the map name it.
        view.name = trackside->GetDisplayName();
        if (view.name.empty()) {
            const TagContainer config = KOBGetAssetConfig(view.kuid);
            const std::string asset = config.IsAssigned() ? config.GetString(Tag("username")).TextOrEmpty() : "";
            view.name = (asset.empty() ? std::string(view.kuid.ToString().TextOrEmpty()) : asset) + " " +
                        std::to_string(view.id);
        }
        out.push_back(std::move(view));
    });
}

// The vehicles' part of the drive's world, which is its map-object kinds'
// part too. A signal's script decides its state; a signal without a running
// script, or one whose kind's standard class answers no state, follows the
// block logic from the track ahead.
class DriveKindWorld final : public VehicleWorld
{
public:
    using VehicleWorld::VehicleWorld;
    bool CallScriptSoup(MapKindBase& object, const char* signature, TagContainer& result) override
    {
        if (VehicleWorld::CallScriptSoup(object, signature, result) &&
            (!result.IsNull() || !object.RunsStandardScriptClass()))
            return true;
        const auto* signal = dynamic_cast<const MOSignal*>(&object);
        if (!signal || std::strcmp(signature, MOSignal::kLogicSignature) != 0)
            return false;
        MOSignalBlockLogic::Answer(*signal, result);
        return true;
    }
    // The world's time is the drive's: its clock runs no frames.
    double GetGlobalTime() const override { return simulationTime; }
    // The driver's camera is the driving module's: the object a click asked
    // it to look at waits here for the click's caller (TakeCameraFocus).
    bool FocusDriverCamera(MapKindBase& target) override
    {
        m_focus = target.GetPosition();
        m_focusId = target.GetId();
        m_focused = true;
        return true;
    }
    bool TakeFocus(WorldCoordinate& at, uint32_t& id)
    {
        if (!m_focused)
            return false;
        at = m_focus;
        id = m_focusId;
        m_focused = false;
        return true;
    }
    // The placed objects are the drive's object list's (a signal's hint object is one).
    void SetObjectList(std::function<WorldList*()> list) { m_list = std::move(list); }
    MapKindBase* FindObject(int32_t id) const override
    {
        WorldList* list = m_list ? m_list() : nullptr;
        if (!list || id < 0)
            return nullptr;
        return dynamic_cast<MapKindBase*>(list->GetItem(uint32_t(id)));
    }

    // The world's camera manager (DriveSceneCameras): a placed camera the
    // driver views through has a scene camera there while it is chosen, at
    // its own place.
    int32_t CreateSceneCamera(MapKindBase& camera, bool tracking, const Zel::Quaternion& orientation) override
    {
        return m_sceneCameras.Create(camera.GetPosition(), tracking, orientation);
    }
    void DeleteSceneCamera(int32_t handle) override { m_sceneCameras.Delete(handle); }
    DriveSceneCameras& GetSceneCameras() { return m_sceneCameras; }

private:
    std::function<WorldList*()> m_list;
    WorldCoordinate m_focus;
    uint32_t m_focusId = 0;
    bool m_focused = false;
    DriveSceneCameras m_sceneCameras;
};

bool TakeCameraFocus(W2WorldState& world, WorldCoordinate& at, uint32_t& id)
{
    auto* kinds = dynamic_cast<DriveKindWorld*>(MapKindWorld::Find(&world));
    return kinds && kinds->TakeFocus(at, id);
}

// The world's track parts and ground, made by the drive's member services
// when the installed services make none (the program installs no track or
// ground parts of its own).
class DriveWorldMembers final : public W2WorldMemberServices
{
public:
    explicit DriveWorldMembers(W2WorldMemberServices* inner) : m_inner(inner), m_track(nullptr, nullptr) {}
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState& world) override
    {
        if (W2WorldMember* made = m_inner ? m_inner->CreateMember(kind, world) : nullptr)
            return made;
        switch (kind) {
        case W2WorldMemberKind::Ground:
            return new GroundWorldMember(world);
        case W2WorldMemberKind::ObjectLayers:
        case W2WorldMemberKind::TrackCircuits:
        case W2WorldMemberKind::SplineCache:
        case W2WorldMemberKind::WorldCell:
            return m_track.CreateMember(kind, world);
        default:
            return nullptr;
        }
    }
    void OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world) override
    {
        if (m_inner)
            m_inner->OnOwnMember(kind, created, world);
    }

private:
    W2WorldMemberServices* m_inner;
    TrackWorldMembers m_track;
};

class DriveModule;

// A drive world's saved games end with the drive's own state (its interface
// module's); other worlds' with what the services installed before give.
class DriveInterfaceFiles final : public W2DriverInterfaceFiles
{
public:
    explicit DriveInterfaceFiles(W2DriverInterfaceFiles* inner) : m_inner(inner) {}
    bool IsDCCOn(W2WorldState& world) override { return m_inner && m_inner->IsDCCOn(world); }
    void SetDCCOn(W2WorldState& world, bool on) override
    {
        if (m_inner)
            m_inner->SetDCCOn(world, on);
    }
    bool IsMetric(W2WorldState& world) override { return !m_inner || m_inner->IsMetric(world); }
    void SetMetric(W2WorldState& world, bool on) override
    {
        if (m_inner)
            m_inner->SetMetric(world, on);
    }
    void SaveDriverState(W2WorldState& world, CXStream& stream) override;
    void CollectDependencies(W2WorldState& world, KUIDSet& set) override;

private:
    W2DriverInterfaceFiles* const m_inner;
};

void EnsureWorldMembers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The track's meshes are built with the specs' own services.
        TrackMeshWorldMembers::InstallForProgram();
        static DriveWorldMembers members(W2WorldMemberServices::Get());
        W2WorldMemberServices::Install(&members);
        static DriveInterfaceFiles files(W2DriverInterfaceFiles::IsInstalled() ? &W2DriverInterfaceFiles::Get()
                                                                               : nullptr);
        W2DriverInterfaceFiles::Install(&files);
    });
}

// What the world's track cell learns of its assets' specs: only which are
// roads (so a level crossing finds the road it lays and closes it for the
// traffic). Other assets resolve to nothing, as they did without a lookup,
// so the railway's track behaves as before.
class DriveRoadSpecs final : public TrackSpecLookup
{
public:
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        const SpecReference spec = GetSplineSpecByKUID(kuid);
        const auto* spline = spec.As<SplineBaseSpec>();
        if (!spline || !spline->isRoad)
            return false;
        marks.isRoad = true;
        marks.isTrack = spline->isTrack;
        return true;
    }
    bool IsTrackCompatible(const KUID&, const KUID&) const override { return false; }
};

// The road vehicles a route names ("car0", "car1", ... up to the first
// missing one), each that is a trackside object's asset.
std::vector<RoadCarSpec> RoadVehicles(const TagContainer& route)
{
    std::vector<RoadCarSpec> cars;
    for (int32_t n = 0;; ++n) {
        const Zel::PString name = Tag(("car" + std::to_string(n)).c_str());
        if (!route.HasTag(name))
            break;
        KUID kuid = route.GetAsKUID(name, KUID::Null());
        SpecReference spec;
        if (kuid.IsNull())
            continue;
        KOBGetSpecFromAsset(spec, nullptr, kuid, nullptr, false, false);
        if (!dynamic_cast<MOTracksideSpec*>(spec.Get()))
            continue;
        RoadCarSpec car;
        car.name = KuidText(kuid);
        car.spec = spec;
        cars.push_back(car);
    }
    return cars;
}

CXAutoReference<HolvarAssetAccessor> OpenAsset(const KUID& kuid)
{
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, kKOBOpenQuiet, nullptr))
        return {};
    return handle.GetAccessor();
}

} // namespace session

namespace session {

// The drive's world is driven: its interface module has the driver's role,
// so what its scripts ask of a drive (navigation points, the current
// module, the rules' driving) is answered as for one. Its window system is
// the one the request makes (none without).
class DriveModule final : public W2InterfaceModuleHooks, public DriveLinkedModule
{
public:
    DriveModule(std::unique_ptr<W2WindowSystem> windows, std::shared_ptr<DriveInterfaceLink> link)
        : m_windows(std::move(windows)), m_link(std::move(link))
    {
    }
    // Its windows go with it, closed as a module's are.
    ~DriveModule() override
    {
        if (m_windows)
            m_windows->TearDown();
    }
    Role GetRole() const override { return Role::Driver; }
    W2WindowSystem* GetWindowSystem() const override { return m_windows.get(); }
    // The session's driver, seated in the player's train: what the world's
    // navigation points tell the selected driver, it posts.
    int32_t GetSelectedDriverId() const override { return m_selectedDriver; }
    void SelectDriver(int32_t id) { m_selectedDriver = id; }
    // The HUD its scripts ask for is the one of the module showing the drive.
    DriveInterfaceLink& GetInterfaceLink() override { return *m_link; }
    // Its own state in the world's saved games: the drive's (none until set).
    void SetStateWriter(std::function<void(CXStream&)> writer) { m_writeState = std::move(writer); }
    bool WriteState(CXStream& stream) const
    {
        if (!m_writeState)
            return false;
        m_writeState(stream);
        return true;
    }

    // The assets that state names (the player's train), for the saved game's table.
    void SetDependencyCollector(std::function<void(KUIDSet&)> collector) { m_collect = std::move(collector); }
    bool CollectDependencies(KUIDSet& set) const
    {
        if (!m_collect)
            return false;
        m_collect(set);
        return true;
    }

private:
    std::function<void(CXStream&)> m_writeState;
    std::function<void(KUIDSet&)> m_collect;
    std::unique_ptr<W2WindowSystem> m_windows;
    const std::shared_ptr<DriveInterfaceLink> m_link;
    int32_t m_selectedDriver = -1;
};

void DriveInterfaceFiles::SaveDriverState(W2WorldState& world, CXStream& stream)
{
    const auto* module = dynamic_cast<const DriveModule*>(world.GetInterfaceModule());
    if ((!module || !module->WriteState(stream)) && m_inner)
        m_inner->SaveDriverState(world, stream);
}

void DriveInterfaceFiles::CollectDependencies(W2WorldState& world, KUIDSet& set)
{
    const auto* module = dynamic_cast<const DriveModule*>(world.GetInterfaceModule());
    if ((!module || !module->CollectDependencies(set)) && m_inner)
        m_inner->CollectDependencies(world, set);
}

// Metres between two world positions.
float StraightLine(const WorldCoordinate& a, const WorldCoordinate& b)
{
    const float dx = float(a.cellX - b.cellX) * WorldCoordinate::kCellSize + (a.x - b.x);
    const float dy = float(a.cellY - b.cellY) * WorldCoordinate::kCellSize + (a.y - b.y);
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The road cars join the drive's object list as placed objects, their
// meshes embedded in the drive's mesh world once it is made (those spawned
// before are embedded with the rest of the list).
class DriveCarWorld final : public RoadCarWorld
{
public:
    DriveCarWorld(MapKindWorld& kinds, std::function<WorldList*()> list, std::function<DriveMeshObjects*()> meshes)
        : m_kinds(kinds), m_list(std::move(list)), m_meshes(std::move(meshes))
    {
    }
    MapKindWorld* GetKindWorld() const override { return &m_kinds; }
    bool AddCar(CarObject& car) override
    {
        WorldList* list = m_list();
        if (!list)
            return false;
        car.OnCreated();
        if (list->Add(&car, WorldList::kModeEven) == kWorldNoId)
            return false;
        if (DriveMeshObjects* meshes = m_meshes())
            meshes->EmbedObject(car);
        return true;
    }

private:
    MapKindWorld& m_kinds;
    std::function<WorldList*()> m_list;
    std::function<DriveMeshObjects*()> m_meshes;
};

} // namespace session

// What the drive made in its world, on the world's thread.
struct DriveSession::Inside
{
    WorldCel* cel = nullptr;
    Ground* ground = nullptr;
    // The ground is drawn through its stitched passes.
    std::unique_ptr<DriveWorldGround> groundDraw;
    // A world without an object list (no map-object services installed)
    // leaves the route's objects to a list of the drive's own.
    std::unique_ptr<Objects> objects;
    std::unique_ptr<DriveTrainWorld> trainWorld;
    std::unique_ptr<VehicleWorld> vehicles;
    // The vehicles' own sounds, on the world's sound manager (started by the
    // first), hung on the followed train's body meshes.
    std::unique_ptr<VehicleSoundManagerSounds> vehicleSounds;
    std::unique_ptr<TrainList> trains;
    // The placed objects' mesh objects live in its MeshObjectWorld.
    std::unique_ptr<DriveMeshObjects> meshes;
    // The road traffic on the route's roads.
    std::unique_ptr<TrackRoadNetwork> roads;
    std::unique_ptr<session::DriveCarWorld> carWorld;
    // The cars' horns, on the world's sound manager (started by the first).
    std::unique_ptr<RoadTrafficHorns> horns;
    std::unique_ptr<RoadTrafficManager> traffic;
    // The world's drivers; they go before the trains.
    std::unique_ptr<DriveDrivers> drivers;
    DriverScript* driver = nullptr;
    TrainControls* player = nullptr;
    // The standing trains (DriveRequest::standing), in their order, and their
    // ids; one the train list deleted (emptied into another) is null here.
    std::vector<TrainControls*> standing;
    std::vector<uint32_t> standingIds;
    // The viewed cab's script object, and the vehicle or placed object whose cab it is.
    std::unique_ptr<DriveCabScript> cabScript;
    const MOVehicle* cabOf = nullptr;
    uint32_t cabObject = kDriveNoObject;
    Trackpos lastFront;
    // The placed camera the driver views through (its object id).
    uint32_t placedCamera = kWorldNoId;
    // The showing module's orbit camera on a script's object target while it views it.
    DriveObjectCamera objectCamera;
};

DriveSession::DriveSession() = default;

DriveSession::~DriveSession()
{
    if (!m_world)
        return;
    // On the world's thread: the vehicles leave their trains first, then the
    // trains go, then the placed objects (they stand in the vehicles' part of
    // the world), then that part itself; the world's own parts go with it.
    W2WorldState* world = m_world.get();
    OnWorld([this, world] {
        if (!m_inside)
            return;
        Inside& in = *m_inside;
        in.objectCamera.Follow(nullptr);
        in.cabScript.reset();
        in.traffic.reset();
        in.horns.reset();
        in.carWorld.reset();
        in.roads.reset();
        if (auto* module = dynamic_cast<session::DriveModule*>(world->GetInterfaceModule()))
            module->SelectDriver(-1);
        in.driver = nullptr;
        in.drivers.reset();
        if (in.trainWorld)
            in.trainWorld->DeleteVehicles();
        if (in.trains)
            in.trains->RemoveAll();
        in.trains.reset();
        // The placed objects' mesh objects leave the world's spatial
        // hierarchy before the objects go, and their world after.
        if (WorldList* list = ObjectList())
            DriveMeshObjects::Release(*list);
        if (W2WorldMember* objects = world->GetMember(W2WorldMemberKind::MapObjects))
            objects->Call(W2MemberCall::RemoveAll, 0.0f, 0);
        in.objects.reset();
        in.meshes.reset();
        in.vehicles.reset();
        in.trainWorld.reset();
        in.groundDraw.reset();
        m_inside.reset();
    });
    m_world.reset();
}

bool DriveSession::OnWorld(const std::function<void()>& body)
{
    if (!m_world)
        return false;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (!m_world->PostJob([body, done] {
            body();
            done->set_value();
        }))
        return false;
    finished.wait();
    return true;
}

bool DriveSession::WithTrackAndGround(const std::function<void(WorldCel&, Ground&)>& body)
{
    bool ran = false;
    OnWorld([&] {
        if (m_inside && m_inside->cel && m_inside->ground) {
            body(*m_inside->cel, *m_inside->ground);
            ran = true;
        }
    });
    return ran;
}

void DriveSession::RefreshCrossings()
{
    if (!m_inside || !m_inside->roads)
        return;
    std::vector<const MOCrossing*> crossings;
    if (WorldList* list = ObjectList())
        list->ForEach([&](WorldListItem* item) {
            if (const auto* crossing = dynamic_cast<const MOCrossing*>(item))
                crossings.push_back(crossing);
        });
    m_inside->roads->RefreshCrossings(crossings);
}

WorldList* DriveSession::ObjectList() const
{
    if (!m_inside)
        return nullptr;
    if (m_inside->objects)
        return &m_inside->objects->GetList();
    return m_world ? W2ObjectFiles::Get().GetObjectList(*m_world) : nullptr;
}

bool DriveSession::RequestNameLabel(uint32_t object)
{
    bool asked = false;
    OnWorld([&] {
        WorldList* list = m_inside ? ObjectList() : nullptr;
        if (auto* placed = list ? dynamic_cast<MapKindBase*>(list->GetItem(object)) : nullptr) {
            placed->RequestNameLabel();
            asked = true;
        }
    });
    return asked;
}

bool DriveSession::PlacedObject(uint32_t object, KUID& asset, WorldCoordinate& at, float& yaw)
{
    bool found = false;
    OnWorld([&] {
        WorldList* list = m_inside ? ObjectList() : nullptr;
        const auto* placed = list ? dynamic_cast<MapKindBase*>(list->GetItem(object)) : nullptr;
        if (!placed)
            return;
        asset = placed->GetAssetKUID();
        at = placed->GetPosition();
        yaw = placed->GetYaw();
        const auto* trackside = dynamic_cast<const MOTrackside*>(placed);
        if (trackside && trackside->GetTrackpos().IsValid()) {
            const WorldCoordinate::Vector d = trackside->GetTrackDirection(false);
            yaw += std::atan2(-d.x, d.y);
        }
        found = true;
    });
    return found;
}

std::vector<std::pair<std::string, std::string>> DriveSession::ObjectContextMenu(uint32_t object)
{
    std::vector<std::pair<std::string, std::string>> items;
    OnWorld([&] {
        WorldList* list = m_inside ? ObjectList() : nullptr;
        const auto* placed = list ? dynamic_cast<MapKindBase*>(list->GetItem(object)) : nullptr;
        if (!placed || !placed->HasContextMenu(false))
            return;
        for (const MapKindBase::ContextMenuItem& item : placed->GetContextMenuItems(false))
            items.emplace_back(item.id, item.text);
    });
    return items;
}

bool DriveSession::ChooseObjectMenuItem(uint32_t object, const std::string& id)
{
    bool acted = false;
    OnWorld([&] {
        WorldList* list = m_inside ? ObjectList() : nullptr;
        auto* placed = list ? dynamic_cast<MapKindBase*>(list->GetItem(object)) : nullptr;
        acted = placed && placed->HasContextMenu(false) && placed->OnContextMenuItem(id);
    });
    return acted;
}

bool DriveSession::WithWorld(const std::function<void(W2WorldState&, WorldList*)>& body)
{
    bool ran = false;
    OnWorld([&] {
        if (m_inside) {
            body(*m_world, ObjectList());
            ran = true;
        }
    });
    return ran;
}

bool DriveSession::WithTrainVehicle(int32_t train, int32_t place, const std::function<void(TrainVehicle&)>& body)
{
    bool ran = false;
    OnWorld([&] {
        if (TrainVehicle* vehicle = FindTrainVehicle(train, place)) {
            body(*vehicle);
            ran = true;
        }
    });
    return ran;
}

TrainVehicle* DriveSession::FindTrainVehicle(int32_t train, int32_t place) const
{
    if (!m_inside || train < 0 || place < 0)
        return nullptr;
    const Inside& in = *m_inside;
    const TrainControls* of = train == 0                                  ? in.player
                              : size_t(train) <= in.standing.size() ? in.standing[size_t(train) - 1]
                                                                    : nullptr;
    return of && size_t(place) < of->GetVehicles().size() ? of->GetVehicles()[size_t(place)] : nullptr;
}

bool DriveSession::WithMeshWorld(const std::function<void(MeshObjectWorld&)>& body)
{
    bool ran = false;
    OnWorld([&] {
        if (m_inside && m_inside->meshes) {
            body(m_inside->meshes->World());
            ran = true;
        }
    });
    return ran;
}

bool DriveSession::WithLampCoronas(const std::function<void(const DriveLampCoronas&)>& body)
{
    bool ran = false;
    OnWorld([&] {
        if (m_inside && m_inside->meshes) {
            body(m_inside->meshes->Lamps());
            ran = true;
        }
    });
    return ran;
}

bool DriveSession::WithPlayerTrain(const std::function<void(TrainControls&)>& body)
{
    bool ran = false;
    OnWorld([&] {
        if (m_inside && m_inside->player) {
            body(*m_inside->player);
            ran = true;
        }
    });
    return ran;
}

void DriveSession::SetHeadlights(bool on)
{
    WithPlayerTrain([on](TrainControls& train) { train.SetHeadlightState(on); });
}

void DriveSession::SetNightLevel(float level)
{
    level = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
    m_nightLevel = level;
    OnWorld([&] {
        if (m_inside && m_inside->vehicles)
            m_inside->vehicles->nightLevel = NightLevel();
    });
}

void DriveSession::SetVehicleLabels(bool on)
{
    m_vehicleLabels = on;
    OnWorld([&] {
        if (m_inside && m_inside->vehicles)
            m_inside->vehicles->SetVehicleLabels(on);
    });
}

bool DriveSession::GetOnScreenHelp()
{
    bool on = false;
    WithWorld([&on](W2WorldState& world, WorldList*) {
        if (const W2WorldSettings* settings = world.GetWorldSettings())
            on = settings->GetOnScreenHelp();
    });
    return on;
}

void DriveSession::SetOnScreenHelp(bool on)
{
    WithWorld([on](W2WorldState& world, WorldList*) {
        if (W2WorldSettings* settings = world.GetWorldSettings())
            settings->SetOnScreenHelp(on);
    });
}

void DriveSession::FollowWorldNight()
{
    float night = 0.0f;
    if (const auto* environment = dynamic_cast<const GSOWorldEnvironment*>(
            m_world->GetMember(W2WorldMemberKind::Environment)))
        night = FXEnvironmental::NightFactorAt(environment->GetTimeOfDay());
    m_worldNight = std::isfinite(night) ? std::clamp(night, 0.0f, 1.0f) : 0.0f;
    if (m_inside && m_inside->vehicles)
        m_inside->vehicles->nightLevel = NightLevel();
}

void DriveSession::LookFrom(const WorldCoordinate& eye, const WorldCoordinate& target)
{
    OnWorld([&] {
        m_looked = true;
        m_lookEye = eye;
        m_lookTarget = target;
    });
}

void DriveSession::ShowFrom(const WorldCoordinate& at)
{
    OnWorld([&] {
        if (!m_inside || !m_inside->meshes)
            return;
        m_inside->meshes->ShowFrom(at);
        m_inside->meshes->Collect(m_view.meshes);
        m_view.vehicleCoronas = m_inside->meshes->VehicleCoronas();
        m_view.vehicleParticles = m_inside->meshes->VehicleParticles();
        m_view.vehicleBeams = m_inside->meshes->VehicleBeams();
        m_view.sceneryParticles = m_inside->meshes->SceneryParticles();
        // What the shown meshes carry (signals' coronas at their points) shows with them.
        m_view.scenery.clear();
        if (WorldList* list = ObjectList())
            session::CollectScenery(*list, m_inside->meshes.get(), m_view.scenery);
        if (m_inside->trainWorld)
            m_inside->trainWorld->SetCameraPosition(at);
        // The world's sounds are heard from where the picture looks.
        GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(*m_world);
        if (SoundManager* manager = sounds && sounds->IsStarted() ? sounds->GetStartedManager() : nullptr)
            manager->SetListener(WorldCoordinate::CellPair{m_inside->meshes->RenderOriginX(), m_inside->meshes->RenderOriginY()},
                                 at, at, Zel::Quaternion());
    });
}

namespace {

// A standing train the train list no longer holds (emptied into another,
// then deleted) is forgotten: its place stays, null, so that the places of
// the others keep their numbers.
void ForgetGoneTrains(const TrainList* list, std::vector<TrainControls*>& standing, const std::vector<uint32_t>& ids)
{
    for (size_t t = 0; t < standing.size(); ++t) {
        if (!standing[t])
            continue;
        bool listed = false;
        if (list)
            for (const TrainControls* train : list->GetTrains())
                listed = listed || (train == standing[t] && t < ids.size() && train->GetId() == ids[t]);
        if (!listed)
            standing[t] = nullptr;
    }
}

// A train of the entries, its front vehicle's front at the position; null
// when a vehicle could not be made or placed. The train list makes the train
// of its front vehicle; each further vehicle stands coupler to coupler behind
// the one before and couples to it (a vehicle places itself against another
// only once they are neighbours, so the list cannot place them all at once).
// Measured the way the train faces, the one before ends at its rear end (its
// front end when turned) and the next begins at its front end (its rear end
// when turned); a turned one stands facing back.
TrainControls* MakeTrain(TrainList& trains, DriveTrainWorld& world, const std::vector<TrainConsistEntry>& entries,
                         const Trackpos& front)
{
    if (entries.empty())
        return nullptr;
    const std::vector<TrainConsistEntry> first(entries.begin(), entries.begin() + 1);
    TrainControls* train = trains.CreateTrain(first, front, 0, false);
    TrainVehicle* previous = train && !train->GetVehicles().empty() ? train->GetVehicles().front() : nullptr;
    const auto turn = [](Trackpos& at) {
        at.Reverse();
        at.distance = std::max(at.distance, 0.0f);
    };
    for (size_t i = 1; previous && i < entries.size(); ++i) {
        const bool forward = entries[i].facesForward, previousForward = entries[i - 1].facesForward;
        TrainVehicle* vehicle = world.CreateVehicle(entries[i].kuid, 9);
        // A consist's number, as the train list gives its front vehicle's.
        if (vehicle && !entries[i].runningNumber.empty())
            vehicle->SetRunningNumber(entries[i].runningNumber);
        Trackpos at;
        if (!vehicle || !previous->GetTrackpos(at)) {
            previous = nullptr;
            break;
        }
        if (!previousForward)
            turn(at);
        const float gap = (previousForward ? previous->GetRearLength() : previous->GetFrontLength()) +
                          (forward ? vehicle->GetFrontLength() : vehicle->GetRearLength());
        if (!at.Advance(-gap)) {
            previous = nullptr;
            break;
        }
        if (!forward)
            turn(at);
        if (!vehicle->SetTrackpos(at)) {
            previous = nullptr;
            break;
        }
        const bool coupled = vehicle->Couple(*previous, forward ? 1 : 2, previousForward ? 2 : 1);
        if (!coupled || !vehicle->GetTrain())
            vehicle->SetTrain(previous->GetTrain());
        vehicle->SetVehicleLayer(train->GetLayer());
        previous = vehicle;
    }
    // Coupling may have merged the vehicles into a train of their own.
    if (train && previous && previous->GetTrain())
        train = previous->GetTrain();
    if (!train || !previous || train->GetVehicles().size() != entries.size())
        return nullptr;
    return train;
}

std::string TrainFailure(const DriveTrainWorld& world)
{
    return world.LastFailure().empty() ? std::string("a vehicle could not be placed on the track")
                                       : world.LastFailure();
}

} // namespace

bool DriveSession::Load(const DriveRequest& request, std::string& error)
{
    using session::Tag;
    // Vehicle specs come only once the core scripts have compiled.
    if (!WaitForScriptSystem()) {
        error = "the core scripts are not usable";
        return false;
    }
    if (m_world) {
        error = "the drive has loaded already";
        return false;
    }
    m_session = request.session.IsNull() ? session::kSampleSession : request.session;
    KUID requestedRoute = request.route;
    if (!request.savedGame.IsNull()) {
        // A saved game's parent is the session it was driven in.
        const TagContainer saved = KOBGetAssetConfig(request.savedGame);
        if (!saved.IsAssigned() || saved.IsNull() ||
            std::string(saved.GetString(Tag("kind")).TextOrEmpty()) != "savegame") {
            error = "the saved game " + session::KuidText(request.savedGame) + " is not installed";
            return false;
        }
        m_session = saved.GetAsKUID(Tag("parent-asset"), KUID::Null());
        requestedRoute = KUID::Null();
    }
    const TagContainer sessionConfig = KOBGetAssetConfig(m_session);
    if (!sessionConfig.IsAssigned() || sessionConfig.IsNull()) {
        error = "the session " + session::KuidText(m_session) + " is not installed";
        return false;
    }
    m_route = requestedRoute.IsNull() ? sessionConfig.GetAsKUID(Tag("map-kuid"), KUID::Null()) : requestedRoute;
    const CXAutoReference<HolvarAssetAccessor> route = session::OpenAsset(m_route);
    if (!route) {
        error = "the route " + session::KuidText(m_route) + " is not installed";
        return false;
    }

    const TagContainer plan = sessionConfig.GetSoup(Tag("drive"));
    const TagContainer consist = plan.GetSoup(Tag("consist"));
    std::vector<TrainConsistEntry> entries;
    // A saved game makes the train it saved (a first block, which kept no
    // consist, the session's or the one named).
    std::vector<KUID> named = request.consist;
    std::vector<bool> savedTurned;
    if (named.empty() && !request.savedGame.IsNull())
        named = SavedConsist(request.savedGame, &savedTurned);
    for (uint64_t i = 0; named.empty() && i < consist.GetTagCount(); ++i) {
        TrainConsistEntry entry;
        entry.kuid = consist.GetAsKUID(consist.GetTagName(i), KUID::Null());
        if (!entry.kuid.IsNull())
            entries.push_back(entry);
    }
    for (size_t n = 0; n < named.size(); ++n) {
        const KUID& kuid = named[n];
        if (kuid.IsNull())
            continue;
        // A consist asset named stands for its vehicles, in its order, each
        // facing the way the consist says.
        const SpecReference ready = W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<ConsistSpec>);
        if (const auto* consistSpec = ready.As<ConsistAssetSpec>()) {
            if (consistSpec->GetVehicles().empty()) {
                error = "the consist " + session::KuidText(kuid) + " lists no vehicle";
                return false;
            }
            for (const ConsistAssetSpec::Vehicle& vehicle : consistSpec->GetVehicles())
                entries.push_back({vehicle.vehicle, vehicle.runningNumber, !vehicle.reversed});
            continue;
        }
        TrainConsistEntry entry;
        entry.kuid = kuid;
        // A saved train's vehicle faces the way it stood.
        entry.facesForward = !(n < savedTurned.size() && savedTurned[n]);
        entries.push_back(entry);
    }
    if (entries.empty()) {
        error = "the session " + session::KuidText(m_session) + " names no train to drive";
        return false;
    }
    m_driver = plan.GetAsKUID(Tag("driver"), KUID::Null());
    m_order = request.order.empty() ? std::string(plan.GetString(Tag("order")).TextOrEmpty()) : request.order;
    m_orderTarget = request.orderTarget.IsNull() ? plan.GetAsKUID(Tag("order-target"), KUID::Null()) : request.orderTarget;
    if (!m_driver.IsNull() && !m_order.empty() && !IsDriveOrder(m_order)) {
        error = "the driver's order \"" + m_order + "\" is not one the drive knows";
        return false;
    }
    std::vector<KUID> commands = request.commands;
    if (commands.empty()) {
        const TagContainer named = plan.GetSoup(Tag("driver-commands"));
        for (uint64_t i = 0; i < named.GetTagCount(); ++i) {
            const KUID kuid = named.GetAsKUID(named.GetTagName(i), KUID::Null());
            if (!kuid.IsNull())
                commands.push_back(kuid);
        }
    }
    std::vector<KUID> rules = request.rules;
    if (rules.empty()) {
        const TagContainer named = plan.GetSoup(Tag("rules"));
        for (uint64_t i = 0; i < named.GetTagCount(); ++i) {
            const KUID kuid = named.GetAsKUID(named.GetTagName(i), KUID::Null());
            if (!kuid.IsNull())
                rules.push_back(kuid);
        }
    }
    // The session's standing trains where the request names none (a saved
    // game keeps none of them): each a soup of its "vehicles", front first,
    // and the "stretch" and "distance" its front stands at.
    std::vector<DriveStandingTrain> standingPlans = request.standing;
    if (standingPlans.empty() && request.savedGame.IsNull()) {
        const TagContainer named = plan.GetSoup(Tag("standing"));
        for (uint64_t i = 0; i < named.GetTagCount(); ++i) {
            const TagContainer train = named.GetSoup(named.GetTagName(i));
            const TagContainer cars = train.GetSoup(Tag("vehicles"));
            DriveStandingTrain standing;
            for (uint64_t c = 0; c < cars.GetTagCount(); ++c) {
                const KUID kuid = cars.GetAsKUID(cars.GetTagName(c), KUID::Null());
                if (!kuid.IsNull())
                    standing.vehicles.push_back(kuid);
            }
            const int32_t on = train.GetInt(Tag("stretch"), -1);
            standing.distance = train.GetFloat(Tag("distance"), -1.0f);
            if (standing.vehicles.empty() || on < 0 || !(standing.distance >= 0.0f)) {
                error = "the session " + session::KuidText(m_session) + "'s standing train " + std::to_string(i + 1) +
                        " needs its vehicles, a stretch and a distance along it";
                return false;
            }
            standing.stretch = uint32_t(on);
            standingPlans.push_back(std::move(standing));
        }
    }
    const int32_t stretch = plan.GetInt(Tag("start-stretch"), -1);
    const float distance = plan.GetFloat(Tag("start-distance"), 0.0f);

    session::EnsureTrackItemServices();
    session::EnsureWorldMembers();
    // The drive steps its world itself: the world's own loop runs no frames.
    if (request.hud) {
        DriveInterfaceLink::Answers answers;
        answers.hud = true;
        m_link->SetAnswers(answers);
    }
    m_world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("Drive"));
    m_world->SetRunMode(true, 1000);
    m_world->SetSpeedFactor(0.0f);
    W2WorldState* world = m_world.get();
    std::string failure;
    const bool posted = OnWorld([&] {
        auto module =
            std::make_unique<session::DriveModule>(request.windows ? request.windows(*world) : nullptr, m_link);
        module->SetStateWriter([this](CXStream& stream) { WriteSavedState(stream); });
        module->SetDependencyCollector([this](KUIDSet& set) {
            if (m_inside && m_inside->player)
                for (TrainVehicle* vehicle : m_inside->player->GetVehicles())
                    set.Insert(vehicle->GetVehicleKUID());
        });
        world->SetInterfaceModule(std::move(module));
        // Its saved games name the session as their parent.
        if (W2WorldStateLoadSave* files = world->GetLoadSave())
            files->SetSessionSpec(W2AssetServices::Get().GetSpec(m_session, &SpecTypeTestFor<ProfileSpec>));
        m_inside = std::make_unique<Inside>();
        Inside& in = *m_inside;
        in.cel = TrackWorldMembers::GetWorldCel(*world);
        in.ground = GroundWorldMember::FindGround(*world);
        if (!in.cel || !in.ground) {
            failure = "the drive's world has no track or ground";
            return;
        }
        static const session::DriveRoadSpecs roadSpecs;
        if (!in.cel->GetTrackSpecLookup())
            in.cel->SetTrackSpecLookup(&roadSpecs);
        CXAutoReference<CXStreamHolvarAsset> trackFile = W2WorldFileIO::OpenForReading(*route, "mapfile.trk");
        if (!trackFile || !in.cel->Load(*trackFile, WorldCel::kMaskRoute)) {
            failure = "the route's track (mapfile.trk) does not load";
            return;
        }
        // Before the ground shows a section: its areas' passes are drawn.
        in.groundDraw = std::make_unique<DriveWorldGround>(*world);
        if (in.ground->OpenForLoad(*route, CXString("mapfile.gnd")) != GroundLoadStatus::Loaded) {
            failure = "the route's ground (mapfile.gnd) does not load";
            return;
        }
        m_trackInWorld = true;
        if (stretch < 0 || !in.cel->GetTrackStretch(uint32_t(stretch))) {
            failure = "the session's start is not on the route's track";
            return;
        }
        // The vehicles' part of the world is the world's map-object kinds'
        // part too: the route's objects are made for it, so it comes first.
        in.trainWorld = std::make_unique<DriveTrainWorld>(*in.cel);
        in.trainWorld->SetInterfaceLink(m_link.get());
        auto kinds = std::make_unique<session::DriveKindWorld>(
            world, in.cel, TrackWorldMembers::GetTrackCircuits(*world), in.trainWorld.get());
        kinds->SetObjectList([this] { return ObjectList(); });
        in.vehicles = std::move(kinds);
        in.vehicles->nightLevel = m_nightLevel.load();
        in.vehicles->SetVehicleLabels(m_vehicleLabels.load());
        // Derailed vehicles fall onto the route's terrain. Its queries answer
        // on any thread; one asked here loads its section if it must, and a
        // section that will not load is no ground rather than height 0.
        in.vehicles->terrainHeight = [ground = in.ground](const WorldCoordinate& at, float& height) {
            GSECTION* section = ground->FindSection(at, true);
            if (!section)
                return false;
            height = ground->GetHeightAt(at);
            return section->IsLoaded();
        };
        in.trains = std::make_unique<TrainList>(*in.trainWorld);
        in.trainWorld->Attach(in.vehicles.get(), in.trains.get());
        GSOWorldSoundMember* soundPart = GSOWorldSoundMember::Find(*world);
        in.vehicleSounds = std::make_unique<VehicleSoundManagerSounds>(
            [soundPart]() { return soundPart ? soundPart->GetStartedManager() : nullptr; },
            soundPart ? soundPart->GetRenderWorld() : nullptr,
            [this](MOVehicle& vehicle) -> W2AttachmentPoint* {
                return m_inside && m_inside->meshes ? m_inside->meshes->BodyOf(vehicle) : nullptr;
            });
        in.vehicles->sounds = in.vehicleSounds.get();
        // The route's objects (its scenery; a route may have none) go into
        // the world's object list.
        W2ObjectFiles& files = W2ObjectFiles::Get();
        if (files.GetObjectList(*world)) {
            files.LoadFile(*world, *route, "mapfile", 8);
            m_sceneryInWorld = true;
        } else {
            in.objects = std::make_unique<Objects>(world);
            in.objects->LoadFile(*route, CXString("mapfile.obs"), 8);
        }
        // The road traffic: the route's road vehicles on its roads, the
        // crossings closing the roads they carry over the line.
        in.roads = std::make_unique<TrackRoadNetwork>(*in.cel, &TrackRoadNetwork::LookUpSplineSpec);
        in.horns = std::make_unique<RoadTrafficHorns>([world]() -> SoundManager* {
            GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(*world);
            return sounds ? sounds->GetStartedManager() : nullptr;
        });
        in.traffic = std::make_unique<RoadTrafficManager>(*in.roads, nullptr, in.horns.get());
        in.carWorld = std::make_unique<session::DriveCarWorld>(
            *in.vehicles, [this] { return ObjectList(); }, [this] { return m_inside->meshes.get(); });
        in.traffic->SetCarWorld(in.carWorld.get());
        in.traffic->ReadRouteSettings(false, session::RoadVehicles(KOBGetAssetConfig(m_route)));
        RefreshCrossings();
        for (const int32_t road : in.roads->CollectRoads())
            in.traffic->AddRoad(road);
        // Their mesh objects, in the world's spatial hierarchy.
        in.meshes = std::make_unique<DriveMeshObjects>(*world, [v = in.vehicles.get()] { return v->simulationTime; });
        if (WorldList* list = ObjectList())
            in.meshes->Embed(*list);

        in.player = MakeTrain(*in.trains, *in.trainWorld, entries, Trackpos(in.cel, uint32_t(stretch), distance, 1));
        if (!in.player) {
            failure = "the session's train could not be made (" + TrainFailure(*in.trainWorld) + ")";
            return;
        }
        m_link->SetShownTrain(in.player->GetId());
        // The standing trains, braked, without drivers.
        for (size_t t = 0; t < standingPlans.size(); ++t) {
            const DriveStandingTrain& plan = standingPlans[t];
            std::vector<TrainConsistEntry> vehicles;
            for (const KUID& kuid : plan.vehicles) {
                TrainConsistEntry entry;
                entry.kuid = kuid;
                vehicles.push_back(entry);
            }
            TrackStretch* on = in.cel->GetTrackStretch(plan.stretch);
            const bool placed = on && plan.distance >= 0.0f && plan.distance <= on->GetLength();
            TrainControls* standing =
                placed ? MakeTrain(*in.trains, *in.trainWorld, vehicles, Trackpos(in.cel, plan.stretch, plan.distance, 1))
                       : nullptr;
            if (!standing) {
                failure = "standing train " + std::to_string(t + 1) + " could not be made (" +
                          TrainFailure(*in.trainWorld) + ")";
                in.player = nullptr;
                return;
            }
            standing->SetTrainBrakes(2.0f);
            in.standing.push_back(standing);
            in.standingIds.push_back(standing->GetId());
        }
        in.player->GetFrontEndPosition(in.lastFront);
        in.meshes->FollowTrain(in.player);
        in.meshes->FollowStanding(in.standing);
        if (m_driver.IsNull()) {
            // No driver: the player has the controls, forward, brakes off.
            in.player->SetTrainBrakes(0.0f);
            in.player->SetReverser(2);
            StartRules(rules);
            TakeView(true);
            return;
        }
        // The session's driver in the train, with its first order.
        in.drivers = std::make_unique<DriveDrivers>(world, *in.trainWorld, *in.trains);
        in.driver = in.drivers->Seat(m_driver, *in.player, failure);
        if (!in.driver)
            return;
        if (auto* module = dynamic_cast<session::DriveModule*>(world->GetInterfaceModule()))
            module->SelectDriver(int32_t(in.driver->GetId()));
        if (WorldList* list = ObjectList())
            session::CollectDestinations(*list, m_destinations);
        OfferCommands(commands);
        if (m_order == kDriveOrderDriveTo) {
            MapKindBase* to = FindPlaced(m_orderTarget);
            if (!to) {
                failure = "the driver's order goes to " + session::KuidText(m_orderTarget) +
                          ", which is not placed on the route";
                return;
            }
            in.drivers->GiveDriveTo(*in.driver, *to);
        } else if (!m_order.empty()) {
            in.drivers->GiveOrder(*in.driver, m_order);
        }
        // The rules last: what they start (navigation points, orders) finds the train and its driver.
        StartRules(rules);
        TakeView(true);
    });
    if (!posted)
        failure = "the drive's world does not run";
    if (failure.empty() && !request.savedGame.IsNull() && !OnWorld([&] {
            if (Resume(request.savedGame, failure))
                TakeView(true);
        }))
        failure = "the drive's world does not run";
    if (!failure.empty()) {
        error = failure;
        return false;
    }
    return true;
}

void DriveSession::WriteSavedState(CXStream& stream) const
{
    DriveSavedState state;
    const Inside* in = m_inside.get();
    if (in && in->player) {
        for (TrainVehicle* vehicle : in->player->GetVehicles()) {
            Trackpos at;
            vehicle->GetTrackpos(at);
            state.vehicles.push_back(at);
        }
        state.velocity = in->player->GetVelocityOfTrain();
        state.throttle = in->player->throttle;
        state.reverser = in->player->reverser;
        state.brakeSetting = in->player->trainBrakeSetting;
        for (TrainVehicle* vehicle : in->player->GetVehicles()) {
            state.consist.push_back(vehicle->GetVehicleKUID());
            state.turned.push_back(vehicle->IsReversedInTrain());
        }
        if (CarControls* plant = SteamPlant())
            state.steam = plant->GetEngineSetting("regulator", state.regulator) &&
                          plant->GetEngineSetting("reverser", state.steamReverser);
    }
    state.trackDistance = m_trackDistance;
    state.physicsDistance = m_physicsDistance;
    state.Write(stream);
}

bool DriveSession::Resume(const KUID& savedGame, std::string& failure)
{
    W2WorldStateLoadSave* files = m_world->GetLoadSave();
    Inside& in = *m_inside;
    if (!files || !in.player) {
        failure = "the drive's world takes no saved games";
        return false;
    }
    const SpecReference spec = W2AssetServices::Get().GetSpec(savedGame, &SpecTypeTestFor<SavegameSpec>);
    GSExceptionLog* log = GSOWorldScriptMembers::GetExceptionLog(*m_world);
    const size_t told = log ? log->Entries().size() : 0;
    files->LoadSavedSession(spec);
    // What the load told the player (the newest entry first).
    std::string reported;
    if (log && log->Entries().size() > told && log->Entries().front()->title.Text())
        reported = log->Entries().front()->title.Text();
    CXStream* rest = files->GetSavedGameStream();
    if (!rest) {
        // A world without a script log heard nothing: the load refused a missing file or its version.
        HolvarAssetAccessor* accessor = spec ? spec->GetAccessor() : nullptr;
        const bool present = accessor && accessor->FileExists(CXString("data.save"));
        failure = !reported.empty()
                      ? reported
                      : W2WorldFileIO::Localised(present ? "$savegame_err_unknown_vers" : "$savegame_err_file_missing");
        return false;
    }
    if (!reported.empty())
        Zel::LogWarning("DriveSession::Resume> %s: %s", session::KuidText(savedGame).c_str(), reported.c_str());
    // The saved game's rules took the place of the session's.
    if (BehaviorList* list = GSOWorldDriverLists::GetRuleList(*m_world)) {
        m_rules.clear();
        for (const ScenarioBehavior* rule : list->GetRulesInOrder())
            m_rules.push_back(rule->GetAssetKUID());
    }
    DriveSavedState state;
    std::string why;
    const std::vector<TrainVehicle*> vehicles = in.player->GetVehicles();
    bool same = state.Read(*rest, in.cel, why) && state.vehicles.size() == vehicles.size();
    for (size_t i = 0; same && i < state.consist.size(); ++i)
        same = state.consist[i] == vehicles[i]->GetVehicleKUID() &&
               (i >= state.turned.size() || state.turned[i] == vehicles[i]->IsReversedInTrain());
    if (!same) {
        if (why.empty())
            why = "its train is not the one the drive made";
        Zel::LogError("DriveSession::Resume> %s: %s", session::KuidText(savedGame).c_str(), why.c_str());
        failure = W2WorldFileIO::Localised("$savegame_err_invalid_read");
        return false;
    }
    for (size_t i = 0; i < vehicles.size(); ++i)
        if (!vehicles[i]->SetTrackpos(state.vehicles[i])) {
            Zel::LogError("DriveSession::Resume> %s: vehicle %zu cannot stand where it was saved",
                          session::KuidText(savedGame).c_str(), i + 1);
            failure = W2WorldFileIO::Localised("$savegame_err_invalid_read");
            return false;
        }
    in.player->SetTrainVelocity(state.velocity);
    in.player->throttle = state.throttle;
    in.player->reverser = state.reverser;
    in.player->trainBrakeSetting = state.brakeSetting;
    if (CarControls* plant = state.steam ? SteamPlant() : nullptr) {
        plant->SetEngineSetting("regulator", state.regulator);
        plant->SetEngineSetting("reverser", state.steamReverser);
    }
    in.player->GetFrontEndPosition(in.lastFront);
    m_trackDistance = state.trackDistance;
    m_physicsDistance = state.physicsDistance;
    m_savedGame = savedGame;
    return true;
}

std::vector<KUID> DriveSession::SavedConsist(const KUID& savedGame, std::vector<bool>* turned)
{
    std::vector<KUID> consist;
    const CXAutoReference<HolvarAssetAccessor> accessor = session::OpenAsset(savedGame);
    CXAutoReference<CXStreamHolvarAsset> file;
    std::string why;
    if (!accessor || !accessor->OpenAssetFileForReading(file, CXString("data.save"), 2) || !file)
        return consist;
    if (!DriveSavedState::ReadConsist(*file, consist, why, turned))
        Zel::LogWarning("DriveSession::SavedConsist> %s: %s; the train is the session's",
                        session::KuidText(savedGame).c_str(), why.c_str());
    return consist;
}

std::vector<DriveSession::SavedGame> DriveSession::SavedGames() const
{
    std::vector<SavedGame> games;
    if (m_session.IsNull())
        return games;
    KUIDSet dependants;
    AssetRelationTable::Dependencies().GetDependants(m_session, dependants);
    for (const KUID& kuid : dependants) {
        const TagContainer config = KOBGetAssetConfig(kuid);
        if (!config.IsAssigned() || config.IsNull() ||
            std::string(config.GetString(session::Tag("kind")).TextOrEmpty()) != "savegame" ||
            !(config.GetAsKUID(session::Tag("parent-asset"), KUID::Null()) == m_session))
            continue;
        games.push_back({config.GetString(session::Tag("username")).TextOrEmpty(), kuid});
    }
    return games;
}

KUID DriveSession::SaveGame(const std::string& name, const KUID& overwrite, const DriveSavePicture* picture,
                            std::string& error)
{
    if (name.empty()) {
        error = "a saved game needs a name";
        return KUID::Null();
    }
    KUID saved = KUID::Null();
    const bool ran = OnWorld([&] {
        W2WorldStateLoadSave* files = m_world->GetLoadSave();
        if (!files || !m_inside || !m_inside->player) {
            error = "the drive has no world to save";
            return;
        }
        KOBAssetHandle handle;
        if (overwrite.IsNull()) {
            handle = KOBCreateAsset(KUID::Null(), name.c_str(), kKOBCreateWriteConfig);
        } else if (W2AssetServices::Get().GetSpec(overwrite, &SpecTypeTestFor<SavegameSpec>)) {
            ResultsLog log;
            KOBAssetHandle::Open(handle, overwrite, kKOBOpenForEdit, &log);
        } else {
            error = session::KuidText(overwrite) + " is no saved game to save over";
            return;
        }
        KOBEditedAsset asset(handle);
        W2WorldStateLoadSave::Picture shown;
        const bool pictured = picture && picture->width > 0 && picture->height > 0 &&
                              picture->pixels.size() == size_t(picture->width) * size_t(picture->height);
        if (pictured)
            shown = W2WorldStateLoadSave::Picture{picture->width, picture->height, picture->pixels.data()};
        saved = files->SaveGame(asset, CXString(name.c_str()), pictured ? &shown : nullptr);
        if (saved.IsNull())
            error = "the saved game could not be written (the log says why)";
    });
    if (!ran)
        error = "the drive's world does not run";
    return ran ? saved : KUID::Null();
}

void DriveSession::TakeView(bool withScenery)
{
    Inside& in = *m_inside;
    View& v = m_view;
    v.speed = in.player ? std::fabs(in.player->GetVelocityOfTrain()) : 0.0f;
    v.derailed = false;
    const auto viewsOf = [](const TrainControls& train, std::vector<DriveVehicleView>& out, bool& derailed) {
        out.clear();
        for (TrainVehicle* vehicle : train.GetVehicles()) {
            derailed = derailed || vehicle->IsDerailed();
            const TrainCarPhysicsCore* core = vehicle->GetCore();
            out.push_back({vehicle->GetVehicleKUID(), vehicle->GetFrontEndPosition(), vehicle->GetRearEndPosition(),
                           vehicle->IsSteam(), core ? float(core->currentForce) : 0.0f, vehicle->GetRunningNumber(),
                           vehicle->IsReversedInTrain()});
        }
    };
    v.vehicles.clear();
    if (in.player)
        viewsOf(*in.player, v.vehicles, v.derailed);
    ForgetGoneTrains(in.trains.get(), in.standing, in.standingIds);
    // The meshes draw from the same list: a train it let go is not read there either.
    if (in.meshes)
        in.meshes->FollowStanding(in.standing);
    v.standing.resize(in.standing.size());
    v.standingIds = in.standingIds;
    bool standingDerailed = false;
    for (size_t t = 0; t < in.standing.size(); ++t)
        if (in.standing[t])
            viewsOf(*in.standing[t], v.standing[t], standingDerailed);
        else
            v.standing[t].clear();
    Trackpos front;
    v.hasFront = in.player && in.player->GetFrontEndPosition(front);
    v.frontStretch = v.hasFront ? uint32_t(front.stretchId) : 0;
    v.frontDistance = v.hasFront ? front.distance : 0.0f;
    if (withScenery) {
        v.scenery.clear();
        if (WorldList* list = ObjectList())
            session::CollectScenery(*list, in.meshes.get(), v.scenery);
    }
    if (in.meshes) {
        in.meshes->Collect(v.meshes);
        v.vehicleCoronas = in.meshes->VehicleCoronas();
        v.vehicleParticles = in.meshes->VehicleParticles();
        v.vehicleBeams = in.meshes->VehicleBeams();
        v.sceneryParticles = in.meshes->SceneryParticles();
    }
    if (in.drivers) {
        std::vector<const TrainControls*> trains{in.player};
        trains.insert(trains.end(), in.standing.begin(), in.standing.end());
        in.drivers->Collect(trains, v.drivers);
    } else {
        v.drivers.clear();
    }
    v.handles = DriveHandlesView{};
    if (in.player) {
        v.handles.throttle = in.player->throttle;
        v.handles.reverser = in.player->reverser;
        // Handle positions 1 .. 4 apply the brake; 5 (lap) holds it.
        v.handles.brake = in.player->trainBrakeSetting >= 1.0f && in.player->trainBrakeSetting < 5.0f;
        if (!PlayerHasControls() && in.driver)
            v.handles.driver = in.driver->GetLocalisedName();
        if (CarControls* plant = SteamPlant()) {
            v.handles.steam = plant->GetEngineSetting("regulator", v.handles.regulator) &&
                              plant->GetEngineSetting("reverser", v.handles.steamReverser);
        }
    }
    TakeNavPoints();
    v.cars.clear();
    if (in.traffic)
        for (const CarObject* car : in.traffic->Cars()) {
            DriveCarView view;
            view.kuid = KUID::Parse(car->specName.c_str(), false);
            // Where the car stands as a trackside object (its offset to the
            // right of its facing, which is against its travel), heading the
            // way it travels.
            const WorldCoordinate& at = car->GetPosition();
            view.position[0] = float(at.cellX) * WorldCoordinate::kCellSize + at.x;
            view.position[1] = float(at.cellY) * WorldCoordinate::kCellSize + at.y;
            view.position[2] = at.z;
            const WorldCoordinate::Vector facing = car->GetTrackDirection(false);
            view.yaw = std::atan2(facing.x, -facing.y);
            view.speed = car->speed;
            view.held = car->blockingObjectId >= 0;
            v.cars.push_back(view);
        }
}

void DriveSession::TakeNavPoints()
{
    DriveNavView& nav = m_view.nav;
    nav = DriveNavView{};
    NavPoints* points = NavPoints::Find(m_world.get());
    if (!points)
        return;
    nav.present = true;
    CXStreamDynamicBuffer stream;
    points->Save(stream);
    nav.record.assign(stream.GetData(), stream.GetData() + stream.GetSize());
    // Only the objects the points aim at.
    std::vector<uint32_t> aimed;
    for (const auto& set : points->GetSets())
        for (const NavigationPoint& point : set->points)
            if (point.targetId != kNavNoTarget && std::find(aimed.begin(), aimed.end(), point.targetId) == aimed.end())
                aimed.push_back(point.targetId);
    // From the front vehicle, the way the train travels: the vehicle's
    // facing, turned when it stands reversed in its train and again when
    // the train runs backwards.
    const TrainVehicle* front =
        m_inside && m_inside->player && !m_inside->player->GetVehicles().empty() ? m_inside->player->GetVehicles().front()
                                                                               : nullptr;
    Trackpos from;
    const bool onTrack = front && front->GetTrackpos(from);
    uint8_t ahead = 1;
    if (front && front->IsReversedInTrain())
        ahead ^= 1;
    if (front && m_inside->player->GetVelocityOfTrain() < 0.0f)
        ahead ^= 1;
    for (const uint32_t id : aimed) {
        NavTarget target;
        if (!points->Host().FindTarget(id, target))
            continue;
        DriveNavTargetView view;
        view.id = target.id;
        view.name = target.name;
        view.isVehicle = target.isVehicle;
        view.position = target.position;
        if (front) {
            view.hasDistance = true;
            if (onTrack && target.trackpos.IsBound()) {
                const float onward = from.DistanceTo(target.trackpos, ahead, kDriveNavSearch);
                const float back = onward >= 0.0f ? -1.0f : from.DistanceTo(target.trackpos, ahead ^ 1, kDriveNavSearch);
                view.alongTrack = onward >= 0.0f || back >= 0.0f;
                view.trackDistance = onward >= 0.0f ? onward : -back;
            }
            if (!view.alongTrack)
                view.trackDistance = session::StraightLine(front->GetOwnPosition(), target.position);
        }
        nav.targets.push_back(std::move(view));
    }
}

void DriveSession::SetThrottle(float throttle)
{
    OnWorld([this, throttle] {
        if (PlayerHasControls())
            m_inside->player->throttle = std::fmax(0.0f, std::fmin(1.0f, throttle));
    });
}

void DriveSession::SetReverser(int32_t reverser)
{
    OnWorld([this, reverser] {
        if (PlayerHasControls())
            m_inside->player->SetReverser(reverser);
    });
}

CarControls* DriveSession::SteamPlant() const
{
    TrainVehicle* loco = m_inside && m_inside->player ? m_inside->player->GetFrontLocomotive() : nullptr;
    return loco && loco->IsSteam() ? loco->GetControls() : nullptr;
}

void DriveSession::SetRegulator(float opening)
{
    if (!std::isfinite(opening))
        return;
    OnWorld([this, opening] {
        CarControls* plant = PlayerHasControls() ? SteamPlant() : nullptr;
        if (plant)
            plant->SetEngineSetting("regulator", std::clamp(opening, 0.0f, 1.0f));
    });
}

void DriveSession::SetSteamReverser(float position)
{
    if (!std::isfinite(position))
        return;
    OnWorld([this, position] {
        CarControls* plant = PlayerHasControls() ? SteamPlant() : nullptr;
        if (plant)
            plant->SetEngineSetting("reverser", std::clamp(position, -1.0f, 1.0f));
    });
}

void DriveSession::SetCabView(int32_t train, int32_t place)
{
    OnWorld([this, train, place] {
        if (!m_inside || !m_inside->vehicles)
            return;
        const MOVehicle* viewed = dynamic_cast<const MOVehicle*>(FindTrainVehicle(train, place));
        m_inside->vehicles->viewedCab = viewed;
        // The cab looked through has its script object; another's goes.
        Inside& in = *m_inside;
        // (None viewed keeps a placed object's cab's, SetObjectCabView.)
        if (viewed == in.cabOf)
            return;
        in.cabScript.reset();
        in.cabOf = viewed;
        in.cabObject = kDriveNoObject;
        const KUID interior =
            viewed ? MOVehicleAssetSpec::CabInteriorOf(KOBGetAssetConfig(viewed->GetVehicleKUID())) : KUID::Null();
        if (!interior.IsNull() && m_world)
            in.cabScript = DriveCabScript::Make(*m_world, interior);
    });
}

void DriveSession::SetObjectCabView(uint32_t object, const KUID& interior)
{
    OnWorld([this, object, interior] {
        if (!m_inside)
            return;
        Inside& in = *m_inside;
        if (object == in.cabObject)
            return;
        // Only the object's own script object goes: a vehicle's cab may be viewed since.
        if (object == kDriveNoObject) {
            if (!in.cabOf) {
                in.cabScript.reset();
                in.cabObject = kDriveNoObject;
            }
            return;
        }
        if (m_inside->vehicles)
            m_inside->vehicles->viewedCab = nullptr;
        in.cabScript.reset();
        in.cabOf = nullptr;
        in.cabObject = object;
        if (!interior.IsNull() && m_world)
            in.cabScript = DriveCabScript::Make(*m_world, interior);
    });
}

KUID DriveSession::CabScriptInterior()
{
    KUID interior = KUID::Null();
    OnWorld([this, &interior] {
        if (m_inside && m_inside->cabScript)
            interior = m_inside->cabScript->GetAssetKUID();
    });
    return interior;
}

void DriveSession::SetBrake(bool on)
{
    OnWorld([this, on] {
        if (PlayerHasControls())
            m_inside->player->SetTrainBrakes(on ? 2.0f : 0.0f);
    });
}

void DriveSession::SoundHorn(bool on)
{
    OnWorld([this, on] {
        if (m_inside && m_inside->player)
            m_inside->player->SoundHorn(on);
    });
}

void DriveSession::RespawnTraffic()
{
    OnWorld([this] {
        if (!m_inside || !m_inside->traffic)
            return;
        m_inside->traffic->Respawn();
        TakeView(false);
    });
}

void DriveSession::Step(float seconds)
{
    OnWorld([this, seconds] {
        if (!m_inside || !m_inside->player)
            return;
        Inside& in = *m_inside;
        // The world's replication manager first, as the world's own frame
        // updates it before its trains: what peers sent is applied, what
        // changed goes out.
        if (W2WorldMember* replication = m_world->GetMember(W2WorldMemberKind::Replication))
            replication->Call(W2MemberCall::Update, seconds, m_frame);
        ++m_frame;
        // The world's scripts run with it, as in the other worlds: their
        // messages (a window's followed link) arrive, sleeping threads wake.
        W2WorldScriptServices::Get().UpdateContext(*m_world, seconds);
        // A script may have set the time of day: the vehicles light by it.
        FollowWorldNight();
        in.trainWorld->Advance(seconds);
        in.vehicles->simulationTime += seconds;
        in.trains->Update(seconds);
        in.vehicles->StepVehicles(seconds);
        in.vehicles->RunTimeUpdates(seconds);
        // The world's animation pass before its time updaters, as in the
        // world's frame: points on posed meshes then read this step's pose.
        if (in.meshes)
            in.meshes->Animate();
        // The mesh objects' timed parts (a crossing's barriers moving toward
        // their frame), as the world's frame runs them after its objects'.
        if (W2WorldStateCull* cull = m_world->GetCull())
            cull->UpdateTime(seconds);
        in.vehicles->UpdateSignals(seconds);
        // Every turntable takes its step, as in the world's frame: a deck
        // sent to a stop turns there and joins the pit's track.
        in.vehicles->UpdateTurntables(seconds);
        // The placed objects' name labels the pointer asks for fade in and out.
        in.vehicles->UpdateNameLabels(seconds);
        RefreshCrossings();
        in.traffic->Update(seconds, in.vehicles->simulationTime, false);
        if (in.drivers)
            in.drivers->Update();
        // The world's sound pass (finished sounds go, the rest are ranked),
        // once its sound part has started a manager.
        if (W2WorldMember* sound = m_world->GetMember(W2WorldMemberKind::WorldSound))
            sound->Call(W2MemberCall::Update, seconds, m_frame);
        m_physicsDistance += std::fabs(double(in.player->GetVelocityOfTrain())) * double(seconds);
        Trackpos now;
        if (in.player->GetFrontEndPosition(now)) {
            // Along the track from the last front, whichever way it went.
            float moved = in.lastFront.DistanceTo(now, 1, 1000.0f);
            if (moved < 0.0f)
                moved = in.lastFront.DistanceTo(now, 0, 1000.0f);
            if (moved > 0.0f)
                m_trackDistance += moved;
            in.lastFront = now;
        }
        FollowCameraTarget();
        // The lamps' corona pass once the signals, the turntables and the
        // camera's target have moved on: a lamp's target is this step's.
        if (in.meshes) {
            if (!m_looked) {
                const DriveView own = DriveOwnView();
                in.meshes->FadeLamps(seconds, own.eye, own.target);
            } else {
                in.meshes->FadeLamps(seconds, m_lookEye, m_lookTarget);
            }
        }
        TakeView(true);
    });
}

void DriveSession::FollowCameraTarget()
{
    Inside& in = *m_inside;
    const uint32_t object = m_link->GetScriptedObjectTarget();
    // The module's camera is attached to the object's own camera target
    // while it views it (a lever's set way pulses); the pose it reads is
    // that target's.
    const uint32_t viewed = m_link->ViewedObjectTarget();
    MapKindBase* placed = object != DriveInterfaceLink::kNoObjectTarget ? in.vehicles->FindObject(int32_t(object))
                                                                        : nullptr;
    MapKindInteriorView* view = placed && viewed == object ? placed->GetInteriorCameraTarget() : nullptr;
    CameraTarget* target = view ? view->GetCameraTarget() : nullptr;
    in.objectCamera.Follow(target);
    if (object != DriveInterfaceLink::kNoObjectTarget) {
        if (target)
            m_link->FollowScriptedObjectTarget(object, target->GetPosition(), target->GetOrientation());
        else if (placed)
            m_link->FollowScriptedObjectTarget(object, placed->GetPosition(), placed->GetOrientation());
        return;
    }
    // The vehicle by its address, compared only: one that went is never touched.
    const void* vehicle = nullptr;
    if (!m_link->GetScriptedVehicleTarget(vehicle))
        return;
    for (TrainControls* train : in.trains->GetTrains())
        for (TrainVehicle* moving : train->GetVehicles())
            if (static_cast<const void*>(moving) == vehicle)
                if (const auto* object = dynamic_cast<const MapKindBase*>(moving))
                    m_link->FollowScriptedVehicleTarget(vehicle, object->GetPosition());
}

void DriveSession::StepScripts(float seconds)
{
    OnWorld([this, seconds] {
        if (m_inside)
            W2WorldScriptServices::Get().UpdateContext(*m_world, seconds);
    });
}

MapKindBase* DriveSession::FindPlaced(const KUID& kuid) const
{
    MapKindBase* found = nullptr;
    if (WorldList* list = ObjectList())
        list->ForEach([&](WorldListItem* item) {
            auto* object = dynamic_cast<MapKindBase*>(item);
            if (!found && object && object->GetAssetKUID() == kuid)
                found = object;
        });
    return found;
}

bool DriveSession::ChoosePlacedCamera(size_t focus, DrivePlacedCameraView& out)
{
    bool chosen = false;
    OnWorld([&] {
        if (!m_inside)
            return;
        Inside& in = *m_inside;
        WorldList* list = ObjectList();
        std::vector<MOCamera*> cameras;
        if (list)
            list->ForEach([&](WorldListItem* item) {
                auto* camera = dynamic_cast<MOCamera*>(item);
                if (camera && camera->HasFlagBit(MOCamera::kBitPlacedCamera))
                    cameras.push_back(camera);
            });
        std::vector<WorldCoordinate> vehicles;
        if (in.player)
            for (const TrainVehicle* vehicle : in.player->GetVehicles())
                vehicles.push_back(vehicle->GetOwnPosition());
        MOCamera* active = list && in.placedCamera != kWorldNoId
                               ? dynamic_cast<MOCamera*>(list->GetItem(in.placedCamera))
                               : nullptr;
        const bool onTrack = !vehicles.empty();
        if (!onTrack)
            vehicles.push_back(WorldCoordinate());
        const WorldCoordinate followed = vehicles[std::min(focus, vehicles.size() - 1)];
        auto* kinds = dynamic_cast<session::DriveKindWorld*>(in.vehicles.get());
        if (kinds)
            kinds->GetSceneCameras().SetFollowedPoint(followed);
        // A script's camera first, as long as it stands in the list.
        const uint32_t scripted = m_link->GetScriptedPlacedCamera();
        MOCamera* best = nullptr;
        for (MOCamera* camera : cameras)
            if (camera->GetId() == scripted)
                best = camera;
        const bool byScript = best != nullptr;
        if (!best && onTrack)
            best = MOCamera::ChooseForTrain(cameras, followed, vehicles);
        MOCamera::SwitchActive(active, best);
        in.placedCamera = best ? best->GetId() : kWorldNoId;
        if (!best)
            return;
        out.id = best->GetId();
        out.tracking = best->GetMode() != 0;
        out.scripted = byScript;
        out.target = out.tracking ? followed : best->GetLookAt();
        // Seen from its scene camera: where it stands, the way it looks (a
        // static one along its view, a tracking one turned to the vehicle).
        const bool seen = kinds && kinds->GetSceneCameras().View(best->GetSceneCamera(), out.eye, out.look);
        out.sceneCamera = seen ? best->GetSceneCamera() : 0;
        if (!seen)
            out.eye = best->GetPosition();
        chosen = true;
    });
    return chosen;
}

void DriveSession::ReleasePlacedCamera()
{
    OnWorld([&] {
        if (!m_inside || m_inside->placedCamera == kWorldNoId)
            return;
        WorldList* list = ObjectList();
        MOCamera* active = list ? dynamic_cast<MOCamera*>(list->GetItem(m_inside->placedCamera)) : nullptr;
        MOCamera::SwitchActive(active, nullptr);
        m_inside->placedCamera = kWorldNoId;
    });
    // A script's camera holds only while the driver stays in its view.
    m_link->SetScriptedPlacedCamera(DriveInterfaceLink::kNoPlacedCamera);
}

bool DriveSession::GiveDriveTo(const KUID& object, bool now)
{
    bool given = false;
    OnWorld([&] {
        if (!m_inside || !m_inside->drivers || !m_inside->driver)
            return;
        MapKindBase* to = FindPlaced(object);
        if (!to)
            return;
        if (now)
            m_inside->driver->GetCommands().Clear();
        given = m_inside->drivers->GiveDriveTo(*m_inside->driver, *to);
        TakeView(false);
    });
    return given;
}

bool DriveSession::GiveDriveToObject(uint32_t id, bool now)
{
    bool given = false;
    OnWorld([&] {
        if (!m_inside || !m_inside->drivers || !m_inside->driver)
            return;
        MapKindBase* to = nullptr;
        if (WorldList* list = ObjectList())
            list->ForEach([&](WorldListItem* item) {
                auto* trackside = dynamic_cast<MOTrackside*>(item);
                if (!to && trackside && item->GetId() == id && trackside->GetTrackpos().IsValid())
                    to = trackside;
            });
        if (!to)
            return;
        if (now)
            m_inside->driver->GetCommands().Clear();
        given = m_inside->drivers->GiveDriveTo(*m_inside->driver, *to);
        TakeView(false);
    });
    return given;
}

void DriveSession::OfferCommands(const std::vector<KUID>& commands)
{
    m_commands.clear();
    DriverCommandList* list = m_world ? GSOWorldDriverLists::GetCommandList(*m_world) : nullptr;
    if (!list) {
        if (!commands.empty())
            Zel::LogProgress("DriveSession::Load> the drive's world runs no scripts: its %zu driver commands are not "
                             "offered",
                             commands.size());
        return;
    }
    for (const KUID& kuid : commands)
        if (!list->AddCommand(kuid))
            Zel::LogWarning("DriveSession::Load> the driver command %s is not offered (not installed, no driver "
                            "command, or its script class does not resolve)",
                            session::KuidText(kuid).c_str());
    for (const auto& command : list->GetCommands())
        m_commands.push_back(command->GetKUID());
}

void DriveSession::StartRules(const std::vector<KUID>& rules)
{
    m_rules.clear();
    BehaviorList* list = m_world ? GSOWorldDriverLists::GetRuleList(*m_world) : nullptr;
    if (!list) {
        if (!rules.empty())
            Zel::LogProgress("DriveSession::Load> the drive's world runs no scripts: its %zu session rules do not run",
                             rules.size());
        return;
    }
    for (const KUID& kuid : rules)
        if (!list->AddBehavior(kuid))
            Zel::LogWarning("DriveSession::Load> the session rule %s does not run (not installed, no rule, or its "
                            "script did not start)",
                            session::KuidText(kuid).c_str());
    for (const ScenarioBehavior* rule : list->GetRulesInOrder())
        m_rules.push_back(rule->GetAssetKUID());
}

DriverScript* DriveSession::FindDriver(uint32_t id) const
{
    if (!m_inside || !m_inside->drivers)
        return nullptr;
    return m_inside->drivers->List().GetDriver(id);
}

namespace session {

// A script menu's entries as the drive hands them out.
void ReadMenu(const TagContainer& menu, std::vector<DriveCommandItem>& out, int32_t depth)
{
    const int32_t count = MenuSoup::CountItems(menu);
    for (int32_t n = 0; n < count; ++n) {
        const TagContainer item = MenuSoup::GetItemAt(menu, n);
        if (!item.IsAssigned())
            continue;
        DriveCommandItem entry;
        entry.label = MenuSoup::GetName(item);
        if (MenuSoup::IsDir(item)) {
            // Submenus nest a few levels at most; deeper ones are left out.
            if (depth < 8)
                ReadMenu(item, entry.items, depth + 1);
        } else if (MenuSoup::GetID(item) == "native-command") {
            entry.major = item.GetString(Tag("major")).TextOrEmpty();
            entry.minor = item.GetString(Tag("minor")).TextOrEmpty();
            entry.node = uint32_t(item.GetInt(Tag("game-object"), 0));
            entry.icon = KUID::Parse(MenuSoup::GetIcon(item).c_str(), false);
        } else if (entry.label != "-") {
            continue;
        }
        out.push_back(std::move(entry));
    }
}

} // namespace session

std::vector<DriveCommandItem> DriveSession::CommandMenu(uint32_t id)
{
    std::vector<DriveCommandItem> items;
    OnWorld([&] {
        DriverScript* driver = FindDriver(id);
        DriverCommandList* list = GSOWorldDriverLists::GetCommandList(*m_world);
        HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(*m_world);
        if (!driver || !list || list->GetCommands().empty() || !context || !GSOMenu::ScriptClass())
            return;
        // Made with the "Menu" class of the context.
        GSOMenu menu(context);
        if (!menu.GetInstance(nullptr))
            return;
        list->AddMenuItems(driver, &menu, false);
        session::ReadMenu(menu.GetSoup(), items, 0);
    });
    return items;
}

bool DriveSession::PostCommandMessage(uint32_t id, uint32_t node, const std::string& major, const std::string& minor)
{
    bool sent = false;
    OnWorld([&] {
        DriverScript* driver = FindDriver(id);
        HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(*m_world);
        GSRuntime::GSGameObject* from = driver ? GSOWorldDriverLists::GetDriverObject(*m_world, *driver) : nullptr;
        GSRouter* router = context ? context->Router() : nullptr;
        if (!from || !router || node == 0 || !router->GetNode(node) || major.empty()) {
            Zel::LogWarning("DriveSession::PostCommandMessage> no driver %u, script object or node %u to send "
                            "\"%s\", \"%s\"",
                            id, node, major.c_str(), minor.c_str());
            return;
        }
        GSRuntime::GSMessage* message = from->RequestMessageByName(major.c_str(), minor.c_str(), node, 0);
        if (!message)
            return;
        const size_t queued = driver->GetCommands().Count();
        router->SendMessage(message);
        message->Release();
        sent = true;
        // An order the script gave takes over from the player's "drive", as the drive's own do.
        if (driver->GetCommands().Count() > queued && m_inside->drivers)
            m_inside->drivers->GiveWayToQueued(*driver);
        TakeView(false);
    });
    return sent;
}

MapKindBase* DriveSession::PointedObject(int32_t vehicle, uint32_t object) const
{
    if (vehicle >= 0) {
        const std::vector<TrainVehicle*>* vehicles =
            m_inside && m_inside->player ? &m_inside->player->GetVehicles() : nullptr;
        return vehicles && size_t(vehicle) < vehicles->size() ? dynamic_cast<MapKindBase*>((*vehicles)[size_t(vehicle)])
                                                               : nullptr;
    }
    WorldList* list = ObjectList();
    return list ? dynamic_cast<MapKindBase*>(list->GetItem(object)) : nullptr;
}

bool DriveSession::PostObjectMessage(int32_t vehicle, uint32_t object, const std::string& major,
                                     const std::string& minor)
{
    bool posted = false;
    OnWorld([&] {
        MapKindBase* to = PointedObject(vehicle, object);
        // An object whose script never started has no node: nothing hears it (the drive's own objects).
        GSRuntime::GSMessage* message =
            to && !major.empty() ? to->RequestMessageByName(major.c_str(), minor.c_str(), to->nodeId, 0) : nullptr;
        if (!message)
            return;
        to->PostMessage(message);
        message->Release();
        posted = true;
    });
    return posted;
}

bool DriveSession::HasClickObserver()
{
    bool has = false;
    OnWorld([&] {
        const GSOWorld* world = m_world ? GSOWorldScriptMembers::GetWorldObject(*m_world) : nullptr;
        has = world && world->GetTargetObserver() != 0;
    });
    return has;
}

bool DriveSession::PostLeftClickToObserver(int32_t vehicle, uint32_t object)
{
    bool posted = false;
    OnWorld([&] {
        const GSOWorld* world = m_world ? GSOWorldScriptMembers::GetWorldObject(*m_world) : nullptr;
        const uint64_t instance = world ? world->GetTargetObserver() : 0;
        auto* observer =
            instance ? dynamic_cast<GSRuntime::GSGameObject*>(GSRuntime::GSHeaderOf(instance)->owner) : nullptr;
        MapKindBase* from = PointedObject(vehicle, object);
        GSRuntime::GSMessage* message =
            observer && from ? from->RequestMessageByName("Interface-Event", "Left-Click", observer->nodeId, 0) : nullptr;
        if (!message)
            return;
        from->PostMessage(message);
        message->Release();
        posted = true;
    });
    return posted;
}

bool DriveSession::ReportTrackClick(const WorldCoordinate& ground)
{
    bool found = false;
    OnWorld([&] {
        GSOWorld* world = m_world ? GSOWorldScriptMembers::GetWorldObject(*m_world) : nullptr;
        Trackpos at;
        if (!m_inside || !m_inside->cel || !TrackPicking::NearestTrackpos(*m_inside->cel, ground, kTrackClickReach, at))
            return;
        found = true;
        if (world)
            world->OnTrackClicked(at);
        Zel::LogProgress("DriveSession::ReportTrackClick> stretch %d at %.2f m", at.stretchId, double(at.distance));
    });
    return found;
}

bool DriveSession::PlayerHasControls() const
{
    if (!m_inside || !m_inside->player || !m_inside->player->AllowsUserControl())
        return false;
    return !m_inside->drivers || !m_inside->drivers->HoldsControls(*m_inside->player);
}

bool DriveSession::GiveOrder(const std::string& order, bool now)
{
    bool given = false;
    OnWorld([&] {
        if (!m_inside || !m_inside->drivers || !m_inside->driver)
            return;
        if (order == kDriveOrderReverse) {
            // Not queued: the driver stops, turns the train round and drives on.
            if (!m_inside->driver->GetTrain())
                return;
            m_inside->driver->Reverse();
            given = true;
            TakeView(false);
            return;
        }
        if (!IsDriveOrder(order))
            return;
        if (now)
            m_inside->driver->GetCommands().Clear();
        given = m_inside->drivers->GiveOrder(*m_inside->driver, order);
        TakeView(false);
    });
    return given;
}

bool DriveSession::MoveDriver(uint32_t driver, int32_t train, int32_t place)
{
    bool moved = false;
    OnWorld([&] {
        DriverScript* who = FindDriver(driver);
        if (m_inside) {
            ForgetGoneTrains(m_inside->trains.get(), m_inside->standing, m_inside->standingIds);
            if (m_inside->meshes)
                m_inside->meshes->FollowStanding(m_inside->standing);
        }
        TrainVehicle* vehicle = FindTrainVehicle(train, place);
        if (!who || !vehicle)
            return;
        // Only a vehicle with an engine of its own takes a driver.
        if (!vehicle->HasEngine() || !who->SetVehicle(vehicle, DriverScript::Source::Local))
            return;
        moved = true;
        TakeView(false);
    });
    if (!moved)
        Zel::LogProgress("DriveSession::MoveDriver> driver %u does not move to vehicle %d of train %d", driver, place,
                         train);
    return moved;
}

bool DriveSession::SetRepeat(bool on)
{
    bool set = false;
    OnWorld([&] {
        if (!m_inside || !m_inside->driver)
            return;
        // An empty queue repeats nothing: the flag stays clear.
        DriverCommands& queue = m_inside->driver->GetCommands();
        queue.SetRepeat(on && !queue.IsEmpty());
        set = true;
        TakeView(false);
    });
    return set;
}

bool DriveSession::ArrangeOrders(const std::vector<uint32_t>& numbers)
{
    bool arranged = false;
    OnWorld([&] {
        if (!m_inside || !m_inside->drivers || !m_inside->driver)
            return;
        m_inside->drivers->Arrange(*m_inside->driver, numbers);
        arranged = true;
        TakeView(false);
    });
    return arranged;
}

bool DriveSession::FrontPosition(uint32_t& stretch, float& distance) const
{
    stretch = m_view.frontStretch;
    distance = m_view.frontDistance;
    return m_view.hasFront;
}

std::string DriveTextureGroupFile(const KUID& group, int32_t entry)
{
    const TagContainer config = KOBGetAssetConfig(group);
    if (!config.IsAssigned())
        return {};
    return config.GetSoup(session::Tag("textures")).GetString(session::Tag(std::to_string(entry).c_str())).TextOrEmpty();
}

} // namespace drive
