#pragma once

#include "views/RenderTarget.h"

#include <cstdint>

namespace E2 {

// The device object behind a texture buffer's render-target side: it names
// the buffer's texture for the frames. The texture belongs to the buffer.
class RenderTargetOpenGL : public RenderTarget
{
public:
    // Refuses a target whose buffer made no device texture.
    bool Init(RenderContext* context, int32_t kind, const RenderTargetDesc& desc) override;

    uint32_t name = 0;
    uint32_t internalFormat = 0;
    uint32_t textureTarget = 0;
    uint8_t renderbuffer = 0; // always 0: targets are textures
};

// The frame helpers: the attachment point follows the kind (1 colour at the
// index, 2 depth, 3 depth and stencil); the draw flag picks the draw or the
// read framebuffer. Another kind does nothing.
void AttachToFramebuffer(int32_t kind, bool renderbuffer, uint32_t name, int32_t colourIndex, int32_t level,
                         bool draw);
void DetachFromFramebuffer(int32_t kind, int32_t colourIndex, bool draw);

} // namespace E2
