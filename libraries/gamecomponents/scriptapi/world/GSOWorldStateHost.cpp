/*
 * Answers the World natives by looking things up afresh in the running world's members, services
 * and installed hooks, keeping little state of its own. What lies above the script classes is
 * reached through four process-wide pointers set by the Install methods; while one is null, the
 * matching query gives null, false or kNoFocusTrain. Editing tools and cameras made for a native
 * call are owned here and replaced by the next request of the same kind. Reloads and module
 * changes are posted to the world as jobs. The restriction begun for a session limits the asset
 * kind, consist and vehicle size queries.
 */
#include "world/GSOWorldStateHost.h"
#include "world/GSODriverCommand.h"
#include "world/GSOWorldDriverLists.h"

#include "Objects.h"
#include "graph/TrackWorldMembers.h"
#include "ground/GroundWorldMember.h"
#include "kinds/SpecKinds.h"
#include "member/W2ReplicationMember.h"
#include "persistence/W2AssetServices.h"
#include "signals/MOSignal.h"
#include "scenery/MOSceneryWithTrack.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "context/GSGameObject.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "log/ZelLogChannel.h"
#include "router/GSRouter.h"
#include "script/TrackScriptNatives.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "library/GSClass.h"
#include "spec/HolvarBaseSpec.h"
#include "state/VehicleRegistry.h"
#include "state/W2WorldState.h"
#include "state/WorldClock.h"
#include "specs/ConsistAssetSpec.h"
#include "train/TrainList.h"
#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterElementString.h"
#include "kuid/KUIDSet.h"
#include "state/W2WorldServices.h"
#include "train/TrainControls.h"
#include "train/TrainVehicle.h"
#include "state/W2WorldSettings.h"
#include "restrictions/AssetRestrictionList.h"
#include "world/GSOWorldEnvironment.h"

#include <atomic>

namespace GSOWorldStateHostLocal {

// These may be stored from another thread while the world thread reads them, so a user loads one
// once into a local, tests that and calls through it; a second load could return null after the
// test had passed.
std::atomic<GSOWorldStateHost::TrainListFinder> g_trainListFinder{nullptr};
std::atomic<GSOWorldModuleParts*> g_moduleParts{nullptr};
std::atomic<GSOWorldStateHost::VehicleSizeFinder> g_vehicleSizeFinder{nullptr};
std::atomic<GSOWorldStateHost::VehicleDeleter> g_vehicleDeleter{nullptr};

template <typename Spec>
bool LoadsAs(const KUID& kuid)
{
    // A null KUID is refused before the services are asked. The spec reference lasts only for the
    // test, so the caller learns the kind but holds nothing.
    return !kuid.IsNull() && bool(W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<Spec>));
}

} // namespace GSOWorldStateHostLocal

GSOWorldStateHost::GSOWorldStateHost(W2WorldState& world) : m_world(world) {}

GSOWorldStateHost::~GSOWorldStateHost() = default;

void GSOWorldStateHost::BeginAssetRestriction(const KUID& session)
{
    // A further call destroys the earlier list, so a pointer from GetAssetRestriction must not be
    // kept across it.
    m_restriction = std::make_unique<AssetRestrictionList>();
    m_restriction->Build(session);
    m_restrictedSession = session;
}

bool GSOWorldStateHost::IsAllowedBySession(const KUID& kuid) const
{
    const AssetRestrictionList* list = GetAssetRestriction();
    // No list in effect means no limit, so a null KUID passes too; GetAssetKind and LoadConsist
    // therefore test for null themselves.
    return !list || list->IsAllowed(kuid);
}

const AssetRestrictionList* GSOWorldStateHost::GetAssetRestriction() const
{
    return IsAssetRestrictionInEffect() ? m_restriction.get() : nullptr;
}

