/*
 * Turns loaded mesh levels into the render client's meshes, levels, chunks and materials, and lets
 * the animation player pose a geometry node that draws one. BuildMesh gathers the bounds of the
 * levels, then has BuildLOD convert each; BuildLOD asks MakeClientMaterial for each chunk's
 * material. The public Make and Copy forms differ in whether the level gives up its blocks.
 * Materials are shared through the client object stored in the mesh material, under one
 * process-wide lock. GeometryNodeAnimationTarget then passes bone matrices, influence buffers and
 * bounds on to the finished node and its mesh.
 */
#include "client/MeshClientBuild.h"

#include "buffers/ClientInfluenceBuffer.h"
#include "geometry/Bounds.h"

#include <cstring>
#include <algorithm>
#include <mutex>

// AttachInfluenceMatrices copies the matrix array into the buffer's block with one memcpy, so with
// unequal sizes every record after the first would start at the wrong offset.
static_assert(sizeof(Zel::Matrix4) == ClientInfluenceBuffer::kInfluenceBytes, "a bone matrix is one influence record");

namespace meshclientbuild {

std::mutex& MaterialLock()
{
    static std::mutex lock;
    return lock;
}

// Widens box by the chunk's positions; false when it has none.
bool AddPositions(const MeshChunkData& chunk, BoxBounds& box, bool first)
{
    const E2::ElementCursor at = chunk.GetVertexElement(VIT_Position);
    if (!at.pointer || chunk.GetVertexCount() == 0)
        return false;
    BoxBounds own;
    FitBoxBounds(own, chunk.GetVertexCount(), PointList{size_t(at.stride), at.pointer});
    // The first box replaces whatever the caller started with. Merging it instead would pull the
    // starting values in: with a zeroed box, positions from x 2 to 4 would give 0 to 4.
    if (first) {
        box = own;
    } else {
        box.min = Zel::Vector3{std::min(box.min.x, own.min.x), std::min(box.min.y, own.min.y),
                               std::min(box.min.z, own.min.z)};
        box.max = Zel::Vector3{std::max(box.max.x, own.max.x), std::max(box.max.y, own.max.y),
                               std::max(box.max.z, own.max.z)};
    }
    return true;
}

} // namespace meshclientbuild

