/*
 * Presents the chunks of a mesh's LOD 0 as entries for the stitcher, with a second, reversed entry
 * for each double-sided chunk. GetChunkCount builds the entry list and must run first: until then
 * the other getters find no chunk and return null or zero. Both entries of a double-sided chunk
 * read the same source arrays; the Finish methods then turn the back copy round in the stitched
 * buffer, leaving the mesh's own data unchanged.
 */
#include "requests/StitchedMeshRequestIndexedMeshDefinition.h"

#include "interface/VertexDecl.h"
#include "resource/MeshResource.h"

#include <cstring>

StitchedMeshRequestIndexedMeshDefinition::StitchedMeshRequestIndexedMeshDefinition(
    const KUID& assetKUID, const ResourceHandle& mesh, int16_t x, int16_t y, const Zel::Vector3& at,
    const Zel::Quaternion& turn, const Zel::Vector3& size)
    : m_mesh(mesh)
{
    optionFlags.fetch_or(kOptionAsyncId);
    asset = assetKUID;
    cellX = x;
    cellY = y;
    offset[0] = at.x;
    offset[1] = at.y;
    offset[2] = at.z;
    orientation = turn;
    scale[0] = size.x;
    scale[1] = size.y;
    scale[2] = size.z;
}

MeshResource* StitchedMeshRequestIndexedMeshDefinition::GetMeshResource() const
{
    // Gives null when the handle has no resource or one of another type; the entry list then stays
    // empty.
    return dynamic_cast<MeshResource*>(m_mesh.GetResource());
}

uint64_t StitchedMeshRequestIndexedMeshDefinition::GetChunkCount()
{
    if (!m_loaded) {
        // Set before the resource is looked at, so the list is built from what the first call
        // finds and is not built again.
        m_loaded = 1;
        if (MeshResource* resource = GetMeshResource())
            m_lod = resource->GetLOD(0);
        for (uint32_t j = 0; m_lod && j < m_lod->GetChunkCount(); ++j) {
            const MeshChunkData* chunk = m_lod->GetChunk(j);
            if (!chunk)
                continue;
            // Entry numbers drift from chunk numbers: if chunk 0 is single-sided and chunk 1
            // double-sided, the entries are {0, 0}, {1, 0}, {1, 1}. Go through m_entries to reach
            // a chunk.
            m_entries.push_back(Entry{j, 0});
            if (chunk->GetIntParam() & MeshChunkData::kDoubleSided)
                m_entries.push_back(Entry{j, 1});
        }
    }
    return m_entries.size();
}

const MeshChunkData* StitchedMeshRequestIndexedMeshDefinition::ChunkOf(uint64_t entry) const
{
    return m_lod && entry < m_entries.size() ? m_lod->GetChunk(m_entries[entry].chunk) : nullptr;
}

CXAutoReference<MeshRenderMaterial> StitchedMeshRequestIndexedMeshDefinition::GetMaterial(uint64_t entry)
{
    if (!m_lod || entry >= m_entries.size())
        return {};
    MeshRenderMaterial* material = m_lod->GetMaterial(m_entries[entry].chunk);
    if (!material)
        return {};
    // Class 7 gets a new material on every call; other classes hand out the mesh's own.
    if (stitchClass != 7)
        return CXAutoReference<MeshRenderMaterial>::Share(material);
    // A night mesh glows with the day mesh's texture, never sharing its buffer.
    CXAutoReference<MeshRenderMaterial> glow = MeshRenderMaterial::Create();
    glow->SetDescriptor(Zel::PString("UnlitGlowOneTex"), Zel::PString());
    const float emissive[4] = {2.0f, 2.0f, 2.0f, 1.0f};
    glow->SetParameter(Zel::PString("emissive"), MeshRenderMaterial::kFloat4, emissive, 4);
    static const Zel::PString texture0("texture0");
    glow->SetTexture(texture0, material->GetTexture(texture0));
    return glow;
}

const E2::VertexDecl* StitchedMeshRequestIndexedMeshDefinition::GetVertexDecl(uint64_t entry)
{
    const MeshChunkData* c = ChunkOf(entry);
    return HasGeometry(c) ? c->GetVertexDecl() : nullptr;
}

uint64_t StitchedMeshRequestIndexedMeshDefinition::GetVertexCount(uint64_t entry)
{
    const MeshChunkData* c = ChunkOf(entry);
    return HasGeometry(c) ? c->GetVertexCount() : 0;
}

uint64_t StitchedMeshRequestIndexedMeshDefinition::GetIndexCount(uint64_t entry)
{
    const MeshChunkData* c = ChunkOf(entry);
    return c && c->GetIndices() ? c->GetIndexCount() : 0;
}

const uint8_t* StitchedMeshRequestIndexedMeshDefinition::GetVertexData(uint64_t entry, uint64_t, uint32_t)
{
    const MeshChunkData* c = ChunkOf(entry);
    return HasGeometry(c) ? c->GetVertexBytes() : nullptr;
}

const uint16_t* StitchedMeshRequestIndexedMeshDefinition::GetIndexData(uint64_t entry, uint64_t)
{
    const MeshChunkData* c = ChunkOf(entry);
    return c ? c->GetIndices() : nullptr;
}

void StitchFlipDirections(const StitchBufferView& view, uint64_t first, uint64_t count)
{
    for (int32_t usage : {int32_t(VIT_Normal), int32_t(VIT_Tangent)}) {
        const StitchBufferView::Element e = view.FindElement(usage);
        if (!e.pointer)
            continue;
        // Elements are interleaved, so each step advances by the whole stride. Exactly three
        // floats are negated, (0, 0, 1) becoming (0, 0, -1); anything stored after them stays as
        // it is. The memcpy calls avoid relying on the buffer's alignment.
        for (uint64_t i = first; i < first + count; ++i) {
            float d[3];
            std::memcpy(d, e.pointer + i * e.stride, sizeof d);
            d[0] = -d[0];
            d[1] = -d[1];
            d[2] = -d[2];
            std::memcpy(e.pointer + i * e.stride, d, sizeof d);
        }
    }
}

void StitchedMeshRequestIndexedMeshDefinition::FinishVertices(uint64_t entry, const StitchBufferView& view, uint64_t first,
                                                              uint64_t count)
{
    // Without this the back copy would be lit as if it faced the front, since its normals come
    // from the same vertices.
    if (IsBackFace(entry))
        StitchFlipDirections(view, first, count);
}

void StitchedMeshRequestIndexedMeshDefinition::FinishIndices(uint64_t entry, const StitchBufferView& view, uint64_t first,
                                                             uint64_t count)
{
    if (!IsBackFace(entry) || !view.indices)
        return;
    // Swapping a triangle's outer indices reverses its winding: 4, 5, 6 becomes 6, 5, 4. The range
    // has to begin on a triangle boundary; one or two indices left over at its end are not
    // touched.
    for (uint64_t k = first; k + 2 < first + count; k += 3)
        std::swap(view.indices[k], view.indices[k + 2]);
}

float StitchedMeshRequestIndexedMeshDefinition::GetChunkFloatParam(uint64_t entry)
{
    // Both entries of a double-sided chunk report the same value.
    const MeshChunkData* c = ChunkOf(entry);
    return c ? c->GetFloatParam() : 0.0f;
}
