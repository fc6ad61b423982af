#include "AppWorldScripts.h"

#include "AppInterfaceParts.h"
#include "DriveInterfaceLink.h"
#include "cameras/MOCamera.h"
#include "cameras/PlannerCameraControl.h"
#include "junctions/MOJunction.h"
#include "interface/GSOInterface.h"
#include "interface/GSOInterfaceWorldHost.h"
#include "persistence/W2DriverInterfaceFiles.h"
#include "gameplaymenu/GSOGameplayMenu.h"

#include "AppWorldEnvironment.h"
#include "AppWorldPermits.h"
#include "MapObject.h"
#include "exceptions/DlgException.h"
#include "exceptions/GSExceptionLog.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "permits/GSOPermit.h"
#include "products/GSOProductFilter.h"
#include "products/GSOProductQueue.h"
#include "state/W2WorldMembers.h"
#include "state/W2WorldServices.h"
#include "objects/MapKindWorld.h"
#include "cab/CabCameraTarget.h"
#include "cameras/oCameraInterior.h"
#include "MeshObject.h"
#include "MapObjectAssetSpec.h"
#include "spec/HolvarBaseSpec.h"
#include "train/TrainWorld.h"
#include "tracksearch/GSOTrackSearch.h"
#include "world/GSOWorld.h"
#include "world/GSOConstructors.h"
#include "world/GSODriverQueueObject.h"
#include "world/GSOWorld1.h"
#include "world/GSOWorldAssetServices.h"
#include "world/GSOWorldDriverLists.h"
#include "world/GSOWorldLibraries.h"
#include "world/GSODriverScriptHost.h"
#include "persistence/W2SessionRules.h"
#include "router/GSNode.h"
#include "router/GSRouter.h"
#include "driver/DriverCharacterList.h"
#include "script/TrackScriptNatives.h"
#include "world/GSOTrackScriptHost.h"
#include "world/GSOWorldStateHost.h"
#include "world/VehicleTrainWorld.h"
#include "world/VehicleWorld.h"
#include "world/VehicleWorldEditor.h"
#include "modules/W2WindowSystem.h"
#include "module/WorldEditor.h"
#include "world/TestTrackWorldModule.h"
#include "vehicle/MOVehicle.h"
#include "script/MOVehicleNatives.h"
#include "context/HolvarScriptContext.h"
#include "frame/GSORestrictedCall.h"
#include "threads/CXThread.h"
#include "graph/Trackpos.h"
#include "manager/KOBSpecLookup.h"
#include "specs/MOVehicleAssetSpec.h"
#include "driver/HolvarDriverInterface.h"
#include "hud/DrivingHUDPanels.h"
#include "hud/HolvarDriverInterfaceHUD.h"
#include "router/GSMessage.h"
#include "module/lyrWorldEditor.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"

#include <algorithm>
#include <map>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// The trains' list of the world's vehicles' part (its map-object kinds' part).
TrainList* FindWorldTrains(W2WorldState& world)
{
    auto* vehicles = dynamic_cast<VehicleWorld*>(MapKindWorld::Find(&world));
    TrainWorld* trains = vehicles ? vehicles->GetTrainWorld() : nullptr;
    return trains ? trains->GetTrainList() : nullptr;
}

// The world's trains and the track cell they run on, for the test track.
TestTrackWorldTrains FindTestTrackTrains(W2WorldState& world)
{
    auto* vehicles = dynamic_cast<VehicleWorld*>(MapKindWorld::Find(&world));
    TrainWorld* trains = vehicles ? vehicles->GetTrainWorld() : nullptr;
    if (!trains)
        return {};
    WorldCel* cel = vehicles->GetWorldCel() ? vehicles->GetWorldCel() : trains->GetTrackCell();
    return {trains->GetTrainList(), cel};
}

// The world whose thread runs the calling script; null off a world's thread.
W2WorldState* CallingWorld()
{
    return dynamic_cast<W2WorldState*>(CXThreadCurrent());
}

// The vehicle natives' roles: the calling world's session role, and a
// train (the node the natives name) counts as this machine's, or as the
// server's, as its trains' world says.
class VehicleTrainRoles final : public GSOReplicationRoles
{
public:
    Role GetRole() const override
    {
        W2WorldState* world = CallingWorld();
        GSOWorldStateHost* host = world ? GSOWorldScriptMembers::GetWorldHost(*world) : nullptr;
        const GSOReplicationRoles* roles = host ? host->GetReplicationRoles() : nullptr;
        return roles ? roles->GetRole() : Role::None;
    }
    bool IsLocallyOwned(const void* node) const override
    {
        const auto* train = static_cast<const TrainControls*>(node);
        return train && train->GetWorld().IsLocallyOwned(*train);
    }
    bool IsServerControlled(const void* node) const override
    {
        const auto* train = static_cast<const TrainControls*>(node);
        return train && train->GetWorld().IsServerControlled(*train);
    }
};

// What the vehicle natives reach of the calling script's world: its roles,
// and Asset objects of the calling script's context. Bogeys are no script
// objects in this program, so a vehicle's bogey list holds nulls.
class WorldVehicleScriptHost final : public VehicleScriptHost
{
public:
    const GSOReplicationRoles* GetReplicationRoles() const override { return &m_roles; }
    GSRuntime::GSObjectReference* GetBogeyObject(oBogey&) override { return nullptr; }
    uint64_t MakeAssetObject(GSRuntime::GSContext* context, const SpecReference& spec) override
    {
        auto* holvar = dynamic_cast<HolvarScriptContext*>(context);
        return holvar && spec ? holvar->GetScriptAssetFromSpec(spec) : 0;
    }

private:
    VehicleTrainRoles m_roles;
};

// What a world's vehicles see of its modules: the editor module's and the
// driver module's active tools, the driver's show-couplers state and the
// interface sounds of the world's window system.
class WorldModulesVehicleEditor final : public VehicleWorldEditor
{
public:
    explicit WorldModulesVehicleEditor(W2WorldState& world) : m_world(world) {}

    int32_t GetEditorActiveToolID() const override
    {
        const auto* editor = dynamic_cast<const WorldEditor*>(m_world.GetEditorModule());
        return editor ? editor->GetActiveToolID(-1) : -1;
    }
    int32_t GetDriverActiveToolID() const override
    {
        const auto* driver = dynamic_cast<const HolvarDriverInterface*>(m_world.GetDriverModule());
        return driver ? driver->GetActiveToolID(-1) : -1;
    }
    bool DriverShowsCouplers() const override
    {
        const auto* driver = dynamic_cast<const HolvarDriverInterface*>(m_world.GetDriverModule());
        return driver && driver->GetDecoupleState();
    }
    void TriggerSoundEvent(const char* event) override
    {
        if (W2WindowSystem* windows = m_world.GetWindowSystem())
            windows->TriggerSoundEvent(event);
    }

private:
    W2WorldState& m_world;
};

