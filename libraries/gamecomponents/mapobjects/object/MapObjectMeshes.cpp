/*
 * Keeps a placed object's mesh object, its spatial leaf and the changes asked for by scripts in
 * step. Embed makes the first two and then runs the kept changes, Lend points the scripts at a
 * mesh object owned elsewhere, and Change goes to whichever of the two is there or into the queue.
 * Place turns a cell coordinate into render space before the leaf is inserted again.
 */
#include "MapObjectMeshes.h"

#include "MeshObject.h"
#include "MeshObjectSpatialNode.h"
#include "results/VoskLogContext.h"
#include "spatial/SpatialManager.h"
#include "spec/MeshObjectSpecMixin.h"

#include <cmath>
#include <utility>

MapObjectMeshes::MapObjectMeshes(MeshObjectOwner& owner) : m_owner(owner) {}

MapObjectMeshes::~MapObjectMeshes()
{
    // A lent object may outlive its placed object: it tells it nothing more.
    if (MeshObject* lent = m_lent.Get(); lent && lent->GetLender() == &m_owner)
        lent->SetLender(nullptr);
    Remove();
}

bool MapObjectMeshes::Embed(const SpecReference& spec, MeshObjectWorld& world, SpatialManager& spatial,
                            const WorldCoordinate& at, float yaw)
{
    if (m_mesh)
        return false;
    const MeshObjectSpecMixin* meshSpec = dynamic_cast<const MeshObjectSpecMixin*>(spec.Get());
    if (!meshSpec || meshSpec->GetMeshCount() == 0)
        return false;
    m_mesh = std::make_unique<MeshObject>(spec, &world, false);
    m_mesh->SetOwner(&m_owner);
    // The placed object is its script object: the mesh object runs none.
    m_mesh->SetOwnerFlag(MeshObject::kEmbedded, true);
    m_mesh->ShowAutoCreateMeshes();
    m_node = std::make_unique<MeshObjectSpatialNode>(*m_mesh);
    // m_spatial is still null here, so this only sets the transform; Register below then inserts
    // the leaf where it already belongs.
    Place(at, yaw);
    m_spatial = &spatial;
    spatial.Register(*m_node);
    RunDeferred(*m_mesh);
    return true;
}

void MapObjectMeshes::Lend(MeshObject* shown)
{
    // The earlier object is released only if it still names this owner as its lender, since
    // another placed object may have taken it over meanwhile.
    if (MeshObject* before = m_lent.Get(); before && before != shown && before->GetLender() == &m_owner)
        before->SetLender(nullptr);
    m_lent = shown;
    if (shown)
        shown->SetLender(&m_owner);
    // With an embedded mesh the kept changes have already run on that one, which also stays the
    // script target.
    if (shown && !m_mesh)
        RunDeferred(*shown);
}

MeshObject* MapObjectMeshes::GetLent() const
{
    return m_lent.Get();
}

MeshObject* MapObjectMeshes::GetScriptTarget() const
{
    return m_mesh ? m_mesh.get() : m_lent.Get();
}

void MapObjectMeshes::Change(MeshChange change)
{
    if (MeshObject* target = GetScriptTarget()) {
        change(*target);
        return;
    }
    // When 256 changes are kept, the oldest makes room for the new one. The log line comes once
    // until RunDeferred clears the flag.
    if (m_deferred.size() >= kDeferredLimit) {
        m_deferred.pop_front();
        if (!m_droppedLogged) {
            m_droppedLogged = true;
            VoskLogContext::LogToCurrent(2, "MapObjectMeshes::Change> the object shows no meshes: its oldest kept mesh change goes",
                                         KUID::Null());
        }
    }
    m_deferred.push_back(std::move(change));
}

void MapObjectMeshes::RunDeferred(MeshObject& target)
{
    // Taken out first: a change may keep another (a script called back).
    std::deque<MeshChange> deferred;
    deferred.swap(m_deferred);
    m_droppedLogged = false;
    for (MeshChange& change : deferred)
        change(target);
}

void MapObjectMeshes::Remove()
{
    // The leaf was built on the mesh object, so the hierarchy lets go of it before either is
    // destroyed.
    if (m_node && m_spatial)
        m_spatial->Unregister(*m_node);
    m_node.reset();
    m_mesh.reset();
    m_spatial = nullptr;
}

void MapObjectMeshes::SetRegistered(bool registered)
{
    if (!m_node || !m_spatial)
        return;
    if (registered)
        m_spatial->Register(*m_node);
    else
        m_spatial->Unregister(*m_node);
}

void MapObjectMeshes::Place(const WorldCoordinate& at, float yaw)
{
    if (!m_mesh)
        return;
    PlaceInRenderSpace(at, yaw);
    if (m_node && m_spatial)
        m_node->Reinsert();
}

void MapObjectMeshes::PlaceInRenderSpace(const WorldCoordinate& at, float yaw)
{
    if (!m_mesh)
        return;
    // Render space: metres from the world's render origin cell, turned about
    // the vertical by the heading.
    const MeshObjectWorld* world = m_mesh->GetWorld();
    // For a cell two east of the render origin, x is two cell sizes plus at.x.
    const float x = float(int32_t(at.cellX) - (world ? world->renderOriginX : 0)) * WorldCoordinate::kCellSize + at.x;
    const float y = float(int32_t(at.cellY) - (world ? world->renderOriginY : 0)) * WorldCoordinate::kCellSize + at.y;
    const float half = yaw / 2.0f;
    // A turn about z takes the sine and cosine of half the angle: a yaw of pi gives (0, 0, 1, 0).
    m_mesh->SetLocalTransform(Zel::Vector3{x, y, at.z}, Zel::Quaternion{0.0f, 0.0f, std::sin(half), std::cos(half)});
    m_mesh->UpdatePlacement();
}
