/*
 * Draws small square pictures in memory and turns them into TGA bytes. Each picture function fills
 * a background, then paints boxes, ellipses and arrows over it, and PictureFile encodes the
 * result. Texels are packed as alpha, red, green, blue from the high byte down, with row 0 at the
 * top. Painting overwrites instead of blending, so a later shape hides an earlier one and the
 * order of the calls matters. The pictures depend only on the arguments and on constants, so equal
 * calls give equal texels.
 */
#include "SampleHUD.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace samplecontent {

namespace {

// The shapes in DriverFace and OrderIcon use fixed coordinates meant for a side of 64, so changing
// this alone would misplace them.
constexpr int32_t kSide = 64;

uint32_t Packed(const uint8_t (&rgb)[3])
{
    return 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
}

HUDPicture Filled(uint32_t colour)
{
    HUDPicture picture;
    picture.side = kSide;
    picture.texels.assign(size_t(kSide) * size_t(kSide), colour);
    return picture;
}

// The far edges x1 and y1 are exclusive, so a box with x1 equal to x0 paints nothing. The range is
// clipped to the picture, and texels must already hold side * side entries.
void Box(HUDPicture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    for (int32_t y = std::max(0, y0); y < std::min(picture.side, y1); ++y)
        for (int32_t x = std::max(0, x0); x < std::min(picture.side, x1); ++x)
            picture.texels[size_t(y) * size_t(picture.side) + size_t(x)] = colour;
}

// Texels whose centres lie inside the ellipse.
void Ellipse(HUDPicture& picture, float cx, float cy, float rx, float ry, uint32_t colour)
{
    // Scanning the whole picture clips the shape, so its centre may lie outside: DriverFace's
    // shoulders are centred at y 66 and show only from row 56 down.
    for (int32_t y = 0; y < picture.side; ++y)
        for (int32_t x = 0; x < picture.side; ++x) {
            const float dx = (float(x) + 0.5f - cx) / rx, dy = (float(y) + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.0f)
                picture.texels[size_t(y) * size_t(picture.side) + size_t(x)] = colour;
        }
}

// A triangle pointing right: its left side from (x0, y0) to (x0, y1), its tip at x1.
void ArrowRight(HUDPicture& picture, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint32_t colour)
{
    // Unlike Box this does not clip, so the caller keeps the arrow inside the picture, with x1
    // greater than x0. For x 14 to 34 and y 16 to 48, mid is 32 and half is 16; at x 24 reach is
    // 8, which paints rows 24 to 39.
    const float mid = float(y0 + y1) * 0.5f, half = float(y1 - y0) * 0.5f;
    for (int32_t x = x0; x < x1; ++x) {
        const float reach = half * (1.0f - float(x - x0) / float(x1 - x0));
        for (int32_t y = y0; y < y1; ++y)
            if (std::fabs(float(y) + 0.5f - mid) <= reach)
                picture.texels[size_t(y) * size_t(picture.side) + size_t(x)] = colour;
    }
}

} // namespace

// OrderIcon compares against these same names, so a name added here also needs a branch there to
// get a sign of its own.
const std::vector<std::string>& HUDOrders()
{
    static const std::vector<std::string> orders = {"drive", "drive-on", "stop", "drive-to"};
    return orders;
}

HUDPicture DriverFace(const uint8_t (&cap)[3])
{
    HUDPicture face = Filled(kFaceGround);
    // Shoulders in the cap's colour, the neck, the head and the cap's crown and peak.
    Ellipse(face, 32.0f, 66.0f, 22.0f, 10.0f, Packed(cap));
    Box(face, 27, 40, 37, 56, kFaceSkin);
    Ellipse(face, 32.0f, 30.0f, 12.0f, 14.0f, kFaceSkin);
    // Painted after the head, so that the cap covers the top of its ellipse.
    Box(face, 20, 14, 44, 21, Packed(cap));
    Box(face, 18, 20, 48, 23, Packed(cap));
    // The eyes.
    Box(face, 27, 28, 30, 31, 0xFF202020);
    Box(face, 34, 28, 37, 31, 0xFF202020);
    return face;
}

