#include "stitched/StitchedMeshRequest.h"

#include "interface/VertexDecl.h"

StitchBufferView::Element StitchBufferView::FindElement(int32_t usage) const
{
    if (noData || !decl || !vertices)
        return {};
    const int32_t offset = decl->FindElementOffset(usage);
    if (offset < 0)
        return {};
    return {stride, vertices + offset};
}

bool StitchedMeshRequest::GetTransform(uint64_t, Zel::Matrix4& m)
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
    m.At(3, 0) = offset[0];
    m.At(3, 1) = offset[1];
    m.At(3, 2) = offset[2];
    m.At(3, 3) = 1.0f;
    const bool identity = offset[0] == 0.0f && offset[1] == 0.0f && offset[2] == 0.0f && w == 1.0f && scale[0] == 1.0f &&
                          scale[1] == 1.0f && scale[2] == 1.0f;
    return !identity;
}