std::unique_ptr<VehicleWorldEditor> MakeVehicleEditor(W2WorldState& world)
{
    return std::make_unique<WorldModulesVehicleEditor>(world);
}

// A world's vehicle as a script deletes it: marked (a vehicle already going
// is left alone), uncoupled from the vehicles in front and behind, out of its
// train and off the track at once; deleted by its world's vehicle list after
// the script step that asked, which may be the vehicle's own script.
bool DeleteWorldVehicle(W2WorldState& world, MapKindBase& object)
{
    auto* vehicle = dynamic_cast<MOVehicle*>(&object);
    if (!vehicle)
        return false;
    if (vehicle->IsDeletionScheduled())
        return true;
    vehicle->ScheduleDeletion();
    for (int32_t end : {1, 2})
        if (MOVehicle* neighbour = vehicle->GetNeighbourVehicle(end))
            vehicle->DecoupleFrom(neighbour, true);
    if (TrainControls* train = vehicle->GetTrain())
        train->RemoveVehicle(vehicle, TrainWorld::Caller::ReplicationManager);
    vehicle->SetTrackpos(Trackpos());
    const uint32_t id = vehicle->GetId();
    world.PostJob([&world, id] {
        auto* vehicles = dynamic_cast<VehicleWorld*>(MapKindWorld::Find(&world));
        auto* keeper = vehicles ? dynamic_cast<VehicleTrainWorld*>(vehicles->GetTrainWorld()) : nullptr;
        MOVehicle* going = keeper ? keeper->FindWorldVehicle(id) : nullptr;
        if (going && going->IsDeletionScheduled())
            keeper->DiscardVehicle(going);
    });
    return true;
}

// A module's editing tools as World sees them: a script's edit mode bits
// are the module's tabs from tab 1 on (bit 0 is tab 1), so the module's
// mask of permitted tabs holds them one place up; tab 0 (no tool) is always
// permitted.
class ModuleEditModes final : public GSOWorldEditModes
{
public:
    static constexpr uint32_t kScriptModes = (1u << (WorldEditor::kTabCount - 1)) - 1u;

    explicit ModuleEditModes(WorldEditor& module) : m_module(module) {}

    void SetEditModeEnabled(uint32_t bits, bool enabled) override
    {
        const uint32_t tabs = (bits & kScriptModes) << 1;
        const uint32_t mask = m_module.GetEditorModeMask();
        m_module.SetEditorModeMask(enabled ? (mask | tabs) : (mask & ~tabs));
        if (lyrWorldEditor* gui = m_module.GetGUILayer())
            gui->RefreshModeButtons();
    }
    uint32_t GetEnabledEditModes() const override { return (m_module.GetEditorModeMask() >> 1) & kScriptModes; }
    void SetCurrentEditMode(int32_t mode, bool tellLayer) override { m_module.SetMode(mode, tellLayer); }

private:
    WorldEditor& m_module;
};

// A change of the script camera flags told to the world's script nodes that
// listen to "Camera" ("Flags", no destination).
void TellCameraFlags(W2WorldState& world)
{
    HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
    GSRouter* router = context ? context->Router() : nullptr;
    if (!router)
        return;
    GSRuntime::GSMessage* message = router->NewMessage();
    message->major = router->InternMessageName("Camera");
    message->minor = router->InternMessageName("Flags");
    message->flags = GSRuntime::GSMessage::kFlagRuntime;
    router->PostMessage(message);
    message->Release();
}

// Whether a placed object is its own camera target: one flagged so (signals,
// industries, buildables ...) or a junction lever, whose junction always has
// one.
bool HasOwnCameraTarget(const MapKindBase& object)
{
    constexpr int kCameraTargetBit = 35;
    return object.HasFlagBit(kCameraTargetBit) || dynamic_cast<const MOJunction*>(&object) != nullptr;
}

// A placed object's interior camera target: the drivers' cab target over
// the object. An object whose spec names an interior has that interior's
// cameras and flags; a junction lever or a signal has a target without an
// interior. The interior camera stands in the frame of the object's meshes
// (at their "a.cabfront" where they have one). The program draws no cab of
// a map object: the interior held while an interior camera uses it is the
// interior's spec.
class MapObjectCabTarget final : public MapKindInteriorView, public CabTargetOwner
{
public:
    explicit MapObjectCabTarget(MapKindBase& object) : m_object(object), m_target(*this)
    {
        const auto* spec = object.GetSpecReference().As<MapObjectAssetSpec>();
        m_interior = spec ? spec->GetInteriorSpec() : SpecReference();
        if (const auto* interior = m_interior.As<HolvarBaseSpec>())
            m_params = InteriorSpecParams::Read(interior->GetConfig());
        // An interior seen from outside stands as long as its object.
        m_target.EnsureInterior();
    }

    MapObjectInteriorCameraTarget& GetTarget() { return m_target; }

    // A camera follows it (the base's cameras, not the cab's camera positions).
    bool IsActive() const override
    {
        return static_cast<const CameraTarget&>(m_target).GetCameraCount() > 0 || m_target.IsInteriorCameraAttached();
    }
    bool IsInteriorInUse() const override { return m_target.HasInterior() && m_target.GetInteriorCameraUsers() > 0; }
    bool IsOutsideVisibleFromCabin() const override { return m_params.outsideVisibleFromCabin; }

    // The driving mode's interior camera is the one that looks out of a cab;
    // the others (the external, roaming and tracking ones) use no interior.
    bool IsInteriorCamera(const TargetCamera* camera) const override
    {
        return dynamic_cast<const oCameraInterior*>(camera) != nullptr;
    }
    bool HasInteriorSpec() const override { return m_interior.As<HolvarBaseSpec>() != nullptr; }
    bool IsCabinVisibleFromOutside() const override { return m_params.cabinVisibleFromOutside; }
    bool CreateInterior() override { return HasInteriorSpec(); }
    void DestroyInterior() override {}
    std::vector<InteriorCameras::Entry> GetInteriorCameras(int32_t& defaultCamera) const override
    {
        defaultCamera = m_params.cameras.defaultCamera;
        return m_params.cameras.cameras;
    }
    WorldCoordinate GetOwnPosition() override { return m_object.GetPosition(); }
    Zel::Quaternion GetOwnOrientation() override { return m_object.GetOrientation(); }
    bool HasAttachmentPoint(const std::string& name) const override { return Point(name) != nullptr; }
    bool GetFrameStartOrientation(Zel::Quaternion& orientation) const override
    {
        const auto* vehicle = dynamic_cast<const MOVehicle*>(&m_object);
        if (!vehicle || !vehicle->HasFrameStartOrientation())
            return false;
        orientation = vehicle->GetFrameStartOrientation();
        return true;
    }
    bool GetRenderFrame(const std::string& name, Zel::Vector3& position, Zel::Quaternion& orientation) const override
    {
        const W2AttachmentPoint* point = Point(name);
        if (!point)
            return false;
        position = point->GetWorldPosition();
        orientation = point->GetWorldOrientation();
        return true;
    }
    // A vehicle's cab view is its train's view while it is in one.
    void SetTrainTarget(CameraTarget* train) override { m_target.SetParentTarget(train); }
    CameraTarget* GetCameraTarget() override { return &m_target; }

private:
    // A point of the object's meshes, embedded or lent (a vehicle's body; the
    // empty name: their own); null without meshes.
    W2AttachmentPoint* Point(const std::string& name) const
    {
        MeshObject* meshes = m_object.GetScriptMeshObject();
        if (!meshes)
            return nullptr;
        return name.empty() ? meshes : meshes->FindAttachmentPoint(Zel::PString(name.c_str()));
    }

