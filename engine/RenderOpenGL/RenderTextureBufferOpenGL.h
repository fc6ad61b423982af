#pragma once

#include "GLDeviceQueue.h"
#include "RenderTargetOpenGL.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/RenderTextureSampler.h"

#include <atomic>
#include <cstdint>

namespace E2 {

// A texture buffer of the OpenGL back end: its device texture is made, filled
// and deleted where the device context is current (through the device queue),
// bound on the reserved "textureInit" unit while it is made so that no unit
// the draw code uses changes.
class RenderTextureBufferOpenGL : public RenderTextureBuffer
{
public:
    static constexpr int32_t kDeviceWaitMs = 5000;

    explicit RenderTextureBufferOpenGL(GLDeviceQueueRef queue);
    ~RenderTextureBufferOpenGL() override;

    // Checks the kind, makes an empty device texture of the description's
    // format, size, layers and samples, then the base's target and load state.
    bool CreateTarget(RenderContext* context, int32_t kind, const RenderTargetDesc& desc) override;

    // On the device thread: binds the texture (and the sampler, when given)
    // to a unit, or unbinds the unit.
    bool BindToUnit(int32_t unit, RenderTextureSampler* sampler = nullptr) const;
    void UnbindFromUnit(int32_t unit) const;

    uint32_t GetTextureName() const { return m_texture.load(); }
    uint32_t GetTextureTarget() const { return m_textureTarget.load(); }
    uint32_t GetInternalFormat() const { return m_internalFormat.load(); }

    // The GL upload of one format: internal format, pixel format and type, or
    // the compressed format (pixel format 0). False for an unknown format.
    struct UploadFormat
    {
        uint32_t internalFormat = 0;
        uint32_t format = 0;
        uint32_t type = 0;
        uint32_t blockBytes = 0; // compressed: bytes per 4 x 4 block
    };
    static bool TextureUploadFormat(int32_t pixelFormat, UploadFormat& out);
    // The internal format of a target's colour (1 to 10) or depth (1 to 3)
    // format; 0 when there is none.
    static uint32_t TargetInternalFormat(int32_t kind, const RenderTargetDesc& desc);

protected:
    bool LoadTextureData(const MipSource& images, const TextureDesc& desc, const SamplerDesc& sampler,
                         bool background) override;

private:
    // These run on the device thread.
    bool Upload(const MipSource& images, const TextureDesc& desc, const SamplerDesc& sampler);
    bool MakeTargetTexture(int32_t kind, const RenderTargetDesc& desc);
    void ReplaceTexture(uint32_t name, uint32_t target);

    GLDeviceQueueRef m_queue;
    std::atomic<uint32_t> m_texture{0};
    std::atomic<uint32_t> m_textureTarget{0};
    std::atomic<uint32_t> m_internalFormat{0};
    uint8_t m_targetSamples = 0; // written by the device job, read after it
};

// A device sampler object. Made and deleted where the device context is
// current; bound by the draw code on the device thread. Sampler objects set
// filters, compare state and wraps; anisotropy stays a texture parameter.
class RenderTextureSamplerOpenGL : public RenderTextureSampler
{
public:
    explicit RenderTextureSamplerOpenGL(GLDeviceQueueRef queue) : m_queue(std::move(queue)) {}
    ~RenderTextureSamplerOpenGL() override;
    bool CreateSampler(bool hasLevels, const SamplerDesc& desc) override;
    bool BindSampler(int32_t unit) override;
    bool UnbindSampler(int32_t unit) override;
    uint32_t GetSamplerName() const { return m_sampler.load(); }

private:
    GLDeviceQueueRef m_queue;
    std::atomic<uint32_t> m_sampler{0};
};

} // namespace E2
