/*
 * Gives a world's placed objects mesh objects to be drawn from and keeps them in step with the
 * object list. Step drives the work: it moves the clock, has Follow embed new objects, runs the
 * animations, particles and lamps, and reports whether the picture changed. Collect and
 * CollectParticles then hand over what the caller chooses to draw. No separate register of
 * embedded objects is kept: they are found by walking the list for mesh objects that belong to
 * m_world.
 */
#include "PlacedMeshObjects.h"

#include "DriveMeshObjects.h"
#include "DriveSession.h"
#include "MapObject.h"
#include "MapObjectAssetSpec.h"
#include "MeshObject.h"
#include "MeshObjectSpatialNode.h"
#include "renderables/W2Renderable.h"
#include "Objects.h"
#include "ground/GroundWorldMember.h"
#include "items/WorldList.h"
#include "objects/MapKindBase.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldState.h"
#include "state/W2WorldView.h"
#include "world/GSOWorldSoundMember.h"
#include "exceptions/GSOWorldScriptMembers.h"

#include <cmath>
#include <functional>
#include <set>

namespace {

// Every object of the list with a mesh object of this world.
void ForEachEmbedded(W2WorldState& state, const MeshObjectWorld& world, const std::function<void(MapKindBase&)>& body)
{
    Objects* objects = Objects::Find(&state);
    if (!objects)
        return;
    objects->GetList().ForEach([&](WorldListItem* item) {
        auto* object = dynamic_cast<MapKindBase*>(item);
        // The world test passes over mesh objects embedded by another MeshObjectWorld, which the
        // destructor must not remove and the counts must not include.
        if (object && object->GetMeshObject() && object->GetMeshObject()->GetWorld() == &world)
            body(*object);
    });
}

// False for an object that is no MapObject, has no spec or has an empty script, so Follow does not
// start the sound manager for it.
bool HasSoundScript(const MapKindBase& object)
{
    const auto* full = dynamic_cast<const MapObject*>(&object);
    const MapObjectAssetSpec* spec = full ? full->GetAssetSpec() : nullptr;
    return spec && !spec->GetSoundScript().GetEntries().empty();
}

} // namespace

namespace drive {

PlacedMeshObjects::PlacedMeshObjects(W2WorldState& world, bool editing) : m_state(world)
{
    MeshResourceServices::InstallIfNone(&m_meshes);
    m_world.renderer = &m_renderer;
    m_world.animations = &m_animations;
    m_world.cull = world.GetCull();
    m_world.isGroundLoaded = GroundWorldMember::GroundLoadedTest(world);
    m_world.editor = editing;
    m_world.effects = &m_lamps;
    // Reads m_time through this at each call, so the clock follows Step. It relies on the object
    // staying at its address, which the deleted copying ensures.
    m_world.clock = [this] { return m_time; };
    // Mesh objects of their own start their scripts in the world's context,
    // as its placed objects do.
    m_world.scripts = GSOWorldScriptMembers::GetScriptContext(world);
    // The objects' emitters and their sound scripts' positional sounds read
    // their points' snapshots under the particles' key, taken at each step.
    m_world.particles = &m_particles.Manager();
    m_world.renderWorld = m_particles.SnapshotKey();
}

PlacedMeshObjects::~PlacedMeshObjects()
{
    // The mesh objects go first, while the renderer, lamps, particles and mesh services they were
    // given through m_world still exist.
    ForEachEmbedded(m_state, m_world, [](MapKindBase& object) { object.RemoveMeshObject(); });
    MeshResourceServices::Uninstall(&m_meshes);
}

bool PlacedMeshObjects::Wants(const MapKindBase& object)
{
    return session::IsScenery(&object);
}

// Embeds the wanted objects that have no mesh object yet and tells whether at least one was
// embedded. Without a list or spatial manager no stamp is recorded, so the next step tries again.
// An object that EmbedLoaded turned down is looked at again only after the stamp changes.
bool PlacedMeshObjects::Follow()
{
    Objects* objects = Objects::Find(&m_state);
    SpatialManager* spatial = m_state.GetSpatialManager();
    if (!objects || !spatial)
        return false;
    WorldList& list = objects->GetList();
    // m_walked covers the first call: a list whose stamp is still 0 would match the initial
    // m_stamp and its objects would not be walked.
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
        if (!m_world.sounds && HasSoundScript(*object))
            if (GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(m_state))
                m_world.sounds = sounds->GetStartedManager();
        // The call stands left of the || so that it runs for each object; the other way round,
        // nothing more would be embedded once the flag is true.
        embedded = DriveMeshObjects::EmbedLoaded(*object, m_world, *spatial) || embedded;
    });
    return embedded;
}