    MapKindBase& m_object;
    SpecReference m_interior;
    InteriorSpecParams m_params;
    MapObjectInteriorCameraTarget m_target;
};

std::unique_ptr<MapKindInteriorView> MakeMapObjectCabTarget(MapKindBase& object)
{
    return std::make_unique<MapObjectCabTarget>(object);
}

// The driving module's camera: its modes, script flags and train and
// vehicle targets. The module's trains are the world's by their train-list
// ids, and a train's vehicles are in the same order on both sides.
class DriverModuleCamera final : public GSOWorldDriverCamera
{
public:
    DriverModuleCamera(HolvarDriverInterface& module, W2WorldState& world, TrainList* trains)
        : m_module(module), m_world(world), m_trains(trains)
    {
    }

    uint32_t GetCameraFlags() const override { return m_module.GetScriptCameraFlags(); }
    void SetCameraFlags(uint32_t flags) override
    {
        m_module.SetScriptCameraFlags(flags);
        TellCameraFlags(m_world);
    }
    int32_t GetCameraMode() const override { return m_module.GetCameraMode(); }
    void SetCameraMode(int32_t mode) override { m_module.SwitchCameraMode(mode); }
    void SafeSetCameraMode(int32_t mode) override { m_module.SafeSetCameraMode(mode); }
    void RefreshCamera() override { m_module.UpdateCamera(); }
    void SetTrainTarget(TrainControls& train) override
    {
        if (DrivingTrain* target = m_module.GetWorld().FindTrain(train.GetId()))
            m_module.SetCameraTarget(target);
    }
    bool UserSetTrainTarget(TrainControls& train) override
    {
        DrivingTrain* target = m_module.GetWorld().FindTrain(train.GetId());
        if (!target || target->IsHiddenFromConsistMenu())
            return false;
        if (target != m_module.GetFocusTrain() &&
            (m_module.GetScriptCameraFlags() & HolvarDriverInterface::kCamOtherTrains) == 0)
            return false;
        m_module.SetCameraTarget(target);
        return true;
    }
    // The vehicle becomes its train's active one (the module told whether
    // the train is its current one), and the train the target.
    bool SetVehicleTarget(MapKindBase& object) override
    {
        DrivingTrain* train = nullptr;
        DrivingVehicle* vehicle = FindDrivingVehicle(object, train);
        if (!vehicle)
            return false;
        if (train->GetActiveVehicle() != vehicle)
            train->SetActiveVehicle(vehicle, train == m_module.GetFocusTrain());
        m_module.SetCameraTarget(train);
        m_module.UpdateCamera();
        return true;
    }
    bool UserSetVehicle(MapKindBase& object) override
    {
        DrivingTrain* train = nullptr;
        DrivingVehicle* vehicle = FindDrivingVehicle(object, train);
        return vehicle && m_module.UserSelectVehicle(vehicle);
    }
    // A placed object with its own camera target (junction levers, signals,
    // industries ...): the external view looks at it.
    bool SetObjectTarget(MapKindBase& object) override
    {
        if (!HasOwnCameraTarget(object))
            return false;
        m_module.SetCameraTargetObject(&object);
        return true;
    }
    // As the user's choice it falls under the train rule: another target than
    // the current one only while the flags let the user move to other objects.
    bool UserSetObjectTarget(MapKindBase& object) override
    {
        if (!HasOwnCameraTarget(object))
            return false;
        if (m_module.GetCameraTargetObject() != &object &&
            (m_module.GetScriptCameraFlags() & HolvarDriverInterface::kCamOtherTrains) == 0)
            return false;
        m_module.SetCameraTargetObject(&object);
        m_module.UpdateCamera();
        return true;
    }
    // The targeted object while it is still one of the world's, else the
    // vehicle the focused train is viewed from.
    MapKindBase* GetTargetObject() override
    {
        if (const void* targeted = m_module.GetCameraTargetObject())
            return FindPlaced(targeted);
        DrivingTrain* train = m_module.GetFocusTrain();
        DrivingVehicle* viewed = train ? train->GetActiveVehicle() : nullptr;
        TrainControls* controls = viewed ? FindTrain(train->GetId()) : nullptr;
        if (!controls)
            return nullptr;
        const std::vector<DrivingVehicle*>& drivingVehicles = train->GetVehicles();
        const std::vector<TrainVehicle*>& vehicles = controls->GetVehicles();
        const auto at = std::find(drivingVehicles.begin(), drivingVehicles.end(), viewed);
        if (at == drivingVehicles.end() || vehicles.size() != drivingVehicles.size())
            return nullptr;
        return dynamic_cast<MapKindBase*>(vehicles[size_t(at - drivingVehicles.begin())]);
    }
    void JumpRoamingTo(const WorldCoordinate& at, float elevation, float heading, float distance) override
    {
        m_module.GetCameras().RoamingJumpTo(at, elevation, heading, distance);
    }

private:
    // The placed object at the address while it is still a game object of
    // the world's scripts (scripts target only those), found by address
    // alone: one that has gone is never touched.
    MapKindBase* FindPlaced(const void* address) const
    {
        HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(m_world);
        GSRouter* router = context ? context->Router() : nullptr;
        for (GSRuntime::GSNode* node = router ? router->FirstNode() : nullptr; node; node = node->nextNode)
            if (static_cast<const void*>(dynamic_cast<MapKindBase*>(node)) == address)
                return dynamic_cast<MapKindBase*>(node);
        return nullptr;
    }
    TrainControls* FindTrain(uint32_t id) const
    {
        if (m_trains)
            for (TrainControls* train : m_trains->GetTrains())
                if (train->GetId() == id)
                    return train;
        return nullptr;
    }
    // The module's vehicle of a world vehicle, and its train; null when the
    // object is no vehicle, is in no train or its train is not the module's.
    DrivingVehicle* FindDrivingVehicle(MapKindBase& object, DrivingTrain*& train) const
    {
        auto* vehicle = dynamic_cast<TrainVehicle*>(&object);
        TrainControls* controls = vehicle ? vehicle->GetTrain() : nullptr;
        train = controls ? m_module.GetWorld().FindTrain(controls->GetId()) : nullptr;
        if (!train)
            return nullptr;
        const std::vector<TrainVehicle*>& vehicles = controls->GetVehicles();
        const std::vector<DrivingVehicle*>& drivingVehicles = train->GetVehicles();
        const auto at = std::find(vehicles.begin(), vehicles.end(), vehicle);
        if (at == vehicles.end() || vehicles.size() != drivingVehicles.size())
            return nullptr;
        return drivingVehicles[size_t(at - vehicles.begin())];
    }

