#pragma once

#include "buffers/RenderBuffer.h"
#include "interface/RenderInterfaceValues.h"
#include "text/ZelPString.h"
#include "views/RenderTarget.h"

#include <atomic>
#include <cstdint>

class MipSource;

namespace E2 {

// The sampler settings of a load: filters 1 point, 2 linear; address modes 1
// to 4; anything else takes the server default.
struct SamplerDesc
{
    int32_t minFilter = 1;
    int32_t magFilter = 1;
    int32_t mipFilter = 1;
    int32_t address[3] = {3, 3, 1};
    float maxAnisotropy = 1.0f;
    int32_t comparison = 0;
};

// The server-wide defaults a sampler description falls back to. Plain values
// written by the settings operation and read by the back ends.
struct SamplerDefaults
{
    int32_t minFilter = 1, magFilter = 1, mipFilter = 1;
    int32_t address[3] = {1, 1, 1};
    float maxAnisotropy = 1.0f;
};
SamplerDefaults GetSamplerDefaults();
void SetSamplerDefaults(const SamplerDefaults& defaults);

// The texel formats of a texture description.
enum TextureFormat : int32_t
{
    kFormatUndefined = 0,
    kFormatB8G8R8A8,
    kFormatB8G8R8X8,
    kFormatR16F,
    kFormatR32F,
    kFormatDXT1RGB,
    kFormatDXT1RGBA,
    kFormatDXT3RGBA,
    kFormatDXT5RGBA
};
struct TextureFormatInfo
{
    const char* name;
    bool compressed;
    uint32_t elementSize;
};
// Null above 8.
const TextureFormatInfo* GetTextureFormat(int32_t format);
// 0 for compressed formats and formats above 8.
uint32_t TextureElementSize(int32_t format);

// The result codes of the client's texture loads.
enum TextureLoadResult : int32_t
{
    kTextureLoadAccepted = 0,
    kTextureLoadRefused = 1,
    kTextureLoadNoBuffer = 2,
    kTextureLoadBadFileName = 3,
    kTextureLoadSourceIsTexture = 4,
    kTextureLoadSourceIsText = 5,
    kTextureLoadVolume = 6,
    kTextureLoadLevelMismatch = 7,
    kTextureLoadNoImage = 8,
    kTextureLoadFaceMismatch = 9,
    kTextureLoadReservedSet = 10
};

// The codes of the name checks (0 when the name passes). Case-insensitive;
// names shorter than the searched text are tested from their start.
int32_t CheckTextureFileName(const char* name);
int32_t CheckTextureSourceName(const char* name);
// The image checks in their order (8, 7, 9, 10, 6); 0 when they pass.
int32_t CheckTextureImages(const MipSource* images, const TextureDesc& desc);

// The render buffer that holds a texture's texels. The back end's
// LoadTextureData makes the device texture; the base makes none.
class RenderTextureBuffer : public RenderBuffer, public OffscreenRenderTarget
{
public:
    // A frame holds the buffer while the buffer is attached.
    void AttachRef() override { AddRef(); }
    void DetachRef() override { Release(); }
    // Checks the kind against the description, then counts as loaded.
    bool CreateTarget(RenderContext* context, int32_t kind, const RenderTargetDesc& desc) override;
    // Colour needs a colour format, depth a depth format, depth and stencil
    // also the stencil flag.
    static bool TargetFits(int32_t kind, const RenderTargetDesc& desc);

    class TextureLoadInfo : public ExtraLoadInfo
    {
    public:
        ~TextureLoadInfo() override;
        Zel::PString name;
        TextureDesc texture;
        SamplerDesc sampler;
        MipSource* images = nullptr; // owned
        uint8_t hasName = 0;
    };

    RenderTextureBuffer() = default;

    // Takes the image set over; immediate loads on the calling thread.
    bool LoadFromImages(MipSource* images, const TextureDesc& desc, const SamplerDesc& sampler, bool staticFlag,
                        bool owned, bool immediate = false);
    bool LoadFromMemory(const uint8_t* data, const TextureDesc& desc, const SamplerDesc& sampler, bool staticFlag,
                        bool owned);
    void SetName(const Zel::String& name, bool flag) override;
    const Zel::PString& GetDebugName() const { return m_name; }
    int32_t GetSuppliedLevels() const { return m_supplied; }
    int32_t GetResidentLevels() const { return m_resident.load(); }

protected:
    bool LoadData(const LoadRequest& request) override;
    // The back end's upload of every level; false here.
    virtual bool LoadTextureData(const MipSource& images, const TextureDesc& desc, const SamplerDesc& sampler,
                                 bool background);
    std::atomic<int32_t> m_resident{0};
    void SetSuppliedLevels(int32_t levels) { m_supplied = levels; }

private:
    int32_t m_supplied = 0;
    Zel::PString m_name;
};

} // namespace E2
