/*
 * Makes a renderable for a mesh-table entry and keeps a record of it in m_made, which the later
 * calls look up by the renderable's address. CreateRenderable adds the record; calls that write to
 * materials or chunks first go through OwnMesh, which exchanges the node's shared mesh for a
 * private copy once. A texture replacement runs on two separate tracks: ReplaceSlots changes
 * material slots, KeepReplacedFile remembers the file, and either can take effect without the
 * other. The records do not keep renderables alive, so ForgetGone drops stale ones whenever the
 * list is walked, counted or extended.
 */
#include "ClientMeshObjectRenderer.h"

#include "ClientMeshResourceServices.h"
#include "files/HolvarAssetAccessor.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "meshes/MeshRenderMaterial.h"
#include "geometry/Bounds.h"
#include "meshes/MeshLODTable.h"
#include "renderables/W2Renderable.h"
#include "spec/HolvarBaseSpec.h"
#include "spec/MeshObjectSpecMixin.h"
#include "textures/HolvarTextureResource.h"
#include "ui/ResourceHandle.h"

#include <algorithm>
#include <cstring>

ClientMeshObjectRenderer::ClientMeshObjectRenderer(ClientMeshResourceServices& meshes, W2RenderWorld* renderWorld)
    : m_meshes(meshes), m_renderWorld(renderWorld)
{
}

ClientMeshObjectRenderer::~ClientMeshObjectRenderer() = default;

// The records that stay keep their order, but they may move in the vector, so a pointer from an
// earlier Find is no longer good after this.
void ClientMeshObjectRenderer::ForgetGone()
{
    m_made.erase(std::remove_if(m_made.begin(), m_made.end(), [](const Made& m) { return !m.renderable.Get(); }),
                 m_made.end());
}

// A linear search. The result points into m_made and holds only until the next CreateRenderable or
// ForgetGone. The setters take null as "not ours" and do nothing.
ClientMeshObjectRenderer::Made* ClientMeshObjectRenderer::Find(const W2Renderable& renderable)
{
    // A gone renderable's pointer is null, so a new one at its address is never taken for it.
    for (Made& m : m_made)
        if (m.renderable.Get() == &renderable)
            return &m;
    return nullptr;
}

// ForgetGone must run first, since the loop dereferences each safe pointer without a test. Shown
// refers into the records, so a visitor must not keep it, nor create renderables during the walk:
// a push_back can move the whole vector.
void ClientMeshObjectRenderer::ForEachRenderable(const std::function<void(const Shown&)>& visit)
{
    ForgetGone();
    for (const Made& m : m_made)
        visit(Shown{*m.renderable.Get(), m.kuid, m.mesh, *m.levels, *m.node, m.alpha, m.target->GetSkinning(),
                    m.replaced});
}

// Not const, because it prunes before it counts: with three made and one destroyed it answers 2
// and leaves two records.
size_t ClientMeshObjectRenderer::GetRenderableCount()
{
    ForgetGone();
    return m_made.size();
}

// Each refusal comes before the node is allocated, so a null return leaves no node, renderable or
// record behind. The record refers to the renderable through a safe pointer only; keeping the
// returned object alive is up to the caller.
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
    // Pruning here keeps m_made from growing without end when nobody walks or counts the list.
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
    // Without a render world the poses stay on the client, for the client that
    // draws the meshes itself.
    record.target = GeometryNodeAnimationTarget::Create(node.Get(), levels->GetLOD(0).lod.Get(), m_renderWorld != nullptr);
    // The move has to follow the creation of the animation target, which still reads level 0
    // through the local pointer; after the move that pointer is null.
    record.levels = std::move(levels);
    m_made.push_back(std::move(record));
    return made;
}

