#pragma once

#include <cstdint>
#include <vector>

struct PostProcessingBuiltEffect;

namespace drive {
struct DrivePicture;
}

namespace game {

// The post-processing programs a drive's read-back picture takes in memory:
// one for each effect kind of the chain that needs only the picture's
// colours (bloom, the convolution filters, tone mapping, sun shafts and the
// sun's glow, greyscale, sepia), each doing what its effect's definition
// says with the parameters the chain built it with. They work on linear
// floats, so a pass may push a colour above 1 for a later one (tone mapping
// after bloom) to bring back; the picture is held to 0..255 at the end.
// Ambient occlusion and depth of field read the view's depth, which a
// read-back picture does not carry: they leave it as drawn.
//
// Plain functions on the caller's picture; no state, any thread.
class GamePicturePasses
{
public:
    struct Image
    {
        int32_t width = 0, height = 0;
        std::vector<float> rgb; // width x height x 3, 0..1 (and above), top row first
        float* At(int32_t x, int32_t y) { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
        const float* At(int32_t x, int32_t y) const
        {
            return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        }
    };
    // Where the sun falls on the picture (pixels; it may be outside it), when
    // it is in front of the eye.
    struct Sun
    {
        bool inFront = false;
        float x = 0, y = 0;
    };

    static Image FromPicture(const drive::DrivePicture& picture);
    // Rounded and held to 0..255.
    static void ToPicture(const Image& image, drive::DrivePicture& picture);

    // The effect's program over the image; false (image untouched) for an
    // effect that needs what a picture does not carry, or a definition with
    // no program here.
    static bool Run(const PostProcessingBuiltEffect& effect, Image& image, const Sun& sun);
    // Whether Run would change a picture: false where it leaves the image
    // untouched (a definition or method with no program here, the sun's
    // effects with the sun behind the eye), so the caller need not make an
    // image of the picture for it.
    static bool Changes(const PostProcessingBuiltEffect& effect, const Sun& sun);

    // Bloom: the parts above the threshold, blurred by passes pairs of
    // separable blurs of the kernel's width (none: as they are), added to the
    // image times the intensity.
    static void Bloom(Image& image, float threshold, float intensity, int32_t kernel, int32_t passes);
    // A filter (1 sobel horizontal, 2 sobel vertical, 3 to 5 edge detection,
    // 6 sharpen, 7 box blur, 8 to 10 Gaussian blur 3, 5 and 7 wide) on each
    // channel or, in greyscale, on the luma; combined with the image: 0 the
    // filtered image alone, 1 added above the threshold times the
    // intensity, 2 their mean. False for another filter.
    static bool Convolve(Image& image, int32_t kind, bool greyscale, int32_t combine, float threshold,
                         float intensity);
    // An operator (1 Hable, 2 photographic, 3 Reinhard, 4 Heji-Dawson) of the
    // exposed colour, mixed with the colour by the strength; false for another.
    static bool ToneMap(Image& image, int32_t method, float exposure, float strength);
    // The shafts: the bright sky (luma above 1 - alpha mask) round the sun,
    // falling off with its distance from it (in picture heights), smeared
    // toward the sun by the radial passes, added in the colour times the
    // intensity. Nothing when the sun is behind the eye.
    static void SunShafts(Image& image, const Sun& sun, float alphaMask, float falloff, int32_t passes, int32_t samples,
                          float blurRadius, float passSize, const float colour[3], float intensity);
    // The sun-only form: the sun's glow round its point, in the colour times
    // the alpha mask and the intensity.
    static void SunGlow(Image& image, const Sun& sun, float alphaMask, float falloff, const float colour[3],
                        float intensity);

    // A 0..1 weight of a point's distance (picture heights) from the sun.
    static float SunWeight(float distance, float falloff);
};

} // namespace game
