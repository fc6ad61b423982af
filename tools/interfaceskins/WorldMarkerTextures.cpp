#include "WorldMarkerTextures.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace interfaceskins {

// Named apart from the other skins' helpers: the target builds as one unit.
namespace worldmarkers {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

SkinPicture Picture(const std::string& file, uint32_t side)
{
    SkinPicture p;
    p.file = file;
    p.width = side;
    p.height = side;
    p.texels.assign(size_t(side) * side, kWhite);
    return p;
}

// A texel's centre in the figure's plane: x right, y up, (0, 0) at the
// picture's centre, 0.5 at its edges. Row 0 is texture coordinate v 0, which
// the figures lay south (the picture shows them upside down).
void PlaneOf(uint32_t x, uint32_t y, uint32_t side, float& px, float& py)
{
    px = (float(x) + 0.5f) / float(side) - 0.5f;
    py = (float(y) + 0.5f) / float(side) - 0.5f;
}

// Where a place lies in the compass's star: along is its distance along the
// nearest point's spine, across its signed distance from the spine
// (clockwise side positive) and half the point's half width there.
void StarPlace(float px, float py, float& along, float& across, float& half)
{
    // The four points north, east, south and west, as the compass's program lays them.
    along = -1.0f, across = 0.0f, half = 0.0f;
    for (int32_t arm = 0; arm < 4; ++arm) {
        const float a = 1.5707964f * float(arm);
        const float dx = std::sin(a), dy = std::cos(a);
        const float l = px * dx + py * dy;
        if (l <= along)
            continue;
        along = l;
        across = px * dy - py * dx;
        half = kCompassBase * std::max(0.0f, 1.0f - l / kCompassTip);
    }
}

SkinPicture CompassFace()
{
    SkinPicture p = Picture("compass-face.texture", kWorldMarkerSide);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            float px, py, along, across, half;
            PlaneOf(x, y, p.width, px, py);
            StarPlace(px, py, along, across, half);
            // The anticlockwise side of each spine in shade.
            if (across < 0.0f)
                p.texels[size_t(y) * p.width + x] = kCompassShade;
        }
    return p;
}

SkinPicture CompassOutline()
{
    SkinPicture p = Picture("compass-outline.texture", kWorldMarkerSide);
    const float line = 1.5f / float(kWorldMarkerSide);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            float px, py, along, across, half;
            PlaneOf(x, y, p.width, px, py);
            StarPlace(px, py, along, across, half);
            // Inside a point, within a line's width of its edge.
            if (along >= 0.0f && std::fabs(across) <= half && half - std::fabs(across) < line)
                p.texels[size_t(y) * p.width + x] = kMarkerInk;
        }
    return p;
}

SkinPicture Circle()
{
    SkinPicture p = Picture("circle.texture", kWorldMarkerSide);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            float px, py;
            PlaneOf(x, y, p.width, px, py);
            const float r = 2.0f * std::sqrt(px * px + py * py);
            uint32_t& texel = p.texels[size_t(y) * p.width + x];
            if (r > 1.0f) {
                texel = 0x00FFFFFFu;
                continue;
            }
            // The ticks: up, right, down and left from the rim to half way in.
            const bool tick = r >= 0.5f && (std::fabs(px) < 0.06f || std::fabs(py) < 0.06f);
            if (tick)
                texel = kMarkerInk;
        }
    return p;
}

// The arrow's picture: u across the arrow, v from the ground (0) to the tip (1).
SkinPicture Arrow()
{
    SkinPicture p = Picture("arrow.texture", kWorldMarkerSide);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            if (x < kWorldMarkerSide / 8 || x >= kWorldMarkerSide - kWorldMarkerSide / 8)
                p.texels[size_t(y) * p.width + x] = kMarkerInk;
    return p;
}

// An entry the markers do not read: white with a light rim (a picture of
// one colour is a validation warning).
SkinPicture Spare(const std::string& file)
{
    SkinPicture p = Picture(file, 8);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            if (x == 0 || y == 0 || x + 1 == p.width || y + 1 == p.height)
                p.texels[size_t(y) * p.width + x] = kSpareRim;
    return p;
}

} // namespace worldmarkers

SkinAsset WorldMarkerAsset()
{
    SkinAsset a{"world-markers", kWorldMarkerSkin, "Interface World Markers", {}};
    a.pictures.push_back(worldmarkers::CompassFace());
    a.pictures.push_back(worldmarkers::Circle());
    for (int32_t spare = 2; spare <= 4; ++spare)
        a.pictures.push_back(worldmarkers::Spare("spare" + std::to_string(spare) + ".texture"));
    a.pictures.push_back(worldmarkers::CompassOutline());
    a.pictures.push_back(worldmarkers::Arrow());
    return a;
}

} // namespace interfaceskins
