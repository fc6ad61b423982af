/*
 * Supplies the shared noise texture and builds the two occlusion effects that sample it. An
 * installed loader is fetched under a lock and gives a texture plus, when its file can be decoded,
 * the raw texels; the effects bind both to pass 0 as "randomTex". The SSAO effect then blurs the
 * occlusion and multiplies it into the input image, and it must bind noise and parameters again
 * whenever the quality replaces pass 0. The cheaper effect does its work in two passes and uploads
 * its frame parameters again only when the view size changes.
 */
#include "postprocess/PostProcessingEffectSSAO.h"

#include "files/HolvarAssetAccessor.h"
#include "specs/ResourceSpecs.h"
#include "specs/SpecOfType.h"
#include "streams/CXStreamHolvarAsset.h"
#include "system/VoskLog.h"
#include "textures/TextureFile.h"

#include <mutex>

namespace {

// Guards the loader slot only; the effects themselves do not take it.
std::mutex g_loaderLock;
PostProcessingNoiseTexture::Loader& LoaderSlot()
{
    // Built on the first call, so the slot is ready even if a loader is installed while other
    // globals are still being constructed.
    static PostProcessingNoiseTexture::Loader loader;
    return loader;
}

// Loads the noise texture and binds it to pass 0's "randomTex"; logs once
// when there is none.
PostProcessingNoiseTexture::Noise LoadNoise(const PostProcessingEffect::Pass& pass, const char* failure)
{
    PostProcessingNoiseTexture::Noise noise = PostProcessingNoiseTexture::Load();
    if (noise.texture && pass)
        pass->SetInputTexture(Zel::PString("randomTex"), noise.texture.Get(), noise.picture);
    if (!noise.texture)
        VoskLog::LogToCurrent(3, failure);
    return noise;
}

} // namespace

void PostProcessingNoiseTexture::InstallLoader(Loader loader)
{
    std::lock_guard<std::mutex> hold(g_loaderLock);
    LoaderSlot() = std::move(loader);
}

PostProcessingNoiseTexture::Noise PostProcessingNoiseTexture::Load()
{
    // The loader is copied under the lock and called outside it. A slow load then blocks nobody,
    // and a loader that calls InstallLoader does not deadlock.
    Loader loader;
    {
        std::lock_guard<std::mutex> hold(g_loaderLock);
        loader = LoaderSlot();
    }
    // Calling an empty std::function would throw, so a missing loader gives an empty Noise
    // instead.
    return loader ? loader() : Noise{};
}

// Works in two stages with different weight: without a texture the result is empty, but a file
// that cannot be opened or decoded only leaves the picture null and still returns the texture.
PostProcessingNoiseTexture::Noise PostProcessingNoiseTexture::LoadInstalled()
{
    Noise noise;
    SpecReference spec;
    GetSpecOfType<TextureGroupSpec>(spec, KUID(570470, 100070, 0), 0);
    if (!spec)
        return noise;
    const ResourceHandle entry = GetSpecTextureEntry(spec, 0, true);
    HolvarTextureResource* resource = entry.GetTextureResource();
    if (!resource)
        return noise;
    noise.texture = resource->GetTexture(0);
    if (!noise.texture)
        return noise;
    HolvarAssetAccessor* accessor = resource->GetAccessor();
    std::vector<uint8_t> file;
    CXAutoReference<CXStreamHolvarAsset> stream;
    if (accessor && accessor->OpenAssetFileForReading(stream, resource->GetFileName(), 2) && stream) {
        uint8_t chunk[16384];
        // Reads blocks of up to 16384 bytes until a read gives 0, adding just the bytes received,
        // so a short last block is handled.
        for (uint64_t got; (got = stream->ReadBytes(chunk, sizeof chunk)) > 0;)
            file.insert(file.end(), chunk, chunk + got);
    }
    auto picture = std::make_shared<ClientPostProcPassRecord::Picture>();
    std::vector<uint32_t> words;
    if (texturefile::DecodeFullLevel(file, picture->width, picture->height, words)) {
        // 0xAARRGGBB words: blue, green, red, alpha in memory.
        picture->texels.resize(words.size() * 4);
        // Shifting takes the bytes from lowest to highest whatever the machine's byte order:
        // 0x80FF4020 is stored as 20, 40, FF, 80.
        for (size_t i = 0; i < words.size(); ++i)
            for (int c = 0; c < 4; ++c)
                picture->texels[i * 4 + size_t(c)] = uint8_t(words[i] >> (8 * c));
        noise.picture = std::move(picture);
    }
    return noise;
}

// --- SSAO ---

PostProcessingEffectSSAO::PostProcessingEffectSSAO()
{
    // The order fixes the indexes used below: occlusion at 0, blurs at 1 and 2, combine at 3.
    // "SSAO_High" matches the initial m_quality of 2.
    for (const char* name : {"SSAO_High", "BlurHorizontal_7", "BlurVertical_7", "CombineMultiply"})
        m_passes.push_back(MakeClientEffect(name));
    PostProcessingNoiseTexture::Noise noise =
        LoadNoise(m_passes[0], "PostProcessingEffectSSAO::PostProcessingEffectSSAO> unable to create random texture");
    // Texture and texels are kept because SetQuality has to bind them to each new occlusion pass.
    m_noise = std::move(noise.texture);
    m_noisePicture = std::move(noise.picture);
    UploadSSAOParams();
    Upload("BlurParams", Words({m_blurSpread, m_blurOffset}), {1, 2});
}

