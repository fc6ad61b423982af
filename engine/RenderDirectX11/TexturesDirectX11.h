#pragma once

#include "D3D11.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/RenderTextureSampler.h"
#include "textures/TextureExtractor.h"

#include <cstdint>

namespace E2 {

class RenderTextureSampler;

// The Direct3D 11 side of the engine's texture format codes 0 to 8: the
// DXGI format, bytes per pixel or the block size of a compressed format,
// and the names. A code above 8 reads as the unsupported row.
struct TextureFormatRowDirectX11
{
    DXGI_FORMAT format;
    uint32_t bytesPerPixel;
    uint32_t blockBytes;
    uint32_t blockWidth;
    uint32_t blockHeight;
    bool compressed;
    bool supported;
    const char* dxgiName;
    const char* engineName;
};
const TextureFormatRowDirectX11& TextureFormatRowDirectX11Of(int32_t code);

// The bytes of one row and of one 2D level. A compressed level counts
// whole blocks, rounded up: a 6 x 6 BC1 level is 2 x 2 blocks, a 2 x 2
// level one block.
uint32_t TextureRowPitch(const TextureFormatRowDirectX11& row, uint32_t width);
uint32_t TextureLevelBytes(const TextureFormatRowDirectX11& row, uint32_t width, uint32_t height);

// A target format: {resource, shader view, target view, bytes per pixel,
// engine texture code}; null past a table.
struct TargetFormatDirectX11
{
    DXGI_FORMAT resource;
    DXGI_FORMAT shaderView;
    DXGI_FORMAT targetView;
    uint32_t bytesPerPixel;
    int32_t engineCode;
};
const TargetFormatDirectX11* ColourTargetFormat(int32_t code);
const TargetFormatDirectX11* DepthTargetFormat(int32_t code);
const TargetFormatDirectX11* DepthStencilTargetFormat(int32_t code);
// The engine format a texture of this DXGI format reads back as (the
// texture table first, then the target tables); 0 when none.
int32_t EngineFormatOfDxgi(DXGI_FORMAT format);

// Address mode of a wrap code 0..4 and comparison of a compare code 0..8;
// 0 past the tables.
D3D11_TEXTURE_ADDRESS_MODE AddressModeOfWrap(int32_t code);
D3D11_COMPARISON_FUNC ComparisonOfCode(int32_t code);
// The sampler a description asks for. Anisotropy 0 or less takes the
// server's default; the result is kept within the device's 1..16 (more is
// refused by the device, which would fail the sampler and the texture).
D3D11_SAMPLER_DESC MakeSamplerDesc(bool mipmapped, const SamplerDesc& desc);
// The state made on the published device; none on failure.
ID3D11SamplerState* MakeSamplerState(bool mipmapped, const SamplerDesc& desc);

// A texture on Direct3D 11: a 2D texture (a cube for kind 2) of the mip
// source's levels, its shader-resource view and its own sampler, bound to
// the pixel stage. Mips are not generated on this back end: the source's
// levels are the texture's. A level without data fails the load. Its bytes
// are counted on the context current where it was loaded and taken off
// where it is destroyed.
class RenderTextureBufferDirectX11 : public RenderTextureBuffer
{
public:
    RenderTextureBufferDirectX11() = default;
    ~RenderTextureBufferDirectX11() override;

    // The view on pixel resource slot unit, then the sampler's own binding
    // or this texture's sampler on sampler slot unit.
    bool BindTexture(int32_t unit, ID3D11SamplerState* sampler = nullptr);
    bool BindTexture(int32_t unit, RenderTextureSampler* sampler);
    void UnbindTexture(int32_t unit);
    // No mip streaming on this back end.
    void SetResidentMipCount(int32_t count) { (void)count; }
    // The load itself (also what LoadData runs).
    bool LoadTextureData(const MipSource& images, const TextureDesc& desc, const SamplerDesc& sampler,
                         bool background) override;
    // An off-screen target of the kind (1 colour, 2 sampleable depth, 3 depth
    // and stencil): one level of the description's size and layers at its
    // sample count, a shader view for kinds 1 and 2, and its render-target
    // or depth-stencil view (an array view over every layer, multisampled
    // when the description asks for samples); its bytes count as
    // render-target memory. False (nothing kept) when the description lacks
    // the kind's format or the device refuses a step.
    bool CreateTarget(RenderContext* context, int32_t kind, const RenderTargetDesc& desc) override;
    ID3D11RenderTargetView* GetRenderTargetView() const { return m_targetView; }
    ID3D11DepthStencilView* GetDepthStencilView() const { return m_depthView; }
    uint64_t GetRenderTargetBytes() const { return m_targetBytes; }

    ID3D11Texture2D* GetTexture() const { return m_texture; }
    ID3D11ShaderResourceView* GetView() const { return m_view; }
    ID3D11SamplerState* GetSampler() const { return m_sampler; }
    const TextureFormatRowDirectX11* GetFormatRow() const { return m_row; }
    uint64_t GetTextureBytes() const { return m_textureBytes; }

private:
    void ReleaseDevice();

    ID3D11Texture2D* m_texture = nullptr;
    ID3D11ShaderResourceView* m_view = nullptr;
    ID3D11SamplerState* m_sampler = nullptr;
    const TextureFormatRowDirectX11* m_row = nullptr;
    uint64_t m_textureBytes = 0;
    ID3D11RenderTargetView* m_targetView = nullptr;
    ID3D11DepthStencilView* m_depthView = nullptr;
    uint64_t m_targetBytes = 0;
};

// A sampler bound beside a texture in place of the texture's own: one
// sampler state, made from a description as a texture's is.
class RenderTextureSamplerDirectX11 : public RenderTextureSampler
{
public:
    ~RenderTextureSamplerDirectX11() override;
    // True when the device made the state (the previous one then goes).
    bool CreateSampler(bool hasLevels, const SamplerDesc& desc) override;
    // The state (or none) on pixel sampler slot unit of the calling thread's
    // device context; false without a context or state.
    bool BindSampler(int32_t unit) override;
    bool UnbindSampler(int32_t unit) override;
    ID3D11SamplerState* GetState() const { return m_state; }

private:
    ID3D11SamplerState* m_state = nullptr;
};

// Reads a Direct3D 11 texture back for the read-back machine: the format
// (error 6 when the engine has none), up to the requested levels (error 7
// for none), through a staging copy (error 2 when it cannot be made or
// mapped); each level is packed tightly and flipped vertically (its last
// row first). A missing source is error 9, a multisampled one error 8.
class TextureExtractorDirectX11 : public TextureExtractorMain
{
protected:
    bool DoExtract() override;
};

} // namespace E2
