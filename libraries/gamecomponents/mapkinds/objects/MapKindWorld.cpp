/*
 * Gives map objects one place to ask about the world around them, passing questions on to the mesh
 * object, the world state or its clock and keeping the rest in its own sets and maps. Construction
 * enters it in a process-wide registry under its W2WorldState and destruction takes it out, which
 * lets Find lead from a world state back to it. Objects join sets of raw pointers for time
 * updates, thinning and name labels, so they must leave before they are destroyed. Without a world
 * state, the trigger, signal and turntable lists are its own members and the game clock reads 0.
 */
#include "objects/MapKindWorld.h"

#include "products/ProductQueue.h"
#include "containers/TagContainer.h"
#include "objects/MapKindBase.h"

#include "MeshObject.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "spec/MeshObjectSpecMixin.h"

#include "script/TrackScriptRouting.h"
#include "state/W2WorldState.h"
#include "state/WorldClock.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace MapKindWorldLocal {

struct Registry
{
    // Guards the map itself, not the MapKindWorld objects its entries point to.
    std::mutex mutex;
    std::map<const W2WorldState*, MapKindWorld*> worlds;
};

Registry& Worlds()
{
    // A function-local static is built on first use, under the language's own locking, so a world
    // made during static initialisation still finds a ready registry.
    static Registry registry;
    return registry;
}

} // namespace MapKindWorldLocal

MapKindWorld::MapKindWorld(W2WorldState* world, WorldCel* cel, TrackCircuitBlockManager* circuits)
    : m_world(world), m_cel(cel), m_circuits(circuits)
{
    // Without a world state there is no key, so such an instance is not registered and Find does
    // not return it.
    if (world) {
        MapKindWorldLocal::Registry& r = MapKindWorldLocal::Worlds();
        std::lock_guard<std::mutex> hold(r.mutex);
        r.worlds[world] = this;
    }
}

MapKindWorld::~MapKindWorld()
{
    if (m_world) {
        MapKindWorldLocal::Registry& r = MapKindWorldLocal::Worlds();
        std::lock_guard<std::mutex> hold(r.mutex);
        // A later MapKindWorld for the same state replaces the entry, so the earlier one must not
        // erase its successor's registration when it goes.
        if (r.worlds[m_world] == this)
            r.worlds.erase(m_world);
    }
}

bool MapKindWorld::AreMeshesReady(const MapKindBase& object) const
{
    MeshObject* mesh = object.GetMeshObject();
    MeshObjectSpecMixin* spec = mesh ? mesh->GetMeshSpec() : nullptr;
    // A spec without meshes counts as not ready, the same as meshes still loading.
    if (!spec || spec->GetMeshCount() == 0 || !mesh->AreMeshesLoaded())
        return false;
    // A skinned mesh's points hang from its bones, which its renderable
    // poses: until it is made they are not found, and track laid on them
    // would be taken up.
    for (uint32_t i = 0; i < spec->GetMeshCount(); ++i) {
        MeshTableEntry* e = spec->GetEntry(i);
        // Entries that are missing, not wanted or not opened cannot hold readiness back, and a
        // mesh that already has its renderable is posed. What is left is tested for skinning on
        // its LOD 0.
        if (!e || !mesh->IsMeshWanted(i) || !e->resource.IsOpened() || mesh->GetInstance(i)->renderable)
            continue;
        const CXAutoReference<HolvarIndexedMeshDefinition> level = e->resource.GetLOD(0);
        if (level && level->skinned)
            return false;
    }
    return true;
}

bool MapKindWorld::FindAttachmentPoint(const MapKindBase& object, const std::string& name, float local[3]) const
{
    MeshObject* mesh = object.GetMeshObject();
    // A null mesh object or an empty name skips the search. On a false return local is left as the
    // caller had it.
    W2AttachmentPoint* point = mesh && !name.empty() ? mesh->FindAttachmentPoint(Zel::PString(name.c_str())) : nullptr;
    if (!point)
        return false;
    // The mesh object's points hang from it at their place in its frame,
    // which is the object's.
    const Zel::Vector3 at = point->GetLocalPosition();
    local[0] = at.x, local[1] = at.y, local[2] = at.z;
    return true;
}

bool MapKindWorld::FindAttachmentPointAxis(const MapKindBase& object, const std::string& name, float axis[3]) const
{
    MeshObject* mesh = object.GetMeshObject();
    W2AttachmentPoint* point = mesh && !name.empty() ? mesh->FindAttachmentPoint(Zel::PString(name.c_str())) : nullptr;
    if (!point)
        return false;
    Zel::Vector3 turned;
    point->GetLocalOrientation().Rotate(turned, Zel::Vector3{0.0f, 1.0f, 0.0f});
    axis[0] = turned.x, axis[1] = turned.y, axis[2] = turned.z;
    return true;
}

