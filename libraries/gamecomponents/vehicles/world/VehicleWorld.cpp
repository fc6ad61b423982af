/*
 * Joins a world's vehicles to the services around them: the registry that steps them, the trains
 * it owns, ground for derailed bodies, scripts, sounds and navigation points. Replication services
 * and the editor maker are installed for the whole program and read once as each world is made.
 * Product queues have two separate ties, one to a replication host and one to visuals on the
 * owner's meshes, each with its own record here. Both ties are undone in the destructor before the
 * members go.
 */
#include "world/VehicleWorld.h"

#include "MeshObject.h"
#include "PlatformPhysics.h"
#include "QueueReplication.h"
#include "world/MeshQueueVisualHost.h"
#include "spec/HolvarBaseSpec.h"
#include "index/AssetIndex.h"
#include "modules/W2WindowSystem.h"
#include "products/GSOProductQueue.h"
#include "driver/DriverScript.h"
#include "world/GSOWorldDriverLists.h"
#include "navpoints/NavPoints.h"
#include "world/VehicleWorldEditor.h"
#include "state/VehicleRegistry.h"
#include "state/W2WorldState.h"
#include "train/TrainControls.h"
#include "train/TrainWorld.h"
#include "library/GSClass.h"
#include "router/GSMessage.h"
#include "vehicle/MOVehicle.h"

#include <algorithm>
#include <cmath>
#include <atomic>

namespace {

// Shared by all worlds and atomic, so an install and a world's construction may happen on
// different threads.
std::atomic<VehicleWorld::ReplicationServices*> g_replication{nullptr};
std::atomic<VehicleWorld::EditorMaker> g_editorMaker{nullptr};

} // namespace

void VehicleWorld::InstallReplicationServices(ReplicationServices* services)
{
    g_replication.store(services);
}

VehicleWorld::ReplicationServices* VehicleWorld::GetReplicationServices()
{
    return g_replication.load();
}

void VehicleWorld::InstallEditorMaker(EditorMaker maker)
{
    g_editorMaker.store(maker);
}

VehicleWorld::VehicleWorld(W2WorldState* world, WorldCel* cel, TrackCircuitBlockManager* circuits, TrainWorld* trains)
    : ReplicatedKindWorld(world, cel, circuits), m_trains(trains)
{
    // A world state lends its registry; without one this object makes and owns its own, so
    // m_registry is never null after this block.
    m_registry = world ? world->GetVehicleRegistry() : nullptr;
    if (!m_registry) {
        m_ownRegistry = std::make_unique<VehicleRegistry>(world);
        m_registry = m_ownRegistry.get();
    }
    if (world)
        if (const EditorMaker maker = g_editorMaker.load()) {
            // The owner is kept apart from the public pointer: setting editor by hand later does
            // not destroy the one made here.
            m_ownEditor = maker(*world);
            editor = m_ownEditor.get();
        }
    // The services found here are remembered, so the destructor tells the same ones even if others
    // were installed in between.
    if (world)
        if ((m_replication = g_replication.load()))
            m_replication->OnVehicleWorldMade(*this);
}

VehicleWorld::~VehicleWorld()
{
    // The services told of the start are told of the end.
    if (m_replication)
        m_replication->OnVehicleWorldEnding(*this);
    SetQueueReplication(nullptr);
    // Queues still linked take their visuals off their owners' meshes first.
    for (auto& [queue, host] : m_visualHosts)
        if (auto* scripted = dynamic_cast<GSOProductQueue*>(const_cast<ProductQueue*>(queue))) {
            scripted->RemoveAllVisuals();
            // The queue holds a plain pointer to its host, so it is cleared before the map frees
            // the hosts below. The visuals go first, while the host is still set.
            scripted->SetVisualHost(nullptr);
        }
    m_visualHosts.clear();
    // Trains are destroyed here, while the registry and the editor still stand.
    m_trainList.clear();
}

std::unique_ptr<TrainSound> VehicleWorld::CreateTrainSound(const TrainSoundRequest& request, TrainVehicle& at)
{
    auto* vehicle = dynamic_cast<MOVehicle*>(&at);
    return sounds && vehicle ? sounds->CreateTrainSound(request, *vehicle) : nullptr;
}

void VehicleWorld::TriggerSoundEvent(const char* event)
{
    if (editor) {
        editor->TriggerSoundEvent(event);
        return;
    }
    W2WorldState* state = GetWorldState();
    if (W2WindowSystem* windows = state ? state->GetWindowSystem() : nullptr)
        windows->TriggerSoundEvent(event);
}

NavPoints* VehicleWorld::GetNavPoints() const
{
    return navPoints ? navPoints : NavPoints::Find(GetWorldState());
}

