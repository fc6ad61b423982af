/*
 * Creates Direct3D 11 textures, render targets and samplers from engine descriptions, binds them
 * to the pixel-shader stage and reads textures back into memory. The format tables serve both
 * directions: creation goes from engine code to DXGI format, extraction goes back through
 * EngineFormatOfDxgi. Objects are made on the published device, while binding, copying and the
 * byte counters go through the current device context. A texture buffer holds its own references,
 * and ReleaseDevice drops the texture and its views before new ones take their place, leaving the
 * sampler alone.
 */
#include "TexturesDirectX11.h"

#include "DeviceContextDirectX11.h"
#include "RenderDeviceDirectX11.h"
#include "views/RenderViewManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace E2 {

namespace {

// The row is the engine's pixel format code. Plain formats are sized by bytes per pixel,
// compressed ones by bytes per 4x4 block. Row 0 is marked supported but has no DXGI format, so a
// loader has to test both; row 5 also answers for codes outside the table.
constexpr TextureFormatRowDirectX11 kTextureFormats[9] = {
    {DXGI_FORMAT_UNKNOWN, 0, 0, 1, 1, false, true, "Undefined", "Undefined"},
    {DXGI_FORMAT_B8G8R8A8_UNORM, 4, 0, 1, 1, false, true, "DXGI_FORMAT_B8G8R8A8_UNORM", "B8G8R8A8"},
    {DXGI_FORMAT_B8G8R8X8_UNORM, 4, 0, 1, 1, false, true, "DXGI_FORMAT_B8G8R8X8_UNORM", "B8G8R8X8"},
    {DXGI_FORMAT_R16_FLOAT, 2, 0, 1, 1, false, true, "DXGI_FORMAT_R16_FLOAT", "R16F"},
    {DXGI_FORMAT_R32_FLOAT, 4, 0, 1, 1, false, true, "DXGI_FORMAT_R32_FLOAT", "R32F"},
    {DXGI_FORMAT_UNKNOWN, 0, 0, 1, 1, false, false, "Unsupported", "Unsupported"},
    {DXGI_FORMAT_BC1_UNORM, 0, 8, 4, 4, true, true, "DXGI_FORMAT_BC1_UNORM", "S3TC_DXT1_RGBA"},
    {DXGI_FORMAT_BC2_UNORM, 0, 16, 4, 4, true, true, "DXGI_FORMAT_BC2_UNORM", "S3TC_DXT3_RGBA"},
    {DXGI_FORMAT_BC3_UNORM, 0, 16, 4, 4, true, true, "DXGI_FORMAT_BC3_UNORM", "S3TC_DXT5_RGBA"},
};

constexpr DXGI_FORMAT kOwn = DXGI_FORMAT_UNKNOWN; // the view takes the resource's format

// Each row gives the resource, shader-view and target-view formats, the bytes per pixel, and the
// engine pixel format reported when such a target is read back, 0 for none. Codes 5 and 6 are the
// same format, as are 7 and 8.
constexpr TargetFormatDirectX11 kColourTargets[11] = {
    {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, 0, 0},
    {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM, kOwn, 1, 0},
    {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT, kOwn, 2, 0},
    {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, kOwn, 4, 0},
    {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B5G6R5_UNORM, kOwn, 2, 0},
    {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, kOwn, 4, 1},
    {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, kOwn, 4, 1},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, kOwn, 8, 0},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, kOwn, 8, 0},
    {DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT, kOwn, 12, 0},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, kOwn, 16, 0},
};
// A depth target that shaders also read needs one format per use: code 3 is stored typeless,
// sampled as R32_FLOAT and written as D32_FLOAT. Codes 0 and 2 have no format, and CreateTarget
// refuses them.
constexpr TargetFormatDirectX11 kDepthTargets[4] = {
    {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, 0, 0},
    {DXGI_FORMAT_R24_UNORM_X8_TYPELESS, DXGI_FORMAT_R24_UNORM_X8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, 4, 0},
    {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, 0, 0},
    {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_D32_FLOAT, 4, 4},
};
// Code 0 is a usable format here, unlike in the two tables above. CreateTarget makes no shader
// view for this kind, so it leaves the second column unread.
constexpr TargetFormatDirectX11 kDepthStencilTargets[4] = {
    {DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_X24_TYPELESS_G8_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT, 4, 0},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, 4, 0},
    {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, 0, 0},
    {DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_D32_FLOAT_S8X24_UINT, 8, 0},
};

