/*
 * Holds the arithmetic that places a piece's vertices in its buffer, and the heap plumbing of
 * requests and pieces. StitchPlacementMatrix turns a placement into a row-vector matrix,
 * GetTransform applies it to a request's own fields, and StitchMoveVertices runs raw vertex bytes
 * through the result in place.
 */
#include "stitching/StitchWorldRequest.h"

#include "interface/VertexDecl.h"
#include "memory/PackedHeap.h"
#include "stitching/StitchWorldHeap.h"
#include "stitching/StitchWorldPiece.h"

#include <cstring>

StitchWorldRequest::~StitchWorldRequest()
{
    // The request frees the piece records still in its set, so a piece freed elsewhere must leave
    // the set first.
    for (StitchWorldPiece* piece : pieces)
        delete piece;
    pieces.clear();
}

StitchWorldBufferView::Element StitchWorldBufferView::FindElement(int32_t usage) const
{
    if (noData || !decl || !vertices)
        return {};
    const int32_t at = decl->FindElementOffset(usage);
    if (at < 0)
        return {};
    return {stride, vertices + at};
}

// The quaternion must be of unit length. A quarter turn about z (z = w = 0.7071) gives row 0 = {0,
// 1, 0}, so +x turns to +y. Scale multiplies whole rows and therefore acts before the rotation: a
// scale x of 2 makes that row {0, 2, 0}.
bool StitchPlacementMatrix(const Zel::Quaternion& orientation, const float scale[3], const float offset[3],
                           Zel::Matrix4& m)
{
    const float x = orientation.x, y = orientation.y, z = orientation.z, w = orientation.w;
    const float rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                              {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                              {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m.At(r, c) = rows[r][c] * scale[r];
        m.At(r, 3) = 0.0f;
    }
    for (int c = 0; c < 3; ++c)
        m.At(3, c) = offset[c];
    m.At(3, 3) = 1.0f;
    // Exact comparisons: the slightest difference counts as a transform. The matrix is filled even
    // when this is false, because a piece from another cell is still moved with it.
    return !(offset[0] == 0.0f && offset[1] == 0.0f && offset[2] == 0.0f && w == 1.0f && scale[0] == 1.0f &&
             scale[1] == 1.0f && scale[2] == 1.0f);
}

void StitchMoveVertices(const E2::VertexDecl& decl, uint8_t* vertices, uint64_t count, uint32_t stride,
                        const Zel::Matrix4& m, float dx, float dy)
{
    const auto offsetOf = [&decl](int32_t usage) {
        // Elements with fewer than three components get -1 and keep their bytes.
        return decl.GetElementCount(usage) >= 3 ? decl.FindElementOffset(usage) : -1;
    };
    const int32_t position = offsetOf(VIT_Position);
    const int32_t directions[2] = {offsetOf(VIT_Normal), offsetOf(VIT_Tangent)};
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* v = vertices + size_t(i) * stride;
        if (position >= 0) {
            float p[3];
            // Copied out and back, since a vertex's bytes need not be aligned for floats, and
            // because each output component needs all three old ones.
            std::memcpy(p, v + position, sizeof p);
            const float out[3] = {p[0] * m.At(0, 0) + p[1] * m.At(1, 0) + p[2] * m.At(2, 0) + m.At(3, 0) + dx,
                                  p[0] * m.At(0, 1) + p[1] * m.At(1, 1) + p[2] * m.At(2, 1) + m.At(3, 1) + dy,
                                  p[0] * m.At(0, 2) + p[1] * m.At(1, 2) + p[2] * m.At(2, 2) + m.At(3, 2)};
            std::memcpy(v + position, out, sizeof out);
        }
        for (const int32_t at : directions) {
            if (at < 0)
                continue;
            float d[3];
            std::memcpy(d, v + at, sizeof d);
            // Directions take neither the matrix's offset row nor dx and dy.
            const float out[3] = {d[0] * m.At(0, 0) + d[1] * m.At(1, 0) + d[2] * m.At(2, 0),
                                  d[0] * m.At(0, 1) + d[1] * m.At(1, 1) + d[2] * m.At(2, 1),
                                  d[0] * m.At(0, 2) + d[1] * m.At(1, 2) + d[2] * m.At(2, 2)};
            std::memcpy(v + at, out, sizeof out);
        }
    }
}

bool StitchWorldRequest::GetTransform(uint32_t, Zel::Matrix4& m)
{
    return StitchPlacementMatrix(orientation, scale, offset, m);
}

void* StitchWorldRequest::operator new(size_t size)
{
    return StitchWorldHeap().Alloc(size);
}

void StitchWorldRequest::operator delete(void* pointer)
{
    StitchWorldHeap().Free(pointer);
}

void* StitchWorldPiece::operator new(size_t size)
{
    return StitchWorldHeap().Alloc(size);
}

void StitchWorldPiece::operator delete(void* pointer)
{
    StitchWorldHeap().Free(pointer);
}
