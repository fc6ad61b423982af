/*
 * Builds and feeds two sets of render passes: a chain for sun shafts and a single pass for tone
 * mapping. In the full chain the first pass makes the sun image, the last combines, and whatever
 * lies between is radial blur; the code finds passes by these positions alone. Changed sun-shaft
 * values raise dirty flags that Update turns into uploads, while the tone-mapping setters upload
 * at once. Wherever a pass is made anew, its parameters are uploaded straight away instead of
 * waiting for a flag.
 */
#include "postprocess/PostProcessingEffectSunShafts.h"

#include <algorithm>
#include <cstring>

// --- Sun shafts ---

PostProcessingEffectSunShafts::PostProcessingEffectSunShafts()
{
    m_passes.push_back(MakeClientEffect("SunShafts"));
    m_passes.push_back(MakeClientEffect("RadialBlur"));
    m_passes.push_back(MakeClientEffect("SunShaftsCombine"));
    const Zel::PString sun("sunImage");
    NameOutput(m_passes[0], sun);
    BindInput(m_passes[1], "PreviousTarget", sun);
    // m_blurPasses starts at 1, matching the one blur pass pushed above, so this call inserts two
    // more before the combine pass and leaves five passes.
    SetBlurPasses(3);
    UploadSunShaftsParams();
    UploadRadialBlurParams();
    UploadCombineParams();
}

// From pass 1 on the sample count cancels out and the step is i * radius / pass size: with 8
// samples, radius 4 and size 128, pass 1 gives 8 * 4 / 1024 = 0.03125 and pass 2 gives 0.0625. The
// floor of 1 matters only for i = 0, where it keeps the step above zero.
float PostProcessingEffectSunShafts::RadialStep(uint32_t i) const
{
    const float samples = float(m_sampleCount);
    return std::max(float(i) * samples, 1.0f) * m_blurRadius / (samples * m_passSize);
}

void PostProcessingEffectSunShafts::UploadSunShaftsParams()
{
    if (m_sunOnly)
        return;
    Upload("SunShaftsParams", Words({m_sun[0], m_sun[1], m_sun[2], 1.0f, m_alphaMask, m_falloff, Aspect()}), {0});
    m_sunDirty = false;
}

void PostProcessingEffectSunShafts::UploadRadialBlurParams()
{
    if (m_sunOnly)
        return;
    // Blur passes lie strictly between the first and the last. Testing i + 1 < size, not i < size
    // - 1, keeps the unsigned size from wrapping when the list is empty.
    for (size_t i = 1; i + 1 < m_passes.size(); ++i) {
        const float step = RadialStep(uint32_t(i));
        std::vector<uint32_t> words = Words({m_sun[0], m_sun[1], m_sun[2], 1.0f, step, step});
        // The count is appended as an integer word, unlike the values before it, which go through
        // Words as floats.
        words.push_back(m_sampleCount);
        Upload("RadialBlurParams", words, {i});
    }
    m_radialDirty = false;
}

void PostProcessingEffectSunShafts::UploadCombineParams()
{
    // The empty check protects the size() - 1 index below, which would wrap at zero.
    if (m_sunOnly || m_passes.empty())
        return;
    Upload("SunShaftsCombineParams", Words({m_colour[0], m_colour[1], m_colour[2], m_intensity}),
           {m_passes.size() - 1});
    m_combineDirty = false;
}

void PostProcessingEffectSunShafts::UploadSinglePassParams()
{
    if (!m_sunOnly)
        return;
    Upload("SunSinglePassParams",
           Words({m_sun[0], m_sun[1], m_sun[2], m_falloff, m_colour[0], m_colour[1], m_colour[2], m_alphaMask, Aspect(),
                  m_intensity}),
           {0});
    m_singleDirty = false;
}