    HolvarDriverInterface& m_module;
    W2WorldState& m_world;
    TrainList* m_trains;
};

// The driving module's current camera: the orbit camera round its target,
// the roaming camera (its view: the heading is the yaw, the elevation the
// pitch, the distance the zoom) or the cab, whose angles no camera reports
// (they read 0 and are not set). Positions are in the camera's cell.
class DriverModuleActiveCamera final : public GSOWorldActiveCamera
{
public:
    using Camera = DrivingCameraRig::Camera;

    explicit DriverModuleActiveCamera(DrivingCameraRig& rig) : m_rig(rig) {}

    Angles GetAngles() const override
    {
        Angles angles;
        if (IsRoaming()) {
            WorldCoordinate focus;
            m_rig.RoamingGetView(focus, angles.pitch, angles.yaw, angles.zoom);
        } else if (IsExternal()) {
            angles.yaw = m_rig.GetExternalYaw();
            angles.pitch = m_rig.GetExternalPitch();
            angles.zoom = m_rig.GetExternalDistance();
        }
        return angles;
    }
    void SetAngles(const Angles& angles) override
    {
        if (IsExternal())
            m_rig.SetExternalView(angles.yaw, angles.pitch, angles.zoom);
    }
    Position GetPosition() const override
    {
        WorldCoordinate at;
        switch (m_rig.GetActive()) {
        case Camera::Roaming:
            at = m_rig.GetRoamingCameraPosition();
            break;
        case Camera::Interior:
            at = m_rig.GetInteriorPosition();
            break;
        case Camera::Track: {
            // The placed camera looked through.
            WorldCoordinate target;
            if (!m_rig.GetTrackView(at, target))
                at = m_rig.GetExternalPosition();
            break;
        }
        case Camera::None:
            return Position();
        default:
            at = m_rig.GetExternalPosition();
            break;
        }
        at.Normalise();
        return Position{at.x, at.y, at.z};
    }
    bool IsRoaming() const override { return m_rig.GetActive() == Camera::Roaming; }
    void SetRoamingView(float elevation, float /*pendingElevation*/, float heading, float zoom) override
    {
        WorldCoordinate focus;
        float pitch = 0.0f, yaw = 0.0f, distance = 0.0f;
        m_rig.RoamingGetView(focus, pitch, yaw, distance);
        m_rig.RoamingJumpTo(focus, elevation, heading, zoom);
    }

private:
    bool IsExternal() const
    {
        const Camera active = m_rig.GetActive();
        return active != Camera::None && active != Camera::Roaming && active != Camera::Interior;
    }
    DrivingCameraRig& m_rig;
};

namespace appworldscripts {

// The worlds' free cameras (SetWorldFreeCamera): set and read on each
// world's own thread, so the lock only guards the map.
std::mutex g_freeCameraLock;
std::map<const W2WorldState*, PlannerCameraControl*> g_freeCameras;

PlannerCameraControl* FreeCameraOf(const W2WorldState& world)
{
    std::lock_guard<std::mutex> hold(g_freeCameraLock);
    const auto found = g_freeCameras.find(&world);
    return found == g_freeCameras.end() ? nullptr : found->second;
}

} // namespace appworldscripts

// A world's free camera for its scripts: always the
// roaming kind. Its control's heading and pitch (0 looks down) are the yaw
// and pitch read, its desired distance the zoom; the camera has no angles
// apart from its control's, so the angle setter leaves the control to the
// roaming view.
class FreeActiveCamera final : public GSOWorldActiveCamera
{
public:
    explicit FreeActiveCamera(PlannerCameraControl& camera) : m_camera(camera) {}

    Angles GetAngles() const override
    {
        return Angles{m_camera.GetViewYaw(), m_camera.GetViewPitch(), m_camera.GetDesiredDistance()};
    }
    void SetAngles(const Angles&) override {}
    Position GetPosition() const override
    {
        WorldCoordinate at = m_camera.GetCameraCoordinate();
        at.Normalise();
        return Position{at.x, at.y, at.z};
    }
    bool IsRoaming() const override { return true; }
    // The control keeps its pitch within looking down to level.
    void SetRoamingView(float elevation, float /*pendingElevation*/, float heading, float zoom) override
    {
        m_camera.JumpTo(m_camera.GetFocus(), std::clamp(elevation, 0.0f, 1.5707964f), heading, zoom);
    }

private:
    PlannerCameraControl& m_camera;
};

// A call for the module showing a drive, run at its serve when it is a
// driving module.
void PostToDriver(drive::DriveInterfaceLink& link, std::function<void(HolvarDriverInterface&)> call)
{
    link.Post([call = std::move(call)](W2InterfaceModuleHooks& shown) {
        if (auto* module = dynamic_cast<HolvarDriverInterface*>(&shown))
            call(*module);
    });
}

// A drive world's current camera for its scripts: the showing module's, as
// it answered at its last serve; angles set go to it at its next serve (and
// read back at once).
class DriveModuleActiveCamera final : public GSOWorldActiveCamera
{
public:
    explicit DriveModuleActiveCamera(drive::DriveInterfaceLink& link) : m_link(link) {}

    Angles GetAngles() const override
    {
        const drive::DriveInterfaceLink::Answers answers = m_link.GetAnswers();
        return Angles{answers.yaw, answers.pitch, answers.zoom};
    }
    void SetAngles(const Angles& angles) override
    {
        m_link.Amend([angles](drive::DriveInterfaceLink::Answers& answers) {
            answers.yaw = angles.yaw;
            answers.pitch = angles.pitch;
            answers.zoom = angles.zoom;
        });
        PostToDriver(m_link, [angles](HolvarDriverInterface& module) {
            DriverModuleActiveCamera(module.GetCameras()).SetAngles(angles);
        });
    }
    Position GetPosition() const override
    {
        const drive::DriveInterfaceLink::Answers answers = m_link.GetAnswers();
        return Position{answers.x, answers.y, answers.z};
    }
    bool IsRoaming() const override { return m_link.GetAnswers().roaming; }
    void SetRoamingView(float elevation, float pendingElevation, float heading, float zoom) override
    {
        PostToDriver(m_link, [elevation, pendingElevation, heading, zoom](HolvarDriverInterface& module) {
            DriverModuleActiveCamera(module.GetCameras()).SetRoamingView(elevation, pendingElevation, heading, zoom);
        });
    }

private:
    drive::DriveInterfaceLink& m_link;
};

