/*
 * Applies colour-based post-processing to a picture held in memory. A picture becomes a float
 * image, Run picks a pass by the effect's kind and edits the image in place, and the result is
 * rounded back to bytes. Changes answers beforehand whether Run has work to do, so the two must
 * accept the same kinds, methods and names. Passes that read neighbouring pixels work from a copy,
 * because a pixel already written would otherwise feed into the next one. Bloom, shafts and glow
 * add light without an upper limit, which a later tone mapping can bring down.
 */
#include "GamePicturePasses.h"

#include "DrivePng.h"
#include "postprocess/PostProcessingController.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace game {

namespace {

float Luma(const float* c)
{
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
}

// A byte step, as the 8-bit passes leave a colour.
float ByteStep(float v)
{
    // 0.5 becomes 127.5, rounds to 128 and returns as about 0.502. Values above 1 are cut here, so
    // light gathered by earlier passes ends at white.
    return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

// One separable pass of the weights (odd count, centred), along x or y,
// edges held.
void Separable(GamePicturePasses::Image& image, const std::vector<float>& weights, bool alongX)
{
    // Five weights give half = 2, so k runs from -2 to 2 and indexes weights 0 to 4. An even count
    // would read one past the end.
    const int32_t half = int32_t(weights.size() / 2);
    GamePicturePasses::Image out = image;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            float sum[3] = {0, 0, 0};
            for (int32_t k = -half; k <= half; ++k) {
                // Samples beyond the border repeat the edge pixel, so the full weight is still
                // used and the borders do not darken.
                const int32_t sx = alongX ? std::clamp(x + k, 0, image.width - 1) : x;
                const int32_t sy = alongX ? y : std::clamp(y + k, 0, image.height - 1);
                const float* c = image.At(sx, sy);
                const float w = weights[size_t(k + half)];
                for (int i = 0; i < 3; ++i)
                    sum[i] += w * c[i];
            }
            float* o = out.At(x, y);
            for (int i = 0; i < 3; ++i)
                o[i] = sum[i];
        }
    image = std::move(out);
}

// Binomial weights of the width (odd, at least 1): the Gaussian's stand-in.
std::vector<float> Binomial(int32_t width)
{
    std::vector<float> row{1.0f};
    // Each round adds the row to itself shifted by one: 1, then 1 1, then 1 2 1. Width 3 therefore
    // ends as 0.25, 0.5, 0.25 after the division by the total, which keeps flat areas at their
    // brightness.
    for (int32_t n = 1; n < width; ++n) {
        std::vector<float> next(row.size() + 1, 0.0f);
        for (size_t i = 0; i < row.size(); ++i) {
            next[i] += row[i];
            next[i + 1] += row[i];
        }
        row = std::move(next);
    }
    float total = 0;
    for (float w : row)
        total += w;
    for (float& w : row)
        w /= total;
    return row;
}

using Kernel3 = std::array<float, 9>;

// The 3 x 3 filters, rows top first; the edge filters' results are taken
// as their size (an edge either way shows).
bool Kernel3Of(int32_t kind, Kernel3& k, bool& magnitude)
{
    // Kernels 1 to 5 sum to zero: a flat area gives 0 and an edge gives a positive or negative
    // result depending on its direction, so the sign is dropped. Kernels 6 and 7 sum to 1 and keep
    // theirs.
    magnitude = kind >= 1 && kind <= 5;
    switch (kind) {
    case 1:
        k = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
        return true;
    case 2:
        k = {-1, -2, -1, 0, 0, 0, 1, 2, 1};
        return true;
    case 3:
        k = {0, 1, 0, 1, -4, 1, 0, 1, 0};
        return true;
    case 4:
        k = {1, 1, 1, 1, -8, 1, 1, 1, 1};
        return true;
    case 5:
        k = {1, 0, -1, 0, 0, 0, -1, 0, 1};
        return true;
    case 6:
        k = {0, -1, 0, -1, 5, -1, 0, -1, 0};
        return true;
    case 7:
        k.fill(1.0f / 9.0f);
        return true;
    default:
        return false;
    }
}

float Hable(float x)
{
    constexpr float A = 0.15f, B = 0.50f, C = 0.10f, D = 0.20f, E = 0.02f, F = 0.30f;
    // The subtracted E / F is the fraction's value at x = 0, so black stays at 0.
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

} // namespace

GamePicturePasses::Image GamePicturePasses::FromPicture(const drive::DrivePicture& picture)
{
    Image image;
    image.width = picture.width;
    image.height = picture.height;
    const size_t count = size_t(std::max(picture.width, 0)) * size_t(std::max(picture.height, 0)) * 3;
    // A buffer too short for its stated size gives a 0 x 0 image, which Run refuses and ToPicture
    // will not write to a picture of another size.
    if (picture.rgb.size() < count) {
        image.width = image.height = 0;
        return image;
    }
    image.rgb.resize(count);
    for (size_t i = 0; i < count; ++i)
        image.rgb[i] = float(picture.rgb[i]) / 255.0f;
    return image;
}

void GamePicturePasses::ToPicture(const Image& image, drive::DrivePicture& picture)
{
    // The picture must already have the image's size; on a mismatch it is left as it was rather
    // than resized.
    if (image.width != picture.width || image.height != picture.height || picture.rgb.size() < image.rgb.size())
        return;
    for (size_t i = 0; i < image.rgb.size(); ++i)
        picture.rgb[i] = uint8_t(std::lround(std::clamp(image.rgb[i], 0.0f, 1.0f) * 255.0f));
}

// The ranges and names here repeat the checks in Run, Convolve and ToneMap. A method added there
// but not here would be skipped by a caller that asks first. The image's size is not considered;
// Run tests that itself.
bool GamePicturePasses::Changes(const PostProcessingBuiltEffect& effect, const Sun& sun)
{
    switch (effect.kind) {
    case PostProcessingBuiltEffect::kBloom:
        return true;
    case PostProcessingBuiltEffect::kConvolution:
        return effect.method >= 1 && effect.method <= 10;
    case PostProcessingBuiltEffect::kTonemapping:
        return effect.method >= 1 && effect.method <= 4;
    case PostProcessingBuiltEffect::kSunShafts:
        return sun.inFront;
    case PostProcessingBuiltEffect::kPlain:
        return effect.definition == Zel::PString("Greyscale") || effect.definition == Zel::PString("Sepia");
    default:
        return false;
    }
}

bool GamePicturePasses::Run(const PostProcessingBuiltEffect& effect, Image& image, const Sun& sun)
{
    // The passes clamp coordinates to width - 1 and height - 1, which needs at least one pixel
    // each way.
    if (image.width <= 0 || image.height <= 0)
        return false;
    switch (effect.kind) {
    case PostProcessingBuiltEffect::kBloom:
        Bloom(image, effect.threshold, effect.intensity, effect.method, effect.passes);
        return true;
    case PostProcessingBuiltEffect::kConvolution:
        return Convolve(image, effect.method, effect.greyscale, effect.combine, effect.threshold, effect.intensity);
    case PostProcessingBuiltEffect::kTonemapping:
        return ToneMap(image, effect.method, effect.exposure, effect.strength);
    case PostProcessingBuiltEffect::kSunShafts:
        if (!sun.inFront)
            return false;
        if (effect.sunOnly)
            SunGlow(image, sun, effect.alphaMask, effect.falloff, effect.colour, effect.intensity);
        else
            SunShafts(image, sun, effect.alphaMask, effect.falloff, effect.passes, effect.samples, effect.blurRadius,
                      effect.passSize, effect.colour, effect.intensity);
        return true;
    case PostProcessingBuiltEffect::kPlain: {
        const bool grey = effect.definition == Zel::PString("Greyscale");
        const bool sepia = effect.definition == Zel::PString("Sepia");
        if (!grey && !sepia)
            return false;
        for (size_t at = 0; at + 2 < image.rgb.size(); at += 3) {
            float* c = &image.rgb[at];
            // All three channels are read before any is written, since each sepia output mixes all
            // the inputs. The red row's weights sum to 1.351, so white would pass 1 without the
            // clamp in ByteStep.
            const float r = c[0], g = c[1], b = c[2];
            if (grey) {
                c[0] = c[1] = c[2] = ByteStep(0.299f * r + 0.587f * g + 0.114f * b);
            } else {
                c[0] = ByteStep(0.393f * r + 0.769f * g + 0.189f * b);
                c[1] = ByteStep(0.349f * r + 0.686f * g + 0.168f * b);
                c[2] = ByteStep(0.272f * r + 0.534f * g + 0.131f * b);
            }
        }
        return true;
    }
    default:
        return false;
    }
}

void GamePicturePasses::Bloom(Image& image, float threshold, float intensity, int32_t kernel, int32_t passes)
{
    Image bright = image;
    // The threshold is taken from each channel separately, so a bright colour can shift in hue:
    // with 0.7, (0.9, 0.8, 0.5) leaves (0.2, 0.1, 0).
    for (float& v : bright.rgb)
        v = std::max(v - threshold, 0.0f);
    // Setting the lowest bit makes an even width odd, 4 becoming 5, so the weights have a centre.
    // A width of 0 becomes 1, which blurs nothing, and negative widths are raised to 1.
    const std::vector<float> weights = Binomial(std::max(kernel | 1, 1));
    for (int32_t p = 0; p < passes; ++p) {
        Separable(bright, weights, true);
        Separable(bright, weights, false);
    }
    for (size_t i = 0; i < image.rgb.size(); ++i)
        image.rgb[i] += intensity * bright.rgb[i];
}

bool GamePicturePasses::Convolve(Image& image, int32_t kind, bool greyscale, int32_t combine, float threshold,
                                 float intensity)
{
    if (kind < 1 || kind > 10)
        return false;
    // The filter reads this copy, and the combine step below uses it too, so in greyscale the
    // colours are gone from the result in every combine mode.
    Image source = image;
    if (greyscale)
        for (size_t at = 0; at + 2 < source.rgb.size(); at += 3) {
            const float l = Luma(&source.rgb[at]);
            source.rgb[at] = source.rgb[at + 1] = source.rgb[at + 2] = l;
        }
    Image filtered = source;
    Kernel3 k;
    bool magnitude = false;
    // The Gaussian kinds split into a horizontal and a vertical pass with the same result as a
    // square kernel: at width 7 that is 14 samples a pixel instead of 49.
    if (kind >= 8) {
        const std::vector<float> weights = Binomial(kind == 8 ? 3 : kind == 9 ? 5 : 7);
        Separable(filtered, weights, true);
        Separable(filtered, weights, false);
    } else if (Kernel3Of(kind, k, magnitude)) {
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x) {
                float sum[3] = {0, 0, 0};
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const float* c = source.At(std::clamp(x + dx, 0, image.width - 1),
                                                   std::clamp(y + dy, 0, image.height - 1));
                        // The kernel is stored row by row from the top left: dx = 1, dy = -1 picks
                        // index 2.
                        const float w = k[size_t((dy + 1) * 3 + dx + 1)];
                        for (int i = 0; i < 3; ++i)
                            sum[i] += w * c[i];
                    }
                float* o = filtered.At(x, y);
                for (int i = 0; i < 3; ++i)
                    o[i] = magnitude ? std::fabs(sum[i]) : sum[i];
            }
    }
    for (size_t i = 0; i < image.rgb.size(); ++i) {
        const float f = filtered.rgb[i];
        // Threshold and intensity matter in mode 1 alone: source 0.4, filtered 0.6, threshold 0.5
        // and intensity 2 give 0.4 + 2 x 0.1 = 0.6. Any value other than 1 or 2 gives the filtered
        // image.
        image.rgb[i] = combine == 1   ? source.rgb[i] + intensity * std::max(f - threshold, 0.0f)
                       : combine == 2 ? 0.5f * (source.rgb[i] + f)
                                      : f;
    }
    return true;
}

