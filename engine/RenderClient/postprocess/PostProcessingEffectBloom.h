#pragma once

#include "postprocess/PostProcessingEffect.h"

// Bloom: a first pass extracts the bright parts (at half size when
// downsampling), pairs of separable blur passes widen them and "CombineAdd"
// adds them to the effect's input image. With no blur pass it is the single
// pass "BloomSinglePass".
class PostProcessingEffectBloom : public PostProcessingEffect
{
public:
    PostProcessingEffectBloom(float threshold, float intensity, uint32_t kernelSize, uint32_t blurPasses);

    bool UsesNamedInput() const override { return m_blurPasses != 0; }
    void SetInputTarget(const Zel::PString& name) override;
    void ClearInputTarget() override;
    void Update(double time, int32_t width, int32_t height) override;

    void SetKernelSize(uint32_t size);
    void SetBlurPasses(uint32_t count);
    void SetDownsample(bool on);
    void SetThreshold(float value);
    void SetIntensity(float value);
    void SetBlurSpread(float value);
    void SetBlurOffset(float value);

    uint32_t GetKernelSize() const { return m_kernelSize; }
    uint32_t GetBlurPasses() const { return m_blurPasses; }
    float GetThreshold() const { return m_threshold; }
    float GetIntensity() const { return m_intensity; }
    bool GetDownsample() const { return m_downsample; }

private:
    void RebuildFirstPass();
    void ReplaceCombinePass();
    void RebuildBlurPasses();
    Pass MakeCombine() const;
    void UploadBloomParams();
    void UploadBlurParams();

    Zel::PString m_inputTarget;
    bool m_downsample = true;
    float m_threshold;
    float m_intensity;
    float m_blurSpread = 2.0f;
    float m_blurOffset = 0.5f;
    uint32_t m_kernelSize = 0;
    uint32_t m_blurPasses = 0;
};

// One of ten fixed image filters as a single pass, optionally in greyscale
// and combined with the input image (add or mean).
class PostProcessingEffectConvolution : public PostProcessingEffect
{
public:
    explicit PostProcessingEffectConvolution(uint32_t kind);

    void SetInputTarget(const Zel::PString& name) override;
    void ClearInputTarget() override;

    void SetKind(uint32_t kind);
    void SetCombineMode(uint32_t mode);
    void SetGreyscale(bool on);
    void SetThreshold(float value);
    void SetIntensity(float value);

    static const char* BaseName(uint32_t kind);

    uint32_t GetKind() const { return m_kind; }
    uint32_t GetCombineMode() const { return m_combine; }
    bool IsGreyscale() const { return m_greyscale; }
    float GetThreshold() const { return m_threshold; }
    float GetIntensity() const { return m_intensity; }

private:
    void Rebuild();
    void UploadAddParams();

    bool m_greyscale = false;
    uint32_t m_kind = 0;
    uint32_t m_combine = 0;
    float m_threshold = 0.25f;
    float m_intensity = 0.75f;
};
