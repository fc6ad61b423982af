#pragma once

// Meshes for the back ends' scene tests: a unit box, and vertex or index
// buffers loaded through the server's interface and waited for.

#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "server/ServerInterfaceMain.h"
#include "threads/ZelClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace meshviewsupport {

// A unit box about the origin in one colour (packed as the vertex layout
// keeps it): four corners a face, wound counter-clockwise seen from outside.
inline void UnitBox(std::vector<VertexP3fC01CT02f>& vertices, std::vector<uint16_t>& indices, uint32_t colour)
{
    struct Axis
    {
        float x, y, z;
    };
    const Axis faces[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (const auto& f : faces) {
        const auto base = uint16_t(vertices.size());
        for (const auto& c : corners) {
            const float x = f[0].x * 0.5f + f[1].x * c[0] + f[2].x * c[1];
            const float y = f[0].y * 0.5f + f[1].y * c[0] + f[2].y * c[1];
            const float z = f[0].z * 0.5f + f[1].z * c[0] + f[2].z * c[1];
            vertices.emplace_back(x, y, z, colour, 0.0f, 0.0f);
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(base + i));
    }
}

// A new buffer of `kind` (with the vertex layout when given) loaded with a
// copy of count records of size bytes; the server owns the copy.
inline uint64_t LoadBuffer(E2::ServerInterfaceMain* iface, int32_t kind, const void* data, uint32_t count,
                           uint32_t size, E2::VertexDecl* decl)
{
    uint64_t buffer = iface->RegisterClientObject(kind, Zel::String());
    if (decl)
        iface->SetVertexBufferDecl(buffer, decl);
    auto* bytes = new uint8_t[size_t(count) * size];
    std::memcpy(bytes, data, size_t(count) * size);
    EXPECT_TRUE(iface->LoadBufferData(buffer, bytes, count, size, true, true, nullptr));
    return buffer;
}

// Whether the buffer loaded (false when it failed or was still loading
// after `tries` looks 2 ms apart).
inline bool WaitBufferLoaded(E2::ServerInterfaceMain* iface, uint64_t buffer, int tries)
{
    for (int i = 0; i < tries; ++i) {
        const int32_t state = iface->GetBufferLoadState(buffer);
        if (state != 2)
            return state == 1;
        Zel::Sleep(2);
    }
    return false;
}

} // namespace meshviewsupport