bool GamePicturePasses::ToneMap(Image& image, int32_t method, float exposure, float strength)
{
    if (method < 1 || method > 4)
        return false;
    // Dividing by the curve's value at 11.2 makes that exposed level come out as exactly 1;
    // brighter input goes slightly above it.
    const float white = Hable(11.2f);
    for (float& v : image.rgb) {
        const float x = std::max(v * exposure, 0.0f);
        float mapped = 0.0f;
        switch (method) {
        case 1:
            mapped = Hable(x) / white;
            break;
        case 2:
            mapped = 1.0f - std::exp(-x);
            break;
        case 3:
            mapped = x / (1.0f + x);
            break;
        // The range check at the top leaves method 4 as the one case that arrives here.
        default: {
            const float c = std::max(x - 0.004f, 0.0f);
            mapped = (c * (6.2f * c + 0.5f)) / (c * (6.2f * c + 1.7f) + 0.06f);
            break;
        }
        }
        // The mix is with the colour before exposure. For method 3 with v = 1, exposure 1 and
        // strength 0.5, mapped is 0.5 and the result 0.75. Strength 0 leaves the colour alone and
        // 1 replaces it.
        v += strength * (mapped - v);
    }
    return true;
}

float GamePicturePasses::SunWeight(float distance, float falloff)
{
    // Without a positive falloff the division below has no meaning, so the weight shrinks to the
    // sun's own point. The negated test also catches NaN.
    if (!(falloff > 0.0f))
        return distance <= 0.0f ? 1.0f : 0.0f;
    const float r = distance / falloff;
    // The weight is 1 at the sun, 0.5 at one falloff away and 0.2 at two; it never quite reaches
    // 0.
    return 1.0f / (1.0f + r * r);
}

