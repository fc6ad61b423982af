/*
 * Runs depth of field in one of two forms, a single far pass or a chain of six passes linked by
 * named targets. Switching form rebuilds the whole list, while the sky option replaces just the
 * last pass and focus or band changes only upload numbers. The setters keep the near and far
 * distances in order and the three bands summing to about 1, which the divisions in UploadParams
 * rely on.
 */
#include "postprocess/PostProcessingEffectDepthOfField.h"

#include <cmath>

PostProcessingEffectDepthOfField::PostProcessingEffectDepthOfField()
{
    Rebuild();
    Upload("BlurParams", Words({m_blurSpread, m_blurOffset}), {1, 2});
}

PostProcessingEffect::Pass PostProcessingEffectDepthOfField::MakeFarPass() const
{
    if (IsFarOnlyForm())
        return MakeClientEffect(m_blurSky ? "DOFFarOnlySkyBlur" : "DOFFarOnly");
    return MakeClientEffect(m_blurSky ? "DOFFarCoCSkyBlur" : "DOFFarCoC");
}

void PostProcessingEffectDepthOfField::Rebuild()
{
    m_passes.clear();
    // The new passes have no input image bound, so the stored name is dropped too; SetInputTarget
    // has to be called again after a rebuild.
    m_inputTarget = Zel::PString();
    if (IsFarOnlyForm()) {
        m_passes.push_back(MakeFarPass());
    } else {
        for (const char* name : {"DOFDownsample", "BlurHorizontal_7", "BlurVertical_7", "DOFNearCoC", "DOFBlur"})
            m_passes.push_back(MakeClientEffect(name));
        m_passes.push_back(MakeFarPass());
        // Pass 0 writes "TmpOutput", read by pass 1 and again by pass 3. Pass 2 writes
        // "BlurredOutput", read by passes 3 and 5. ReplaceFarPass and SetInputTarget repeat these
        // names for the passes they replace, so a renamed target must change in all three places.
        const Zel::PString tmp("TmpOutput"), blurred("BlurredOutput");
        NameOutput(m_passes[0], tmp);
        BindInput(m_passes[1], "PreviousTarget", tmp);
        NameOutput(m_passes[2], blurred);
        BindInput(m_passes[3], "PreviousTarget", blurred);
        BindInput(m_passes[3], "downSampledCoC", tmp);
        BindInput(m_passes[5], "blurredInput", blurred);
    }
    UploadParams();
    if (m_passes.size() >= 3)
        Upload("BlurParams", Words({m_blurSpread, m_blurOffset}), {1, 2});
}

void PostProcessingEffectDepthOfField::ReplaceFarPass()
{
    if (m_passes.empty())
        return;
    // The far pass is last in both forms, at index 0 or 5, so back() finds it either way.
    m_passes.back() = MakeFarPass();
    if (!IsFarOnlyForm()) {
        BindInput(m_passes.back(), "blurredInput", Zel::PString("BlurredOutput"));
        // The fresh pass would lose the input image it blends with.
        if (!m_inputTarget.IsNull())
            BindInput(m_passes.back(), "originalInput", m_inputTarget);
    } else if (!m_inputTarget.IsNull()) {
        BindInput(m_passes.back(), "PreviousTarget", m_inputTarget);
    }
    UploadParams();
}

void PostProcessingEffectDepthOfField::UploadParams()
{
    if (m_passes.empty())
        return;
    if (IsFarOnlyForm() && m_passes.size() == 1) {
        // With the defaults the first word is 1 / (3000 - 800), about 0.00045. The setters hold
        // the two distances 1 apart, which keeps the divisor off 0 wherever a float still resolves
        // steps of 1.
        Upload("DOFFarOnlyParams", Words({1.0f / (m_farEnd - m_farStart), m_farStart}), {0});
        return;
    }
    Upload("DOFNearParams", Words({-1.0f / m_nearFocus, 1.0f}), {0});
    if (m_passes.size() >= 6) {
        // Each band is a divisor here, hence the minimum of 0.01 in SetBand. The default bands
        // 0.3, 0.3 and 0.4 give about -3.33, -3.33, -2.5, 2.5, 1, 2, 2.5 and -1.5 for the first
        // eight words.
        const float d0 = m_d[0], d1 = m_d[1], d2 = m_d[2];
        Upload("DOFFarParams",
               Words({-1.0f / d0, -1.0f / d1, -1.0f / d2, 1.0f / d2, 1.0f, (1.0f - d2) / d1, 1.0f / d2,
                      (d2 - 1.0f) / d2, 1.0f / (m_farEnd - m_farStart), 0.0f, m_farStart, m_farBlur}),
               {5});
    }
}

void PostProcessingEffectDepthOfField::SetBlurForeground(bool on)
{
    if (on == m_blurForeground)
        return;
    m_blurForeground = on;
    Rebuild();
}

