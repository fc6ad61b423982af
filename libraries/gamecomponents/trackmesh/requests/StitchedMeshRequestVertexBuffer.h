/*
 * Hands ready-made vertex and index arrays to the stitcher through the common request interface,
 * with no mesh resource to wait for.
 */
#pragma once

#include "stitched/StitchedMeshRequest.h"

#include <vector>

// A request that carries its own prebuilt geometry: one chunk of one
// material and vertex format, arrays owned by the request.
class StitchedMeshRequestVertexBuffer : public StitchedMeshRequest
{
public:
    // vertexCount must agree with the byte array: vertices has to hold vertexCount times the
    // format's stride, as nothing here compares them.
    StitchedMeshRequestVertexBuffer(const CXAutoReference<MeshRenderMaterial>& material, const Zel::PString& format,
                                    int16_t cellX, int16_t cellY, const Zel::Vector3& offset, std::vector<uint8_t> vertices,
                                    uint64_t vertexCount, std::vector<uint16_t> indices);

    // With a single chunk, the accessors below ignore the chunk number they are given.
    uint64_t GetChunkCount() override { return 1; }
    CXAutoReference<MeshRenderMaterial> GetMaterial(uint64_t) override { return m_material; }
    const E2::VertexDecl* GetVertexDecl(uint64_t) override;
    uint64_t GetVertexCount(uint64_t) override { return m_vertexCount; }
    uint64_t GetIndexCount(uint64_t) override { return m_indices.size(); }
    // The pointer leads into the request's own vector, so it is valid only while the request
    // lives.
    const uint8_t* GetVertexData(uint64_t, uint64_t, uint32_t) override { return m_vertices.data(); }
    const uint16_t* GetIndexData(uint64_t, uint64_t) override { return m_indices.data(); }

    const std::vector<uint8_t>& Vertices() const { return m_vertices; }
    const std::vector<uint16_t>& Indices() const { return m_indices; }

private:
    CXAutoReference<MeshRenderMaterial> m_material;
    Zel::PString m_format;
    std::vector<uint8_t> m_vertices;
    // Kept apart because m_vertices counts bytes, not vertices.
    uint64_t m_vertexCount;
    std::vector<uint16_t> m_indices;
};