void GamePicturePasses::SunShafts(Image& image, const Sun& sun, float alphaMask, float falloff, int32_t passes,
                                  int32_t samples, float blurRadius, float passSize, const float colour[3],
                                  float intensity)
{
    if (!sun.inFront || image.height <= 0)
        return;
    const float height = float(image.height);
    // The sun pass: the bright sky round the sun.
    Image shafts = image;
    // An alpha mask of 0.3 puts the floor at 0.7, so a pixel of luma 0.9 contributes 0.2 and one
    // of 0.6 nothing.
    const float floor = 1.0f - alphaMask;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            float* c = shafts.At(x, y);
            const float bright = std::max(Luma(c) - floor, 0.0f);
            // Both axes are divided by the height, which keeps the falloff circular and
            // independent of resolution: 540 pixels in a picture 1080 high is 0.5.
            const float d = std::hypot(float(x) - sun.x, float(y) - sun.y) / height;
            const float w = bright * SunWeight(d, falloff);
            c[0] = c[1] = c[2] = w;
        }
    // The radial passes: each averages its samples along the way to the sun,
    // each pass reaching further.
    const int32_t count = std::max(samples, 1);
    for (int32_t p = 1; p <= passes; ++p) {
        // The count cancels out, leaving p x blurRadius / passSize as the share of the way to the
        // sun between samples. With radius 2, size 100 and 8 samples, pass 1 reaches 0.14 of the
        // way and pass 2 reaches 0.28.
        const float step = std::max(float(p) * float(count), 1.0f) * blurRadius / (float(count) * passSize);
        Image next = shafts;
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x) {
                float sum = 0.0f;
                for (int32_t s = 0; s < count; ++s) {
                    // Held at 1 so that samples stop at the sun instead of running past it.
                    const float t = std::min(float(s) * step, 1.0f);
                    // The sun may lie outside the picture, so the sample position is clamped to
                    // the nearest edge pixel.
                    const int32_t sx = std::clamp(int32_t(std::lround(float(x) + (sun.x - float(x)) * t)), 0,
                                                  image.width - 1);
                    const int32_t sy = std::clamp(int32_t(std::lround(float(y) + (sun.y - float(y)) * t)), 0,
                                                  image.height - 1);
                    // One channel is enough, because the sun pass and each radial pass store the
                    // same value in all three.
                    sum += shafts.At(sx, sy)[0];
                }
                float* o = next.At(x, y);
                o[0] = o[1] = o[2] = sum / float(count);
            }
        shafts = std::move(next);
    }
    // The combine pass.
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            float* c = image.At(x, y);
            const float w = shafts.At(x, y)[0] * intensity;
            for (int i = 0; i < 3; ++i)
                c[i] += colour[i] * w;
        }
}

void GamePicturePasses::SunGlow(Image& image, const Sun& sun, float alphaMask, float falloff, const float colour[3],
                                float intensity)
{
    if (!sun.inFront || image.height <= 0)
        return;
    const float height = float(image.height);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const float d = std::hypot(float(x) - sun.x, float(y) - sun.y) / height;
            // Unlike the shafts, the glow ignores the picture's brightness, so dark objects near
            // the sun's point are lit as well. The alpha mask is a plain multiplier here, not a
            // floor.
            const float w = alphaMask * intensity * SunWeight(d, falloff);
            float* c = image.At(x, y);
            for (int i = 0; i < 3; ++i)
                c[i] += colour[i] * w;
        }
}

} // namespace game
