#pragma once

#include "postprocess/PostProcessingEffect.h"
#include "renderclient/ClientTexture.h"

#include <functional>
#include <memory>

// Where the occlusion effects get their noise texture: entry 0 of the
// texture table of the installation's noise asset (user id 570470, content
// id 100070). The program installs LoadInstalled as the loader; without one,
// or when it gives nothing, the effects log and run without the texture.
// The texture comes with its full level's texels, so a pass strung again on
// another server (the drive's) binds the same noise there.
class PostProcessingNoiseTexture
{
public:
    struct Noise
    {
        CXAutoReference<ClientTexture> texture;
        std::shared_ptr<const ClientPostProcPassRecord::Picture> picture; // null: none read
    };
    using Loader = std::function<Noise()>;
    static void InstallLoader(Loader loader);
    static Noise Load();
    // The installed asset's entry 0: its spec asked for (the lookup's use
    // given back), its client texture, and the compiled file's full level
    // decoded. No texture when the asset, the entry or its texture is missing.
    static Noise LoadInstalled();
};

// Ambient occlusion at one of three qualities, blurred by a separable
// 7-tap blur and multiplied into the input image.
class PostProcessingEffectSSAO : public PostProcessingEffect
{
public:
    PostProcessingEffectSSAO();

    bool UsesNamedInput() const override { return true; }
    bool NeedsDepth() const override { return true; }
    void SetInputTarget(const Zel::PString& name) override;
    void Update(double time, int32_t width, int32_t height) override;

    void SetQuality(int32_t quality);
    void SetDownsample(bool on);
    void SetNormalOffset(float value);
    void SetTotalStrength(float value);
    void SetBase(float value);
    void SetMinZDiff(float value);
    void SetMaxZDiff(float value);
    void SetRadius(float value);

    int32_t GetQuality() const { return m_quality; }
    float GetMinZDiff() const { return m_minZ; }
    float GetMaxZDiff() const { return m_maxZ; }
    bool HasNoiseTexture() const { return static_cast<bool>(m_noise); }

private:
    void UploadSSAOParams();

    CXAutoReference<ClientTexture> m_noise;
    std::shared_ptr<const ClientPostProcPassRecord::Picture> m_noisePicture;
    int32_t m_quality = 2;
    bool m_downsample = true;
    float m_normalOffset = 0.001f;
    float m_totalStrength = 0.95f;
    float m_base = 0.5f;
    float m_minZ = 0.00005f;
    float m_maxZ = 0.01f;
    float m_radius = 0.04f;
    float m_blurSpread = 2.0f;
    float m_blurOffset = 0.5f;
};

// The cheap combination: a one-channel occlusion pass, then one pass that
// applies it with a far-distance term and tone mapping.
class PostProcessingEffectDefaultLow : public PostProcessingEffect
{
public:
    PostProcessingEffectDefaultLow();

    bool NeedsDepth() const override { return true; }
    void SetInputTarget(const Zel::PString&) override {}
    void ClearInputTarget() override {}
    void Update(double time, int32_t width, int32_t height) override;

    static const char* ToneMappingPass(int32_t method);

private:
    void UploadParams();

    CXAutoReference<ClientTexture> m_noise;
    float m_occlusion[6] = {0.001f, 0.95f, 0.5f, 0.00005f, 0.01f, 0.04f};
    float m_word0 = 0.0f, m_word1 = 0.0f;
    int32_t m_method = 3;
    // Words 2 and 3 of "Params": no setter reaches them, so they stay 0.
    float m_word2 = 0.0f, m_word3 = 0.0f;
    float m_farStart = 800.0f;
    float m_farEnd = 3000.0f;
    int32_t m_width = 1024, m_height = 768;
};