constexpr D3D11_TEXTURE_ADDRESS_MODE kAddressModes[5] = {D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
                                                         D3D11_TEXTURE_ADDRESS_BORDER, D3D11_TEXTURE_ADDRESS_WRAP,
                                                         D3D11_TEXTURE_ADDRESS_MIRROR};
// Codes 0 and 1 both give NEVER, but MakeSamplerDesc takes 0 as no comparison at all and picks a
// comparison filter only for other codes.
constexpr D3D11_COMPARISON_FUNC kComparisons[9] = {
    D3D11_COMPARISON_NEVER,         D3D11_COMPARISON_NEVER,   D3D11_COMPARISON_LESS,
    D3D11_COMPARISON_LESS_EQUAL,    D3D11_COMPARISON_EQUAL,   D3D11_COMPARISON_GREATER_EQUAL,
    D3D11_COMPARISON_GREATER,       D3D11_COMPARISON_NOT_EQUAL, D3D11_COMPARISON_ALWAYS};

// Rounds up, because a partly covered block is stored whole: 10 texels in blocks of 4 give 13 / 4
// = 3. The result is at least 1.
uint32_t Blocks(uint32_t extent, uint32_t block)
{
    return std::max<uint32_t>(1, (extent + block - 1) / block);
}

// Codes 1 (point) and 2 (linear) are taken as they are; other values mean the default.
int32_t FilterCode(int32_t wanted, int32_t fallback)
{
    return wanted == 1 || wanted == 2 ? wanted : fallback;
}

// Null while no render device is published. Callers here use the pointer without releasing it.
ID3D11Device* PublishedDevice()
{
    RenderDeviceDirectX11* server = RenderDeviceDirectX11::GetPublished();
    return server ? server->GetDevice() : nullptr;
}

} // namespace

// The reference points into a constant table, so it may be kept, as LoadTextureData does in m_row.
const TextureFormatRowDirectX11& TextureFormatRowDirectX11Of(int32_t code)
{
    return code >= 0 && code < 9 ? kTextureFormats[code] : kTextureFormats[5];
}

// For compressed formats this is the size of a row of blocks, not of texels: 10 texels of BC1 take
// 3 * 8 = 24 bytes, of B8G8R8A8 10 * 4 = 40.
uint32_t TextureRowPitch(const TextureFormatRowDirectX11& row, uint32_t width)
{
    return row.compressed ? Blocks(width, row.blockWidth) * row.blockBytes : width * row.bytesPerPixel;
}

// A 10x10 level takes 24 * 3 = 72 bytes in BC1 and 40 * 10 = 400 in B8G8R8A8.
uint32_t TextureLevelBytes(const TextureFormatRowDirectX11& row, uint32_t width, uint32_t height)
{
    return TextureRowPitch(row, width) * (row.compressed ? Blocks(height, row.blockHeight) : height);
}

// Null means only that the code is out of range. A row inside the table may still have an unknown
// format, so callers check the resource format too; the same goes for the two depth lookups.
const TargetFormatDirectX11* ColourTargetFormat(int32_t code)
{
    return code >= 0 && code < 11 ? &kColourTargets[code] : nullptr;
}

const TargetFormatDirectX11* DepthTargetFormat(int32_t code)
{
    return code >= 0 && code < 4 ? &kDepthTargets[code] : nullptr;
}