void VehicleWorld::OnTrainAtObject(const TracksideTrain& train, MOTrackside& object)
{
    NavPoints* nav = GetNavPoints();
    if (!nav || object.GetId() == kWorldNoId)
        return;
    // The train is known by identity only: its vehicles are those of this
    // world whose train it is.
    NavTrain names;
    for (WorldVehicle* v : m_registry->Vehicles())
        if (auto* vehicle = dynamic_cast<MOVehicle*>(v))
            if (train.identity && static_cast<const void*>(vehicle->GetTrain()) == train.identity)
                names.vehicleNames.push_back(vehicle->GetDisplayName());
    // Sent even when no vehicle matched; the name list is then empty.
    nav->NotifyObjectReached(object.GetId(), &names, train.stopped);
}

void VehicleWorld::StepVehicles(float dt)
{
    // A paused world still updates its registry, with a step of 0 and the flag set, so the
    // registry can tell a pause from a very short frame.
    m_registry->Update(paused ? 0.0f : dt, paused);
}

void VehicleWorld::PostVehicleMessage(MOVehicle& from, const char* minor, bool toSelf)
{
    if (!from.HasRouter())
        return;
    if (GSRuntime::GSMessage* message =
            from.RequestMessageByName("Vehicle", minor, toSelf ? uint32_t(from.GetScriptNode()) : 0u, 0)) {
        from.PostMessage(message);
        // Gives up the reference taken by the request, once the message is posted.
        message->Release();
    }
}

// Does nothing here; a derived world overrides it to take the vehicle.
void VehicleWorld::AddToObjects(MOVehicle&) {}

// With an actor's top at 2.0 and terrain at 2.5 the answer is 2.5 with kTerrainFriction; with
// terrain at 1.5 the actor's height and friction stay.
bool VehicleWorld::FindGround(const vx::Vec3& point, float& height, float& friction) const
{
    bool found = vx::FreeBody::FindGround(point, ground, height, friction);
    if (!terrainHeight)
        return found;
    // The point is relative to the render origin, so it becomes an offset in the origin's cell and
    // is then normalised, as it may lie past that cell's edge.
    WorldCoordinate at(renderOrigin.x, renderOrigin.y, point.x, point.y, point.z);
    at.NormaliseIfNeeded();
    float terrain = 0.0f;
    // Only terrain under the probe counts, as a ray cast down from there finds it.
    if (!terrainHeight(at, terrain) || !std::isfinite(terrain) || terrain > point.z + vx::FreeBody::kProbe)
        return found;
    // found is tested first because height holds no answer when no actor was hit.
    if (!found || terrain > height) {
        height = terrain;
        friction = kTerrainFriction;
    }
    return true;
}

void VehicleWorld::SetVehicleLabels(bool on)
{
    // Read, changed and written back so that the other label switches keep their values.
    MapKindLabelOptions options = GetLabelOptions();
    options.vehicles = on;
    SetLabelOptions(options);
    // Settings not loaded yet read as their default: a read would wait for them on the world's thread.
    showsDriverNames = on && (!AssetIndex::Global().AreSettingsLoaded() ||
                              KOBGetSettingBool("general", "multiplayer-names", true));
}

TrainControls* VehicleWorld::AdoptTrain(std::unique_ptr<TrainControls> train)
{
    m_trainList.push_back(std::move(train));
    // The pointer stays good as the list grows, since growth moves only the owning pointers and
    // not the trains.
    return m_trainList.back().get();
}

void VehicleWorld::ReleaseTrain(TrainControls& train)
{
    const auto it = std::find_if(m_trainList.begin(), m_trainList.end(),
                                 [&](const std::unique_ptr<TrainControls>& t) { return t.get() == &train; });
    // Erasing destroys the train, so the caller's reference is dead afterwards. A train that is
    // not in this list is left alone.
    if (it != m_trainList.end())
        m_trainList.erase(it);
}

int32_t VehicleWorld::TrainPriority(const TrainControls& train) const
{
    // An active driver settles the answer alone: without an order it gives 3, whatever the
    // vehicles report.
    if (TrainDriver* driver = train.GetActiveDriver()) {
        if (driver->IsRunningReadyCommand())
            return 6;
        return driver->HasCurrentCommand() ? 5 : 3;
    }
    if (train.GetDriverCount(true) > 0)
        return 3;
    for (const TrainVehicle* vehicle : train.GetVehicles())
        if (const auto* own = dynamic_cast<const MOVehicle*>(vehicle); own && own->HasDriverPresent())
            return 2;
    return 1;
}

bool VehicleWorld::IsRunningNumberUsed(int32_t number) const
{
    const auto it = m_usedNumbers.find(number);
    return it != m_usedNumbers.end() && it->second > 0;
}

// Counts users rather than keeping a flag: if two vehicles use 12 and one lets go, the count falls
// from 2 to 1 and 12 is still used. Letting go of an unused number makes -1, which is erased at
// once, so no negative count remains to swallow a later use.
void VehicleWorld::UseRunningNumber(int32_t number, bool used)
{
    int32_t& count = m_usedNumbers[number];
    count += used ? 1 : -1;
    if (count <= 0)
        m_usedNumbers.erase(number);
}

