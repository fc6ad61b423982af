/*
 * Draws the loading screen's three texture groups texel by texel from plain arithmetic, with no
 * input files or stored state. LoadingScreenAssets builds the backdrop, logo and wheel in that
 * order, and each picture passes through the same zero-filled buffer helper. The wheel's shapes
 * come from turning a texel's position into an angle and a radius, then comparing arc lengths. The
 * sky and lit-spoke rules are functions of their own, callable from outside, and the drawing loops
 * use them too.
 */
#include "LoadingScreenPictures.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace interfaceskins {

namespace {

constexpr float kTurn = 6.2831853f;

// Blends the three colour channels separately and forces alpha to opaque, whatever the inputs
// carry. share must stay within 0 .. 1, or a channel can leave its 8 bits and spill into its
// neighbours.
uint32_t Mix(uint32_t from, uint32_t to, float share)
{
    uint32_t out = 0xFF000000u;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const float a = float((from >> shift) & 0xFF), b = float((to >> shift) & 0xFF);
        out |= uint32_t(std::lround(a + (b - a) * share)) << shift;
    }
    return out;
}

// The angle of a texel round the wheel's middle, clockwise from the top, in turns (0 .. 1).
float TurnOf(uint32_t x, uint32_t y, float& radius)
{
    // The half-texel offset measures from texel centres, so on this even-sided square dx and dy
    // are never 0 and atan2 always has a direction.
    const float c = float(kLoadingWheelSide) / 2.0f, dx = float(x) + 0.5f - c, dy = float(y) + 0.5f - c;
    radius = std::sqrt(dx * dx + dy * dy);
    float turn = std::atan2(dx, -dy) / kTurn;
    return turn < 0.0f ? turn + 1.0f : turn;
}

// The distance in turns between two angles.
float Apart(float a, float b)
{
    // Angles wrap, so the shorter way round counts: 0.95 and 0.05 differ by 0.9 directly but lie
    // 0.1 apart. Both must be within 0 .. 1.
    const float d = std::fabs(a - b);
    return std::min(d, 1.0f - d);
}

SkinPicture Picture(const std::string& file, uint32_t width, uint32_t height)
{
    SkinPicture p;
    p.file = file;
    p.width = width;
    p.height = height;
    p.texels.resize(size_t(width) * height);
    return p;
}

} // namespace

uint32_t LoadingBackdropSky(uint32_t y)
{
    // Row 0 gives the first colour and row 63, the last above the horizon, exactly the second;
    // later rows would push the share past 1.
    return Mix(0xFF0C1430u, 0xFF4A6A98u, float(y) / float(kLoadingBackdropHeight / 2 - 1));
}

bool LoadingWheelLitAt(int32_t frame, uint32_t x, uint32_t y)
{
    float radius = 0.0f;
    const float turn = TurnOf(x, y, radius);
    // The double remainder brings negative frames into range too: -1 becomes 20, and 21 becomes 0.
    const float lit =
        float(((frame % kLoadingWheelFrames) + kLoadingWheelFrames) % kLoadingWheelFrames) / float(kLoadingWheelFrames);
    // Turns times kTurn times radius is an arc length in texels, so the spoke keeps about the same
    // width from hub to tip instead of widening like a wedge.
    return radius >= 5.0f && radius <= 14.0f && Apart(turn, lit) * kTurn * radius <= 1.6f;
}

std::vector<SkinAsset> LoadingScreenAssets()
{
    std::vector<SkinAsset> assets;
    {
        constexpr uint32_t w = kLoadingBackdropWidth, h = kLoadingBackdropHeight;
        SkinPicture p = Picture("backdrop.texture", w, h);
        // The ground is tested first, so the dawn strip (columns 224 and up) stays above the
        // horizon.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                p.texels[size_t(y) * w + x] = y >= h / 2       ? kLoadingBackdropGround
                                              : x >= w - w / 8 ? kLoadingBackdropDawn
                                                               : LoadingBackdropSky(y);
        assets.push_back(SkinAsset{"loading-backdrop", kLoadingBackdropSkin, "Loading Screen Backdrop", {p}});
    }
    {
        constexpr uint32_t w = kLoadingLogoWidth, h = kLoadingLogoHeight, corner = 6;
        SkinPicture p = Picture("logo.texture", w, h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // Distance inside the rounded rectangle's edge.
                const float cx = float(std::clamp(x, corner, w - 1 - corner)),
                            cy = float(std::clamp(y, corner, h - 1 - corner));
                // The clamped point is the nearest one of an inner rectangle 6 texels in from the
                // border. At (0, 0) the distance is about 8.5, beyond 6, so the corner stays
                // clear; at mid-height, columns 0 to 2 are rim and column 3 is plate.
                const float dx = float(x) - cx, dy = float(y) - cy;
                const float out = std::sqrt(dx * dx + dy * dy);
                uint32_t texel = 0x00000000u;
                if (out <= float(corner))
                    texel = out > float(corner) - 3.0f ? kLoadingLogoRim : kLoadingLogoPlate;
                p.texels[size_t(y) * w + x] = texel;
            }
        assets.push_back(SkinAsset{"loading-logo", kLoadingLogoSkin, "Loading Screen Logo", {p}});
    }
    {
        SkinAsset wheel{"loading-wheel", kLoadingWheelSkin, "Loading Screen Wheel", {}};
        // Pictures must be added in frame order, since a picture's position in the group is its
        // frame number.
        for (int32_t frame = 0; frame < kLoadingWheelFrames; ++frame) {
            SkinPicture p = Picture("frame" + std::to_string(frame) + ".texture", kLoadingWheelSide, kLoadingWheelSide);
            for (uint32_t y = 0; y < kLoadingWheelSide; ++y)
                for (uint32_t x = 0; x < kLoadingWheelSide; ++x) {
                    float radius = 0.0f;
                    const float turn = TurnOf(x, y, radius);
                    uint32_t texel = 0x00FFFFFFu;
                    // The lit spoke is tested before the plain ones so that it covers them where
                    // they overlap. Steps of 1/21 meet the eighths only at frame 0; in other
                    // frames it stands beside or between the eight.
                    if (radius <= 3.0f)
                        texel = kLoadingWheelSpoke;
                    else if (LoadingWheelLitAt(frame, x, y))
                        texel = kLoadingWheelLit;
                    else if (radius >= 5.0f && radius <= 14.0f) {
                        // Eight spokes, one each eighth of a turn.
                        const float spoke = std::round(turn * 8.0f) / 8.0f;
                        if (Apart(turn, spoke) * kTurn * radius <= 1.2f)
                            texel = kLoadingWheelSpoke;
                    }
                    p.texels[size_t(y) * kLoadingWheelSide + x] = texel;
                }
            wheel.pictures.push_back(std::move(p));
        }
        assets.push_back(std::move(wheel));
    }
    return assets;
}

} // namespace interfaceskins