// Copy on write for the whole mesh. The first call builds a mesh of new levels with cloned
// materials on the same chunks; later calls return that mesh, so a fade, a colour, interior
// drawing and texture replacements add up on one copy. Null only when the node shows no mesh. The
// caller gets a bare pointer that lives through the node's reference.
ClientMesh* ClientMeshObjectRenderer::OwnMesh(Made& m)
{
    ClientMesh* shown = m.node->GetMesh();
    if (!shown || m.ownMesh)
        return shown;
    // A copy on the same chunks whose levels and materials are the
    // renderable's alone: the other renderables of the mesh keep theirs.
    auto own = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
    own->SetLODCount(int32_t(shown->GetLODCount()), false);
    for (uint32_t i = 0; i < shown->GetLODCount(); ++i) {
        const ClientMesh::LODEntry& entry = shown->GetLOD(i);
        // An empty level stays empty at its index, so level i of the copy still answers to level i
        // of the shared mesh.
        if (!entry.lod)
            continue;
        auto level = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
        for (uint32_t c = 0; c < entry.lod->GetChunkCount(); ++c) {
            const CXAutoReference<ClientMaterial>& material = entry.lod->GetMaterial(c);
            // Chunk and material are added as a pair or not at all, because other code reads them
            // by the same index. With chunks 0, 1 and 2 and no material for 1, the copy holds 0
            // and 2 at indexes 0 and 1, each still beside its own material.
            if (!entry.lod->GetChunk(c) || !material)
                continue;
            CXAutoReference<ClientMaterial> copy = material->Clone();
            if (!m_renderWorld)
                copy->ReleaseServerObject();
            level->AddChunk(entry.lod->GetChunk(c).Get());
            level->AddMaterial(copy.Get());
        }
        if (!m_renderWorld)
            level->ReleaseServerObject();
        own->SetLOD(i, level.Get(), entry.distance);
    }
    // Taken from the mesh shown now, so bounds given earlier by SetMeshBounds carry over into the
    // copy.
    own->SetBounds(shown->GetBounds());
    if (!m_renderWorld)
        own->ReleaseServerObject();
    // This comes after the last read of shown. That is a bare pointer, and when the node held the
    // last reference, as it does for a mesh from SetMeshBounds, the exchange ends its life.
    m.node->SetMesh(own.Get());
    m.ownMesh = true;
    return own.Get();
}

// An equal value returns before OwnMesh. A record starts at 1.0, so SetAlpha(1.0) on a new
// renderable makes no copy and the node keeps the shared mesh. The value is written as it is to
// each material of each level, not multiplied with the alpha already there.
void ClientMeshObjectRenderer::SetAlpha(W2Renderable& renderable, float alpha)
{
    Made* m = Find(renderable);
    if (!m || alpha == m->alpha)
        return;
    m->alpha = alpha;
    ClientMesh* own = OwnMesh(*m);
    for (uint32_t i = 0; own && i < own->GetLODCount(); ++i)
        if (const ClientLOD* level = own->GetLOD(i).lod.Get())
            for (uint32_t c = 0; c < level->GetMaterialCount(); ++c)
                if (ClientMaterial* material = level->GetMaterial(c).Get())
                    material->SetAlpha(alpha);
}

// No colour is recorded, so there is no early return for an equal one. The fourth component of
// rgba is not used; each material's present alpha is written back. After SetAlpha 0.5, the colour
// {0.25, 0.5, 0.75, 1} gives {0.25, 0.5, 0.75, 0.5}.
void ClientMeshObjectRenderer::SetColour(W2Renderable& renderable, const float (&rgba)[4])
{
    Made* m = Find(renderable);
    if (!m)
        return;
    ClientMesh* own = OwnMesh(*m);
    for (uint32_t i = 0; own && i < own->GetLODCount(); ++i)
        if (const ClientLOD* level = own->GetLOD(i).lod.Get())
            for (uint32_t c = 0; c < level->GetMaterialCount(); ++c)
                if (ClientMaterial* material = level->GetMaterial(c).Get())
                    material->SetDiffuseColour(rgba[0], rgba[1], rgba[2], material->GetDiffuseColour()[3]);
}

// No mesh copy is needed for posing: the poses go to the node, which belongs to this renderable
// alone.
AnimationTarget* ClientMeshObjectRenderer::GetAnimationTarget(W2Renderable& renderable)
{
    Made* m = Find(renderable);
    return m ? m->target.Get() : nullptr;
}

