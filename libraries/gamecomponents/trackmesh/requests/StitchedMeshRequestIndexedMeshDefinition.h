#pragma once

#include "meshes/HolvarIndexedMeshDefinition.h"
#include "meshes/MeshChunkData.h"
#include "stitched/StitchedMeshRequest.h"
#include "ui/ResourceHandle.h"

#include <vector>

class MeshResource;

// The stitched-mesh request of a mesh file's first level of detail: one
// chunk per chunk of the level, and a second, back-face chunk after each
// double-sided one (its normals negated, its triangles wound the other way).
// Night meshes (class 7) get a glowing material of their own.
class StitchedMeshRequestIndexedMeshDefinition : public StitchedMeshRequest
{
public:
    StitchedMeshRequestIndexedMeshDefinition(const KUID& asset, const ResourceHandle& mesh, int16_t cellX, int16_t cellY,
                                             const Zel::Vector3& offset, const Zel::Quaternion& orientation,
                                             const Zel::Vector3& scale);

    uint64_t GetChunkCount() override;
    CXAutoReference<MeshRenderMaterial> GetMaterial(uint64_t chunk) override;
    const E2::VertexDecl* GetVertexDecl(uint64_t chunk) override;
    uint64_t GetVertexCount(uint64_t chunk) override;
    uint64_t GetIndexCount(uint64_t chunk) override;
    const uint8_t* GetVertexData(uint64_t chunk, uint64_t count, uint32_t stride) override;
    const uint16_t* GetIndexData(uint64_t chunk, uint64_t count) override;
    void FinishVertices(uint64_t chunk, const StitchBufferView& view, uint64_t first, uint64_t count) override;
    void FinishIndices(uint64_t chunk, const StitchBufferView& view, uint64_t first, uint64_t count) override;
    float GetChunkFloatParam(uint64_t chunk) override;

    MeshResource* GetMeshResource() const;

protected:
    struct Entry
    {
        uint32_t chunk = 0;
        uint8_t backFace = 0;
    };
    const MeshChunkData* ChunkOf(uint64_t entry) const;
    // The chunk has a format and vertices.
    static bool HasGeometry(const MeshChunkData* c)
    {
        return c && c->GetVertexDecl() && c->GetVertexCount() > 0 && c->GetVertexBytes();
    }
    bool IsBackFace(uint64_t entry) const { return entry < m_entries.size() && m_entries[entry].backFace; }

    CXAutoReference<HolvarIndexedMeshDefinition> m_lod;
    ResourceHandle m_mesh;
    uint8_t m_loaded = 0;
    std::vector<Entry> m_entries;
};

// Negates the direction elements (normal, tangent) of vertices first ..
// first + count - 1 of a buffer.
void StitchFlipDirections(const StitchBufferView& view, uint64_t first, uint64_t count);