// An order with no branch here keeps just the framed ground without a sign.
HUDPicture OrderIcon(const std::string& order, const uint8_t (&rgb)[3])
{
    HUDPicture icon = Filled(Packed(rgb));
    // A darker frame, as the other sample textures have.
    const uint8_t dark[3] = {uint8_t(rgb[0] * 3 / 5), uint8_t(rgb[1] * 3 / 5), uint8_t(rgb[2] * 3 / 5)};
    Box(icon, 0, 0, kSide, 3, Packed(dark));
    Box(icon, 0, kSide - 3, kSide, kSide, Packed(dark));
    Box(icon, 0, 0, 3, kSide, Packed(dark));
    Box(icon, kSide - 3, 0, kSide, kSide, Packed(dark));
    if (order == "drive") {
        // The throttle handle: its quadrant, its lever and its knob.
        Box(icon, 14, 44, 50, 50, kIconSign);
        Box(icon, 29, 18, 35, 46, kIconSign);
        Ellipse(icon, 32.0f, 16.0f, 7.0f, 7.0f, kIconSign);
    } else if (order == "drive-on") {
        ArrowRight(icon, 14, 34, 16, 48, kIconSign);
        // Starts two columns before the first arrow's tip ends, so the two arrows join.
        ArrowRight(icon, 32, 52, 16, 48, kIconSign);
    } else if (order == "stop") {
        Box(icon, 12, 27, 52, 37, kIconSign);
    } else if (order == "drive-to") {
        Box(icon, 18, 12, 23, 54, kIconSign);
        ArrowRight(icon, 23, 48, 12, 34, kIconSign);
    }
    return icon;
}

// Entries 0 to 2 are discs in the kMapSignal colours and 3 is a bar. Entries 4 and 5 lead left and
// right, while 6, 7 and 8 lead left, ahead and right with the grey middle line added.
HUDPicture MapSymbol(int32_t entry)
{
    HUDPicture symbol;
    symbol.side = 32;
    symbol.texels.assign(32 * 32, 0x00000000u);
    constexpr uint32_t kWhite = 0xFFFFFFFF, kRim = 0xFF202020;
    if (entry >= 0 && entry < 3) {
        Ellipse(symbol, 16.0f, 16.0f, 14.0f, 14.0f, kRim);
        Ellipse(symbol, 16.0f, 16.0f, 11.0f, 11.0f, kMapSignal[entry]);
    } else if (entry == 3) {
        Box(symbol, 4, 10, 28, 22, kWhite);
    } else {
        // The line in from the bottom, then its way on: left, right or ahead.
        Box(symbol, 14, 18, 18, 31, kWhite);
        const bool threeWay = entry >= 6;
        const int32_t way = threeWay ? entry - 7 : (entry == 4 ? -1 : 1);
        for (int32_t y = 2; y < 20; ++y) {
            // Shifts the line sideways as it rises: at row 19 x is 16, on top of the stem, and at
            // row 2 it is 16 + 11 = 27 for the right or 5 for the left. Division truncates toward
            // zero, so both sides mirror exactly.
            const int32_t x = 16 + way * (19 - y) * 2 / 3;
            Box(symbol, x - 2, y, x + 2, y + 1, kWhite);
        }
        if (threeWay)
            Box(symbol, 15, 2, 17, 18, 0xFF909090);
    }
    return symbol;
}

// Only alpha varies over the picture; the colour bits are the same in every texel. An entry
// outside the table gives white.
HUDPicture CoronaGlow(int32_t entry)
{
    HUDPicture glow;
    glow.side = 32;
    glow.texels.assign(32 * 32, 0x00000000u);
    const uint32_t colour = entry >= 0 && entry < kCoronaCount ? kCoronaColour[entry] : 0xFFFFFFFFu;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // Full within 4 texels of the centre, clear from 15 out.
            const float r = std::sqrt(float((x - 16) * (x - 16) + (y - 16) * (y - 16)));
            // At r 9.5 this gives 0.5, stored as alpha 128. Rows and columns 0 and 31 are at least
            // 15 from the centre, so the border is fully clear.
            const float a = std::clamp((15.0f - r) / 11.0f, 0.0f, 1.0f);
            glow.texels[size_t(y) * 32 + size_t(x)] = (colour & 0x00FFFFFFu) | (uint32_t(a * 255.0f + 0.5f) << 24);
        }
    return glow;
}