int32_t MapKindWorld::GetAttachmentPointMesh(const MapKindBase& object, const std::string& name) const
{
    MeshObject* mesh = object.GetMeshObject();
    const MeshObjectSpecMixin* spec = mesh ? mesh->GetMeshSpec() : nullptr;
    if (!spec || name.empty())
        return -1;
    const Zel::PString key(name.c_str());
    // Meshes are tried in index order, so the lowest index wins when several carry the name. A
    // point on mesh 2 gives 2, but one on mesh 0 gives -1, which is also the answer for a point
    // not found.
    for (uint32_t i = 0; i < spec->GetMeshCount(); ++i)
        if (mesh->FindAttachmentPointOnMesh(key, i))
            return i == 0 ? -1 : int32_t(i);
    return -1;
}

JunctionOverlayManager* MapKindWorld::GetJunctionOverlays() const
{
    return m_world ? m_world->GetJunctionOverlays() : nullptr;
}

LabelOverlay* MapKindWorld::GetLabelOverlay() const
{
    return m_world ? m_world->GetLabelOverlay() : nullptr;
}

MapKindWorld* MapKindWorld::Find(const W2WorldState* world)
{
    MapKindWorldLocal::Registry& r = MapKindWorldLocal::Worlds();
    std::lock_guard<std::mutex> hold(r.mutex);
    const auto it = r.worlds.find(world);
    return it == r.worlds.end() ? nullptr : it->second;
}

void MapKindWorld::ToRender(const WorldCoordinate& position, float out[3]) const
{
    // Cells are subtracted as integers before the conversion to float, which keeps precision far
    // from the world's zero. With cell 1000, origin 998 and offset 10 the result is 2 * 720 + 10 =
    // 1450.
    out[0] = float(int32_t(position.cellX) - renderOrigin.x) * WorldCoordinate::kCellSize + position.x;
    out[1] = float(int32_t(position.cellY) - renderOrigin.y) * WorldCoordinate::kCellSize + position.y;
    out[2] = position.z;
}

void MapKindWorld::RequestTimeUpdates(MapKindBase* object)
{
    if (object)
        m_timeUpdates.insert(object);
}

void MapKindWorld::CancelTimeUpdates(MapKindBase* object)
{
    m_timeUpdates.erase(object);
}

void MapKindWorld::RunTimeUpdates(float step)
{
    // An update may add or remove objects: walk a copy, skipping those gone meanwhile.
    const std::vector<MapKindBase*> due(m_timeUpdates.begin(), m_timeUpdates.end());
    // Objects that join during the walk wait for the next run. An object may cancel itself inside
    // OnTimeUpdate: the erase afterwards uses just the pointer's value and finds nothing.
    for (MapKindBase* object : due)
        if (m_timeUpdates.count(object) && !object->OnTimeUpdate(step))
            m_timeUpdates.erase(object);
}

void MapKindWorld::SetEditing(bool editing)
{
    if (editing == m_editing)
        return;
    // Set before the walk, so a layer evaluation that asks IsEditing gets the new state.
    m_editing = editing;
    // Evaluating never joins or leaves another object; a copy all the same.
    const std::vector<MapKindBase*> objects(m_thinning.begin(), m_thinning.end());
    for (MapKindBase* object : objects)
        object->UpdateLayerState();
}

void MapKindWorld::JoinThinning(MapKindBase* object)
{
    if (object)
        m_thinning.insert(object);
}

void MapKindWorld::LeaveThinning(MapKindBase* object)
{
    m_thinning.erase(object);
}

void MapKindWorld::JoinNameLabels(MapKindBase* object)
{
    if (object)
        m_nameLabels.insert(object);
}

void MapKindWorld::LeaveNameLabels(MapKindBase* object)
{
    m_nameLabels.erase(object);
}

bool MapKindWorld::UpdateNameLabels(float step)
{
    // A step may remove objects: walk a copy, skipping those gone meanwhile.
    const std::vector<MapKindBase*> due(m_nameLabels.begin(), m_nameLabels.end());
    bool changed = false;
    // StepNameLabel stands left of the "or" so that it runs for each label; the other way round,
    // the first change would short-circuit the steps of the labels after it.
    for (MapKindBase* object : due)
        if (m_nameLabels.count(object))
            changed = object->StepNameLabel(step) || changed;
    return changed;
}

WorldUpdateList& MapKindWorld::Triggers()
{
    WorldUpdateList* list = m_world ? m_world->GetTriggers() : nullptr;
    // Callers get a usable list in either case, so linking and updating need no check for a world
    // state.
    return list ? *list : m_ownTriggers;
}

void MapKindWorld::UpdateTriggers(float step)
{
    WorldUpdateList& list = Triggers();
    for (WorldUpdateNode* node = list.First(); node;) {
        // The successor is read before the node can be unlinked, since unlinking takes the node
        // out of the chain being walked. A node leaves the list by answering false.
        WorldUpdateNode* next = WorldUpdateList::Next(node);
        if (!node->UpdateNode(step))
            list.Unlink(node);
        node = next;
    }
}

WorldUpdateList& MapKindWorld::Signals()
{
    WorldUpdateList* list = m_world ? m_world->GetSignals() : nullptr;
    return list ? *list : m_ownSignals;
}