bool GSOWorldStateHost::IsAssetRestrictionInEffect() const
{
    if (!m_restriction || !m_restriction->IsInEffect())
        return false;
    const W2WorldStateLoadSave* loadSave = m_world.GetLoadSave();
    const SpecReference* held = loadSave ? &loadSave->GetSessionSpec() : nullptr;
    // Comparing KUIDs ties the list to its session without deleting it. With a list built for
    // session A, holding session B turns the restriction off, and holding A again turns it back
    // on.
    return held && *held && (*held)->GetKUID() == m_restrictedSession;
}

void GSOWorldStateHost::SetLegacyAllowDriverlessTrains(bool allow)
{
    if (W2WorldSettings* settings = m_world.GetWorldSettings())
        settings->SetLegacyAllowDriverlessTrains(allow);
}

bool GSOWorldStateHost::GetLegacyAllowDriverlessTrains() const
{
    const W2WorldSettings* settings = m_world.GetWorldSettings();
    return settings && settings->GetLegacyAllowDriverlessTrains();
}

void GSOWorldStateHost::SetDerailLevel(int32_t level)
{
    if (W2WorldSettings* settings = m_world.GetWorldSettings())
        settings->SetDerailLevel(level);
}

bool GSOWorldStateHost::IsDriverModuleRunning() const
{
    return m_world.GetDriverModule() != nullptr;
}

bool GSOWorldStateHost::IsEditorModuleRunning() const
{
    return m_world.GetEditorModule() != nullptr;
}

GSOWorldEditModes* GSOWorldStateHost::GetEditModes()
{
    // Ends the object handed out by the previous call, even when no new one is made, so a caller
    // must not keep the pointer beyond its native call. GetDriverCamera and GetActiveCamera work
    // the same way.
    m_editModes.reset();
    // With both modules running, the editor's tools are the ones given.
    W2InterfaceModuleHooks* module = m_world.GetEditorModule() ? m_world.GetEditorModule() : m_world.GetDriverModule();
    GSOWorldModuleParts* parts = GSOWorldStateHostLocal::g_moduleParts.load();
    if (module && parts)
        m_editModes = parts->MakeEditModes(*module);
    return m_editModes.get();
}

GSOWorldEnvironment* GSOWorldStateHost::GetEnvironment()
{
    return dynamic_cast<GSOWorldEnvironment*>(m_world.GetMember(W2WorldMemberKind::Environment));
}

const GSOWorldEnvironment* GSOWorldStateHost::GetEnvironment() const
{
    return dynamic_cast<const GSOWorldEnvironment*>(m_world.GetMember(W2WorldMemberKind::Environment));
}

GSOWorldSounds* GSOWorldStateHost::GetSounds()
{
    return dynamic_cast<GSOWorldSounds*>(m_world.GetMember(W2WorldMemberKind::WorldSound));
}

GSOWorldDriverCamera* GSOWorldStateHost::GetDriverCamera()
{
    m_driverCamera.reset();
    W2InterfaceModuleHooks* driver = m_world.GetDriverModule();
    GSOWorldModuleParts* parts = GSOWorldStateHostLocal::g_moduleParts.load();
    if (driver && parts)
        m_driverCamera = parts->MakeDriverCamera(*driver, m_world);
    return m_driverCamera.get();
}

GSOWorldActiveCamera* GSOWorldStateHost::GetActiveCamera()
{
    m_activeCamera.reset();
    W2InterfaceModuleHooks* driver = m_world.GetDriverModule();
    GSOWorldModuleParts* parts = GSOWorldStateHostLocal::g_moduleParts.load();
    // A driver module that has no camera leaves the result null; the world camera is taken only
    // when no driver module runs, and without installed parts neither is made.
    if (driver && parts)
        m_activeCamera = parts->MakeActiveCamera(*driver);
    // Without a driving module: the camera the world is seen through.
    else if (parts)
        m_activeCamera = parts->MakeWorldCamera(m_world);
    return m_activeCamera.get();
}

uint32_t GSOWorldStateHost::GetDriverFocusTrainId() const
{
    W2InterfaceModuleHooks* driver = m_world.GetDriverModule();
    GSOWorldModuleParts* parts = GSOWorldStateHostLocal::g_moduleParts.load();
    return driver && parts ? parts->GetFocusTrainId(*driver) : kNoFocusTrain;
}

