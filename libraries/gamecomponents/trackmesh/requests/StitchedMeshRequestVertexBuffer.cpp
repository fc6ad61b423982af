/*
 * Fills in a request from geometry the caller has already built, and finds its vertex declaration
 * from the stored format.
 */
#include "requests/StitchedMeshRequestVertexBuffer.h"

#include "interface/VertexDecl.h"

// Both arrays come by value and are moved into the members, so a caller that moves them in avoids
// copying the data.
StitchedMeshRequestVertexBuffer::StitchedMeshRequestVertexBuffer(const CXAutoReference<MeshRenderMaterial>& material,
                                                                 const Zel::PString& format, int16_t x, int16_t y,
                                                                 const Zel::Vector3& at, std::vector<uint8_t> vertices,
                                                                 uint64_t vertexCount, std::vector<uint16_t> indices)
    : m_material(material), m_format(format), m_vertices(std::move(vertices)), m_vertexCount(vertexCount),
      m_indices(std::move(indices))
{
    optionFlags.fetch_or(kOptionAsyncId);
    stitchClass = 3;
    cellX = x;
    cellY = y;
    offset[0] = at.x;
    offset[1] = at.y;
    offset[2] = at.z;
}

const E2::VertexDecl* StitchedMeshRequestVertexBuffer::GetVertexDecl(uint64_t)
{
    // Looked up on each call; only the format string is stored.
    return E2::GetVertexDecl(m_format);
}
