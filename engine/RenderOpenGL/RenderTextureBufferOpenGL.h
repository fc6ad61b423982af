#pragma once

#include "GLDeviceQueue.h"
#include "RenderTargetOpenGL.h"
#include "TextureFormatsOpenGL.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/RenderTextureSampler.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace E2 {

// A texture buffer of the OpenGL back end: its device texture is made, filled
// and deleted where the device context is current (through the device queue;
// a loading thread uploads on its own context of the device's share group),
// bound on the reserved "textureInit" unit while it is made so that no unit
// the draw code uses changes. Textures are given immutable storage and filled
// level by level where the device has texture storage. The device memory a
// texture holds is counted in the manager's texture memory while it lives.
class RenderTextureBufferOpenGL : public RenderTextureBuffer
{
public:
    static constexpr int32_t kDeviceWaitMs = 5000;

    explicit RenderTextureBufferOpenGL(GLDeviceQueueRef queue, std::shared_ptr<TextureMemoryOpenGL> memory = nullptr);
    ~RenderTextureBufferOpenGL() override;

    // Keeps only the `count` smallest of the resident levels: a new texture
    // of those levels is made and filled by GPU-side copies (no texel crosses
    // to the CPU), with the old texture's filters, wraps and anisotropy. The
    // new texture's name, or 0 when nothing changed (a count not below the
    // resident count, a device without copy image, a copy the device refused).
    uint32_t SetResidentMipCount(int32_t count);
    // The bytes the device texture was counted with.
    uint64_t GetMemorySize() const { return m_memorySize.load(); }
    // The level count of the complete texture, as loaded.
    int32_t GetFullLevelCount() const { return m_fullLevels.load(); }
    // With "debugOpenGL": textures carry their name as a debug label.
    void SetDebugLabels(bool on) { m_debugLabels = on; }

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

    // Set at device start: textures drop levels (and are read back) through
    // direct state access (ARB, with texture storage) where the device has
    // it, else bound on the reserved unit.
    static void SetDirectStateAccess(bool arb);
    static bool UsesDirectStateAccess();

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
    bool DropLevels(int32_t count, uint32_t& made);
    void ReplaceTexture(uint32_t name, uint32_t target);
    // The bytes the texture holds from now on (the old size released); a
    // target's storage is recorded as an allocation that is not counted
    // among the loaded textures.
    void CountMemory(uint64_t bytes, bool counted = true);

    GLDeviceQueueRef m_queue;
    std::shared_ptr<TextureMemoryOpenGL> m_memory;
    std::atomic<uint64_t> m_memorySize{0};
    std::atomic<int32_t> m_fullLevels{0};
    bool m_debugLabels = false;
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
