/*
 * Builds and maintains the pass lists of the bloom and convolution effects. Bloom keeps its first
 * pass at index 0, blur pairs in the middle and the combine pass last, and edits that list in
 * place when the kernel size or the number of pairs changes. Convolution has at most one pass,
 * whose definition name is put together from its settings. In both, a structural change creates
 * new passes and then uploads their parameter blocks, while a changed number only uploads.
 */
#include "postprocess/PostProcessingEffectBloom.h"

#include <cstdio>
#include <string>

namespace {

// The format must hold one %d: "BlurHorizontal_%d" with kernel 7 gives "BlurHorizontal_7".
PostProcessingEffect::Pass Blur(const char* format, uint32_t kernel)
{
    char name[64];
    std::snprintf(name, sizeof name, format, int(kernel));
    return PostProcessingEffect::MakeClientEffect(name);
}

} // namespace

// --- Bloom ---

PostProcessingEffectBloom::PostProcessingEffectBloom(float threshold, float intensity, uint32_t kernelSize,
                                                     uint32_t blurPasses)
    : m_threshold(threshold), m_intensity(intensity)
{
    m_passes.push_back(MakeClientEffect("BloomFirstPassDownsample"));
    m_passes.push_back(MakeClientEffect("CombineAdd"));
    // The kernel size must be set before the pairs, because blur names contain it. While
    // m_blurPasses is still 0 this call cuts the list to one pass; SetBlurPasses then appends the
    // pairs and a combine pass, so 2 pairs end as 1 + 4 + 1 = 6 passes.
    SetKernelSize(kernelSize);
    SetBlurPasses(blurPasses);
    UploadBloomParams();
}

PostProcessingEffect::Pass PostProcessingEffectBloom::MakeCombine() const
{
    Pass combine = MakeClientEffect("CombineAdd");
    BindInput(combine, "combineWithTex", m_inputTarget);
    return combine;
}

void PostProcessingEffectBloom::UploadBloomParams()
{
    Upload("BloomParams", Words({m_threshold, m_intensity}), {0});
}

void PostProcessingEffectBloom::UploadBlurParams()
{
    std::vector<size_t> inner;
    // Covers the passes between first and last: 1 to 4 in a list of 6. Writing i + 1 < size avoids
    // the unsigned wrap that size - 1 would give on an empty list.
    for (size_t i = 1; i + 1 < m_passes.size(); ++i)
        inner.push_back(i);
    Upload("BlurParams", Words({m_blurSpread, m_blurOffset}), inner);
}

void PostProcessingEffectBloom::RebuildFirstPass()
{
    if (m_passes.empty())
        return;
    if (m_blurPasses != 0) {
        m_passes[0] = MakeClientEffect(m_downsample ? "BloomFirstPassDownsample" : "BloomFirstPass");
        BindInput(m_passes[0], "PreviousTarget", m_inputTarget);
    } else {
        // The single-pass form gets no named input, in step with UsesNamedInput returning false
        // when there are no blur pairs.
        m_passes[0] = MakeClientEffect("BloomSinglePass");
    }
    // The new pass has no "BloomParams" yet, so the block is sent even though no number changed.
    UploadBloomParams();
}

void PostProcessingEffectBloom::ReplaceCombinePass()
{
    // Without blur pairs the last pass is also the first, and putting a combine pass there would
    // overwrite the whole effect. The target name is already stored by then, and MakeCombine picks
    // it up if pairs are added later.
    if (m_passes.empty() || m_blurPasses == 0)
        return;
    m_passes.back() = MakeCombine();
    RebuildFirstPass();
}

// Reuses the slots it can and keeps an existing combine pass last. Going from 1 pair to 2, the
// list of 4 has slots 1 and 2 replaced, then two blurs inserted before the combine pass, which
// moves to index 5. Going back to 1 pair, i stops at 3 and slots 3 and 4 are erased.
void PostProcessingEffectBloom::RebuildBlurPasses()
{
    size_t i = 1;
    for (uint32_t pair = 0; pair < m_blurPasses; ++pair) {
        for (const char* format : {"BlurHorizontal_%d", "BlurVertical_%d"}) {
            Pass blur = Blur(format, m_kernelSize);
            if (i >= m_passes.size())
                m_passes.push_back(blur);
            else if (i == m_passes.size() - 1)
                m_passes.insert(m_passes.end() - 1, blur);
            else
                m_passes[i] = blur;
            ++i;
        }
    }
    if (!m_passes.empty() && i < m_passes.size() - 1)
        m_passes.erase(m_passes.begin() + std::ptrdiff_t(i), m_passes.end() - 1);
    if (m_blurPasses == 0) {
        if (m_passes.size() > 1)
            m_passes.erase(m_passes.begin() + 1, m_passes.end());
        RebuildFirstPass();
        return;
    }
    // True when the list grew from a single pass: the loop then only appended, leaving 2 * pairs +
    // 1 passes and no combine pass at the end.
    if (m_passes.size() < size_t(2 * m_blurPasses + 2))
        m_passes.push_back(MakeCombine());
    // Every blur pass was just created anew, so the stored spread and offset have to be bound
    // again.
    UploadBlurParams();
}

void PostProcessingEffectBloom::SetKernelSize(uint32_t size)
{
    if (size > 11)
        size = 11;
    if (size < 3)
        size = 3;
    // Kernels are odd, so an even size goes up by one: 4 becomes 5 and 10 becomes 11. Capping at
    // 11 beforehand keeps the result in range.
    if (size % 2 == 0)
        ++size;
    if (size == m_kernelSize)
        return;
    m_kernelSize = size;
    RebuildBlurPasses();
}

