/*
 * Checks texture names, formats and images, and turns image sets or raw memory into loads of the
 * render buffer. LoadFromImages and LoadFromMemory pack the description and sampler into a
 * TextureLoadInfo and pass it to Load; LoadData finds it as the request's extra and calls
 * LoadTextureData, which a back end overrides to make the device texture. The image set belongs to
 * the info until LoadData takes it out. The sampler defaults are shared by all buffers under a
 * lock of their own.
 */
#include "textures/RenderTextureBuffer.h"

#include "text/ZelString.h"
#include "views/RenderViewManager.h"

#include <cctype>
#include <cstring>
#include <mutex>

namespace E2 {

namespace {

// Indexed by TextureFormat, so the order must follow the enum: 3 gives R16F with 2 bytes. The
// compressed formats have element size 0, as they are stored in blocks and not texel by texel.
constexpr TextureFormatInfo kFormats[] = {
    {"Undefined", false, 4},     {"B8G8R8A8", false, 4},      {"B8G8R8X8", false, 4},
    {"R16F", false, 2},          {"R32F", false, 4},          {"S3TC_DXT1_RGB", true, 0},
    {"S3TC_DXT1_RGBA", true, 0}, {"S3TC_DXT3_RGBA", true, 0}, {"S3TC_DXT5_RGBA", true, 0},
};

std::mutex g_samplerLock;
SamplerDefaults g_sampler;

// Whether text occurs in name from position start on (case-insensitive);
// a start before the first character searches from the start.
bool FoundFrom(const char* name, size_t start, const char* text)
{
    const size_t n = std::strlen(name), m = std::strlen(text);
    // Written as i + m <= n because n - m would wrap when the name is shorter than the text.
    for (size_t i = start; i + m <= n; ++i) {
        size_t k = 0;
        while (k < m && std::tolower(static_cast<unsigned char>(name[i + k])) == text[k])
            ++k;
        if (k == m)
            return true;
    }
    return false;
}

size_t Back(const char* name, size_t chars)
{
    const size_t n = std::strlen(name);
    return n > chars ? n - chars : 0;
}

} // namespace

SamplerDefaults GetSamplerDefaults()
{
    std::lock_guard<std::mutex> hold(g_samplerLock);
    return g_sampler;
}

void SetSamplerDefaults(const SamplerDefaults& defaults)
{
    std::lock_guard<std::mutex> hold(g_samplerLock);
    g_sampler = defaults;
}

const TextureFormatInfo* GetTextureFormat(int32_t format)
{
    return format >= 0 && format <= 8 ? &kFormats[format] : nullptr;
}

uint32_t TextureElementSize(int32_t format)
{
    const TextureFormatInfo* info = GetTextureFormat(format);
    return info ? info->elementSize : 0;
}

int32_t CheckTextureFileName(const char* name)
{
    // The last 12 characters are searched for a text of 8, so up to 4 may follow it: rock.texture
    // and rock.texture.txt both pass, rock.texture.backup does not.
    if (!name || !FoundFrom(name, Back(name, 12), ".texture"))
        return kTextureLoadBadFileName;
    return 0;
}

int32_t CheckTextureSourceName(const char* name)
{
    if (!name)
        return 0;
    // Here the window is as long as the text, so only a name that ends in .texture matches;
    // rock.texture.txt falls through to the next test.
    if (FoundFrom(name, Back(name, 8), ".texture"))
        return kTextureLoadSourceIsTexture;
    if (FoundFrom(name, Back(name, 12), ".texture.txt"))
        return kTextureLoadSourceIsText;
    return 0;
}

int32_t CheckTextureImages(const MipSource* images, const TextureDesc& desc)
{
    // The order of the tests matters: each pointer is checked before the next one is reached
    // through it, down to the first level of the first slice.
    if (!images || !images->HasSlices() || !images->SliceAt(0) || !*MipSource::LevelAt(images->SliceAt(0), 0))
        return kTextureLoadNoImage;
    if (images->levelCount != desc.mipCount || images->levelsProvided < images->levelCount)
        return kTextureLoadLevelMismatch;
    if (desc.arrayCount != images->sliceCount)
        return kTextureLoadFaceMismatch;
    if (desc.reservedFlag != 0)
        return kTextureLoadReservedSet;
    if (desc.kind == 1)
        return kTextureLoadVolume;
    return 0;
}

RenderTextureBuffer::TextureLoadInfo::~TextureLoadInfo()
{
    delete images;
}

void RenderTextureBuffer::SetName(const Zel::String& name, bool)
{
    m_name = Zel::PString(name.Text());
}

bool RenderTextureBuffer::LoadFromImages(MipSource* images, const TextureDesc& desc, const SamplerDesc& sampler,
                                         bool staticFlag, bool owned, bool immediate)
{
    auto* info = new TextureLoadInfo();
    info->texture = desc;
    info->sampler = sampler;
    info->images = images;
    m_supplied = images ? images->levelsProvided : 0;
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits, while here it exceeds
    // UINT32_MAX and Load is not called.
    const uint64_t count = uint64_t(uint32_t(desc.width)) * uint32_t(desc.height);
    const bool ok =
        count <= UINT32_MAX && Load(nullptr, static_cast<uint32_t>(count), TextureElementSize(desc.pixelFormat),
                                    staticFlag, 1, owned, immediate, info, nullptr);
    info->Release();
    return ok;
}

bool RenderTextureBuffer::LoadFromMemory(const uint8_t* data, const TextureDesc& desc, const SamplerDesc& sampler,
                                         bool staticFlag, bool owned)
{
    auto* info = new TextureLoadInfo();
    info->texture = desc;
    info->sampler = sampler;
    const uint64_t count = uint64_t(uint32_t(desc.width)) * uint32_t(desc.height);
    bool ok = false;
    // Load is skipped for an oversized count, so owned data, which it never sees, has to be
    // deleted here.
    if (count <= UINT32_MAX)
        ok = Load(data, static_cast<uint32_t>(count), TextureElementSize(desc.pixelFormat), staticFlag, 1, owned, false,
                  info, nullptr);
    else if (owned)
        delete[] data;
    info->Release();
    return ok;
}

bool RenderTextureBuffer::LoadData(const LoadRequest& request)
{
    auto* info = dynamic_cast<TextureLoadInfo*>(request.extra);
    if (!info)
        return false;
    if (info->images) {
        MipSource* images = info->images;
        // Taken out of the info, so that its destructor does not delete the set a second time.
        info->images = nullptr;
        const bool ok = LoadTextureData(*images, info->texture, info->sampler, request.background != 0);
        delete images;
        return ok;
    }
    if (request.data) {
        // Wraps the memory as an image set with its pointer as the first level of the first slice,
        // so both sources reach the back end through LoadTextureData.
        MipSource one(1, 1, 1, info->texture.width, info->texture.height, nullptr);
        MipSource::SetLevel(MipSource::LevelAt(one.SliceAt(0), 0), const_cast<uint8_t*>(request.data));
        return LoadTextureData(one, info->texture, info->sampler, request.background != 0);
    }
    // Loads by name have no reader here.
    return false;
}

bool RenderTextureBuffer::TargetFits(int32_t kind, const RenderTargetDesc& desc)
{
    return (kind == kTargetColour && desc.colourFormat != 0) ||
           ((kind == kTargetDepth || kind == kTargetDepthStencil) && desc.depthFormat != 0 &&
            (kind != kTargetDepthStencil || desc.stencil != 0));
}

bool RenderTextureBuffer::CreateTarget(RenderContext* context, int32_t kind, const RenderTargetDesc& desc)
{
    // The kind is tested before the base class is called, so an unfit description creates nothing.
    if (!TargetFits(kind, desc) || !OffscreenRenderTarget::CreateTarget(context, kind, desc))
        return false;
    MarkExternallyLoaded();
    return true;
}

bool RenderTextureBuffer::LoadTextureData(const MipSource&, const TextureDesc&, const SamplerDesc&, bool)
{
    return false;
}

} // namespace E2