CXAutoReference<ClientMaterial> MakeClientMaterial(MeshRenderMaterial& material)
{
    // Held from the lookup to SetClientObject, so two threads asking for the same material cannot
    // both find it empty and make two client materials.
    std::lock_guard<std::mutex> hold(meshclientbuild::MaterialLock());
    CXAutoReference<DynamicReferenceCount> made = material.GetClientObject();
    if (made)
        return CXAutoReference<ClientMaterial>::Share(static_cast<ClientMaterial*>(made.Get()));
    auto client = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
    client->SetDescriptor(E2::RenderIface::RenderMaterialDescriptor(material.GetType(), material.GetInstanceName()));
    client->SetBlendMode(material.GetBlendMode());
    client->SetDrawGroup(material.GetDrawGroup());
    for (const MeshRenderMaterial::TextureSlot& slot : material.GetTextures())
        client->SetTexture(slot.name, slot.texture.Get());
    for (const MeshRenderMaterial::Parameter& parameter : material.GetParameters()) {
        MaterialParameter value;
        value.type = parameter.type;
        value.count = 1;
        value.value = parameter.values.data();
        client->SetParameter(parameter.name, value);
    }
    const float(&diffuse)[4] = material.GetDiffuseColour();
    client->SetDiffuseColour(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
    material.SetClientObject(client.Get());
    return client;
}

namespace meshclientbuild {

// The client's level of a loaded one: with take, its blocks move over;
// otherwise the client gets copies and the level stays as it was.
CXAutoReference<ClientLOD> BuildLOD(const HolvarIndexedMeshDefinition& lod, bool take)
{
    auto client = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
    client->Reserve(lod.GetChunkCount());
    for (uint32_t i = 0; i < lod.GetChunkCount(); ++i) {
        MeshChunkData* data = lod.GetChunk(i);
        MeshRenderMaterial* material = lod.GetMaterial(i);
        // A chunk is skipped together with its material, so the two client lists stay in step, but
        // later chunks move down: with no material at 1, level chunks 0 and 2 become client chunks
        // 0 and 1.
        if (!data || !material)
            continue;
        auto chunk = CXAutoReference<ClientChunk>::Adopt(new ClientChunk());
        chunk->SetIntParam(data->GetIntParam());
        chunk->SetFlags(data->GetFlags());
        chunk->SetTexelScale(data->GetFloatParam());
        const uint32_t indices = data->GetIndexCount();
        // Indices are 16 bits wide, so 6 of them need 12 bytes. They are copied with take as well;
        // only the vertex block is moved.
        std::unique_ptr<uint8_t[]> indexBytes(new uint8_t[size_t(indices) * 2]);
        if (data->GetIndices())
            std::memcpy(indexBytes.get(), data->GetIndices(), size_t(indices) * 2);
        std::unique_ptr<uint8_t[]> vertexBytes;
        if (take) {
            vertexBytes = data->TakeVertexBytes();
        } else if (data->GetVertexBytes()) {
            const size_t bytes = size_t(data->GetVertexCount()) * data->GetStride();
            vertexBytes.reset(new uint8_t[bytes]);
            std::memcpy(vertexBytes.get(), data->GetVertexBytes(), bytes);
        }
        // The declarations are the process's shared ones; the chunk does not change them.
        chunk->SetVertexData(const_cast<E2::VertexDecl*>(data->GetVertexDecl()), data->GetVertexCount(),
                             std::move(vertexBytes));
        chunk->SetIndexData(indices, std::move(indexBytes));
        // The client already has its own copy, so what TakeIndices returns is dropped; the call
        // leaves the level without its index block.
        if (take)
            data->TakeIndices();
        client->AddChunk(chunk.Get());
        client->AddMaterial(MakeClientMaterial(*material).Get());
    }
    return client;
}

CXAutoReference<ClientMesh> BuildMesh(const MeshLODTable& mesh, bool take)
{
    if (mesh.GetLODCount() == 0)
        return CXAutoReference<ClientMesh>();
    BoxBounds box{};
    bool any = false;
    // This pass must come before BuildLOD, which with take moves away the vertex bytes the
    // positions are read from. AddPositions stands left of the || so that it runs for each chunk;
    // with any on the left, the box would stop growing at the first chunk that has positions.
    for (uint32_t i = 0; i < mesh.GetLODCount(); ++i)
        if (HolvarIndexedMeshDefinition* lod = mesh.GetLOD(i).lod.Get())
            for (uint32_t c = 0; c < lod->GetChunkCount(); ++c)
                if (const MeshChunkData* chunk = lod->GetChunk(c))
                    any = AddPositions(*chunk, box, !any) || any;
    auto client = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
    client->SetLODCount(int32_t(mesh.GetLODCount()), false);
    for (uint32_t i = 0; i < mesh.GetLODCount(); ++i) {
        const MeshLODTable::Entry& entry = mesh.GetLOD(i);
        if (entry.lod)
            client->SetLOD(i, BuildLOD(*entry.lod, take).Get(), entry.distance);
    }
    ObjectBounds bounds;
    E2::InitBoundsFromBox(bounds, box);
    client->SetBounds(bounds);
    return client;
}

} // namespace meshclientbuild

CXAutoReference<ClientLOD> MakeClientLOD(HolvarIndexedMeshDefinition& lod)
{
    return meshclientbuild::BuildLOD(lod, true);
}

CXAutoReference<ClientLOD> CopyClientLOD(const HolvarIndexedMeshDefinition& lod)
{
    return meshclientbuild::BuildLOD(lod, false);
}

CXAutoReference<ClientMesh> MakeClientMesh(MeshLODTable& mesh)
{
    return meshclientbuild::BuildMesh(mesh, true);
}

CXAutoReference<ClientMesh> CopyClientMesh(const MeshLODTable& mesh)
{
    return meshclientbuild::BuildMesh(mesh, false);
}

CXAutoReference<GeometryNodeAnimationTarget> GeometryNodeAnimationTarget::Create(ClientGeometryNode* node,
                                                                                 HolvarIndexedMeshDefinition* firstLevel,
                                                                                 bool toServer)
{
    auto target = CXAutoReference<GeometryNodeAnimationTarget>::Adopt(new GeometryNodeAnimationTarget());
    target->m_toServer = toServer;
    target->m_node = CXAutoReference<ClientGeometryNode>::Share(node);
    target->m_level = CXAutoReference<HolvarIndexedMeshDefinition>::Share(firstLevel);
    return target;
}

// Answers the loaded level given to Create rather than the client's, and null while the node has
// no mesh.
const HolvarIndexedMeshDefinition* GeometryNodeAnimationTarget::GetAnimatedLOD() const
{
    return m_node && m_node->GetMesh() ? m_level.Get() : nullptr;
}

void GeometryNodeAnimationTarget::SetBoneMatrix(const Zel::PString& bone, const Zel::Matrix4& matrix)
{
    if (m_node)
        m_node->SetBoneMatrix(bone, matrix);
}

void GeometryNodeAnimationTarget::AttachInfluenceMatrices(std::vector<Zel::Matrix4> matrices)
{
    if (!m_node || matrices.empty())
        return;
    // Kept before the server is considered, so GetSkinning follows the pose for both kinds of
    // target, even when the buffer below is refused. An empty set has returned by now and leaves
    // the last pose in place.
    m_skinning = matrices;
    if (!m_toServer)
        return;
    const size_t bytes = matrices.size() * size_t(ClientInfluenceBuffer::kInfluenceBytes);
    uint8_t* block = new uint8_t[bytes];
    std::memcpy(block, matrices.data(), bytes);
    auto buffer = CXAutoReference<ClientInfluenceBuffer>::Adopt(new ClientInfluenceBuffer());
    // The raw block is freed here only when LoadInfluences refuses it; the node then keeps the
    // influence buffer it had.
    if (!buffer->LoadInfluences(block, uint32_t(matrices.size()))) {
        delete[] block;
        return;
    }
    m_node->AttachInfluenceBuffer(buffer.Get());
}

// Without a mesh the outputs are left untouched, so the caller must look at the result first.
bool GeometryNodeAnimationTarget::GetMeshBox(float (&minimum)[3], float (&maximum)[3]) const
{
    ClientMesh* mesh = m_node ? m_node->GetMesh() : nullptr;
    if (!mesh)
        return false;
    BoxBounds box;
    BoxBoundsFromObjectBounds(box, mesh->GetBounds());
    const float low[3] = {box.min.x, box.min.y, box.min.z}, high[3] = {box.max.x, box.max.y, box.max.z};
    std::memcpy(minimum, low, sizeof low);
    std::memcpy(maximum, high, sizeof high);
    return true;
}

// The bounds belong to the mesh, so other nodes drawing the same mesh get the new box too.
void GeometryNodeAnimationTarget::SetMeshBox(const float (&minimum)[3], const float (&maximum)[3])
{
    ClientMesh* mesh = m_node ? m_node->GetMesh() : nullptr;
    if (!mesh)
        return;
    ObjectBounds bounds;
    E2::InitBoundsFromBox(bounds, BoxBounds{Zel::Vector3{minimum[0], minimum[1], minimum[2]},
                                            Zel::Vector3{maximum[0], maximum[1], maximum[2]}});
    mesh->SetBounds(bounds);
}