const TargetFormatDirectX11* DepthStencilTargetFormat(int32_t code)
{
    return code >= 0 && code < 4 ? &kDepthStencilTargets[code] : nullptr;
}

// Searches the texture table before the target tables, so R16_FLOAT gives 3, not the 0 of its
// colour target row. R8G8B8A8_UNORM occurs only as a target and gives 1. The result 0 means the
// format has no engine code to read it back as.
int32_t EngineFormatOfDxgi(DXGI_FORMAT format)
{
    if (format == DXGI_FORMAT_UNKNOWN)
        return 0;
    for (int32_t code = 1; code < 9; ++code)
        if (kTextureFormats[code].supported && kTextureFormats[code].format == format)
            return code;
    for (const auto* table : {&kColourTargets[0], &kDepthTargets[0], &kDepthStencilTargets[0]}) {
        // The loop variable is a bare pointer without a length, so the count has to be recovered
        // from which table it is.
        const size_t count = table == &kColourTargets[0] ? 11 : 4;
        for (size_t i = 0; i < count; ++i)
            if (table[i].resource == format)
                return table[i].engineCode;
    }
    return 0;
}

// Codes outside the table give 0, which is not a Direct3D 11 address mode.
D3D11_TEXTURE_ADDRESS_MODE AddressModeOfWrap(int32_t code)
{
    return code >= 0 && code < 5 ? kAddressModes[code] : D3D11_TEXTURE_ADDRESS_MODE(0);
}

D3D11_COMPARISON_FUNC ComparisonOfCode(int32_t code)
{
    return code >= 0 && code < 9 ? kComparisons[code] : D3D11_COMPARISON_FUNC(0);
}

// Unset or unknown fields fall back to the engine's sampler defaults. Anisotropy above 1 takes
// precedence and the separate min, mag and mip filters are then not looked at.
D3D11_SAMPLER_DESC MakeSamplerDesc(bool mipmapped, const SamplerDesc& desc)
{
    const SamplerDefaults defaults = GetSamplerDefaults();
    // Zero or negative asks for the default. The clamp applies to the default as well, since
    // Direct3D 11 accepts no more than D3D11_MAX_MAXANISOTROPY.
    float anisotropy = desc.maxAnisotropy > 0.0f ? desc.maxAnisotropy : defaults.maxAnisotropy;
    anisotropy = std::clamp(anisotropy, 1.0f, float(D3D11_MAX_MAXANISOTROPY));
    const bool compare = desc.comparison != 0;
    D3D11_SAMPLER_DESC out{};
    if (anisotropy > 1.0f) {
        out.Filter = compare ? D3D11_FILTER_COMPARISON_ANISOTROPIC : D3D11_FILTER_ANISOTROPIC;
    } else {
        const int32_t min = FilterCode(desc.minFilter, defaults.minFilter);
        const int32_t mag = FilterCode(desc.magFilter, defaults.magFilter);
        // A texture with a single level has nothing to blend between, so its mip filter is always
        // point.
        const int32_t mip = mipmapped ? FilterCode(desc.mipFilter, defaults.mipFilter) : 1;
        // Composes the D3D11_FILTER value from its bits: linear min and mag with point mip give
        // 0x10 + 0x4 = 0x14, and 0x94 with comparison.
        out.Filter = (min == 2 ? 0x10u : 0u) + (mag == 2 ? 0x4u : 0u) + (mip == 2 ? 0x1u : 0u) + (compare ? 0x80u : 0u);
    }
    out.AddressU = AddressModeOfWrap(desc.address[0]);
    out.AddressV = AddressModeOfWrap(desc.address[1]);
    out.AddressW = AddressModeOfWrap(desc.address[2]);
    out.MipLODBias = 0.0f;
    // The fraction is dropped: 2.5 becomes 2.
    out.MaxAnisotropy = UINT(anisotropy);
    out.ComparisonFunc = ComparisonOfCode(desc.comparison);
    out.MinLOD = 0.0f;
    out.MaxLOD = D3D11_FLOAT32_MAX;
    return out;
}