void GSOWorldStateHost::InstallModuleParts(GSOWorldModuleParts* parts)
{
    GSOWorldStateHostLocal::g_moduleParts.store(parts);
}

void GSOWorldStateHost::RequestCloseDriverModule()
{
    const void* driver = m_world.GetDriverModule();
    // The address is only compared, not read through, and repeated requests for the same module
    // post one job.
    if (!driver || driver == m_closeAsked)
        return;
    m_closeAsked = driver;
    // The job captures the world's pointer and not this host, and the module is changed when the
    // job runs, not under the script that asked.
    W2WorldState* world = &m_world;
    world->PostJob([world] { world->LoadMenuUserInterface(KUID::Null()); });
}

bool GSOWorldStateHost::GetHeldSpec(KUID& out) const
{
    const W2WorldStateLoadSave* loadSave = m_world.GetLoadSave();
    if (!loadSave)
        return false;
    // With both held, the session's spec hides the route's. On failure out stays as the caller set
    // it.
    const SpecReference& held = loadSave->GetSessionSpec() ? loadSave->GetSessionSpec() : loadSave->GetRouteSpec();
    if (!held)
        return false;
    out = held->GetKUID();
    return true;
}

bool GSOWorldStateHost::PostCommand(const GSOWorldCommand& command)
{
    W2WorldState* world = &m_world;
    // Copied because the job may run after the caller's command is gone.
    const KUID kuid = command.kuid;
    switch (command.kind) {
    case GSOWorldCommand::Kind::ReloadSession:
        return world->PostJob([world, kuid] {
            // The kind is looked up when the job runs. Whatever does not load as a route, a null
            // KUID included, goes to LoadSession. The caller gets PostJob's answer, which does not
            // tell how the load went.
            if (GSOWorldStateHostLocal::LoadsAs<MapSpec>(kuid))
                world->LoadRoute(kuid);
            else
                world->LoadSession(kuid);
        });
    case GSOWorldCommand::Kind::LoadDriverUserInterface:
        return world->PostJob([world] { world->LoadDriverUserInterface(); });
    }
    return false;
}

bool GSOWorldStateHost::LoadsAsRoute(const KUID& kuid)
{
    return GSOWorldStateHostLocal::LoadsAs<MapSpec>(kuid);
}

bool GSOWorldStateHost::LoadsAsSession(const KUID& kuid)
{
    if (kuid.IsNull())
        return false;
    const SpecReference spec = W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<ProfileSpec>);
    auto* session = spec.As<HolvarBaseSpec>();
    if (!session)
        return false;
    // Asking runs the achievements' scripts of this world; the answer changes
    // nothing here, since a script never loads a session itself.
    session->IsLockedByPrerequisites(&m_world);
    return true;
}

double GSOWorldStateHost::GetElapsedSessionTime() const
{
    const WorldClock* clock = m_world.GetWorldClock();
    return clock ? clock->GetGameTime() : 0.0;
}

TagContainer GSOWorldStateHost::GetSessionStringTable() const
{
    const W2WorldState::StringTables* tables = m_world.GetStringTables();
    return tables ? tables->tables[2] : TagContainer();
}

Zel::String GSOWorldStateHost::GetLocalPlayerName() const
{
    const ReplicationManager* manager = W2ReplicationMember::Find(m_world);
    return manager ? Zel::String(manager->GetLocalName().c_str()) : Zel::String();
}

LayerTable* GSOWorldStateHost::GetLayerTable()
{
    return TrackWorldMembers::GetLayerTable(m_world);
}

TrainList* GSOWorldStateHost::GetTrainList()
{
    const TrainListFinder finder = GSOWorldStateHostLocal::g_trainListFinder.load();
    return finder ? finder(m_world) : nullptr;
}

void GSOWorldStateHost::InstallTrainListFinder(TrainListFinder finder)
{
    GSOWorldStateHostLocal::g_trainListFinder.store(finder);
}

