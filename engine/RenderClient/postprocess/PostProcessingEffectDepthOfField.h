#pragma once

#include "postprocess/PostProcessingEffect.h"

// Depth of field: the full form blurs the near and far ranges with six
// passes at a quarter of the view size; the far-only form (near blur off, or
// far only on) blurs the far range in one pass.
class PostProcessingEffectDepthOfField : public PostProcessingEffect
{
public:
    static constexpr float kMinNearFocus = 0.01f;

    PostProcessingEffectDepthOfField();

    bool UsesNamedInput() const override { return !IsFarOnlyForm(); }
    bool NeedsDepth() const override { return true; }
    void SetInputTarget(const Zel::PString& name) override;
    void ClearInputTarget() override;
    void Update(double time, int32_t width, int32_t height) override;

    void SetBlurForeground(bool on);
    void SetFarOnly(bool on);
    void SetBlurSky(bool on);
    // Kept above 0 (at least kMinNearFocus), so "DOFNearParams" stays finite.
    void SetNearFocus(float value);
    void SetFarFocusStart(float value);
    void SetFarFocusEnd(float value);
    void SetFarBlurAmount(float value);
    void SetD0(float value);
    void SetD1(float value);
    void SetD2(float value);

    bool IsFarOnlyForm() const { return !m_blurForeground || m_farOnly; }
    float GetNearFocus() const { return m_nearFocus; }
    float GetFarFocusStart() const { return m_farStart; }
    float GetFarFocusEnd() const { return m_farEnd; }
    float GetD0() const { return m_d[0]; }
    float GetD1() const { return m_d[1]; }
    float GetD2() const { return m_d[2]; }

private:
    void Rebuild();
    void ReplaceFarPass();
    void UploadParams();
    void SetBand(int own, float value);
    Pass MakeFarPass() const;

    bool m_blurForeground = true;
    bool m_blurSky = false;
    float m_nearFocus = 4.0f;
    float m_farStart = 800.0f;
    float m_farEnd = 3000.0f;
    float m_d[3] = {0.3f, 0.3f, 0.4f};
    float m_farBlur = 0.4f;
    float m_blurSpread = 2.0f;
    float m_blurOffset = 0.5f;
    bool m_farOnly = false;
    Zel::PString m_inputTarget;
};