// A drive world's camera for its scripts: the drive's module shows nothing
// itself; the module showing the drive (through the drive's link) does. A
// placed camera a script targets is the one the drive's tracking view looks
// through, and that module goes to its tracking view at its next serve; an
// object with its own camera target (a junction lever, a signal ...) is the
// one that module's orbit camera looks at in its external view, from the
// same serve. Modes and flags go to that module the same way, and read as
// it answered at its last serve with the scripts' changes since.
// The drive's train the module shows as its own (the link's shown train)
// is the module's train of the same id, its vehicles in the same order: a
// target of it or of its vehicles is that module's train and vehicle. So is
// a standing train the module also has (the game window's has them all),
// found at the serve by its id: its cab can be looked out of. A train the
// module has no train for is targeted as its viewed vehicle, which the
// module's orbit camera follows as an object.
class DriveModuleCamera final : public GSOWorldDriverCamera
{
public:
    DriveModuleCamera(drive::DriveInterfaceLink& link, W2WorldState& world) : m_link(link), m_world(world) {}

    void SetTrainTarget(TrainControls& train) override { TargetTrain(train, false); }
    bool UserSetTrainTarget(TrainControls& train) override { return TargetTrain(train, true); }
    bool SetVehicleTarget(MapKindBase& object) override { return TargetVehicle(object, false); }
    bool UserSetVehicle(MapKindBase& object) override { return TargetVehicle(object, true); }