bool PlacedMeshObjects::Step(float seconds, const WorldCoordinate& eye, const WorldCoordinate& target)
{
    const float step = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    // A step of NaN or -0.2 has become 0 by here, so the clock that the mesh objects and particles
    // share does not run backwards.
    m_time += double(step);
    const bool embedded = Follow();
    // Before the world's next frame runs the time updaters: points on posed
    // meshes read this step's pose.
    m_animations.Update(step);
    // The emitters read the points as the world's last frame left them.
    m_particles.Run(m_time);
    const bool smoking = m_particles.HasLiveParticles();
    const uint64_t poses = PoseDigest();
    // m_poses starts at 0, while the digest of no meshes is the FNV start value, so the first step
    // reports a change even when nothing is posed.
    const bool posed = poses != m_poses;
    m_poses = poses;
    m_world.camera = eye;
    m_lamps.Update(step, eye, target, m_world.renderOriginX, m_world.renderOriginY);
    const uint64_t lamps = m_lamps.Digest();
    const bool fading = lamps != m_lampDigest;
    m_lampDigest = lamps;
    GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(m_state);
    // IsStarted is asked first because GetStartedManager is the call by which Follow starts the
    // manager; a step alone must not start it.
    if (SoundManager* manager = sounds && sounds->IsStarted() ? sounds->GetStartedManager() : nullptr)
        manager->SetListener(WorldCoordinate::CellPair{m_world.renderOriginX, m_world.renderOriginY}, eye, eye,
                             Zel::Quaternion());
    return embedded || posed || smoking || fading;
}

uint64_t PlacedMeshObjects::PoseDigest()
{
    // FNV-1a over each posed renderable and its matrices' bytes.
    uint64_t digest = 14695981039346656037ull;
    auto mix = [&](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            digest = (digest ^ bytes[i]) * 1099511628211ull;
    };
    m_renderer.ForEachRenderable([&](const ClientMeshObjectRenderer::Shown& shown) {
        // Meshes without skinning matrices add nothing, so moving one does not show up here. A
        // posed mesh that becomes hidden drops out, which changes the digest.
        if (shown.skinning.empty() || !shown.renderable.IsVisible())
            return;
        // The address is mixed in too, so that two meshes trading poses still change the digest.
        const W2Renderable* renderable = &shown.renderable;
        mix(&renderable, sizeof renderable);
        mix(shown.skinning.data(), shown.skinning.size() * sizeof(Zel::Matrix4));
    });
    return digest;
}

void PlacedMeshObjects::Collect(const std::function<bool(const MapKindBase&)>& drawn,
                                     std::vector<DriveMeshView>& out)
{
    out.clear();
    // The renderables of the objects drawn.
    std::set<const W2Renderable*> kept;
    // Works in two stages: this walk gathers the renderables of the accepted objects, then
    // CollectShown filters the renderer's meshes against that set. Instances without a renderable
    // are left out, so the set holds no null.
    ForEachEmbedded(m_state, m_world, [&](MapKindBase& object) {
        if (drawn && !drawn(object))
            return;
        const MeshObject* meshes = object.GetMeshObject();
        for (uint32_t i = 0; i < meshes->GetMeshCount(); ++i)
            if (const W2Renderable* r = meshes->GetInstance(i)->renderable.get())
                kept.insert(r);
    });
    DriveMeshObjects::CollectShown(
        m_renderer, m_world, [&](const W2Renderable& r, DriveMeshView&) { return kept.count(&r) != 0; }, out);
}

void PlacedMeshObjects::CollectParticles(const std::function<bool(const MapKindBase&)>& drawn,
                                              std::vector<DriveParticleView>& out)
{
    out.clear();
    // The shift from the render origin's cell to cell (0, 0), which CollectEmitter adds to each
    // chunk's place; both parts are 0 while the origin is that cell.
    const float dx = float(m_world.renderOriginX) * WorldCoordinate::kCellSize;
    const float dy = float(m_world.renderOriginY) * WorldCoordinate::kCellSize;
    ForEachEmbedded(m_state, m_world, [&](MapKindBase& object) {
        const auto* full = dynamic_cast<const MapObject*>(&object);
        if (!full || (drawn && !drawn(object)))
            return;
        for (const uint64_t key : full->GetEmitters().GetKeys())
            m_particles.CollectEmitter(key, -1, dx, dy, out);
    });
}

// An object embedded in another world gives false even if its node is shown.
bool PlacedMeshObjects::Draws(const MapKindBase& object) const
{
    const MeshObject* meshes = object.GetMeshObject();
    const MeshObjectSpatialNode* node = object.GetSpatialNode();
    return meshes && meshes->GetWorld() == &m_world && node && node->IsShown();
}

// Counts afresh by walking the whole list, so each call costs more on a larger route.
size_t PlacedMeshObjects::CountEmbedded() const
{
    size_t count = 0;
    ForEachEmbedded(m_state, m_world, [&](MapKindBase&) { ++count; });
    return count;
}

size_t PlacedMeshObjects::CountShown() const
{
    size_t count = 0;
    ForEachEmbedded(m_state, m_world, [&](MapKindBase& object) {
        // An embedded object without a node counts as not shown, as in Draws.
        const MeshObjectSpatialNode* node = object.GetSpatialNode();
        count += node && node->IsShown() ? 1 : 0;
    });
    return count;
}

} // namespace drive
