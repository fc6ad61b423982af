#include "stitching/StitchWorldRequest.h"

#include "interface/VertexDecl.h"
#include "memory/PackedHeap.h"
#include "stitching/StitchWorldHeap.h"
#include "stitching/StitchWorldPiece.h"

StitchWorldRequest::~StitchWorldRequest()
{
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

bool StitchWorldRequest::GetTransform(uint32_t, Zel::Matrix4& m)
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
    return !(offset[0] == 0.0f && offset[1] == 0.0f && offset[2] == 0.0f && w == 1.0f && scale[0] == 1.0f &&
             scale[1] == 1.0f && scale[2] == 1.0f);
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
