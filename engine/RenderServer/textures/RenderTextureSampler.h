#pragma once

#include "server/RenderResource.h"
#include "textures/RenderTextureBuffer.h"

#include <cstdint>

namespace E2 {

// A sampler the draw code binds next to a texture, so one texture can be
// sampled in more than one way. The base makes no device sampler; the back
// ends do.
class RenderTextureSampler : public RenderResource
{
public:
    // Replaces the device sampler with one of the description; has-levels
    // picks the filters that read mip levels.
    virtual bool CreateSampler(bool hasLevels, const SamplerDesc& desc)
    {
        (void)hasLevels;
        (void)desc;
        return false;
    }
    virtual bool BindSampler(int32_t unit)
    {
        (void)unit;
        return false;
    }
    virtual bool UnbindSampler(int32_t unit)
    {
        (void)unit;
        return false;
    }
};

} // namespace E2
