/*
 * Embeds mesh objects for the placed objects that want one and keeps them culled and heard as the
 * camera moves. Step drives it: it advances the clock, lets Follow embed what is new in the object
 * list, then updates the spatial hierarchy round the target and puts the sound listener at the
 * eye. The mesh-object world is the state they share, and its address also tells the objects
 * embedded here from others.
 */
#include "EditorWorldMeshObjects.h"

#include "DriveMeshObjects.h"
#include "MapObject.h"
#include "MapObjectAssetSpec.h"
#include "MeshObject.h"
#include "MeshObjectSpatialNode.h"
#include "Objects.h"
#include "ground/GroundWorldMember.h"
#include "items/WorldList.h"
#include "objects/MapKindBase.h"
#include "state/W2WorldState.h"
#include "state/W2WorldView.h"
#include "world/GSOWorldSoundMember.h"

#include <cmath>
#include <functional>

namespace {

// Every object of the list with a mesh object of this world.
void ForEachEmbedded(W2WorldState& state, const MeshObjectWorld& world, const std::function<void(MapKindBase&)>& body)
{
    Objects* objects = Objects::Find(&state);
    if (!objects)
        return;
    objects->GetList().ForEach([&](WorldListItem* item) {
        auto* object = dynamic_cast<MapKindBase*>(item);
        if (object && object->GetMeshObject() && object->GetMeshObject()->GetWorld() == &world)
            body(*object);
    });
}

} // namespace

float EditorWorldMeshObjects::Host::GetDrawDistance()
{
    return m_world.GetDrawDistance();
}

EditorWorldMeshObjects::EditorWorldMeshObjects(W2WorldState& world)
    : m_state(world), m_host(world), m_spatial(m_host, &world)
{
    m_world.cull = world.GetCull();
    m_world.isGroundLoaded = GroundWorldMember::GroundLoadedTest(world);
    m_world.editor = true;
    // Reads the member at each call, so whoever asks gets the time of the latest step.
    m_world.clock = [this] { return m_time; };
}

EditorWorldMeshObjects::~EditorWorldMeshObjects()
{
    // Done while the mesh-object world still exists, since the embedded objects refer to it; mesh
    // objects of another world are left alone.
    ForEachEmbedded(m_state, m_world, [](MapKindBase& object) { object.RemoveMeshObject(); });
}

bool EditorWorldMeshObjects::Wants(const MapKindBase& object)
{
    // An object that is not a full map object, or has no asset spec, is not wanted.
    const auto* full = dynamic_cast<const MapObject*>(&object);
    const MapObjectAssetSpec* spec = full ? full->GetAssetSpec() : nullptr;
    return spec && !spec->GetSoundScript().GetEntries().empty();
}

bool EditorWorldMeshObjects::Follow()
{
    Objects* objects = Objects::Find(&m_state);
    if (!objects)
        return false;
    WorldList& list = objects->GetList();
    // The walked flag makes the first call walk the list whatever its stamp is, even one equal to
    // the initial value.
    if (m_walked && list.GetMembershipStamp() == m_stamp)
        return false;
    m_walked = true;
    m_stamp = list.GetMembershipStamp();
    bool embedded = false;
    list.ForEach([&](WorldListItem* item) {
        auto* object = dynamic_cast<MapKindBase*>(item);
        if (!object || object->GetMeshObject() || !Wants(*object))
            return;
        // The first object that plays starts the world's sound manager.
        if (!m_world.sounds)
            if (GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(m_state)) {
                // Set before the embedding below, so the first object already finds the manager in
                // its world.
                m_world.sounds = sounds->GetStartedManager();
                m_world.renderWorld = sounds->GetRenderWorld();
            }
        // The call stands left of the || so that it runs for each wanted object; the other way
        // round, the first success would skip the rest.
        embedded = drive::DriveMeshObjects::EmbedLoaded(*object, m_world, m_spatial) || embedded;
    });
    // The new leaves are culled at once, not once the viewer moves on.
    if (embedded)
        m_spatial.RequestCull();
    return embedded;
}

bool EditorWorldMeshObjects::Step(float seconds, const WorldCoordinate& eye, const WorldCoordinate& target)
{
    // A negative, infinite or NaN step adds nothing, so the clock never runs back or becomes
    // unusable.
    m_time += std::isfinite(seconds) && seconds > 0.0f ? double(seconds) : 0.0;
    const bool embedded = Follow();
    m_world.camera = eye;
    // Looking straight down at the target: the reach has no direction.
    W2SpatialViewer viewer;
    viewer.position = target;
    viewer.position.NormaliseIfNeeded();
    // Each cell spans 36 grid squares of 20 units: cell 2 with x = 45 gives 72 + 2 = 74. The floor
    // rounds down below zero too, where a plain cast would put -5 and 5 in the same square.
    viewer.gridX = int32_t(viewer.position.cellX) * 36 + int32_t(std::floor(viewer.position.x / 20.0f));
    viewer.gridY = int32_t(viewer.position.cellY) * 36 + int32_t(std::floor(viewer.position.y / 20.0f));
    viewer.ahead = viewer.position;
    viewer.noDirection = true;
    m_spatial.ApplyPendingChanges();
    m_spatial.Update(viewer);
    GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(m_state);
    // Asks whether the sounds are started first, so a world where nothing plays gets no listener.
    if (SoundManager* manager = sounds && sounds->IsStarted() ? sounds->GetStartedManager() : nullptr)
        manager->SetListener(WorldCoordinate::CellPair{m_world.renderOriginX, m_world.renderOriginY}, eye, eye,
                             Zel::Quaternion());
    return embedded;
}

size_t EditorWorldMeshObjects::CountEmbedded() const
{
    size_t count = 0;
    ForEachEmbedded(m_state, m_world, [&](MapKindBase&) { ++count; });
    return count;
}

size_t EditorWorldMeshObjects::CountShown() const
{
    size_t count = 0;
    ForEachEmbedded(m_state, m_world, [&](MapKindBase& object) {
        const MeshObjectSpatialNode* node = object.GetSpatialNode();
        // An object without a spatial node counts as not shown.
        count += node && node->IsShown() ? 1 : 0;
    });
    return count;
}