bool GSOWorldStateHost::DeleteVehicle(MapKindBase& object)
{
    const VehicleDeleter deleter = GSOWorldStateHostLocal::g_vehicleDeleter.load();
    return deleter && deleter(m_world, object);
}

void GSOWorldStateHost::InstallVehicleDeleter(VehicleDeleter deleter)
{
    GSOWorldStateHostLocal::g_vehicleDeleter.store(deleter);
}

GSOReplicationRoles::Role GSOWorldStateHost::ManagerRoles::GetRole() const
{
    const ReplicationManager* manager = W2ReplicationMember::Find(m_world);
    if (!manager || !manager->InSession())
        return Role::None;
    return manager->IsServer() ? Role::Server : Role::Client;
}

void GSOWorldStateHost::OnLayerVisibilityChanged(uint8_t id)
{
    if (Objects* objects = GetObjectList())
        objects->GetList().ForEach([id](WorldListItem* item) {
            auto* object = dynamic_cast<MapKindBase*>(item);
            // Either layer counts: an object on layer 3 with secondary layer 7 is evaluated again
            // when 3 or 7 changes, but not when 5 does.
            if (object && (object->GetLayer() == id || object->GetSecondaryLayer() == id))
                object->UpdateLayerState();
        });
    // The track of the layer joins or leaves the spatial hierarchy.
    if (WorldCel* cel = TrackWorldMembers::GetWorldCel(m_world))
        cel->OnLayerVisibilityChanged(id);
    // The module is told last, so its refresh finds the objects and the track already updated.
    W2InterfaceModuleHooks* module = m_world.GetEditorModule() ? m_world.GetEditorModule() : m_world.GetDriverModule();
    GSOWorldModuleParts* parts = GSOWorldStateHostLocal::g_moduleParts.load();
    if (module && parts)
        parts->OnLayersChanged(*module);
}

Objects* GSOWorldStateHost::GetObjectList()
{
    return Objects::Find(&m_world);
}

std::vector<MapKindBase*> GSOWorldStateHost::CollectVehicles()
{
    std::vector<MapKindBase*> vehicles;
    if (const VehicleRegistry* registry = m_world.GetVehicleRegistry())
        for (WorldVehicle* vehicle : registry->Vehicles()) {
            // A registered vehicle that is no map object, or has no script class, is left out
            // silently, so the result can be shorter than the registry.
            auto* object = dynamic_cast<MapKindBase*>(vehicle);
            const GSRuntime::GSClass* cls = object ? object->ScriptClass() : nullptr;
            if (cls && cls->IsA("Vehicle"))
                vehicles.push_back(object);
        }
    return vehicles;
}

std::vector<MapKindBase*> GSOWorldStateHost::GetSignals()
{
    std::vector<MapKindBase*> signals;
    if (Objects* objects = GetObjectList())
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* signal = dynamic_cast<MOSignal*>(item))
                signals.push_back(signal);
        });
    return signals;
}

Ground* GSOWorldStateHost::GetGround()
{
    return GroundWorldMember::FindGround(m_world);
}

bool GSOWorldStateHost::FindNamedTrack(MapKindBase& object, const std::string& name, uint32_t& stretch, bool& reversed)
{
    auto* scenery = dynamic_cast<MOSceneryWithTrack*>(&object);
    uint8_t flags = 0;
    const TrackGraphLine* line = scenery ? scenery->FindAttachedTrack(name, &flags) : nullptr;
    // A line whose start stretch is kNone counts as not found, and neither output is written then.
    if (!line || line->GetStartStretch() == TrackGraphLine::kNone)
        return false;
    stretch = line->GetStartStretch();
    // Only the lowest bit is the direction: flags of 1 or 3 give true, 0 or 2 give false.
    reversed = (flags & 1u) != 0;
    return true;
}