    // What the showing module answered at its last serve, with what this
    // drive's scripts set since.
    uint32_t GetCameraFlags() const override { return m_link.GetAnswers().cameraFlags; }
    void SetCameraFlags(uint32_t flags) override
    {
        m_link.Amend([flags](drive::DriveInterfaceLink::Answers& answers) { answers.cameraFlags = flags; });
        PostToDriver(m_link, [flags](HolvarDriverInterface& module) { module.SetScriptCameraFlags(flags); });
        TellCameraFlags(m_world);
    }
    // A mode asked through the user's path in this call reads as taken; the
    // showing module decides at its serve.
    int32_t GetCameraMode() const override { return m_askedMode ? m_askedMode : m_link.GetAnswers().cameraMode; }
    void SetCameraMode(int32_t mode) override
    {
        m_link.Amend([mode](drive::DriveInterfaceLink::Answers& answers) { answers.cameraMode = mode; });
        PostToDriver(m_link, [mode](HolvarDriverInterface& module) { module.SwitchCameraMode(mode); });
    }
    void SafeSetCameraMode(int32_t mode) override
    {
        m_askedMode = mode;
        PostToDriver(m_link, [mode](HolvarDriverInterface& module) { module.SafeSetCameraMode(mode); });
    }
    void RefreshCamera() override
    {
        PostToDriver(m_link, [](HolvarDriverInterface& module) { module.UpdateCamera(); });
    }
    // Only when the showing module did go to its roaming view.
    void JumpRoamingTo(const WorldCoordinate& at, float elevation, float heading, float distance) override
    {
        PostToDriver(m_link, [at, elevation, heading, distance](HolvarDriverInterface& module) {
            if (module.GetCameraMode() == HolvarDriverInterface::kModeRoaming)
                module.GetCameras().RoamingJumpTo(at, elevation, heading, distance);
        });
    }
    bool SetPlacedCameraTarget(MapKindBase& object) override
    {
        auto* camera = dynamic_cast<MOCamera*>(&object);
        if (!camera || !camera->HasFlagBit(MOCamera::kBitPlacedCamera))
            return false;
        m_link.SetScriptedPlacedCamera(camera->GetId());
        m_link.Amend([](drive::DriveInterfaceLink::Answers& answers) { answers.cameraMode = kTrackingView; });
        PostToDriver(m_link, [](HolvarDriverInterface& module) {
            module.SwitchCameraMode(kTrackingView);
            module.UpdateCamera();
        });
        return true;
    }
    // A placed object with its own camera target: the showing module's orbit
    // camera looks at it (where it stands now) in the external view from its
    // next serve, and a lever's arrows pulse while it does.
    bool SetObjectTarget(MapKindBase& object) override
    {
        if (!HasOwnCameraTarget(object))
            return false;
        m_link.SetScriptedObjectTarget(object.GetId(), object.GetPosition());
        m_link.Amend([](drive::DriveInterfaceLink::Answers& answers) {
            answers.cameraMode = HolvarDriverInterface::kModeExternal;
        });
        TargetAtServe(object, false);
        return true;
    }
    // The user's choice, decided at the serve under the showing module's
    // flags: another object than the one targeted only while the user may
    // move the camera to others.
    bool UserSetObjectTarget(MapKindBase& object) override
    {
        if (!HasOwnCameraTarget(object))
            return false;
        TargetAtServe(object, true);
        return true;
    }
    // The object targeted while it stands in the drive's object list, the
    // vehicle targeted in a train the module has none for, else the vehicle
    // the module views of its train (as it answered, with the scripts'
    // targets since).
    MapKindBase* GetTargetObject() override
    {
        const uint32_t id = m_link.GetScriptedObjectTarget();
        if (id != drive::DriveInterfaceLink::kNoObjectTarget) {
            const MapKindWorld* kinds = MapKindWorld::Find(&m_world);
            return kinds ? kinds->FindObject(int32_t(id)) : nullptr;
        }
        TrainList* trains = FindWorldTrains(m_world);
        if (!trains)
            return nullptr;
        const void* targeted = nullptr;
        if (m_link.GetScriptedVehicleTarget(targeted)) {
            for (TrainControls* train : trains->GetTrains())
                for (TrainVehicle* vehicle : train->GetVehicles())
                    if (static_cast<const void*>(vehicle) == targeted)
                        return dynamic_cast<MapKindBase*>(vehicle);
            return nullptr;
        }
        const drive::DriveInterfaceLink::Answers answers = m_link.GetAnswers();
        for (TrainControls* train : trains->GetTrains())
            if (train->GetId() == answers.targetTrain && answers.targetVehicle >= 0 &&
                size_t(answers.targetVehicle) < train->GetVehicles().size())
                return dynamic_cast<MapKindBase*>(train->GetVehicles()[size_t(answers.targetVehicle)]);
        return nullptr;
    }

private:
    // The shown train becomes the module's train target; another is looked
    // at through its viewed vehicle (the user's path only while the flags
    // let the user move to other trains).
    bool TargetTrain(TrainControls& train, bool user)
    {
        if (train.GetId() == m_link.GetShownTrain()) {
            TargetShownAtServe(train.GetId(), -1, user);
            return true;
        }
        TrainVehicle* viewed = ViewedVehicle(train);
        if (!viewed || (user && !UserMayMove()))
            return false;
        const std::vector<TrainVehicle*>& vehicles = train.GetVehicles();
        const int32_t place = int32_t(std::find(vehicles.begin(), vehicles.end(), viewed) - vehicles.begin());
        TargetVehicleAtServe(*viewed, train.GetId(), place, user);
        return true;
    }
    // The same for a vehicle of a train; false when it is in none.
    bool TargetVehicle(MapKindBase& object, bool user)
    {
        int32_t place = -1;
        TrainControls* train = TrainOf(object, place);
        if (!train)
            return false;
        if (train->GetId() == m_link.GetShownTrain()) {
            TargetShownAtServe(train->GetId(), place, user);
            return true;
        }
        if (user && !UserMayMove())
            return false;
        TargetVehicleAtServe(*train->GetVehicles()[size_t(place)], train->GetId(), place, user);
        return true;
    }
    // Whether the user may move the camera to another train or object, as
    // the module's flags last answered with the scripts' changes since.
    bool UserMayMove() const
    {
        return (m_link.GetAnswers().cameraFlags & HolvarDriverInterface::kCamOtherTrains) != 0;
    }
    // The vehicle a train is viewed from: its active one, else its front.
    static TrainVehicle* ViewedVehicle(TrainControls& train)
    {
        if (TrainVehicle* active = train.GetActiveVehicle())
            return active;
        return train.GetVehicles().empty() ? nullptr : train.GetVehicles().front();
    }
    // A vehicle's train and its place there (null: no vehicle in a train).
    static TrainControls* TrainOf(MapKindBase& object, int32_t& place)
    {
        auto* vehicle = dynamic_cast<TrainVehicle*>(&object);
        TrainControls* train = vehicle ? vehicle->GetTrain() : nullptr;
        if (!train)
            return nullptr;
        const std::vector<TrainVehicle*>& vehicles = train->GetVehicles();
        const auto at = std::find(vehicles.begin(), vehicles.end(), vehicle);
        if (at == vehicles.end())
            return nullptr;
        place = int32_t(at - vehicles.begin());
        return train;
    }
    // The module's own train of the drive's train (the vehicle at the place
    // its active one, -1 keeps it) becomes the target at the serve; the
    // user's path takes the module's own checks there. A script's object
    // target goes at once.
    void TargetShownAtServe(uint32_t trainId, int32_t place, bool user)
    {
        m_link.SetScriptedObjectTarget(drive::DriveInterfaceLink::kNoObjectTarget, WorldCoordinate());
        if (!user)
            m_link.Amend([trainId, place](drive::DriveInterfaceLink::Answers& answers) {
                answers.targetTrain = trainId;
                if (place >= 0)
                    answers.targetVehicle = place;
            });
        PostToDriver(m_link, [trainId, place, user](HolvarDriverInterface& module) {
            if (DrivingTrain* train = module.GetWorld().FindTrain(trainId))
                TargetModuleTrain(module, *train, place, user);
        });
    }
    // The module's train (the vehicle at the place its active one, -1 keeps
    // it) becomes its camera target; the user's path takes the module's own
    // checks.
    static void TargetModuleTrain(HolvarDriverInterface& module, DrivingTrain& train, int32_t place, bool user)
    {
        const std::vector<DrivingVehicle*>& vehicles = train.GetVehicles();
        DrivingVehicle* vehicle = place >= 0 && size_t(place) < vehicles.size() ? vehicles[size_t(place)] : nullptr;
        if (user) {
            if (vehicle)
                module.UserSelectVehicle(vehicle);
            else if (!train.IsHiddenFromConsistMenu() &&
                     (&train == module.GetFocusTrain() ||
                      (module.GetScriptCameraFlags() & HolvarDriverInterface::kCamOtherTrains) != 0))
                module.SetCameraTarget(&train);
            return;
        }
        if (vehicle && train.GetActiveVehicle() != vehicle)
            train.SetActiveVehicle(vehicle, &train == module.GetFocusTrain());
        module.SetCameraTarget(&train);
        module.UpdateCamera();
    }
    // A vehicle of a train the shown one is not: when the module has that
    // train too (by its id), the module's train at the serve, as the shown
    // one; else its orbit camera looks at the vehicle as at a placed object
    // from the serve, following it as it moves. The scripts read the vehicle
    // as the target until the serve answers.
    void TargetVehicleAtServe(TrainVehicle& vehicle, uint32_t trainId, int32_t place, bool user)
    {
        const void* id = &vehicle;
        auto* object = dynamic_cast<MapKindBase*>(&vehicle);
        const WorldCoordinate at = object ? object->GetPosition() : WorldCoordinate();
        if (!user) {
            m_link.SetScriptedVehicleTarget(id, at);
            m_link.Amend([](drive::DriveInterfaceLink::Answers& answers) {
                answers.cameraMode = HolvarDriverInterface::kModeExternal;
            });
        }
        drive::DriveInterfaceLink* link = &m_link;
        PostToDriver(m_link, [link, id, at, trainId, place, user](HolvarDriverInterface& module) {
            if (user && (module.GetScriptCameraFlags() & HolvarDriverInterface::kCamOtherTrains) == 0)
                return;
            if (DrivingTrain* train = module.GetWorld().FindTrain(trainId)) {
                TargetModuleTrain(module, *train, place, user);
                // Its target is the module's train now, no longer a vehicle of the link's.
                if (!user || module.GetCameraTargetTrain() == train)
                    link->SetScriptedObjectTarget(drive::DriveInterfaceLink::kNoObjectTarget, WorldCoordinate());
                return;
            }
            link->SetScriptedVehicleTarget(id, at);
            module.SetCameraTargetObject(link->ObjectTargetKey());
            module.SwitchCameraMode(HolvarDriverInterface::kModeExternal);
            module.UpdateCamera();
        });
    }
    void TargetAtServe(const MapKindBase& object, bool user)
    {
        const uint32_t id = object.GetId();
        const WorldCoordinate at = object.GetPosition();
        // The call runs from the link's own queue: the link outlives it.
        drive::DriveInterfaceLink* link = &m_link;
        PostToDriver(m_link, [link, id, at, user](HolvarDriverInterface& module) {
            const bool current =
                module.GetCameraTargetObject() == link->ObjectTargetKey() && link->GetScriptedObjectTarget() == id;
            if (user && !current && (module.GetScriptCameraFlags() & HolvarDriverInterface::kCamOtherTrains) == 0)
                return;
            link->SetScriptedObjectTarget(id, at);
            module.SetCameraTargetObject(link->ObjectTargetKey());
            module.SwitchCameraMode(HolvarDriverInterface::kModeExternal);
            module.UpdateCamera();
        });
    }

    static constexpr int32_t kTrackingView = 3;
    drive::DriveInterfaceLink& m_link;
    W2WorldState& m_world;
    int32_t m_askedMode = 0;
};

