/*
 * Answers three questions about a client level-of-detail object by walking its chunks or materials
 * through the view interfaces. A null level gets the neutral answer, false or a zero box, and null
 * chunks and materials are stepped over. The size test falls back to data not yet in a buffer
 * object, while the bounds read vertex buffers alone.
 */
#include "mesh/ClientLODQueries.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kUsagePosition = 1;
constexpr uint32_t kUsageFallbackPosition = 16;

// A buffer object takes precedence even when it reports zero indices; the pending count matters
// only without one.
uint32_t IndexCount(const ClientChunkView& chunk)
{
    if (const ClientIndexBufferView* buffer = chunk.GetIndexBuffer())
        return buffer->GetIndexCount();
    const ClientPendingData pending = chunk.GetPendingIndices();
    return pending.data ? pending.count : 0;
}

uint32_t VertexCount(const ClientChunkView& chunk)
{
    if (const ClientVertexBufferView* buffer = chunk.GetVertexBuffer())
        return buffer->GetVertexCount();
    const ClientPendingData pending = chunk.GetPendingVertices();
    return pending.data ? pending.count : 0;
}

} // namespace

bool ClientLODIsLarge(const ClientLODView* level)
{
    if (!level)
        return false;
    for (uint32_t i = 0, n = level->GetChunkCount(); i < n; ++i) {
        const ClientChunkView* chunk = level->GetChunk(i);
        // Strict and per chunk, with no summing: 3000 indices are not large, 3001 are, and two
        // chunks of 2000 leave the level small.
        if (chunk && (IndexCount(*chunk) > kClientLODLargeCount || VertexCount(*chunk) > kClientLODLargeCount))
            return true;
    }
    return false;
}

ClientLODBox ClientLODBounds(const ClientLODView* level)
{
    ClientLODBox box;
    if (!level)
        return box;
    // The first vertex read replaces the zeros instead of being merged with them: a single vertex
    // at (5, 5, 5) gives a box from 5 to 5, not from 0 to 5.
    bool any = false;
    for (uint32_t i = 0, n = level->GetChunkCount(); i < n; ++i) {
        const ClientChunkView* chunk = level->GetChunk(i);
        const ClientVertexBufferView* buffer = chunk ? chunk->GetVertexBuffer() : nullptr;
        if (!buffer)
            continue;
        const ClientVertexElement* element = buffer->FindElement(kUsagePosition);
        if (!element && buffer->GetVertexCount() != 0)
            element = buffer->FindElement(kUsageFallbackPosition);
        const uint8_t* data = buffer->GetVertexData();
        // 64 bits wide so that v * stride below cannot wrap in 32 bits.
        const uint64_t stride = buffer->GetStride();
        const uint64_t count = buffer->GetVertexCount();
        // Three floats must lie inside each vertex.
        if (!element || !data || count == 0 || uint64_t(element->offset) + 12 > stride)
            continue;
        for (uint64_t v = 0; v < count; ++v) {
            float position[3];
            // Copied bytewise because a vertex layout need not align the position for float
            // access.
            std::memcpy(position, data + v * stride + element->offset, sizeof position);
            for (int axis = 0; axis < 3; ++axis) {
                if (!any) {
                    box.minimum[axis] = box.maximum[axis] = position[axis];
                } else {
                    box.minimum[axis] = std::min(box.minimum[axis], position[axis]);
                    box.maximum[axis] = std::max(box.maximum[axis], position[axis]);
                }
            }
            any = true;
        }
    }
    return box;
}

bool ClientLODMaterialQuery(const ClientLODView* level)
{
    if (!level)
        return false;
    for (uint32_t i = 0, n = level->GetMaterialCount(); i < n; ++i)
        if (const ClientMaterialView* material = level->GetMaterial(i))
            (void)material->GetTexture("diffuse");
    return false;
}