GSRuntime::GSNode* GSOWorldStateHost::GetRailTrackNode(const Trackpos& position)
{
    TrackStretch* stretch = position.GetStretch();
    TrackSpecMarks marks;
    if (!stretch || !stretch->GetTrackSpecMarks(marks) || !marks.isTrack)
        return nullptr;
    TrackGraphLine* line = stretch->EnsureGraphLine();
    if (!line)
        return nullptr;
    // Drops objects whose binding no longer names their line. The key may point to a line that is
    // gone, so it is only compared, never read through. Erase returns the next entry, which keeps
    // the walk valid.
    for (auto it = m_trackObjects.begin(); it != m_trackObjects.end();)
        it = TrackScriptNatives::LineOf(it->second.get()) == it->first ? std::next(it) : m_trackObjects.erase(it);
    // The binding decides, not m_trackObjects, so an object this host did not make is returned as
    // well when it is bound to the line.
    if (auto* bound = dynamic_cast<GSRuntime::GSGameObject*>(TrackScriptNatives::ObjectOf(line)))
        return bound;
    HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(m_world);
    GSRuntime::GSLibrary* library = GSMachine::Get().GetLibraryByName("track.gsl");
    GSRuntime::GSClass* cls = library ? library->FindClass("Track") : nullptr;
    if (!context || !context->Router() || !cls) {
        Zel::LogWarning("GSOWorldStateHost::GetRailTrackNode> no \"Track\" class or script context for stretch %d",
                        position.stretchId);
        return nullptr;
    }
    auto object = std::make_unique<GSRuntime::GSGameObject>();
    // The class is set before the router gets the node. If either step fails, the unique_ptr
    // deletes the object, and as it is not bound yet, a later call cannot find it and tries again.
    if (!object->SetScriptClass(cls, context) || !context->Router()->AddNode(object.get()))
        return nullptr;
    TrackScriptNatives::Bind(object.get(), line);
    // The map owns the object; the caller's pointer lasts until the entry is dropped by a later
    // call or by ReleaseTrackObjects.
    return m_trackObjects.insert_or_assign(line, std::move(object)).first->second.get();
}

void GSOWorldStateHost::ReleaseTrackObjects()
{
    // Unbound while the objects still live: clearing the map destroys them, and a binding left
    // behind would lead a later look-up to a dead object.
    for (auto& [line, object] : m_trackObjects)
        TrackScriptNatives::Unbind(object.get());
    m_trackObjects.clear();
}

GSOWorldHost::AssetKind GSOWorldStateHost::GetAssetKind(const KUID& kuid)
{
    if (kuid.IsNull() || !IsAllowedBySession(kuid))
        return AssetKind::Missing;
    W2AssetServices& assets = W2AssetServices::Get();
    if (assets.GetSpec(kuid, &SpecTypeTestFor<DriverCommandSpec>))
        return AssetKind::DriverCommand;
    if (assets.GetSpec(kuid, &SpecTypeTestFor<DriverSpec>))
        return AssetKind::Driver;
    if (const SpecReference rule = assets.GetSpec(kuid, &SpecTypeTestFor<ScenarioBehaviorSpec>)) {
        auto* spec = dynamic_cast<HolvarBaseSpec*>(rule.Get());
        const GSRuntime::GSClass* cls = spec ? spec->GetGSClass() : nullptr;
        // A rule spec without a script class is reported as RuleOfOtherClass, not as Missing.
        return cls && cls->IsA("ScenarioBehavior") ? AssetKind::Rule : AssetKind::RuleOfOtherClass;
    }
    // The null argument asks for a spec of whatever kind, so this test has to stay last; placed
    // earlier it would answer Other for commands, drivers and rules alike.
    return assets.GetSpec(kuid, nullptr) ? AssetKind::Other : AssetKind::Missing;
}

DriverCommandList* GSOWorldStateHost::GetDriverCommandList()
{
    return GSOWorldDriverLists::GetCommandList(m_world);
}

GSRuntime::GSObjectReference* GSOWorldStateHost::GetDriverCommandObject(DriverCommand& command)
{
    return dynamic_cast<GSODriverCommand*>(&command);
}

DriverCharacterList* GSOWorldStateHost::GetDriverCharacterList()
{
    return GSOWorldDriverLists::GetDriverList(m_world);
}