// Null covers both a missing device and a failed creation. Otherwise the caller holds the one
// reference and must release it.
ID3D11SamplerState* MakeSamplerState(bool mipmapped, const SamplerDesc& desc)
{
    ID3D11Device* device = PublishedDevice();
    if (!device)
        return nullptr;
    const D3D11_SAMPLER_DESC made = MakeSamplerDesc(mipmapped, desc);
    ID3D11SamplerState* state = nullptr;
    return device->CreateSamplerState(&made, &state) >= 0 ? state : nullptr;
}

// ReleaseDevice keeps the sampler, so it is released separately here.
RenderTextureBufferDirectX11::~RenderTextureBufferDirectX11()
{
    ReleaseDevice();
    if (m_sampler)
        m_sampler->Release();
}

// Clears each pointer and byte count it has dealt with, so a second call does nothing. The counts
// are cleared even without a current context, in which case the counters are left as they are.
void RenderTextureBufferDirectX11::ReleaseDevice()
{
    if (m_targetView)
        m_targetView->Release();
    if (m_depthView)
        m_depthView->Release();
    m_targetView = nullptr;
    m_depthView = nullptr;
    if (m_targetBytes)
        if (DeviceContextDirectX11* context = DeviceContextDirectX11::GetCurrentDeviceContext())
            context->Counters().renderTargetBytes -= int64_t(m_targetBytes);
    m_targetBytes = 0;
    if (m_view)
        m_view->Release();
    if (m_texture)
        m_texture->Release();
    m_view = nullptr;
    m_texture = nullptr;
    if (m_textureBytes)
        if (DeviceContextDirectX11* context = DeviceContextDirectX11::GetCurrentDeviceContext())
            context->Counters().textureBytes -= int64_t(m_textureBytes);
    m_textureBytes = 0;
}