HUDPicture OcclusionNoise(int32_t)
{
    HUDPicture noise;
    noise.side = kNoiseSide;
    noise.texels.resize(size_t(kNoiseSide) * kNoiseSide);
    // A 32-bit xorshift: the same bytes on every run and every platform.
    uint32_t state = 0x9E3779B9u;
    // The state carries over from texel to texel, so the fill order is part of the result. It must
    // start nonzero, because xorshift never leaves zero.
    for (uint32_t& texel : noise.texels) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        texel = 0xFF000000u | (state & 0x00FFFFFFu);
    }
    return noise;
}

HUDPicture MapSkin(int32_t entry)
{
    HUDPicture skin;
    skin.side = 64;
    skin.texels.assign(64 * 64, 0x00000000u);
    constexpr uint32_t kWhite = 0xFFFFFFFF, kGrey = 0xFFB4B4B4;
    if (entry == 0) {
        Box(skin, 35, 3, 61, 29, kWhite);
    } else if (entry == 1) {
        Ellipse(skin, 32.0f, 32.0f, 30.0f, 30.0f, kGrey);
        // Overwriting with clear texels cuts the disc down to a ring 4 texels wide.
        Ellipse(skin, 32.0f, 32.0f, 26.0f, 26.0f, 0x00000000u);
        // The north pointer up, the south one down.
        for (int32_t y = 6; y < 32; ++y) {
            // The pointer widens from 1 texel at row 6 to 13 at row 31, around column 32.
            const int32_t half = (y - 6) / 4;
            Box(skin, 32 - half, y, 32 + half + 1, y + 1, kCompassNorth);
            Box(skin, 32 - half, 63 - y, 32 + half + 1, 64 - y, kWhite);
        }
    } else if (entry == 2) {
        Box(skin, 29, 8, 35, 56, kWhite);
        Box(skin, 8, 29, 56, 35, kWhite);
    }
    return skin;
}

HUDPicture TrackIcon(int32_t entry)
{
    HUDPicture icon;
    icon.side = 32;
    icon.texels.assign(32 * 32, 0x00000000u);
    if (entry == 0) {
        for (int32_t y = 2; y < 30; ++y) {
            // Gives a diamond: half is 0 at row 2, which paints nothing, and 14 at row 16, which
            // paints columns 2 to 29.
            const int32_t half = 14 - std::abs(y - 16);
            Box(icon, 16 - half, y, 16 + half, y + 1, 0xFFF0D232);
        }
    } else if (entry == 1) {
        ArrowRight(icon, 4, 28, 6, 26, 0xFFFFFFFF);
    } else if (entry == 2) {
        // A padlock in the lower right corner.
        Box(icon, 20, 22, 30, 30, 0xFFC8C8C8);
        Box(icon, 21, 16, 23, 22, 0xFFC8C8C8);
        Box(icon, 27, 16, 29, 22, 0xFFC8C8C8);
        Box(icon, 21, 15, 29, 17, 0xFFC8C8C8);
    }
    return icon;
}

// The 18-byte header describes an uncompressed true-colour image with 32 bits per texel, 8 of them
// alpha. Each dimension gets only its low byte, so side must not exceed 255.
std::vector<uint8_t> PictureFile(const HUDPicture& picture)
{
    const auto side = uint8_t(picture.side);
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, side, 0, side, 0, 32, 8};
    // The header's descriptor puts the origin at the bottom left, so the last row goes first.
    for (int32_t y = picture.side - 1; y >= 0; --y)
        for (int32_t x = 0; x < picture.side; ++x) {
            const uint32_t t = picture.At(x, y);
            // TGA stores blue, green, red, alpha: 0xFFF0D232 becomes 32 D2 F0 FF.
            tga.push_back(uint8_t(t));
            tga.push_back(uint8_t(t >> 8));
            tga.push_back(uint8_t(t >> 16));
            tga.push_back(uint8_t(t >> 24));
        }
    return tga;
}

} // namespace samplecontent
