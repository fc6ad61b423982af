/*
 * Owns the vertex and index blocks of one chunk and measures how large its texture coordinates lie
 * in the world. The take methods move a block out but leave its count and the vertex format
 * behind, so a reader must test the block pointer, not the count. ComputeChunkUVScale unpacks a
 * chunk into the bare arrays that ComputeUVScale works on.
 */
#include "meshes/MeshChunkData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CXAutoReference<MeshChunkData> MeshChunkData::Create()
{
    return CXAutoReference<MeshChunkData>::Adopt(new MeshChunkData());
}

void MeshChunkData::SetVertexData(const E2::VertexDecl* decl, uint32_t count, std::unique_ptr<uint8_t[]> bytes)
{
    // The declaration is kept as a plain pointer and not owned, so it has to outlive the chunk.
    m_decl = decl;
    m_vertexCount = count;
    m_vertices = std::move(bytes);
}

void MeshChunkData::SetIndexData(uint32_t count, std::unique_ptr<uint16_t[]> indices)
{
    m_indexCount = count;
    m_indices = std::move(indices);
}

std::unique_ptr<uint8_t[]> MeshChunkData::TakeVertexBytes()
{
    // The member becomes null, so GetVertexElement gives the empty cursor from then on.
    return std::move(m_vertices);
}

std::unique_ptr<uint16_t[]> MeshChunkData::TakeIndices()
{
    return std::move(m_indices);
}

uint32_t MeshChunkData::GetStride() const
{
    return m_decl && m_decl->GetStreamCount() ? uint32_t(m_decl->GetStream(0).stride) : 0;
}

E2::ElementCursor MeshChunkData::GetVertexElement(int32_t usage) const
{
    if (!m_decl || !m_vertices || m_decl->FindElementOffset(usage) < 0)
        return E2::ElementCursor{};
    return MakeElementCursor(*m_decl, usage, m_vertices.get());
}

int32_t MeshChunkData::GetElementComponents(int32_t usage) const
{
    return m_decl ? m_decl->GetElementCount(usage) : -1;
}

namespace meshchunkdata {

struct Float2
{
    float x, y;
};
struct Float3
{
    float x, y, z;
};

// Copies the 12 bytes out instead of casting the pointer, because an element may lie at an offset
// not aligned for floats.
Float3 ReadFloat3(const E2::ElementCursor& at, uint32_t vertex)
{
    Float3 v;
    std::memcpy(&v, at.pointer + size_t(vertex) * size_t(at.stride), sizeof v);
    return v;
}

Float2 ReadFloat2(const E2::ElementCursor& at, uint32_t vertex)
{
    Float2 v;
    std::memcpy(&v, at.pointer + size_t(vertex) * size_t(at.stride), sizeof v);
    return v;
}

} // namespace meshchunkdata

float ComputeChunkUVScale(const MeshChunkData* chunk)
{
    if (!chunk || !chunk->GetVertexDecl())
        return 0.0f;
    return ComputeUVScale(*chunk->GetVertexDecl(), chunk->GetVertexBytes(), chunk->GetVertexCount(), chunk->GetIndices(),
                          chunk->GetIndexCount());
}

float ComputeUVScale(const E2::VertexDecl& decl, const uint8_t* vertexBytes, uint32_t vertices, const uint16_t* indices,
                     uint32_t indexCount)
{
    if (!vertexBytes || !indices || decl.FindElementOffset(VIT_Position) < 0 || decl.FindElementOffset(VIT_Texture0) < 0)
        return 0.0f;
    // Only read through the cursors.
    auto* bytes = const_cast<uint8_t*>(vertexBytes);
    const E2::ElementCursor positions = MakeElementCursor(decl, VIT_Position, bytes);
    const E2::ElementCursor uvs = MakeElementCursor(decl, VIT_Texture0, bytes);
    if (!positions.pointer || !uvs.pointer)
        return 0.0f;
    // Each triangle gives two ratios of world length to texture length, along the edges from its
    // first corner. World edges of 2 and 2 over texture edges of 0.5 and 0.5 give ratios 4 and 4
    // and w = 2, so sum is 16, weight is 4 and the result is 4.
    double sum = 0.0, weight = 0.0;
    float largest = 0.0f;
    for (uint32_t t = 0; t + 3 <= indexCount; t += 3) {
        const uint16_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        // A triangle naming a vertex outside the block is left out, since reading it would run
        // past the bytes.
        if (i0 >= vertices || i1 >= vertices || i2 >= vertices)
            continue;
        const meshchunkdata::Float3 p0 = meshchunkdata::ReadFloat3(positions, i0);
        const meshchunkdata::Float3 p1 = meshchunkdata::ReadFloat3(positions, i1);
        const meshchunkdata::Float3 p2 = meshchunkdata::ReadFloat3(positions, i2);
        const meshchunkdata::Float2 u0 = meshchunkdata::ReadFloat2(uvs, i0);
        const meshchunkdata::Float2 u1 = meshchunkdata::ReadFloat2(uvs, i1);
        const meshchunkdata::Float2 u2 = meshchunkdata::ReadFloat2(uvs, i2);
        const float e1 =
            std::sqrt((p1.x - p0.x) * (p1.x - p0.x) + (p1.y - p0.y) * (p1.y - p0.y) + (p1.z - p0.z) * (p1.z - p0.z));
        const float e2 =
            std::sqrt((p2.x - p0.x) * (p2.x - p0.x) + (p2.y - p0.y) * (p2.y - p0.y) + (p2.z - p0.z) * (p2.z - p0.z));
        const float d1 = std::sqrt((u1.x - u0.x) * (u1.x - u0.x) + (u1.y - u0.y) * (u1.y - u0.y));
        const float d2 = std::sqrt((u2.x - u0.x) * (u2.x - u0.x) + (u2.y - u0.y) * (u2.y - u0.y));
        // Skips triangles whose texture edges are too short to divide by, such as 0.003 by 0.003.
        // Written as a negated test so that a NaN is skipped too.
        if (!(d1 * d2 > 0.00001f))
            continue;
        // Half the product of the edge lengths: the exact area when the edges meet at a right
        // angle, and more than the area otherwise.
        const float w = 0.5f * e1 * e2;
        const float r1 = e1 / d1, r2 = e2 / d2;
        sum += double(w) * double(r1 + r2);
        // Counted twice because sum took two ratios for this triangle.
        weight += 2.0 * double(w);
        largest = std::max(largest, std::max(r1, r2));
    }
    // Still zero when no triangle was usable, which would make the division below 0 / 0.
    if (!(weight > 0.0))
        return 0.0f;
    // A weighted mean cannot exceed its largest term, so the minimum only takes off rounding.
    return std::min(float(sum / weight), largest);
}