// Two independent steps: the node flags are cleared at each call that does not keep them, the
// chunks are exchanged once per renderable. A call with keepNodeFlags true followed by one with
// false therefore still clears the flags, but leaves the chunks alone.
void ClientMeshObjectRenderer::SetInteriorDrawing(W2Renderable& renderable, bool keepNodeFlags)
{
    Made* m = Find(renderable);
    if (!m)
        return;
    if (!keepNodeFlags)
        m->node->ClearNodeFlags(kInteriorClearedNodeFlags);
    if (m->interior)
        return;
    m->interior = true;
    // Each blended chunk becomes a chunk of the renderable's own copy, on the
    // same buffers and data, drawn with the interior flags.
    ClientMesh* own = OwnMesh(*m);
    for (uint32_t i = 0; own && i < own->GetLODCount(); ++i) {
        ClientLOD* level = own->GetLOD(i).lod.Get();
        for (uint32_t c = 0; level && c < level->GetChunkCount(); ++c) {
            const ClientChunk* chunk = level->GetChunk(c).Get();
            const ClientMaterial* material = level->GetMaterial(c).Get();
            if (!chunk || !material || material->GetBlendMode() != kBlendedAlphaKind)
                continue;
            CXAutoReference<ClientChunk> copy = chunk->Clone();
            // A null clone is no failure: a new chunk on the same buffers takes its place. Its
            // other settings are carried over by hand, so a setting that drawing comes to depend
            // on must be copied here too.
            if (!copy) {
                // Committed: the buffers alone are shared.
                copy = CXAutoReference<ClientChunk>::Adopt(new ClientChunk());
                if (chunk->GetVertexBuffer())
                    copy->SetVertexBuffer(chunk->GetVertexBuffer());
                if (chunk->GetIndexBuffer())
                    copy->SetIndexBuffer(chunk->GetIndexBuffer());
                copy->SetPrimitive(chunk->GetPrimitive());
                copy->SetIntParam(chunk->GetIntParam());
                copy->SetTexelScale(chunk->GetTexelScale());
            }
            copy->SetFlags(kInteriorChunkFlags);
            if (!m_renderWorld)
                copy->ReleaseServerObject();
            // The level belongs to the private copy, so no other renderable sees the exchange, and
            // keeping index c keeps the chunk beside its material.
            level->SetChunk(c, copy.Get());
        }
    }
}

// Leaves ownMesh as it is, because the clone stays on the same levels. If the flag is false, those
// levels are still shared and a later OwnMesh must copy them; if it is true, they were private
// before and remain so.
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

namespace ClientMeshObjectRendererLocal {

// Calls visit(material, slot) for each slot whose texture has the name.
template <typename Visit>
uint32_t ForEachSlotOf(const ClientMesh& mesh, const Zel::PString& name, Visit&& visit)
{
    // Counts matches per level, material and slot: a texture used by one slot in each of two
    // levels counts 2.
    uint32_t found = 0;
    for (uint32_t i = 0; i < mesh.GetLODCount(); ++i) {
        const ClientLOD* level = mesh.GetLOD(i).lod.Get();
        for (uint32_t c = 0; level && c < level->GetMaterialCount(); ++c) {
            ClientMaterial* material = level->GetMaterial(c).Get();
            for (uint32_t t = 0; material && t < material->GetTextureCount(); ++t)
                if (material->GetTextureName(t) == name) {
                    ++found;
                    visit(*material, t);
                }
        }
    }
    return found;
}

} // namespace ClientMeshObjectRendererLocal

// Ordered so that nothing changes until success is likely: look for the slot, load, then copy. An
// unknown name costs no load and a failed load costs no copy. The search runs again on the copy,
// because the materials found first may be the shared ones.
uint32_t ClientMeshObjectRenderer::ReplaceSlots(W2Renderable& renderable, const Zel::PString& slotTexture,
                                                const std::function<CXAutoReference<ClientTexture>()>& load)
{
    using ClientMeshObjectRendererLocal::ForEachSlotOf;
    Made* m = Find(renderable);
    if (!m || !slotTexture.Length() || !m->node->GetMesh())
        return 0;
    if (ForEachSlotOf(*m->node->GetMesh(), slotTexture, [](ClientMaterial&, uint32_t) {}) == 0)
        return 0;
    CXAutoReference<ClientTexture> texture = load();
    if (!texture)
        return 0;
    // Only this renderable's materials change: the mesh's others keep theirs.
    ClientMesh* own = OwnMesh(*m);
    if (!own)
        return 0;
    // Counts the slots whose material accepted the texture, which can be fewer than the slots that
    // matched.
    uint32_t replaced = 0;
    ForEachSlotOf(*own, slotTexture, [&](ClientMaterial& material, uint32_t slot) {
        if (material.ReplaceTexture(material.GetSlotName(slot), texture.Get()))
            ++replaced;
    });
    return replaced;
}

namespace ClientMeshObjectRendererLocal {

// A texture file's name without its folders.
CXString FileNameOf(const CXString& path)
{
    return path.LastPathComponent();
}

// Case matters: "Paint.texture" and "paint.texture" are different names. A null b matches nothing.
bool SameTextureName(const CXString& a, const char* b)
{
    return b && std::strcmp(a.Text(), b) == 0;
}

} // namespace ClientMeshObjectRendererLocal