// The program's modules: editing tools of any world editor (the driving
// module's tabs too), the camera and focus of the driving module.
class AppWorldModuleParts final : public GSOWorldModuleParts
{
public:
    std::unique_ptr<GSOWorldEditModes> MakeEditModes(W2InterfaceModuleHooks& module) override
    {
        auto* editor = dynamic_cast<WorldEditor*>(&module);
        return editor ? std::make_unique<ModuleEditModes>(*editor) : nullptr;
    }
    std::unique_ptr<GSOWorldDriverCamera> MakeDriverCamera(W2InterfaceModuleHooks& driver, W2WorldState& world) override
    {
        if (drive::DriveInterfaceLink* link = drive::DriveInterfaceLink::Of(driver))
            return std::make_unique<DriveModuleCamera>(*link, world);
        auto* module = dynamic_cast<HolvarDriverInterface*>(&driver);
        return module ? std::make_unique<DriverModuleCamera>(*module, world, FindWorldTrains(world)) : nullptr;
    }
    void OnLayersChanged(W2InterfaceModuleHooks& module) override
    {
        if (auto* editor = dynamic_cast<WorldEditor*>(&module))
            editor->OnLayersChanged();
    }
    std::unique_ptr<GSOWorldActiveCamera> MakeActiveCamera(W2InterfaceModuleHooks& shown) override
    {
        if (drive::DriveInterfaceLink* link = drive::DriveInterfaceLink::Of(shown))
            return std::make_unique<DriveModuleActiveCamera>(*link);
        if (auto* module = dynamic_cast<HolvarDriverInterface*>(&shown))
            return std::make_unique<DriverModuleActiveCamera>(module->GetCameras());
        return nullptr;
    }
    std::unique_ptr<GSOWorldActiveCamera> MakeWorldCamera(W2WorldState& world) override
    {
        PlannerCameraControl* camera = appworldscripts::FreeCameraOf(world);
        return camera ? std::make_unique<FreeActiveCamera>(*camera) : nullptr;
    }
    uint32_t GetFocusTrainId(W2InterfaceModuleHooks& driver) override
    {
        // A drive's: the train the showing module focused at its last serve.
        if (drive::DriveInterfaceLink* link = drive::DriveInterfaceLink::Of(driver)) {
            const uint32_t focused = link->GetAnswers().focusTrain;
            return focused == drive::DriveInterfaceLink::kNoTrain ? GSOWorldHost::kNoFocusTrain : focused;
        }
        auto* module = dynamic_cast<HolvarDriverInterface*>(&driver);
        DrivingTrain* train = module ? module->GetFocusTrain() : nullptr;
        return train ? train->GetId() : GSOWorldHost::kNoFocusTrain;
    }
};

// The front and rear extents of a vehicle spec, loaded as the session may;
// the spec gives no spacing value, so its vehicles stand coupler to coupler.
bool FindVehicleSize(const AssetRestrictionList* restriction, const KUID& kuid, GSOWorldHost::VehicleSize& size)
{
    SpecReference holder;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(holder, restriction, wanted, &IsVehicleSpec, false, false);
    const auto* spec = holder.As<MOVehicleAssetSpec>();
    if (!spec)
        return false;
    size.front = spec->GetFrontLength();
    size.rear = spec->GetBackLength();
    size.spacing = 0.0f;
    return true;
}

// The session files' part of a world's rules, drivers and commands: the
// world's rule list is emptied, read and written with the session and gives
// its "rule-data"; its driver list is the one registered with it; its
// commands go when its contents are cleared. A world without a rule list,
// and the navigation points, are the rules' installed before.
class WorldScriptSessionRules final : public W2SessionRules
{
public:
    explicit WorldScriptSessionRules(W2SessionRules* inner) : m_inner(inner) {}

    void Reset(W2WorldState& world) override
    {
        if (BehaviorList* rules = GSOWorldDriverLists::GetRuleList(world))
            rules->Clear();
        if (m_inner)
            m_inner->Reset(world);
    }
    void Load(W2WorldState& world, CXStream& stream) override
    {
        if (BehaviorList* rules = GSOWorldDriverLists::GetRuleList(world))
            rules->LoadRules(stream);
        else if (m_inner)
            m_inner->Load(world, stream);
    }
    void Save(W2WorldState& world, CXStream& stream) override
    {
        if (BehaviorList* rules = GSOWorldDriverLists::GetRuleList(world))
            rules->SaveRules(stream);
        else if (m_inner)
            m_inner->Save(world, stream);
    }
    TagContainer GenerateRuleDataTableForSave(W2WorldState& world) override
    {
        TagContainer table = TagContainer::MakeNew();
        if (BehaviorList* rules = GSOWorldDriverLists::GetRuleList(world))
            return rules->GenerateRuleDataTableForSave(table);
        return m_inner ? m_inner->GenerateRuleDataTableForSave(world) : table;
    }
    WorldList* GetDriverList(W2WorldState& world) override
    {
        if (DriverCharacterList* drivers = GSOWorldDriverLists::GetDriverList(world))
            return drivers;
        return m_inner ? m_inner->GetDriverList(world) : nullptr;
    }
    void ClearDriverCommands(W2WorldState& world) override
    {
        if (DriverCommandList* commands = GSOWorldDriverLists::GetCommandList(world))
            commands->Clear();
        if (m_inner)
            m_inner->ClearDriverCommands(world);
    }
    void ClearNavPoints(W2WorldState& world) override
    {
        if (m_inner)
            m_inner->ClearNavPoints(world);
    }

private:
    W2SessionRules* m_inner;
};

// A world's units mode travels in its saved games: the flag written is its
// Interface's, and a saved game read sets it back (telling the driving
// module when it changes). The rest of the driver interface's state, and a
// world without scripts, are the services' installed before.
class WorldScriptDriverFiles final : public W2DriverInterfaceFiles
{
public:
    explicit WorldScriptDriverFiles(W2DriverInterfaceFiles* inner) : m_inner(inner) {}

    bool IsDCCOn(W2WorldState& world) override { return m_inner && m_inner->IsDCCOn(world); }
    void SetDCCOn(W2WorldState& world, bool on) override
    {
        if (m_inner)
            m_inner->SetDCCOn(world, on);
    }
    bool IsMetric(W2WorldState& world) override
    {
        if (GSOInterface* face = GSOInterfaceWorldHost::InterfaceOf(world))
            return face->IsMetric();
        return !m_inner || m_inner->IsMetric(world);
    }
    void SetMetric(W2WorldState& world, bool on) override
    {
        if (GSOInterface* face = GSOInterfaceWorldHost::InterfaceOf(world))
            face->SetMetric(on);
        else if (m_inner)
            m_inner->SetMetric(world, on);
    }
    void SaveDriverState(W2WorldState& world, CXStream& stream) override
    {
        if (m_inner)
            m_inner->SaveDriverState(world, stream);
    }
    void CollectDependencies(W2WorldState& world, KUIDSet& set) override
    {
        if (m_inner)
            m_inner->CollectDependencies(world, set);
    }

private:
    W2DriverInterfaceFiles* m_inner;
};

} // namespace

void SetWorldFreeCamera(const W2WorldState& world, PlannerCameraControl* camera)
{
    std::lock_guard<std::mutex> hold(appworldscripts::g_freeCameraLock);
    if (camera)
        appworldscripts::g_freeCameras[&world] = camera;
    else
        appworldscripts::g_freeCameras.erase(&world);
}

CameraTarget* InteriorCameraTargetOf(MapKindBase& object)
{
    auto* cab = dynamic_cast<MapObjectCabTarget*>(object.GetInteriorCameraTarget());
    return cab ? &cab->GetTarget() : nullptr;
}

