/*
 * Finds vertex elements for finishing hooks and forwards a request's placement to the shared
 * stitching functions.
 */
#include "stitched/StitchedMeshRequest.h"

#include "interface/VertexDecl.h"
#include "stitching/StitchWorldRequest.h"

#include <cstring>

StitchBufferView::Element StitchBufferView::FindElement(int32_t usage) const
{
    if (noData || !decl || !vertices)
        return {};
    const int32_t offset = decl->FindElementOffset(usage);
    if (offset < 0)
        return {};
    // Vertex n's element lies at pointer + n * stride: with stride 32 and offset 12, vertex 2's is
    // at byte 76.
    return {stride, vertices + offset};
}

// The chunk number is ignored: all chunks share the record's placement unless a subclass overrides
// this.
bool StitchedMeshRequest::GetTransform(uint64_t, Zel::Matrix4& m)
{
    return StitchPlacementMatrix(orientation, scale, offset, m);
}

void StitchTransformVertices(const E2::VertexDecl& decl, uint8_t* vertices, uint32_t count, uint32_t stride,
                             const Zel::Matrix4& m, float dx, float dy)
{
    StitchMoveVertices(decl, vertices, count, stride, m, dx, dy);
}