// Searches the materials of the loaded levels, not those of the client mesh. Folders are cut from
// the level's file before the comparison, so "skins/paint.texture" is found under the slot texture
// "paint.texture".
void ClientMeshObjectRenderer::KeepReplacedFile(Made& m, const Zel::PString& slotTexture, const KUID& asset,
                                                HolvarAssetAccessor* files, const CXString& file)
{
    using namespace ClientMeshObjectRendererLocal;
    if (!slotTexture.Length() || !files || file.IsEmpty() || !files->FileExists(file))
        return;
    bool named = false;
    for (uint32_t i = 0; i < m.levels->GetLODCount() && !named; ++i) {
        const HolvarIndexedMeshDefinition* level = m.levels->GetLOD(i).lod.Get();
        for (uint32_t c = 0; level && c < level->GetChunkCount() && !named; ++c)
            if (const MeshRenderMaterial* material = level->GetMaterial(c))
                for (const CXString& levelFile : material->GetTextureFiles())
                    named = named || SameTextureName(FileNameOf(levelFile), slotTexture.TextOrEmpty());
    }
    if (!named)
        return;
    // Erasing before adding keeps one entry per name, the newest last: red and then blue for the
    // same texture leaves blue alone.
    m.replaced.erase(std::remove_if(m.replaced.begin(), m.replaced.end(),
                                    [&](const ReplacedFile& r) { return r.slotTexture == slotTexture; }),
                     m.replaced.end());
    m.replaced.push_back(ReplacedFile{slotTexture, asset, file});
}

// Both outputs start as the level's own file, with its folders, and a matching entry overwrites
// them. The loop need not stop at a match, since names in the list are unique.
void ClientMeshObjectRenderer::ShownTextureFile(const Shown& shown, const CXString& levelFile, KUID& asset,
                                                std::string& file)
{
    using namespace ClientMeshObjectRendererLocal;
    asset = KUID::Null();
    file = levelFile.Text();
    const CXString name = FileNameOf(levelFile);
    for (const ReplacedFile& r : shown.replaced)
        if (SameTextureName(name, r.slotTexture.TextOrEmpty())) {
            asset = r.asset;
            file = r.file.Text();
        }
}

// The file is kept before the slots are tried and whatever their result, so a return of 0 says
// only that no material slot changed.
uint32_t ClientMeshObjectRenderer::ReplaceTexture(W2Renderable& renderable, const Zel::PString& slotTexture,
                                                  MeshObjectSpecMixin& spec, const Zel::PString& replacement)
{
    if (Made* m = Find(renderable))
        KeepReplacedFile(*m, slotTexture, spec.GetKUID(), spec.GetOwnerSpec().GetAccessor(),
                         HolvarBaseSpec::MakeFilePath(replacement.TextOrEmpty()));
    return ReplaceSlots(renderable, slotTexture, [&] {
        const CXString path = HolvarBaseSpec::MakeFilePath(replacement.TextOrEmpty());
        HolvarAssetAccessor* files = spec.GetOwnerSpec().GetAccessor();
        if (path.IsEmpty() || !files)
            return CXAutoReference<ClientTexture>();
        // A temporary resource: the materials keep the texture.
        HolvarTextureResource resource;
        resource.SetSource(files, path, HolvarTextureResource::IsPlainPictureName(path.Text()));
        return resource.GetTexture(kTextureLoadNoWait);
    });
}

// The cast also fails for a handle without a resource, and then nothing is recorded. When the
// handle has no spec, the file is kept under the renderable's own asset.
uint32_t ClientMeshObjectRenderer::ReplaceTextureFromResource(W2Renderable& renderable, const Zel::PString& slotTexture,
                                                              const ResourceHandle& texture)
{
    auto* resource = dynamic_cast<HolvarTextureResource*>(texture.GetResource());
    if (!resource)
        return 0;
    // A texture group's entry is a file of the group's asset.
    if (Made* m = Find(renderable))
        KeepReplacedFile(*m, slotTexture, texture.GetSpec() ? texture.GetSpec()->GetKUID() : m->kuid,
                         resource->GetAccessor(), resource->GetFileName());
    return ReplaceSlots(renderable, slotTexture, [&] { return resource->GetTexture(kTextureLoadNoWait); });
}