// Replaces the whole list for the current form, so earlier pass indices and input bindings no
// longer hold. The number of blur passes comes from m_blurPasses, which SetBlurPasses keeps up to
// date even in the sun-only form.
void PostProcessingEffectSunShafts::Rebuild()
{
    m_passes.clear();
    if (m_sunOnly) {
        m_passes.push_back(MakeClientEffect("SunSinglePass"));
        UploadSinglePassParams();
        return;
    }
    m_passes.push_back(MakeClientEffect("SunShafts"));
    for (uint32_t i = 0; i < m_blurPasses; ++i)
        m_passes.push_back(MakeClientEffect("RadialBlur"));
    m_passes.push_back(MakeClientEffect("SunShaftsCombine"));
    UploadSunShaftsParams();
    UploadRadialBlurParams();
    UploadCombineParams();
}

void PostProcessingEffectSunShafts::SetAlphaMask(float value)
{
    // Both forms read this value, so both flags rise; the flag of the form not in use stays set
    // until Rebuild uploads that form.
    if (SetClamped(m_alphaMask, value, 0.0f, 1.0f))
        m_sunDirty = m_singleDirty = true;
}

void PostProcessingEffectSunShafts::SetDistanceFalloff(float value)
{
    if (SetClamped(m_falloff, value, 0.0f, 1.0f))
        m_sunDirty = m_singleDirty = true;
}

void PostProcessingEffectSunShafts::SetBlurRadius(float value)
{
    if (SetClamped(m_blurRadius, value, 1.0f, 12.0f))
        m_radialDirty = true;
}

void PostProcessingEffectSunShafts::SetBlurPassSize(float value)
{
    if (SetClamped(m_passSize, value, 4.0f, 16384.0f))
        m_radialDirty = true;
}

void PostProcessingEffectSunShafts::SetSampleCount(uint32_t count)
{
    // Clamping before the comparison makes 40 and 32 the same request, so the second of them marks
    // nothing.
    count = std::clamp<uint32_t>(count, 2, 32);
    if (count == m_sampleCount)
        return;
    m_sampleCount = count;
    m_radialDirty = true;
}

void PostProcessingEffectSunShafts::SetIntensity(float value)
{
    if (SetClamped(m_intensity, value, 0.1f, 10.0f))
        m_combineDirty = m_singleDirty = true;
}

void PostProcessingEffectSunShafts::SetSunOnly(bool on)
{
    if (on == m_sunOnly)
        return;
    m_sunOnly = on;
    Rebuild();
}

void PostProcessingEffectSunShafts::SetBlurPasses(uint32_t count)
{
    count = std::clamp<uint32_t>(count, 1, 10);
    if (count == m_blurPasses)
        return;
    m_blurPasses = count;
    // The new count is already stored, so in the sun-only form it takes effect when Rebuild next
    // makes the full chain.
    if (m_sunOnly || m_passes.size() < 2)
        return;
    const uint32_t have = uint32_t(m_passes.size() - 2);
    if (count < have) {
        // Drops the blur passes nearest the combine pass: going from 3 to 1 in a list of 5 erases
        // indices 2 and 3. Pass 1, which the constructor bound to the sun image, survives. No
        // upload is needed, because a step depends on the pass index and the remaining indices do
        // not move.
        m_passes.erase(m_passes.end() - 1 - std::ptrdiff_t(have - count), m_passes.end() - 1);
        return;
    }
    for (uint32_t i = have; i < count; ++i)
        m_passes.insert(m_passes.end() - 1, MakeClientEffect("RadialBlur"));
    UploadRadialBlurParams();
}

void PostProcessingEffectSunShafts::SetSun(const float position[3], const float colour[4])
{
    // Compared as floats: NaN always counts as a change.
    if (!(position[0] == m_sun[0] && position[1] == m_sun[1] && position[2] == m_sun[2])) {
        std::memcpy(m_sun, position, sizeof m_sun);
        m_sunDirty = m_radialDirty = m_singleDirty = true;
    }
    // The fourth colour word is compared and stored, but neither the combine nor the single-pass
    // upload sends it.
    if (!(colour[0] == m_colour[0] && colour[1] == m_colour[1] && colour[2] == m_colour[2] &&
          colour[3] == m_colour[3])) {
        std::memcpy(m_colour, colour, sizeof m_colour);
        m_combineDirty = m_singleDirty = true;
    }
}

