#pragma once

#include "frame/GSORestrictedCall.h"
#include "world/GSOWorldCamera.h"
#include "world/GSOWorldHost.h"

#include <map>
#include <memory>

class AssetRestrictionList;
class TrackGraphLine;
namespace GSRuntime {
class GSGameObject;
}
class TrainList;
class W2InterfaceModuleHooks;
class W2WorldState;

// What the World natives take from the world's running interface modules,
// whose classes lie above the script classes: the editing tools of a module,
// and the driver module's camera and focused train. The program installs
// one (app/wiring); each call is made on the world thread for the module
// running there, and an object made is used for that one native call only.
class GSOWorldModuleParts
{
public:
    virtual ~GSOWorldModuleParts() = default;
    // The module's editing tools; null when it has none.
    virtual std::unique_ptr<GSOWorldEditModes> MakeEditModes(W2InterfaceModuleHooks& module) = 0;
    // The driver module's camera over the world's trains; null when the
    // module has none.
    virtual std::unique_ptr<GSOWorldDriverCamera> MakeDriverCamera(W2InterfaceModuleHooks& driver,
                                                                   W2WorldState& world) = 0;
    // The driver module's current camera; null when the module has none.
    virtual std::unique_ptr<GSOWorldActiveCamera> MakeActiveCamera(W2InterfaceModuleHooks& driver) = 0;
    // The camera the world is seen through while no driver module runs (the
    // route editor's free camera); null when none is set.
    virtual std::unique_ptr<GSOWorldActiveCamera> MakeWorldCamera(W2WorldState& /*world*/) { return nullptr; }
    // A layer was shown or hidden: the module's layer lists or view refresh.
    virtual void OnLayersChanged(W2InterfaceModuleHooks& /*module*/) {}
    // The id of the train the driver module is focused on;
    // GSOWorldHost::kNoFocusTrain for none.
    virtual uint32_t GetFocusTrainId(W2InterfaceModuleHooks& driver) = 0;
};

// The World natives' host over a running world: its interface modules, the
// load/save state's session, its clock and string tables, its job queue
// (reloads and module changes run as jobs after the script step that asked),
// the asset services' spec kinds, and the object list and ground the world's
// parts hold, the route's and session's layers of its track parts, and the
// local player's name its replication manager holds, the signals of its
// object list, the vehicles of its vehicle registry, and its trains' list through the finder the program installs.
// Its replication manager also decides this machine's role (none outside a
// session). The running modules' editing tools, the driver module's camera
// and its focused train come through the installed module parts; without
// them (or without such a module) the world answers as one without them.
//
// World thread only; no lock.
class GSOWorldStateHost : public GSOWorldHost
{
public:
    explicit GSOWorldStateHost(W2WorldState& world);
    ~GSOWorldStateHost() override;

    bool IsDriverModuleRunning() const override;
    bool IsEditorModuleRunning() const override;
    // The editor module's tools while it runs, else the driver module's.
    GSOWorldEditModes* GetEditModes() override;
    GSOWorldDriverCamera* GetDriverCamera() override;
    // The driving module's current camera while one runs, else the camera
    // the world is seen through (the route editor's), through the module parts.
    GSOWorldActiveCamera* GetActiveCamera() override;
    uint32_t GetDriverFocusTrainId() const override;
    // The world's environment part and its sound part, when they answer as
    // the natives' environment and sounds (null otherwise).
    GSOWorldEnvironment* GetEnvironment() override;
    const GSOWorldEnvironment* GetEnvironment() const override;
    GSOWorldSounds* GetSounds() override;
    // Null uninstalls. Any thread; the parts are asked on the world thread.
    static void InstallModuleParts(GSOWorldModuleParts* parts);
    // Once per driver module: the menu takes its place.
    void RequestCloseDriverModule() override;
    // The session's spec while one is held, else the route's.
    bool GetHeldSpec(KUID& out) const override;
    bool PostCommand(const GSOWorldCommand& command) override;
    bool LoadsAsRoute(const KUID& kuid) override;
    bool LoadsAsSession(const KUID& kuid) override;
    // The world clock's game time.
    double GetElapsedSessionTime() const override;
    // The session's first string table.
    TagContainer GetSessionStringTable() const override;
    // The world's settings' flag (false without settings).
    void SetLegacyAllowDriverlessTrains(bool allow) override;
    bool GetLegacyAllowDriverlessTrains() const;
    // The world's settings' derail level, which saved games write.
    void SetDerailLevel(int32_t level) override;
    // True while the session held is the one whose restriction list the
    // loader began (BeginAssetRestriction) and the list is in effect.
    bool IsAssetRestrictionInEffect() const override;
    // The loader found the session's restriction rule: its list of allowed
    // assets is built now (the session, its dependencies, the base content).
    void BeginAssetRestriction(const KUID& session);
    // The list while it is in effect; null otherwise.
    const AssetRestrictionList* GetAssetRestriction() const;
    // Whether the held session's restriction lets the asset load (always
    // without one). Asset kinds and consists outside it load as missing.
    bool IsAllowedBySession(const KUID& kuid) const;
    // The replication manager's name of the local player (the account's
    // name, or the one the online service gave it); empty without a manager.
    Zel::String GetLocalPlayerName() const override;
    // The roles set here, else those of the world's replication manager.
    const GSOReplicationRoles* GetReplicationRoles() const override { return m_roles ? m_roles : &m_managerRoles; }
    void SetReplicationRoles(const GSOReplicationRoles* roles) { m_roles = roles; }