void PostProcessingEffectBloom::SetBlurPasses(uint32_t count)
{
    // Counts pairs, not passes: the cap of 10 allows 2 * 10 + 2 = 22 passes.
    if (count > 10)
        count = 10;
    if (count == m_blurPasses)
        return;
    m_blurPasses = count;
    RebuildBlurPasses();
}

void PostProcessingEffectBloom::SetDownsample(bool on)
{
    if (on == m_downsample)
        return;
    m_downsample = on;
    RebuildFirstPass();
    // Update sends sizes only while downsampling is on, so the last half size would otherwise stay
    // on the passes.
    if (!on)
        SendRenderSize(0, m_passes.size(), 0, 0);
}

void PostProcessingEffectBloom::SetThreshold(float value)
{
    if (SetClamped(m_threshold, value, 0.0f, 10.0f))
        UploadBloomParams();
}

void PostProcessingEffectBloom::SetIntensity(float value)
{
    if (SetClamped(m_intensity, value, 0.1f, 10.0f))
        UploadBloomParams();
}

void PostProcessingEffectBloom::SetBlurSpread(float value)
{
    if (SetClamped(m_blurSpread, value, 0.1f, 10.0f))
        UploadBlurParams();
}

void PostProcessingEffectBloom::SetBlurOffset(float value)
{
    if (SetClamped(m_blurOffset, value, 0.0f, 10.0f))
        UploadBlurParams();
}

void PostProcessingEffectBloom::SetInputTarget(const Zel::PString& name)
{
    m_inputTarget = name;
    ReplaceCombinePass();
}

void PostProcessingEffectBloom::ClearInputTarget()
{
    m_inputTarget = Zel::PString();
    ReplaceCombinePass();
}

void PostProcessingEffectBloom::Update(double, int32_t width, int32_t height)
{
    // Leaves out the last pass: a 1920 x 1080 view gives the earlier ones 960 x 540. In the
    // single-pass form the range is empty and nothing is sized.
    if (m_downsample && !m_passes.empty())
        SendRenderSize(0, m_passes.size() - 1, width / 2, height / 2);
}

// --- Convolution ---

PostProcessingEffectConvolution::PostProcessingEffectConvolution(uint32_t kind)
{
    if (kind != 0) {
        m_kind = kind;
        Rebuild();
    }
}

const char* PostProcessingEffectConvolution::BaseName(uint32_t kind)
{
    static const char* const names[] = {"ConvolutionSobelHorizontal", "ConvolutionSobelVertical",
                                        "ConvolutionEdgeDetection1",  "ConvolutionEdgeDetection2",
                                        "ConvolutionEdgeDetection3",  "ConvolutionSharpen",
                                        "ConvolutionBoxBlur",         "ConvolutionGaussianBlur3x3",
                                        "ConvolutionGaussianBlur5x5", "ConvolutionGaussianBlur7x7"};
    // Kinds count from 1, so 6 gives names[5], "ConvolutionSharpen"; 0 and 11 give null, which
    // Rebuild turns into an empty pass list.
    return kind >= 1 && kind <= 10 ? names[kind - 1] : nullptr;
}

void PostProcessingEffectConvolution::Rebuild()
{
    const char* base = BaseName(m_kind);
    if (!base) {
        m_passes.clear();
        return;
    }
    // The order of the suffixes is part of the definition name: kind 7 in greyscale with combine
    // mode 1 gives "ConvolutionBoxBlurGreyscaleAdd". Modes other than 1 and 2 add no suffix.
    std::string name = base;
    if (m_greyscale)
        name += "Greyscale";
    if (m_combine == 1)
        name += "Add";
    else if (m_combine == 2)
        name += "Mean";
    Pass pass = MakeClientEffect(name.c_str());
    if (m_passes.empty())
        m_passes.push_back(pass);
    else
        m_passes[0] = pass;
    UploadAddParams();
}

void PostProcessingEffectConvolution::UploadAddParams()
{
    // Only the "Add" variants are sent this block. In other modes the setters just store the
    // numbers, and Rebuild sends them once mode 1 is chosen.
    if (!m_passes.empty() && m_combine == 1)
        Upload("AddParams", Words({m_threshold, m_intensity}), {0});
}

void PostProcessingEffectConvolution::SetKind(uint32_t kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    Rebuild();
}

void PostProcessingEffectConvolution::SetCombineMode(uint32_t mode)
{
    if (mode == m_combine)
        return;
    m_combine = mode;
    Rebuild();
}

void PostProcessingEffectConvolution::SetGreyscale(bool on)
{
    if (on == m_greyscale)
        return;
    m_greyscale = on;
    Rebuild();
}

void PostProcessingEffectConvolution::SetThreshold(float value)
{
    if (SetClamped(m_threshold, value, 0.0f, 10.0f))
        UploadAddParams();
}

void PostProcessingEffectConvolution::SetIntensity(float value)
{
    if (SetClamped(m_intensity, value, 0.1f, 10.0f))
        UploadAddParams();
}

void PostProcessingEffectConvolution::SetInputTarget(const Zel::PString& name)
{
    // Rebuild puts a new pass in slot 0, so the input must be bound after it.
    Rebuild();
    if (!m_passes.empty())
        BindInput(m_passes[0], "PreviousTarget", name);
}

void PostProcessingEffectConvolution::ClearInputTarget()
{
    if (!m_passes.empty())
        Rebuild();
}
