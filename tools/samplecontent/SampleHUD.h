#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The driving HUD's own pictures among the sample content: the driver's face
// (the portrait the driver bar shows) and an icon for each of the drive's
// orders (what the order bar shows for an order). Each is drawn here in code,
// texel by texel, so the same bytes come out on every run; they are written
// as uncompressed 32-bit TGA images with the ".texture.txt" description the
// texture compiler reads, like the other sample textures.
namespace samplecontent {

// A square picture: side by side texels, rows top down, each 0xAARRGGBB.
struct HUDPicture
{
    int32_t side = 0;
    std::vector<uint32_t> texels;
    uint32_t At(int32_t x, int32_t y) const { return texels[size_t(y) * size_t(side) + size_t(x)]; }
};

// The drive's orders that have an icon asset, by the names the drive gives them.
const std::vector<std::string>& HUDOrders();

// The driver's face: a head under a cap of the given colour, on a dark
// ground of its own (kFaceGround) that the bar's placeholder does not use.
inline constexpr uint32_t kFaceGround = 0xFF4C4C6B;
inline constexpr uint32_t kFaceSkin = 0xFFEBBE96;
HUDPicture DriverFace(const uint8_t (&cap)[3]);

// An order's icon: a square of the order's colour with a white sign on it
// (the throttle handle for "drive", an arrow for "drive-on", a bar for
// "stop", a flag on its pole for "drive-to").
inline constexpr uint32_t kIconSign = 0xFFFFFFFF;
HUDPicture OrderIcon(const std::string& order, const uint8_t (&rgb)[3]);

// The mini map's symbols (a texture group's entries, drawn white or in
// their own colours on a clear ground, 32 by 32): 0 .. 2 a signal at
// danger, caution and clear (kMapSignal), 3 a vehicle, 4 and 5 a junction
// set left and right, 6 .. 8 a three-way junction set left, ahead and right.
inline constexpr int32_t kMapSymbolCount = 9;
inline constexpr uint32_t kMapSignal[3] = {0xFFDC1E1E, 0xFFF0AA14, 0xFF28C83C};
HUDPicture MapSymbol(int32_t entry);

// The mini map's own skin (a texture group): 0 its atlas (a white square
// in its upper right quarter, which the map's object squares take), 1 the
// compass (a ring with its north pointer, kCompassNorth), 2 the marker of
// the view's centre (a cross). Clear where nothing is drawn.
inline constexpr int32_t kMapSkinCount = 3;
inline constexpr uint32_t kCompassNorth = 0xFFD22828;
HUDPicture MapSkin(int32_t entry);

// The mini map's track icons (a texture group, 32 by 32, clear ground):
// 0 a trigger (a yellow diamond), 1 a track mark (a white arrow along the
// track), 2 the lock laid over a junction the player may not throw.
inline constexpr int32_t kTrackIconCount = 3;
HUDPicture TrackIcon(int32_t entry);

// The built-in coronas (a texture group, 32 by 32): a glow, full in its
// colour at its centre and fading to clear at its rim. Entries 0 to 2 and 6
// are white (2 the sun's, 6 the vehicles' lights'), 3 to 5 a signal's
// green, orange and red (kCoronaColour, 0xAARRGGBB).
inline constexpr int32_t kCoronaCount = 7;
inline constexpr uint32_t kCoronaColour[kCoronaCount] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFF5DC, 0xFF28E65A,
                                                         0xFFFAA514, 0xFFFA1E1E, 0xFFFFFFFF};
HUDPicture CoronaGlow(int32_t entry);

// The built-in occlusion noise (a texture group of one entry, 64 by 64):
// each texel's red, green and blue drawn apart from a fixed seed, so the
// ambient-occlusion passes turn their sample pattern from pixel to pixel
// without a visible repeat inside a tile. Opaque.
inline constexpr int32_t kNoiseSide = 64;
HUDPicture OcclusionNoise(int32_t entry);

// The picture as an uncompressed 32-bit TGA, bottom row first.
std::vector<uint8_t> PictureFile(const HUDPicture& picture);

} // namespace samplecontent
