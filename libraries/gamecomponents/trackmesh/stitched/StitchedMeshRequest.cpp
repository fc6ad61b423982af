#include "stitched/StitchedMeshRequest.h"

#include "interface/VertexDecl.h"

#include <cstring>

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

void StitchTransformVertices(const E2::VertexDecl& decl, uint8_t* vertices, uint32_t count, uint32_t stride,
                             const Zel::Matrix4& m, float dx, float dy)
{
    const int32_t position = decl.FindElementOffset(VIT_Position);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* v = vertices + size_t(i) * stride;
        if (position >= 0) {
            float p[3];
            std::memcpy(p, v + position, sizeof p);
            const float out[3] = {p[0] * m.At(0, 0) + p[1] * m.At(1, 0) + p[2] * m.At(2, 0) + m.At(3, 0) + dx,
                                  p[0] * m.At(0, 1) + p[1] * m.At(1, 1) + p[2] * m.At(2, 1) + m.At(3, 1) + dy,
                                  p[0] * m.At(0, 2) + p[1] * m.At(1, 2) + p[2] * m.At(2, 2) + m.At(3, 2)};
            std::memcpy(v + position, out, sizeof out);
        }
        for (int32_t usage : {int32_t(VIT_Normal), int32_t(VIT_Tangent)}) {
            const int32_t at = decl.FindElementOffset(usage);
            if (at < 0)
                continue;
            float d[3];
            std::memcpy(d, v + at, sizeof d);
            const float out[3] = {d[0] * m.At(0, 0) + d[1] * m.At(1, 0) + d[2] * m.At(2, 0),
                                  d[0] * m.At(0, 1) + d[1] * m.At(1, 1) + d[2] * m.At(2, 1),
                                  d[0] * m.At(0, 2) + d[1] * m.At(1, 2) + d[2] * m.At(2, 2)};
            std::memcpy(v + at, out, sizeof out);
        }
    }
}