    // The layers of the world's track parts. After a change of visibility
    // the object list's objects on the layer evaluate their layer state
    // again, the layer's track stretches join or leave the spatial
    // hierarchy, then the running editor module (else the driver module) is
    // told through the module parts.
    LayerTable* GetLayerTable() override;
    void OnLayerVisibilityChanged(uint8_t id) override;
    // The trains' list of the world's vehicles' part, found through the
    // installed finder (that part lies above the script classes); null
    // without a finder or without trains.
    TrainList* GetTrainList() override;
    using TrainListFinder = TrainList* (*)(W2WorldState& world);
    // The measures of the vehicle spec of the KUID (its spec kind lies above
    // the script classes), found through the finder the program installs
    // with the held session's restriction list (null: none in effect); false
    // without a finder or when the KUID loads no vehicle spec.
    bool GetVehicleSpecSize(const KUID& kuid, VehicleSize& size) override;
    using VehicleSizeFinder = bool (*)(const AssetRestrictionList* restriction, const KUID& kuid, VehicleSize& size);
    // Null uninstalls. Any thread; the finder is called on the world thread.
    static void InstallVehicleSizeFinder(VehicleSizeFinder finder);
    // Null uninstalls. Any thread; the finder is called on the world thread.
    static void InstallTrainListFinder(TrainListFinder finder);
    Objects* GetObjectList() override;
    // The map objects of the world's vehicle registry whose script class is
    // "Vehicle", in the registry's order.
    std::vector<MapKindBase*> CollectVehicles() override;
    // Deletes a vehicle through the deleter the program installs (vehicles
    // lie above the script classes); false without a deleter or for an
    // object that is no vehicle.
    bool DeleteVehicle(MapKindBase& object) override;
    using VehicleDeleter = bool (*)(W2WorldState& world, MapKindBase& object);
    // Null uninstalls. Any thread; the deleter is called on the world thread.
    static void InstallVehicleDeleter(VehicleDeleter deleter);
    // The signals of the world's object list, in its order.
    std::vector<MapKindBase*> GetSignals() override;
    Ground* GetGround() override;
    // A train a script made: its vehicles get running numbers even while
    // driving, and the world's pending delayed initialisations run.
    void OnScriptTrainCreated(TrainControls& train) override;
    // Whether the vehicle's map object is hidden by its layers.
    bool IsVehicleHidden(TrainVehicle& vehicle) override;
    // The saved consists the asset database's filter finds: local, available,
    // compatible, enabled and listable assets of category "CN" that are not
    // faulty, obsolete or short of dependencies (with the asset-name
    // condition when a name is given), in the filter's result order.
    std::vector<KUID> FindSavedConsists(const std::string* name) override;
    // A consist asset's vehicles, with their running numbers and the way
    // they face; false when the KUID loads no consist.
    bool LoadConsist(const KUID& kuid, std::vector<TrainConsistEntry>& vehicles) override;
    // The asset's display name from the asset services (empty when unknown).
    std::string GetAssetName(const KUID& kuid) override;
    // What the asset's spec is, through the asset services: a driver
    // command, a driver, a rule (whose script class is a ScenarioBehavior,
    // else of another class), another kind, or none that loads.
    AssetKind GetAssetKind(const KUID& kuid) override;
    // The world's driver command part's list; a command's object is the
    // command itself (a GSODriverCommand), none for a command of another make.
    DriverCommandList* GetDriverCommandList() override;
    GSRuntime::GSObjectReference* GetDriverCommandObject(DriverCommand& command) override;
    // The driver list registered with the world's part, and a driver's
    // script object the part makes.
    DriverCharacterList* GetDriverCharacterList() override;
    GSRuntime::GSObjectReference* GetDriverObject(DriverScript& driver) override;
    // The world's rules part's list; a rule's object is its script's.
    BehaviorList* GetBehaviorList() override;
    GSRuntime::GSObjectReference* GetRuleObject(ScenarioBehavior& rule) override;
    // A scenery object's attached track of the name: the first stretch of
    // its line, and the object's own direction flag for that stretch.
    bool FindNamedTrack(MapKindBase& object, const std::string& name, uint32_t& stretch, bool& reversed) override;
    // The "Track" object of the clicked stretch's line when its asset is rail
    // track: the one bound to the line, else one made now in the world's
    // script context (class "Track" of "track.gsl") and kept while the line
    // stands. Null for other track, a missing stretch or without a context.
    GSRuntime::GSNode* GetRailTrackNode(const Trackpos& position) override;
    // The track objects made here go before the world's script context.
    void ReleaseTrackObjects();

    W2WorldState& World() const { return m_world; }

private:
    // The world's manager's view: server or client while a session runs.
    // The world's natives name no replicated object, so none counts as owned
    // or server-controlled here.
    class ManagerRoles final : public GSOReplicationRoles
    {
    public:
        explicit ManagerRoles(W2WorldState& world) : m_world(world) {}
        Role GetRole() const override;
        bool IsLocallyOwned(const void*) const override { return false; }
        bool IsServerControlled(const void*) const override { return false; }

    private:
        W2WorldState& m_world;
    };

    W2WorldState& m_world;
    ManagerRoles m_managerRoles{m_world};
    const GSOReplicationRoles* m_roles = nullptr;
    // The last native call's objects made by the module parts.
    std::unique_ptr<GSOWorldEditModes> m_editModes;
    std::unique_ptr<GSOWorldDriverCamera> m_driverCamera;
    std::unique_ptr<GSOWorldActiveCamera> m_activeCamera;
    std::unique_ptr<AssetRestrictionList> m_restriction;
    KUID m_restrictedSession = KUID::Null();
    const void* m_closeAsked = nullptr; // the driver module already asked to close
    // Track objects made for lines, by line; an entry whose line went (its
    // binding gone) is dropped at the next look-up.
    std::map<const TrackGraphLine*, std::unique_ptr<GSRuntime::GSGameObject>> m_trackObjects;
};