uint32_t MapKindWorld::UpdateSignals(float step)
{
    // The leading :: is needed because the member of the same name hides the free function that
    // does the stepping.
    return ::UpdateSignals(Signals(), step);
}

WorldUpdateList& MapKindWorld::Turntables()
{
    WorldUpdateList* list = m_world ? m_world->GetTurntables() : nullptr;
    return list ? *list : m_ownTurntables;
}

void MapKindWorld::UpdateTurntables(float step)
{
    ::UpdateTurntables(Turntables(), step);
}

bool MapKindWorld::CallScriptSoup(MapKindBase& object, const char* signature, TagContainer& result)
{
    return object.CallKindScriptSoup(signature, result);
}

bool MapKindWorld::CallScriptWithText(MapKindBase& object, const char* signature, const std::string& text)
{
    return object.CallKindScriptWithText(signature, text);
}

bool MapKindWorld::IsClockPaused() const
{
    const WorldClock* clock = m_world ? m_world->GetWorldClock() : nullptr;
    // Without a world state or a clock the answer is false, so time does not count as paused.
    return clock && !clock->IsRunning();
}

double MapKindWorld::GetGlobalTime() const
{
    const WorldClock* clock = m_world ? m_world->GetWorldClock() : nullptr;
    return clock ? clock->GetGameTime() : 0.0;
}

TriggerRouter* MapKindWorld::GetTriggerRouter(GSRouter* router)
{
    if (!router)
        return nullptr;
    // Indexing makes an empty slot for a router not seen before, and the reference lets the lines
    // below fill it in place. Later calls with the same router get the same object, which this
    // world owns until it is destroyed.
    std::unique_ptr<TriggerRouter>& slot = m_routers[router];
    if (!slot)
        slot = std::make_unique<TrackScriptRouter>(router);
    return slot.get();
}

void MapKindWorld::OnTrainAtObject(const TracksideTrain&, MOTrackside&) {}

bool MapKindWorld::ClaimStretch(uint32_t id, const void* owner)
{
    // An unknown id gets a null slot, which reads as free. If A claims 7, B's claim on 7 fails,
    // and A's second claim succeeds without changing anything.
    const void*& slot = m_stretchOwners[id];
    if (slot && slot != owner)
        return false;
    slot = owner;
    return true;
}

void MapKindWorld::ReleaseStretch(uint32_t id, const void* owner)
{
    const auto it = m_stretchOwners.find(id);
    // A release by anyone but the recorded owner is ignored, which MoveStretchOwner relies on.
    if (it != m_stretchOwners.end() && it->second == owner)
        m_stretchOwners.erase(it);
}

void MapKindWorld::MoveStretchOwner(uint32_t from, uint32_t to, const void* owner)
{
    // Equal ids must stop here, as the unconditional write below would otherwise hand over a
    // stretch that another owner holds.
    if (from == to)
        return;
    // Makes chained renumbering work: when A moves 5 to 6 and B then moves 6 to 7, record 6 is
    // already A's, so B's release leaves it alone and B is entered under 7.
    ReleaseStretch(from, owner);
    // Whatever the new id held was another stretch's, renumbered too.
    m_stretchOwners[to] = owner;
}

const void* MapKindWorld::GetStretchOwner(uint32_t id) const
{
    const auto it = m_stretchOwners.find(id);
    return it == m_stretchOwners.end() ? nullptr : it->second;
}

std::vector<std::unique_ptr<ProductQueue>> MapKindWorld::CreateProductQueues(const TagContainer& queues)
{
    return CreatePlainProductQueues(queues);
}

std::vector<std::unique_ptr<ProductQueue>> MapKindWorld::MakeOwnerQueues(MapKindWorld* world, const TagContainer& queues,
                                                                          size_t expected)
{
    // The world's queues are taken whole or not at all: with 3 expected, a result of 2, or of 3
    // with a null among them, is dropped and plain queues are made instead.
    std::vector<std::unique_ptr<ProductQueue>> made = world ? world->CreateProductQueues(queues)
                                                            : CreatePlainProductQueues(queues);
    // The definitions name the queues: one each, or plain ones.
    if (made.size() != expected || std::find(made.begin(), made.end(), nullptr) != made.end())
        made = CreatePlainProductQueues(queues);
    return made;
}

std::vector<std::unique_ptr<ProductQueue>> MapKindWorld::CreatePlainProductQueues(const TagContainer& queues)
{
    std::vector<std::unique_ptr<ProductQueue>> made;
    // A null container counts as having no records and gives an empty list.
    for (uint64_t i = 0, n = queues.IsNull() ? 0 : queues.GetTagCount(); i < n; ++i) {
        const TagContainer record = queues.GetSoupAt(i);
        // Children that are not containers are skipped without leaving a gap, so a queue's index
        // can be lower than its record's tag index.
        if (!record.IsAssigned())
            continue;
        auto queue = std::make_unique<ProductQueue>();
        // A record without "size" gives a queue of size 0.
        queue->SetSize(record.GetInt(TagContainer::MakeTagName("size"), 0));
        made.push_back(std::move(queue));
    }
    return made;
}
