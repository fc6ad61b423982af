#pragma once

#include <cstdint>

namespace E2 {

class RenderContext;
class RenderTextureBuffer;

// Screen-space quads and raw primitive ranges for the interface, blit and
// composite passes, and the device's debug markers. One per process while a
// server runs (the first one made is published); the back ends draw, the
// base draws nothing and answers false.
class DrawInterface
{
public:
    DrawInterface();
    virtual ~DrawInterface();
    DrawInterface(const DrawInterface&) = delete;
    DrawInterface& operator=(const DrawInterface&) = delete;

    static DrawInterface* GetGlobal();

    virtual bool Initialize() { return true; }
    // Per-thread device objects (the OpenGL vertex arrays of quads).
    virtual void ReleaseThreadObjects() {}
    // With the caller's program and geometry bound: applies the context's
    // state and draws the range; the vertex count is added to the context's
    // statistics in the category (0 to 3).
    virtual bool DrawArrays(int32_t category, RenderContext* context, int32_t primitive, int32_t first, int32_t count);
    virtual bool DrawIndexed(int32_t category, RenderContext* context, int32_t primitive, int32_t first, int32_t count);
    // One quad from lower to upper (0 to 1 across the bound frame) with the
    // texture (none: opaque white), scaled by the colour or, masked, the
    // colour through the texture's alpha.
    virtual bool DrawQuad(int32_t category, RenderContext* context, RenderTextureBuffer* texture, bool masked,
                          const float colour[4], const float lower[2], const float upper[2], int32_t value);
    virtual void InsertDebugMarker(const char* text) { (void)text; }
    virtual void PushDebugGroup(const char* text) { (void)text; }
    virtual void PopDebugGroup() {}

    // multisampled 8, colour (not opaque white) 4, masked 2, layered 1.
    static int32_t QuadVariant(const float colour[4], bool masked, bool multisampled, bool layered);
};

} // namespace E2