GSRuntime::GSObjectReference* GSOWorldStateHost::GetDriverObject(DriverScript& driver)
{
    return GSOWorldDriverLists::GetDriverObject(m_world, driver);
}

BehaviorList* GSOWorldStateHost::GetBehaviorList()
{
    return GSOWorldDriverLists::GetRuleList(m_world);
}

GSRuntime::GSObjectReference* GSOWorldStateHost::GetRuleObject(ScenarioBehavior& rule)
{
    return GSOBehaviorScript::ObjectOf(rule);
}

bool GSOWorldStateHost::GetVehicleSpecSize(const KUID& kuid, VehicleSize& size)
{
    const VehicleSizeFinder finder = GSOWorldStateHostLocal::g_vehicleSizeFinder.load();
    // A null KUID does not reach the finder; in that case, as without a finder, size stays
    // untouched.
    return finder && !kuid.IsNull() && finder(GetAssetRestriction(), kuid, size);
}

void GSOWorldStateHost::InstallVehicleSizeFinder(VehicleSizeFinder finder)
{
    GSOWorldStateHostLocal::g_vehicleSizeFinder.store(finder);
}

void GSOWorldStateHost::OnScriptTrainCreated(TrainControls& train)
{
    // The numbers come first, so a delayed initialisation that reads them finds them set.
    train.RenumberVehicles(true);
    W2WorldScriptServices::Get().RunDelayedInits(m_world);
}

bool GSOWorldStateHost::IsVehicleHidden(TrainVehicle& vehicle)
{
    // A vehicle that is no map object counts as not hidden.
    const auto* object = dynamic_cast<const MapKindBase*>(&vehicle);
    return object && object->IsHidden();
}

std::string GSOWorldStateHost::GetAssetName(const KUID& kuid)
{
    if (kuid.IsNull())
        return std::string();
    const CXString name = W2AssetServices::Get().GetAssetName(kuid);
    // Text can be null, and a std::string must not be built from a null pointer.
    return name.Text() ? std::string(name.Text()) : std::string();
}

std::vector<KUID> GSOWorldStateHost::FindSavedConsists(const std::string* name)
{
    using Bool = KOBFilterElementBool;
    KOBFilterElementGroup filter;
    // Conditions given to Add have to hold and those given to AddNot must not, so a single fault
    // is enough to leave an asset out.
    for (const int32_t status :
         {Bool::kLocal, Bool::kLocallyAvailable, Bool::kCompatible, Bool::kLocallyEnabled, Bool::kListingPrivilege})
        filter.Add(new Bool(status));
    filter.Add(new KOBFilterElementString(KOBFilterElementString::kCategoryList, Zel::PString("CN")));
    for (const int32_t fault : {Bool::kFaulty, Bool::kHasMissingDependencies, Bool::kHasFaultyDependencies, Bool::kObsolete})
        filter.AddNot(new Bool(fault));
    // Null means whatever name; a pointer to an empty string still adds the condition.
    if (name)
        filter.Add(new KOBFilterElementString(KOBFilterElementString::kAssetName, Zel::PString(name->c_str())));
    KUIDSet found;
    filter.FindMatchingAssets(found);
    return std::vector<KUID>(found.begin(), found.end());
}

bool GSOWorldStateHost::LoadConsist(const KUID& kuid, std::vector<TrainConsistEntry>& vehicles)
{
    if (kuid.IsNull() || !IsAllowedBySession(kuid))
        return false;
    const SpecReference spec = W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<ConsistSpec>);
    const auto* consist = dynamic_cast<const ConsistAssetSpec*>(spec.Get());
    if (!consist)
        return false;
    // Cleared only once the consist has loaded, so a failure leaves the caller's entries alone,
    // while a consist without vehicles gives an empty list and true.
    vehicles.clear();
    // The direction is turned round on the way: a vehicle stored as reversed gets false in its
    // entry's last field.
    for (const ConsistAssetSpec::Vehicle& v : consist->GetVehicles())
        vehicles.push_back({v.vehicle, v.runningNumber, !v.reversed});
    return true;
}