void AnswerDriveCamera(W2InterfaceModuleHooks& shown, drive::DriveInterfaceLink::Answers& answers)
{
    auto* module = dynamic_cast<HolvarDriverInterface*>(&shown);
    if (!module)
        return;
    const DriverModuleActiveCamera camera(module->GetCameras());
    const GSOWorldActiveCamera::Angles angles = camera.GetAngles();
    const GSOWorldActiveCamera::Position at = camera.GetPosition();
    answers.roaming = camera.IsRoaming();
    answers.focusTrain = module->GetFocusTrain() ? module->GetFocusTrainId() : drive::DriveInterfaceLink::kNoTrain;
    DrivingTrain* train = module->GetCameraTargetTrain();
    DrivingVehicle* vehicle = module->GetCameraTargetVehicle();
    if (train)
        vehicle = train->GetActiveVehicle();
    else if (vehicle)
        train = vehicle->GetTrain();
    if (train) {
        answers.targetTrain = train->GetId();
        const std::vector<DrivingVehicle*>& vehicles = train->GetVehicles();
        const auto at = std::find(vehicles.begin(), vehicles.end(), vehicle);
        answers.targetVehicle = at == vehicles.end() ? -1 : int32_t(at - vehicles.begin());
    }
    answers.yaw = angles.yaw;
    answers.pitch = angles.pitch;
    answers.zoom = angles.zoom;
    answers.x = at.x;
    answers.y = at.y;
    answers.z = at.z;
}

void InstallWorldScripts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Installed services are never freed: a world whose thread still runs as
        // the program ends may call them after the statics have gone.
        auto* members = new GSOWorldScriptMembers(W2WorldMemberServices::Get());
        W2WorldMemberServices::Install(members);
        auto* scripts = new GSOWorldScriptServices(&W2WorldScriptServices::Get());
        W2WorldScriptServices::Install(scripts);
        // A saved game's library records go back to the libraries of the world that reads them.
        GSOWorldLibraries::InstallItemMaker();
        // Worlds whose track cell the services wrapped here make get their permit hosts.
        auto* permits = new AppWorldPermitMembers(W2WorldMemberServices::Get());
        W2WorldMemberServices::Install(permits);
        // Their environment and sound manager, which World's natives reach.
        InstallWorldEnvironment();
        GSOWorldStateHost::InstallTrainListFinder(&FindWorldTrains);
        GSOWorldStateHost::InstallVehicleSizeFinder(&FindVehicleSize);
        GSOWorldStateHost::InstallVehicleDeleter(&DeleteWorldVehicle);
        // Vehicles' natives answer for the calling script's world.
        MOVehicleNatives::SetHost(new WorldVehicleScriptHost());
        // A world's vehicles see its editor and driver modules.
        VehicleWorld::InstallEditorMaker(&MakeVehicleEditor);
        // A world's test-track jobs run over the same trains.
        TestTrackModuleJobs::Install().SetFinder(&FindTestTrackTrains);
        GSOWorldStateHost::InstallModuleParts(new AppWorldModuleParts());
        // Placed objects' interior camera targets are the drivers' cab targets.
        MapKindInteriorView::InstallMaker(&MakeMapObjectCabTarget);
        // A loaded session's asset restriction reaches its world's host.
        W2AssetServices::Install(new GSOWorldAssetServices(W2AssetServices::Get()));
        // And the look-ups that go straight to the database on that world's thread.
        KOBSetSessionRestrictionHook(&GSOWorldAssetServices::CallingWorldRestriction);
        // A world's rules, drivers and commands go with its session files.
        W2SessionRules::Install(
            new WorldScriptSessionRules(W2SessionRules::IsInstalled() ? &W2SessionRules::Get() : nullptr));
        // Its units mode goes with its saved games.
        W2DriverInterfaceFiles::Install(new WorldScriptDriverFiles(
            W2DriverInterfaceFiles::IsInstalled() ? &W2DriverInterfaceFiles::Get() : nullptr));
        // Track and trackside natives hand out permits and walks as script objects.
        TrackScriptNatives::SetHost(&GSOTrackScriptHost::Instance());
        // Interface's natives reach the driving module and the world's windows.
        InstallInterfaceParts();
        // A script's orders for a world's drivers join their queues.
        DriverScriptNatives::SetHost(new GSODriverScriptHost());
        // Placed objects start their scripts in their world's context.
        MapObject::InstallScriptContextFinder(
            [](const W2WorldState& world) { return GSOWorldScriptMembers::GetScriptContext(world); });
    });
    GSOWorld::LoadScriptClasses();
    GSOInterface::LoadScriptClasses();
    GSOWorld1::LoadScriptClasses();
    GSOConstructors::LoadScriptClasses();
    GSODriverQueueObject::LoadScriptClasses();
    GSOTrackSearch::LoadScriptClasses();
    GSOPermit::LoadScriptClasses();
    GSOProductFilter::LoadScriptClasses();
    GSOProductQueue::LoadScriptClasses();
    GSOGameplayMenuBase::LoadScriptClasses();
    GSOGameplayMenu::LoadScriptClasses();
}

DriverScript* FindSelectedDriver(const W2WorldState& world)
{
    const W2InterfaceModuleHooks* module = world.GetDriverModule();
    const auto* driver = dynamic_cast<const HolvarDriverInterface*>(module);
    const HolvarDriverInterfaceHUD* hud = driver ? driver->GetHUD() : nullptr;
    DriverCharacterList* drivers = GSOWorldDriverLists::GetDriverList(world);
    // A driver module without the HUD (a drive's world) names its own.
    const int32_t id = hud ? hud->GetSelectedDriverId() : driver || !module ? -1 : module->GetSelectedDriverId();
    return drivers && id >= 0 ? drivers->GetDriver(uint32_t(id)) : nullptr;
}

bool PostFromSelectedDriver(const W2WorldState& world, const char* major, const char* minor)
{
    DriverScript* driver = FindSelectedDriver(world);
    GSRuntime::GSGameObject* node = driver ? GSOWorldDriverLists::GetDriverObject(world, *driver) : nullptr;
    GSRuntime::GSMessage* message = node ? node->RequestMessageByName(major, minor, 0, 0) : nullptr;
    if (!message)
        return false;
    node->PostMessage(message);
    message->Release();
    return true;
}

std::vector<ScriptExceptionRecord> ReadWorldScriptExceptions(const W2WorldState& world)
{
    std::vector<ScriptExceptionRecord> records;
    const auto text = [](const Zel::String& s) { return std::string(s.Text() ? s.Text() : ""); };
    if (GSExceptionLog* log = GSOWorldScriptMembers::GetExceptionLog(world))
        for (const auto& entry : log->Entries())
            records.push_back(ScriptExceptionRecord{text(entry->title), text(entry->details), entry->count});
    return records;
}

void SetWorldExceptionDialogOpen(const W2WorldState& world, bool open)
{
    if (GSExceptionLog* log = GSOWorldScriptMembers::GetExceptionLog(world))
        log->suppressed = open;
}
