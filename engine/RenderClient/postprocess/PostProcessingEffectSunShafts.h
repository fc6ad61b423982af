#pragma once

#include "postprocess/PostProcessingEffect.h"

// Light shafts from the sun: a sun pass isolates the bright sky round the
// sun, radial blur passes smear it away from the sun and a combine pass adds
// it to the image; the sun-only form draws the sun's glow in one pass.
// Parameter changes are marked and uploaded by the next Update.
class PostProcessingEffectSunShafts : public PostProcessingEffect
{
public:
    PostProcessingEffectSunShafts();

    bool UsesNamedInput() const override { return !m_sunOnly; }
    bool NeedsDepth() const override { return true; }
    void SetInputTarget(const Zel::PString& name) override;
    void ClearInputTarget() override;
    void Update(double time, int32_t width, int32_t height) override;

    void SetAlphaMask(float value);
    void SetDistanceFalloff(float value);
    void SetBlurRadius(float value);
    void SetBlurPassSize(float value);
    void SetSampleCount(uint32_t count);
    void SetIntensity(float value);
    void SetDownsample(bool on) { m_downsample = on; }
    void SetSunOnly(bool on);
    void SetBlurPasses(uint32_t count);
    void SetSun(const float position[3], const float colour[4]);

    bool IsSunOnly() const { return m_sunOnly; }
    uint32_t GetBlurPasses() const { return m_blurPasses; }
    uint32_t GetSampleCount() const { return m_sampleCount; }
    float GetAlphaMask() const { return m_alphaMask; }
    float GetDistanceFalloff() const { return m_falloff; }
    float GetIntensity() const { return m_intensity; }
    float GetBlurRadius() const { return m_blurRadius; }
    float GetBlurPassSize() const { return m_passSize; }
    const float* GetColour() const { return m_colour; }
    // The radial step of blur pass i (1 for the first).
    float RadialStep(uint32_t i) const;

private:
    void Rebuild();
    void UploadSunShaftsParams();
    void UploadRadialBlurParams();
    void UploadCombineParams();
    void UploadSinglePassParams();
    float Aspect() const { return float(m_width) / float(m_height); }

    bool m_sunOnly = false;
    bool m_downsample = true;
    float m_sun[3] = {0, 0, 0};
    float m_alphaMask = 0.67f;
    float m_falloff = 0.075f;
    uint32_t m_blurPasses = 1;
    uint32_t m_sampleCount = 8;
    float m_blurRadius = 4.0f;
    float m_passSize = 128.0f;
    float m_intensity = 2.0f;
    float m_colour[4] = {1, 1, 1, 1};
    int32_t m_width = 1024, m_height = 768;
    bool m_sunDirty = false, m_radialDirty = false, m_combineDirty = false, m_singleDirty = false;
};

// One tone-mapping operator as a single pass: 1 Hable, 2 photographic,
// 3 Reinhard, 4 Heji-Dawson; any other method has no pass.
class PostProcessingEffectTonemapping : public PostProcessingEffect
{
public:
    PostProcessingEffectTonemapping(int32_t method, float exposure, float strength);

    void SetInputTarget(const Zel::PString& name) override;
    void ClearInputTarget() override;

    void SetMethod(int32_t method);
    void SetExposure(float value);
    void SetStrength(float value);
    int32_t GetMethod() const { return m_method; }
    float GetExposure() const { return m_exposure; }
    float GetStrength() const { return m_strength; }

    static const char* PassName(int32_t method);

private:
    void Rebuild();
    void UploadParams();

    int32_t m_method;
    float m_exposure;
    float m_strength;
};