void PostProcessingEffectDepthOfField::SetFarOnly(bool on)
{
    if (on == m_farOnly)
        return;
    m_farOnly = on;
    Rebuild();
}

void PostProcessingEffectDepthOfField::SetBlurSky(bool on)
{
    if (on == m_blurSky)
        return;
    m_blurSky = on;
    ReplaceFarPass();
}

void PostProcessingEffectDepthOfField::SetNearFocus(float value)
{
    if (!(value > kMinNearFocus))
        value = kMinNearFocus;
    // The distances keep the order near + 1 <= far start <= far end - 1, so with far start at 800
    // the near focus stops at 799.
    if (value > m_farStart - 1.0f)
        value = m_farStart - 1.0f;
    if (SetIfChanged(m_nearFocus, value))
        UploadParams();
}

void PostProcessingEffectDepthOfField::SetFarFocusStart(float value)
{
    if (!(value > m_nearFocus + 1.0f))
        value = m_nearFocus + 1.0f;
    // Order of calls matters when moving both far distances: from the defaults, asking for a start
    // of 4000 first stops at 2999, while raising the end to 5000 first lets it through.
    if (value > m_farEnd - 1.0f)
        value = m_farEnd - 1.0f;
    if (SetIfChanged(m_farStart, value))
        UploadParams();
}

void PostProcessingEffectDepthOfField::SetFarFocusEnd(float value)
{
    if (!(value > m_farStart + 1.0f))
        value = m_farStart + 1.0f;
    if (SetIfChanged(m_farEnd, value))
        UploadParams();
}

void PostProcessingEffectDepthOfField::SetFarBlurAmount(float value)
{
    if (SetClamped(m_farBlur, value, 0.0f, 5.0f))
        UploadParams();
}

// The three bands keep their sum at 1: the next band, then the one after it,
// give way, each keeping at least 0.01.
void PostProcessingEffectDepthOfField::SetBand(int own, float x)
{
    if (!(x > 0.01f))
        x = 0.01f;
    else if (x > 1.0f)
        x = 1.0f;
    if (x == m_d[own])
        return;
    // The neighbours wrap around: for band 2 they are band 0, then band 1.
    float& first = m_d[(own + 1) % 3];
    float& second = m_d[(own + 2) % 3];
    if (std::fabs(x + first + second - 1.0f) > 0.001f) {
        // From 0.3, 0.3, 0.4, setting band 0 to 0.4 gives 0.4, 0.2, 0.4. Setting it to 0.9 makes
        // first -0.3, so first becomes 0.01 and second pays the rest, down to 0.09.
        first = 1.0f - x - second;
        if (first < 0.01f) {
            second = second + (first - 0.01f);
            first = 0.01f;
            if (second < 0.01f) {
                // Both neighbours are at their minimum, so the requested band gives way itself: a
                // request of 1.0 ends as 0.98, 0.01, 0.01.
                x = x + (second - 0.01f);
                second = 0.01f;
            }
        }
    }
    // Stored last, because x may have been lowered above.
    m_d[own] = x;
    UploadParams();
}

void PostProcessingEffectDepthOfField::SetD0(float value)
{
    SetBand(0, value);
}

void PostProcessingEffectDepthOfField::SetD1(float value)
{
    SetBand(1, value);
}

void PostProcessingEffectDepthOfField::SetD2(float value)
{
    SetBand(2, value);
}

void PostProcessingEffectDepthOfField::SetInputTarget(const Zel::PString& name)
{
    if (IsFarOnlyForm()) {
        PostProcessingEffect::SetInputTarget(name);
    } else if (m_passes.size() >= 6) {
        // Only passes 0 and 5 read the input image, so only they are replaced; passes 1 to 4 keep
        // their links through the named targets.
        m_passes[0] = MakeClientEffect("DOFDownsample");
        m_passes[5] = MakeFarPass();
        BindInput(m_passes[0], "PreviousTarget", name);
        NameOutput(m_passes[0], Zel::PString("TmpOutput"));
        BindInput(m_passes[5], "originalInput", name);
        BindInput(m_passes[5], "blurredInput", Zel::PString("BlurredOutput"));
    }
    // Kept so that ReplaceFarPass can bind the same image to a later far pass.
    m_inputTarget = name;
    // The replaced passes carry no parameter blocks yet, in either form.
    UploadParams();
}

void PostProcessingEffectDepthOfField::ClearInputTarget()
{
    Rebuild();
}

void PostProcessingEffectDepthOfField::Update(double, int32_t width, int32_t height)
{
    // In the full form the first five passes get a quarter size, 480 x 270 for a 1920 x 1080 view,
    // and the last is left alone. The far-only form has an empty range.
    if (!m_passes.empty())
        SendRenderSize(0, m_passes.size() - 1, width / 4, height / 4);
}
