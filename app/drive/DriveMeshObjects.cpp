#include "DriveMeshObjects.h"

#include "manager/KOBSpecLookup.h"
#include "MeshObject.h"
#include "ground/GroundWorldMember.h"
#include "items/WorldList.h"
#include "objects/MapKindBase.h"
#include "spatial/SpatialManager.h"
#include "worldparts/EffectsWorldMembers.h"
#include "spec/MeshObjectSpecMixin.h"
#include "state/W2WorldState.h"

#include <algorithm>

namespace drive {

DriveMeshObjects::DriveMeshObjects(W2WorldState& world, std::function<double()> clock) : m_state(world)
{
    m_world.cull = world.GetCull();
    m_world.renderer = this;
    m_world.isGroundLoaded = GroundWorldMember::GroundLoadedTest(world);
    m_world.clock = std::move(clock);
}

void DriveMeshObjects::FindParticles()
{
    const WorldParticlesMember* particles = WorldParticlesMember::Find(m_state);
    m_world.particles = particles ? particles->GetManager() : nullptr;
}

DriveMeshObjects::~DriveMeshObjects() = default;

size_t DriveMeshObjects::Embed(WorldList& list)
{
    SpatialManager* spatial = m_state.GetSpatialManager();
    if (!spatial)
        return 0;
    FindParticles();
    size_t embedded = 0;
    // Loaded now: the route loads whole before its first frame.
    auto load = [](const SpecReference& spec) {
        auto* meshes = dynamic_cast<MeshObjectSpecMixin*>(spec.Get());
        if (!meshes)
            return;
        meshes->LinkMeshes();
        for (uint32_t i = 0; i < meshes->GetMeshCount(); ++i)
            if (MeshTableEntry* entry = meshes->GetEntry(i))
                entry->resource.LoadResource();
    };
    list.ForEach([&](WorldListItem* item) {
        auto* object = dynamic_cast<MapKindBase*>(item);
        if (!object)
            return;
        // Every kind holds its spec but a stub, which holds only its asset.
        SpecReference spec = object->GetSpecReference();
        KUID asset = object->GetAssetKUID();
        if (!spec.Get() && !asset.IsNull())
            KOBGetSpecFromAsset(spec, nullptr, asset, nullptr, false, false);
        load(spec);
        embedded += object->EmbedMeshObject(spec, m_world, *spatial) ? 1 : 0;
    });
    return embedded;
}

void DriveMeshObjects::Release(WorldList& list)
{
    list.ForEach([](WorldListItem* item) {
        if (auto* object = dynamic_cast<MapKindBase*>(item))
            object->RemoveMeshObject();
    });
}

void DriveMeshObjects::ShowFrom(const WorldCoordinate& at)
{
    SpatialManager* spatial = m_state.GetSpatialManager();
    if (!spatial)
        return;
    m_world.camera = at;
    FindParticles();
    m_state.SetSceneAttached(true);
    m_state.SetFocusCoordinate(at);
    // Looking straight down: the reach has no direction, nothing lies behind.
    m_state.SetFocusDirection(W2Quaternion());
    m_state.UpdateViewTarget();
    // A pass culls and shows the leaves that are ready; the leaves it put
    // out of reach are hidden by the next one. A few more passes take those
    // the budget of a pass left.
    for (int pass = 0; pass < 6; ++pass) {
        m_state.UpdateSpatialVisibility(0.0f);
        if (pass >= 1 && spatial->GetPendingShowCount() == 0)
            break;
    }
}

void DriveMeshObjects::Collect(std::vector<DriveMeshView>& out)
{
    out.clear();
    m_made.erase(std::remove_if(m_made.begin(), m_made.end(), [](const Made& m) { return !m.renderable.Get(); }),
                 m_made.end());
    for (const Made& m : m_made) {
        const W2Renderable* r = m.renderable.Get();
        if (!r->IsVisible())
            continue;
        DriveMeshView view;
        view.kuid = m.kuid;
        view.mesh = m.mesh;
        const Zel::Vector3& p = r->GetWorldPosition();
        const Zel::Quaternion& q = r->GetWorldOrientation();
        // Render space is cell (0, 0)'s frame: the world's render origin stays there.
        view.position[0] = p.x;
        view.position[1] = p.y;
        view.position[2] = p.z;
        view.orientation[0] = q.x;
        view.orientation[1] = q.y;
        view.orientation[2] = q.z;
        view.orientation[3] = q.w;
        out.push_back(std::move(view));
    }
}

W2Renderable* DriveMeshObjects::CreateRenderable(MeshObjectSpecMixin& spec, uint32_t index)
{
    const MeshTableEntry* entry = spec.GetEntry(index);
    if (!entry)
        return nullptr;
    auto* made = new W2Renderable(nullptr);
    m_made.push_back({CXSafePointer<W2Renderable>(made), spec.GetKUID(), entry->name.TextOrEmpty()});
    return made;
}

} // namespace drive