void PostProcessingEffectSSAO::UploadSSAOParams()
{
    // The word order is the block's layout. m_occlusion in the low-cost effect lists its six
    // values in the same order.
    Upload("SSAOParams", Words({m_normalOffset, m_totalStrength, m_base, m_minZ, m_maxZ, m_radius}), {0});
}

void PostProcessingEffectSSAO::SetQuality(int32_t quality)
{
    if (quality == m_quality)
        return;
    m_quality = quality;
    static const char* const names[] = {"SSAO_Low", "SSAO_Mid", "SSAO_High"};
    // The check guards the array index; any other number leaves the present pass in place.
    if (quality >= 0 && quality <= 2)
        ReplacePass(0, MakeClientEffect(names[quality]));
    // A new pass 0 starts without the noise texture and without "SSAOParams", so both are set
    // again here.
    if (m_noise && !m_passes.empty())
        m_passes[0]->SetInputTexture(Zel::PString("randomTex"), m_noise.Get(), m_noisePicture);
    UploadSSAOParams();
}

void PostProcessingEffectSSAO::SetDownsample(bool on)
{
    if (on == m_downsample)
        return;
    m_downsample = on;
    // With the flag off Update sends no more sizes, so the half size from earlier frames is
    // replaced here on all passes.
    if (!on)
        SendRenderSize(0, m_passes.size(), 0, 0);
}

void PostProcessingEffectSSAO::SetNormalOffset(float value)
{
    if (SetClamped(m_normalOffset, value, -1.0f, 1.0f))
        UploadSSAOParams();
}

void PostProcessingEffectSSAO::SetTotalStrength(float value)
{
    if (SetClamped(m_totalStrength, value, 0.0f, 1.0f))
        UploadSSAOParams();
}

void PostProcessingEffectSSAO::SetBase(float value)
{
    if (SetClamped(m_base, value, 0.0f, 1.0f))
        UploadSSAOParams();
}

void PostProcessingEffectSSAO::SetRadius(float value)
{
    if (SetIfChanged(m_radius, value))
        UploadSSAOParams();
}

void PostProcessingEffectSSAO::SetMinZDiff(float value)
{
    if (!(value > 0.0f))
        value = 0.0f;
    // The upper limit is the current maximum, and SetMaxZDiff in turn stops at the current
    // minimum. With the default maximum of 0.01 a request for 0.5 stores 0.01, so to move both up,
    // raise the maximum first.
    if (value > m_maxZ)
        value = m_maxZ;
    if (SetIfChanged(m_minZ, value))
        UploadSSAOParams();
}

void PostProcessingEffectSSAO::SetMaxZDiff(float value)
{
    if (!(value > m_minZ))
        value = m_minZ;
    if (value > 1.0f)
        value = 1.0f;
    if (SetIfChanged(m_maxZ, value))
        UploadSSAOParams();
}

void PostProcessingEffectSSAO::SetInputTarget(const Zel::PString& name)
{
    if (m_passes.size() < 4)
        return;
    // The combine pass is the one that reads the input image by name, so the occlusion and blur
    // passes keep their bindings and parameters.
    m_passes[3] = MakeClientEffect("CombineMultiply");
    BindInput(m_passes[3], "combineWithTex", name);
}

void PostProcessingEffectSSAO::Update(double, int32_t width, int32_t height)
{
    // Occlusion and blurs run at half size, 960 x 540 for a 1920 x 1080 view; the combine pass at
    // index 3 is not sized here.
    if (m_downsample)
        SendRenderSize(0, 3, width / 2, height / 2);
}

// --- DefaultLow ---

const char* PostProcessingEffectDefaultLow::ToneMappingPass(int32_t method)
{
    switch (method) {
    case 1:
        return "DefaultLowHable";
    case 2:
        return "DefaultLowPhotographic";
    case 3:
        return "DefaultLowReinhard";
    case 4:
        return "DefaultLowHejiDawson";
    // Unknown methods fall back to the plain pass instead of failing.
    default:
        return "DefaultLow";
    }
}

PostProcessingEffectDefaultLow::PostProcessingEffectDefaultLow()
{
    m_passes.push_back(MakeClientEffect("SSAO_High_SingleChannel"));
    m_passes.push_back(MakeClientEffect("DefaultLow"));
    // Only the texture is kept, not the texels: pass 0 is not replaced later, so nothing needs
    // binding a second time.
    m_noise = LoadNoise(m_passes[0],
                        "PostProcessingEffectDefaultLow::PostProcessingEffectDefaultLow> unable to create random texture")
                  .texture;
    // Must come before UploadParams, which binds its buffer to whatever pass is in slot 1 at that
    // moment. The initial method 3 selects "DefaultLowReinhard".
    m_passes[1] = MakeClientEffect(ToneMappingPass(m_method));
    UploadParams();
    Upload("SSAOParams",
           Words({m_occlusion[0], m_occlusion[1], m_occlusion[2], m_occlusion[3], m_occlusion[4], m_occlusion[5]}),
           {0});
}

void PostProcessingEffectDefaultLow::UploadParams()
{
    // The last two words are the size of one pixel as a fraction of the view: 1/1024 and 1/768
    // until Update reports another size.
    Upload("Params",
           Words({m_word0, m_word1, m_word2, m_word3, 1.0f / (m_farEnd - m_farStart), m_farStart, 1.0f / float(m_width),
                  1.0f / float(m_height)}),
           {1});
}

void PostProcessingEffectDefaultLow::Update(double, int32_t width, int32_t height)
{
    SendRenderSize(0, 1, width / 2, height / 2);
    // Each upload creates a new buffer, so "Params" is sent only when the size differs from the
    // last one, not on every update.
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        UploadParams();
    }
}