// Makes the sampler, checks the format and the source, and gathers the level pointers before
// touching the old texture. A source refused by those checks therefore leaves the old texture in
// place, though the new sampler may already have been taken.
bool RenderTextureBufferDirectX11::LoadTextureData(const MipSource& images, const TextureDesc& desc,
                                                   const SamplerDesc& sampler, bool)
{
    ID3D11Device* device = PublishedDevice();
    if (!device || desc.width <= 0 || desc.height <= 0)
        return false;
    const int32_t levels = std::max(1, images.levelsProvided);
    const bool mipmapped = levels > 1;
    if (ID3D11SamplerState* made = MakeSamplerState(mipmapped, sampler)) {
        // The old sampler goes only once its replacement exists.
        if (m_sampler)
            m_sampler->Release();
        m_sampler = made;
    } else {
        return false;
    }
    const TextureFormatRowDirectX11& row = TextureFormatRowDirectX11Of(desc.pixelFormat);
    if (!row.supported || row.format == DXGI_FORMAT_UNKNOWN)
        return false;
    // An array count of zero or less means one slice. The source may hold more slices than needed,
    // but not fewer.
    const int32_t slices = std::max(1, desc.arrayCount);
    if (!images.HasSlices() || images.sliceCount < slices)
        return false;

    // Direct3D 11 expects the levels of slice 0 first, then those of slice 1, and so on. With 3
    // levels, level 0 of slice 1 is entry 3. The entries only point at the source images, which
    // must stay alive until the texture is created.
    std::vector<D3D11_SUBRESOURCE_DATA> initial;
    uint64_t bytes = 0;
    for (int32_t s = 0; s < slices; ++s) {
        uint8_t** slice = images.SliceAt(s);
        uint32_t width = uint32_t(desc.width);
        uint32_t height = uint32_t(desc.height);
        for (int32_t l = 0; l < levels; ++l) {
            const uint8_t* data = slice ? *MipSource::LevelAt(slice, l) : nullptr;
            if (!data)
                return false; // the device would read a level that is not there
            const uint32_t pitch = TextureRowPitch(row, width);
            const uint32_t levelBytes = TextureLevelBytes(row, width, height);
            initial.push_back(D3D11_SUBRESOURCE_DATA{data, pitch, levelBytes});
            bytes += levelBytes;
            // Each side halves, rounding down, and stops at 1: 10, 5, 2, 1. The pitch and size
            // above must come from this level's extent, not the first one's.
            width = std::max<uint32_t>(1, width / 2);
            height = std::max<uint32_t>(1, height / 2);
        }
    }
    // Kind 2 sets the cube flag, for which Direct3D 11 wants the slice count to be a multiple of
    // six.
    D3D11_TEXTURE2D_DESC textureDesc{uint32_t(desc.width),
                                     uint32_t(desc.height),
                                     uint32_t(levels),
                                     uint32_t(slices),
                                     row.format,
                                     {1, 0},
                                     D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_SHADER_RESOURCE,
                                     0,
                                     desc.kind == 2 ? D3D11_RESOURCE_MISC_TEXTURECUBE : 0u};
    // From here on a failure leaves the buffer with no texture.
    ReleaseDevice();
    if (device->CreateTexture2D(&textureDesc, initial.data(), &m_texture) < 0) {
        m_texture = nullptr;
        return false;
    }
    m_textureBytes = bytes;
    if (DeviceContextDirectX11* context = DeviceContextDirectX11::GetCurrentDeviceContext())
        context->Counters().textureBytes += int64_t(bytes);
    const D3D11_SRV_DIMENSION dimension = desc.kind == 2   ? D3D11_SRV_DIMENSION_TEXTURECUBE
                                          : desc.kind == 1 ? D3D11_SRV_DIMENSION_TEXTURE3D
                                                           : D3D11_SRV_DIMENSION_TEXTURE2D;
    const D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{row.format, dimension, 0, uint32_t(levels), 0, uint32_t(slices)};
    if (device->CreateShaderResourceView(m_texture, &viewDesc, &m_view) < 0) {
        m_view = nullptr;
        // Releases the texture just created and takes its bytes off the counter again.
        ReleaseDevice();
        return false;
    }
    m_row = &row;
    // The supplied count comes from levelCount, while the resident count is the number of levels
    // uploaded here.
    SetSuppliedLevels(images.levelCount);
    m_resident.store(levels);
    return true;
}