void PostProcessingEffectSunShafts::SetInputTarget(const Zel::PString& name)
{
    if (m_passes.empty())
        return;
    // Only the two ends of the chain read the named target, so they alone are made anew; the blur
    // passes keep their parameters.
    m_passes[0] = MakeClientEffect(m_sunOnly ? "SunSinglePass" : "SunShafts");
    BindInput(m_passes[0], "PreviousTarget", name);
    if (m_sunOnly) {
        UploadSinglePassParams();
        return;
    }
    // The new first pass has to publish its output under this name again, since a blur pass reads
    // it by name.
    NameOutput(m_passes[0], Zel::PString("sunImage"));
    m_passes.back() = MakeClientEffect("SunShaftsCombine");
    BindInput(m_passes.back(), "originalImage", name);
    UploadSunShaftsParams();
    UploadCombineParams();
}

void PostProcessingEffectSunShafts::ClearInputTarget()
{
    Rebuild();
}

void PostProcessingEffectSunShafts::Update(double, int32_t width, int32_t height)
{
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        // Only the sun pass and the single pass take the aspect ratio, so a resize leaves blur and
        // combine parameters alone.
        m_sunDirty = m_singleDirty = true;
    }
    if (!m_sunOnly && !m_passes.empty()) {
        // The size is sent on each call, which lets SetDownsample just store its flag. Halves are
        // whole numbers: 1023 becomes 511.
        const int32_t w = m_downsample ? m_width / 2 : m_width;
        const int32_t h = m_downsample ? m_height / 2 : m_height;
        SendRenderSize(0, m_passes.size() - 1, w, h);
    }
    // An upload for the form not in use returns early and keeps its flag, so its check repeats at
    // each Update without sending anything.
    if (m_sunDirty)
        UploadSunShaftsParams();
    if (m_radialDirty)
        UploadRadialBlurParams();
    if (m_combineDirty)
        UploadCombineParams();
    if (m_singleDirty)
        UploadSinglePassParams();
}

// --- Tone mapping ---

PostProcessingEffectTonemapping::PostProcessingEffectTonemapping(int32_t method, float exposure, float strength)
    : m_method(method), m_exposure(exposure), m_strength(strength)
{
    Rebuild();
}

const char* PostProcessingEffectTonemapping::PassName(int32_t method)
{
    static const char* const names[] = {"HableToneMapping_uniform", "PhotographicToneMapping_uniform",
                                        "ReinhardToneMapping_uniform", "HejiDawsonToneMapping_uniform"};
    // Methods count from 1 and the table from 0: method 1 reads names[0], while 0 and 5 give null.
    return method >= 1 && method <= 4 ? names[method - 1] : nullptr;
}

void PostProcessingEffectTonemapping::Rebuild()
{
    const char* name = PassName(m_method);
    if (!name) {
        // An empty list stands for a method without a pass; SetInputTarget and ClearInputTarget
        // test for it.
        m_passes.clear();
        return;
    }
    Pass pass = MakeClientEffect(name);
    if (m_passes.empty())
        m_passes.push_back(pass);
    else
        m_passes[0] = pass;
    UploadParams();
}

void PostProcessingEffectTonemapping::UploadParams()
{
    Upload("TonemappingParams", Words({m_exposure, m_strength}), {0});
}

void PostProcessingEffectTonemapping::SetMethod(int32_t method)
{
    if (method == m_method)
        return;
    m_method = method;
    Rebuild();
}

void PostProcessingEffectTonemapping::SetExposure(float value)
{
    if (SetClamped(m_exposure, value, 0.01f, 10.0f))
        UploadParams();
}

void PostProcessingEffectTonemapping::SetStrength(float value)
{
    if (SetClamped(m_strength, value, 0.0f, 1.0f))
        UploadParams();
}

void PostProcessingEffectTonemapping::SetInputTarget(const Zel::PString& name)
{
    if (m_passes.empty())
        return;
    // The list holds a pass only while the method has a name, so m_passes[0] still exists after
    // Rebuild. Binding has to come second, because Rebuild puts a new effect in that slot.
    Rebuild();
    BindInput(m_passes[0], "PreviousTarget", name);
}

void PostProcessingEffectTonemapping::ClearInputTarget()
{
    if (!m_passes.empty())
        Rebuild();
}
