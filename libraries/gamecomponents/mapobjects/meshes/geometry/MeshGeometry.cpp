/*
 * Answers queries on loaded mesh data without changing it. Vertex formats are resolved by key on
 * each call, and positions are read out of raw bytes through the declaration found. The bounds are
 * built on that path, from level 0 alone.
 */
#include "geometry/MeshGeometry.h"

#include "interface/VertexDecl.h"

#include <algorithm>
#include <cstring>

Zel::PString MeshMaterial::GetTexture(const Zel::PString& slot) const
{
    // The first match wins if a slot is listed twice.
    for (const Texture& t : textures)
        if (t.slot == slot)
            return t.file;
    return Zel::PString();
}

E2::VertexDecl* MeshChunk::GetDecl() const
{
    return format.Length() ? E2::GetVertexDecl(format) : nullptr;
}

const float* MeshChunk::Position(uint32_t i) const
{
    E2::VertexDecl* decl = GetDecl();
    const int32_t offset = decl ? decl->FindElementOffset(VIT_Position) : -1;
    // Only the index is checked here, not the byte count, so call HasVertices first, as
    // ComputeBounds does.
    if (offset < 0 || i >= vertexCount)
        return nullptr;
    return reinterpret_cast<const float*>(vertices.data() + size_t(i) * stride + size_t(offset));
}

uint32_t MeshLOD::GetPolygonCount() const
{
    uint64_t indices = 0;
    for (const MeshChunk& c : chunks)
        indices += c.indices.size();
    // Dividing after summing matters: chunks of 4 and 5 indices give 3, not 1 + 1.
    return uint32_t(indices / 3);
}

MeshBox MeshGeometry::ComputeBounds() const
{
    MeshBox box;
    const MeshLOD* lod = GetLOD(0);
    bool any = false;
    for (const MeshChunk& c : lod ? lod->chunks : std::vector<MeshChunk>()) {
        if (!c.HasVertices())
            continue;
        for (uint32_t i = 0; i < c.vertexCount; ++i) {
            const float* p = c.Position(i);
            // A missing position element is a matter of the format, so the chunk's other vertices
            // would fail too.
            if (!p)
                break;
            float q[3];
            // Copied because the byte offset need not be aligned for float.
            std::memcpy(q, p, sizeof q);
            for (int k = 0; k < 3; ++k) {
                // The first vertex seeds the box; otherwise x values 5 and 8 would give 0 to 8.
                box.minimum[k] = any ? std::min(box.minimum[k], q[k]) : q[k];
                box.maximum[k] = any ? std::max(box.maximum[k], q[k]) : q[k];
            }
            any = true;
        }
    }
    return box;
}