// A colour target gets a shader view and a target view, a depth target a shader view and a depth
// view, and a depth-stencil target a depth view only. The base class is told last, once the device
// objects exist.
bool RenderTextureBufferDirectX11::CreateTarget(RenderContext* context, int32_t kind, const RenderTargetDesc& desc)
{
    ID3D11Device* device = PublishedDevice();
    if (!device || !TargetFits(kind, desc) || desc.width == 0 || desc.height == 0)
        return false;
    const bool sampleable = kind == kTargetColour || kind == kTargetDepth;
    // A kind that is neither colour nor depth is looked up as depth-stencil.
    const TargetFormatDirectX11* format = kind == kTargetColour  ? ColourTargetFormat(desc.colourFormat)
                                          : kind == kTargetDepth ? DepthTargetFormat(desc.depthFormat)
                                                                 : DepthStencilTargetFormat(desc.depthFormat);
    if (!format || format->resource == DXGI_FORMAT_UNKNOWN)
        return false;
    // The request and its format have been accepted, so the old objects go now; a later failure
    // leaves no texture behind.
    ReleaseDevice();
    // Targets that can be sampled get a fixed linear, wrapping sampler; the engine's sampler
    // defaults play no part.
    if (sampleable) {
        D3D11_SAMPLER_DESC samplerDesc{};
        samplerDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        samplerDesc.AddressU = samplerDesc.AddressV = samplerDesc.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
        samplerDesc.ComparisonFunc = D3D11_COMPARISON_NEVER;
        samplerDesc.MaxLOD = D3D11_FLOAT32_MAX;
        ID3D11SamplerState* state = nullptr;
        if (device->CreateSamplerState(&samplerDesc, &state) < 0)
            return false;
        if (m_sampler)
            m_sampler->Release();
        m_sampler = state;
    }
    // The description holds an index, not a count, and index 0 is taken as not multisampled when
    // the views are made.
    const UINT samples = std::max<UINT>(1, RenderTargetDesc::SampleCount(desc.multisampleIndex));
    const bool multisampled = desc.multisampleIndex != 0;
    const UINT layers = UINT(std::max(1, desc.layers));
    // The bind flags have to allow each view created below, or Direct3D 11 refuses the view.
    const UINT bind = kind == kTargetColour ? D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE
                      : kind == kTargetDepth ? D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE
                                             : D3D11_BIND_DEPTH_STENCIL;
    const D3D11_TEXTURE2D_DESC textureDesc{desc.width, desc.height,         1,    layers, format->resource,
                                           {samples, 0}, D3D11_USAGE_DEFAULT, bind, 0,      0};
    if (device->CreateTexture2D(&textureDesc, nullptr, &m_texture) < 0) {
        m_texture = nullptr;
        return false;
    }
    // Widening the first factor makes the whole product 64-bit. 1920 x 1080 at 4 bytes, 4 samples
    // and 1 layer comes to 33177600.
    m_targetBytes = uint64_t(desc.width) * desc.height * format->bytesPerPixel * samples * layers;
    if (DeviceContextDirectX11* current = DeviceContextDirectX11::GetCurrentDeviceContext())
        current->Counters().renderTargetBytes += int64_t(m_targetBytes);
    const bool array = layers > 1;
    bool ok = true;
    if (sampleable) {
        // The view's dimension must agree with the texture's sample count, and an array view is
        // needed to reach more than one layer. The target and depth views below follow the same
        // pattern.
        const D3D11_SRV_DIMENSION dimension =
            array ? (multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D11_SRV_DIMENSION_TEXTURE2DARRAY)
                  : (multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D);
        const D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{format->shaderView, dimension, 0, 1, 0, layers};
        ok = device->CreateShaderResourceView(m_texture, &viewDesc, &m_view) >= 0;
    }
    if (ok && kind == kTargetColour) {
        const D3D11_RTV_DIMENSION dimension =
            array ? (multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D11_RTV_DIMENSION_TEXTURE2DARRAY)
                  : (multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D);
        const D3D11_RENDER_TARGET_VIEW_DESC viewDesc{format->targetView, dimension, 0, 0, layers};
        ok = device->CreateRenderTargetView(m_texture, &viewDesc, &m_targetView) >= 0;
    } else if (ok) {
        const D3D11_DSV_DIMENSION dimension =
            array ? (multisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY : D3D11_DSV_DIMENSION_TEXTURE2DARRAY)
                  : (multisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D);
        const D3D11_DEPTH_STENCIL_VIEW_DESC viewDesc{format->targetView, dimension, 0, 0, layers};
        ok = device->CreateDepthStencilView(m_texture, &viewDesc, &m_depthView) >= 0;
    }
    if (!ok) {
        // Drops whichever objects were made and takes the target's bytes back off the counter.
        ReleaseDevice();
        return false;
    }
    return RenderTextureBuffer::CreateTarget(context, kind, desc);
}