// Null when any link is absent: a vehicle, a seated driver with a script, a world, or a made
// object whose class is a DriverCharacter.
GSRuntime::GSObjectReference* VehicleWorld::GetDriverScriptObject(MapKindBase& object)
{
    auto* vehicle = dynamic_cast<MOVehicle*>(&object);
    auto* driver = vehicle ? dynamic_cast<DriverScript*>(vehicle->GetDriverCharacter()) : nullptr;
    W2WorldState* world = object.GetWorld();
    GSRuntime::GSGameObject* made = driver && world ? GSOWorldDriverLists::GetDriverObject(*world, *driver) : nullptr;
    GSRuntime::GSClass* cls = made ? made->ScriptClass() : nullptr;
    return cls && cls->IsA("DriverCharacter") ? made : nullptr;
}

std::vector<std::unique_ptr<ProductQueue>> VehicleWorld::CreateProductQueues(const TagContainer& queues)
{
    // Made before the script context: each takes its class there when first handed out.
    std::vector<std::unique_ptr<ProductQueue>> made;
    // A vector of derived owners does not convert to one of base owners, so each queue is moved
    // over singly, in the same order.
    for (std::unique_ptr<GSOProductQueue>& queue : GSOProductQueue::MakeAll(queues))
        made.push_back(std::move(queue));
    return made;
}

void VehicleWorld::AttachProductQueue(MapKindBase& owner, ProductQueue& queue, uint8_t sub)
{
    auto* scripted = dynamic_cast<GSOProductQueue*>(&queue);
    const MapKindReplicationId id = MapKindReplication::ListId(owner);
    // An owner without a list id has nothing to name the queue by, so its queue stays unattached.
    if (!m_queues || !scripted || id.IsNull())
        return;
    // A vehicle's queues replicate as vehicle data.
    const bool vehicle = dynamic_cast<MOVehicle*>(&owner) != nullptr;
    // Recorded only when the host accepts the queue, so a later detach touches only queues the
    // host has.
    if (m_queues->Attach(*scripted, ReplicationID{id.listKey, uint32_t(id.objectId), sub}, vehicle))
        m_attachedQueues.insert(&queue);
}

void VehicleWorld::DetachProductQueue(ProductQueue& queue)
{
    // The record is erased first, which makes a second detach, or one of a queue never attached,
    // do nothing.
    if (!m_attachedQueues.erase(&queue) || !m_queues)
        return;
    if (auto* scripted = dynamic_cast<GSOProductQueue*>(&queue))
        m_queues->Detach(*scripted);
}

void VehicleWorld::LinkProductQueue(MapKindBase& owner, ProductQueue& queue)
{
    auto* scripted = dynamic_cast<GSOProductQueue*>(&queue);
    MeshObject* meshes = owner.GetScriptMeshObject();
    // A queue has at most one visual host; linking it again changes nothing until it is unlinked.
    if (!scripted || !meshes || m_visualHosts.count(&queue))
        return;
    const auto* base = dynamic_cast<const HolvarBaseSpec*>(owner.GetSpecReference().Get());
    const CXString description = base ? base->GetDescription() : CXString("<no spec>");
    auto host = std::make_unique<MeshQueueVisualHost>(*meshes, description.Text() ? description.Text() : "");
    // The host is set before the attachments are linked and the visuals updated, as both steps
    // work on it. Moving the owner into the map does not change the host's address.
    scripted->SetVisualHost(host.get());
    m_visualHosts[&queue] = std::move(host);
    scripted->LinkAttachments();
    scripted->UpdateVisuals();
}

void VehicleWorld::UnlinkProductQueue(ProductQueue& queue)
{
    const auto found = m_visualHosts.find(&queue);
    if (found == m_visualHosts.end())
        return;
    if (auto* scripted = dynamic_cast<GSOProductQueue*>(&queue)) {
        scripted->RemoveAllVisuals();
        scripted->SetVisualHost(nullptr);
    }
    m_visualHosts.erase(found);
}

void VehicleWorld::UnlinkProductQueuesOn(const MeshObject& meshes)
{
    // Gathered before unlinking, because each unlink erases its entry from the map being walked.
    std::vector<const ProductQueue*> on;
    for (const auto& [queue, host] : m_visualHosts)
        if (&host->GetOwner() == &meshes)
            on.push_back(queue);
    // The keys are the queues linked here, which are not const.
    for (const ProductQueue* queue : on)
        UnlinkProductQueue(*const_cast<ProductQueue*>(queue));
}

MeshQueueVisualHost* VehicleWorld::GetQueueVisualHost(const ProductQueue& queue) const
{
    const auto found = m_visualHosts.find(&queue);
    return found == m_visualHosts.end() ? nullptr : found->second.get();
}

void VehicleWorld::SetQueueReplication(QueueReplication* queues)
{
    // Setting the same host again must return here, or its queues would all be detached.
    if (queues == m_queues)
        return;
    if (m_queues)
        for (ProductQueue* queue : m_attachedQueues)
            if (auto* scripted = dynamic_cast<GSOProductQueue*>(queue))
                m_queues->Detach(*scripted);
    // The queues are forgotten, not handed to the new host; each needs another AttachProductQueue
    // to replicate there.
    m_attachedQueues.clear();
    m_queues = queues;
}
