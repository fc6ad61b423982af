#include "ClientMeshObjectRenderer.h"

#include "ClientMeshResourceServices.h"
#include "geometry/Bounds.h"
#include "meshes/MeshLODTable.h"
#include "renderables/W2Renderable.h"
#include "spec/MeshObjectSpecMixin.h"

#include <algorithm>

ClientMeshObjectRenderer::ClientMeshObjectRenderer(ClientMeshResourceServices& meshes, W2RenderWorld* renderWorld)
    : m_meshes(meshes), m_renderWorld(renderWorld)
{
}

ClientMeshObjectRenderer::~ClientMeshObjectRenderer() = default;

void ClientMeshObjectRenderer::ForgetGone()
{
    m_made.erase(std::remove_if(m_made.begin(), m_made.end(), [](const Made& m) { return !m.renderable.Get(); }),
                 m_made.end());
}

ClientMeshObjectRenderer::Made* ClientMeshObjectRenderer::Find(const W2Renderable& renderable)
{
    // A gone renderable's pointer is null, so a new one at its address is never taken for it.
    for (Made& m : m_made)
        if (m.renderable.Get() == &renderable)
            return &m;
    return nullptr;
}

void ClientMeshObjectRenderer::ForEachRenderable(const std::function<void(const Shown&)>& visit)
{
    ForgetGone();
    for (const Made& m : m_made)
        visit(Shown{*m.renderable.Get(), m.kuid, m.mesh, *m.levels, *m.node, m.alpha});
}

size_t ClientMeshObjectRenderer::GetRenderableCount()
{
    ForgetGone();
    return m_made.size();
}

W2Renderable* ClientMeshObjectRenderer::CreateRenderable(MeshObjectSpecMixin& spec, uint32_t index)
{
    MeshTableEntry* entry = spec.GetEntry(index);
    if (!entry)
        return nullptr;
    std::shared_ptr<const MeshLODTable> levels = entry->resource.GetMesh();
    if (!levels)
        return nullptr;
    CXAutoReference<ClientMesh> mesh = m_meshes.GetClientMesh(*levels);
    if (!mesh)
        return nullptr;
    ForgetGone();
    auto node = CXAutoReference<ClientGeometryNode>::Adopt(new ClientGeometryNode(mesh.Get()));
    auto* made = new W2Renderable(node.Get());
    if (m_renderWorld)
        made->AssignWorld(m_renderWorld);
    else
        node->ReleaseServerObject();
    Made record;
    record.renderable = CXSafePointer<W2Renderable>(made);
    record.kuid = spec.GetKUID();
    record.mesh = entry->name;
    record.node = node;
    record.target = GeometryNodeAnimationTarget::Create(node.Get(), levels->GetLOD(0).lod.Get());
    record.levels = std::move(levels);
    m_made.push_back(std::move(record));
    return made;
}

void ClientMeshObjectRenderer::SetAlpha(W2Renderable& renderable, float alpha)
{
    Made* m = Find(renderable);
    if (!m || alpha == m->alpha)
        return;
    m->alpha = alpha;
    ClientMesh* shown = m->node->GetMesh();
    if (!shown)
        return;
    if (!m->ownMaterials) {
        // A copy of its own, on the same chunks, whose materials are the
        // renderable's alone: the other renderables of the mesh keep theirs.
        auto own = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
        own->SetLODCount(int32_t(shown->GetLODCount()), false);
        for (uint32_t i = 0; i < shown->GetLODCount(); ++i) {
            const ClientMesh::LODEntry& entry = shown->GetLOD(i);
            if (!entry.lod)
                continue;
            auto level = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
            for (uint32_t c = 0; c < entry.lod->GetChunkCount(); ++c) {
                const CXAutoReference<ClientMaterial>& material = entry.lod->GetMaterial(c);
                if (!entry.lod->GetChunk(c) || !material)
                    continue;
                CXAutoReference<ClientMaterial> copy = material->Clone();
                level->AddChunk(entry.lod->GetChunk(c).Get());
                level->AddMaterial(copy.Get());
                if (!m_renderWorld) {
                    copy->ReleaseServerObject();
                }
            }
            if (!m_renderWorld)
                level->ReleaseServerObject();
            own->SetLOD(i, level.Get(), entry.distance);
        }
        own->SetBounds(shown->GetBounds());
        if (!m_renderWorld)
            own->ReleaseServerObject();
        m->node->SetMesh(own.Get());
        m->ownMaterials = true;
        shown = own.Get();
    }
    for (uint32_t i = 0; i < shown->GetLODCount(); ++i)
        if (const ClientLOD* level = shown->GetLOD(i).lod.Get())
            for (uint32_t c = 0; c < level->GetMaterialCount(); ++c)
                if (ClientMaterial* material = level->GetMaterial(c).Get())
                    material->SetAlpha(alpha);
}

AnimationTarget* ClientMeshObjectRenderer::GetAnimationTarget(W2Renderable& renderable)
{
    Made* m = Find(renderable);
    return m ? m->target.Get() : nullptr;
}

void ClientMeshObjectRenderer::SetInteriorDrawing(W2Renderable& renderable, bool keepNodeFlags)
{
    Made* m = Find(renderable);
    if (m && !keepNodeFlags)
        m->node->ClearNodeFlags(kInteriorClearedNodeFlags);
}

void ClientMeshObjectRenderer::SetMeshBounds(W2Renderable& renderable, const float (&minimum)[3],
                                             const float (&maximum)[3])
{
    Made* m = Find(renderable);
    if (!m || !m->node->GetMesh())
        return;
    // A copy of its own: the other renderables of the mesh keep its bounds.
    CXAutoReference<ClientMesh> own = m->node->GetMesh()->Clone();
    ObjectBounds bounds;
    E2::InitBoundsFromBox(bounds, BoxBounds{Zel::Vector3{minimum[0], minimum[1], minimum[2]},
                                            Zel::Vector3{maximum[0], maximum[1], maximum[2]}});
    own->SetBounds(bounds);
    if (!m_renderWorld)
        own->ReleaseServerObject();
    m->node->SetMesh(own.Get());
}