// A null sampler selects the buffer's own. A view is required, so a depth-stencil target, which
// has none, cannot be bound here.
bool RenderTextureBufferDirectX11::BindTexture(int32_t unit, ID3D11SamplerState* sampler)
{
    DeviceContextDirectX11* device = DeviceContextDirectX11::GetCurrentDeviceContext();
    ID3D11DeviceContext* context = device ? device->GetDeviceContext() : nullptr;
    if (!context || !m_view || unit < 0)
        return false;
    context->PSSetShaderResources(UINT(unit), 1, &m_view);
    ID3D11SamplerState* state = sampler ? sampler : m_sampler;
    context->PSSetSamplers(UINT(unit), 1, &state);
    return true;
}

bool RenderTextureBufferDirectX11::BindTexture(int32_t unit, RenderTextureSampler* sampler)
{
    if (!sampler)
        return BindTexture(unit, static_cast<ID3D11SamplerState*>(nullptr));
    DeviceContextDirectX11* device = DeviceContextDirectX11::GetCurrentDeviceContext();
    ID3D11DeviceContext* context = device ? device->GetDeviceContext() : nullptr;
    if (!context || !m_view || unit < 0)
        return false;
    context->PSSetShaderResources(UINT(unit), 1, &m_view);
    // The texture is already bound by now, so false from the sampler means that only the sampler
    // is missing.
    return sampler->BindSampler(unit);
}

RenderTextureSamplerDirectX11::~RenderTextureSamplerDirectX11()
{
    if (m_state)
        m_state->Release();
}

// On failure the previous state stays in use.
bool RenderTextureSamplerDirectX11::CreateSampler(bool hasLevels, const SamplerDesc& desc)
{
    ID3D11SamplerState* made = MakeSamplerState(hasLevels, desc);
    if (!made)
        return false;
    if (m_state)
        m_state->Release();
    m_state = made;
    return true;
}

// Fails until CreateSampler has succeeded once, whereas UnbindSampler needs no state of its own.
bool RenderTextureSamplerDirectX11::BindSampler(int32_t unit)
{
    DeviceContextDirectX11* device = DeviceContextDirectX11::GetCurrentDeviceContext();
    ID3D11DeviceContext* context = device ? device->GetDeviceContext() : nullptr;
    if (!context || !m_state || unit < 0)
        return false;
    context->PSSetSamplers(UINT(unit), 1, &m_state);
    return true;
}

bool RenderTextureSamplerDirectX11::UnbindSampler(int32_t unit)
{
    DeviceContextDirectX11* device = DeviceContextDirectX11::GetCurrentDeviceContext();
    ID3D11DeviceContext* context = device ? device->GetDeviceContext() : nullptr;
    if (!context || unit < 0)
        return false;
    ID3D11SamplerState* none = nullptr;
    // Direct3D takes an array of pointers, so clearing one slot means passing the address of a
    // null pointer, not a null array.
    context->PSSetSamplers(UINT(unit), 1, &none);
    return true;
}

// A texture cannot be read by a shader and written as a target at once, so its slot has to be
// cleared before it is rendered to again.
void RenderTextureBufferDirectX11::UnbindTexture(int32_t unit)
{
    DeviceContextDirectX11* device = DeviceContextDirectX11::GetCurrentDeviceContext();
    ID3D11DeviceContext* context = device ? device->GetDeviceContext() : nullptr;
    if (!context || unit < 0)
        return;
    ID3D11ShaderResourceView* none = nullptr;
    context->PSSetShaderResources(UINT(unit), 1, &none);
}

// Copies the texture into a staging texture the CPU may read, then maps it level by level and
// packs the rows without padding. Each failure is reported through Fail with its own reason, and
// size and levels are set only when all requested levels were read.
bool TextureExtractorDirectX11::DoExtract()
{
    auto* source = dynamic_cast<RenderTextureBufferDirectX11*>(GetSource());
    ID3D11Texture2D* texture = source ? source->GetTexture() : nullptr;
    if (!texture) {
        Fail(kNoSource);
        return false;
    }
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    // A multisampled texture cannot be mapped for reading, so it is turned down before a staging
    // copy is tried.
    if (desc.SampleDesc.Count > 1) {
        Fail(kMultisampled);
        return false;
    }
    const int32_t format = EngineFormatOfDxgi(desc.Format);
    if (format == 0) {
        Fail(kFormatNotSupported);
        return false;
    }
    SetFormat(format);
    // Format 1 is B8G8R8A8, but R8G8B8A8 colour targets report it as well. Only those need their
    // channels swapped.
    const bool swapRedBlue = format == 1 && desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM;
    // A request for more levels than the texture has is cut down to what exists.
    const int32_t levels = std::min(GetRequestedLevels(), int32_t(desc.MipLevels));
    if (levels < 1) {
        Fail(kNoLevels);
        return false;
    }
    ID3D11Device* device = PublishedDevice();
    DeviceContextDirectX11* current = DeviceContextDirectX11::GetCurrentDeviceContext();
    ID3D11DeviceContext* context = current ? current->GetDeviceContext() : nullptr;
    // CopyResource needs matching size, format, levels and slices, so the description is copied
    // and only the usage and flags change. A staging texture may have no bind flags.
    D3D11_TEXTURE2D_DESC stagingDesc = desc;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.BindFlags = 0;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    stagingDesc.MiscFlags = 0;
    ID3D11Texture2D* staging = nullptr;
    if (!device || !context || device->CreateTexture2D(&stagingDesc, nullptr, &staging) < 0 || !staging) {
        Fail(kCopyFailed);
        return false;
    }
    context->CopyResource(staging, texture);
    const TextureFormatRowDirectX11& row = TextureFormatRowDirectX11Of(format);
    std::vector<std::vector<uint8_t>> out(static_cast<size_t>(levels));
    uint32_t width = desc.Width;
    uint32_t height = desc.Height;
    bool ok = true;
    // Subresource j is level j of slice 0, so an array or cube yields its first slice only.
    for (int32_t j = 0; ok && j < levels; ++j) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Without a do-not-wait flag, this blocks until the GPU has finished the copy.
        if (context->Map(staging, UINT(j), D3D11_MAP_READ, 0, &mapped) < 0 || !mapped.pData) {
            ok = false;
            break;
        }
        const uint32_t rowBytes = TextureRowPitch(row, width);
        // Compressed levels are copied by rows of 4-texel blocks: height 10 gives 3 rows.
        const uint32_t rows = row.compressed ? std::max<uint32_t>(1, (height + 3) / 4) : height;
        // Never read past what the mapping holds.
        if (mapped.RowPitch < rowBytes || uint64_t(mapped.RowPitch) * (rows - 1) + rowBytes > mapped.DepthPitch) {
            context->Unmap(staging, UINT(j));
            ok = false;
            break;
        }
        std::vector<uint8_t>& level = out[size_t(j)];
        level.resize(size_t(rowBytes) * rows);
        const auto* bytes = static_cast<const uint8_t*>(mapped.pData);
        // Rows are written in reverse order: with 3 rows, output row 0 comes from mapped row 2.
        // The mapped pitch may be wider than the row, so source and destination advance by
        // different steps.
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(level.data() + size_t(r) * rowBytes, bytes + size_t(rows - 1 - r) * mapped.RowPitch,
                        rowBytes);
        // Colour targets hold R, G, B, A bytes; the format reported names
        // B, G, R, A, so the texels are turned to it.
        if (swapRedBlue)
            for (size_t at = 0; at + 4 <= level.size(); at += 4)
                std::swap(level[at], level[at + 2]);
        context->Unmap(staging, UINT(j));
        width = std::max<uint32_t>(1, width / 2);
        height = std::max<uint32_t>(1, height / 2);
    }
    // Reached on success and after a failed level alike, so the staging texture is released either
    // way.
    staging->Release();
    if (!ok) {
        Fail(kCopyFailed);
        return false;
    }
    SetSize(desc.Width, desc.Height);
    SetLevels(std::move(out));
    return true;
}

} // namespace E2
