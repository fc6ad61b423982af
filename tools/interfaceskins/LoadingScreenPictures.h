#pragma once

#include "InterfaceSkins.h"

#include <cstdint>
#include <vector>

// The pictures of a world's loading screen, each a texture group whose entry
// n is the picture's frame n: the backdrop <kuid:30501:130014> (taken as
// 1920 by 1080 and stretched over the screen; on a screen narrower than
// 16:9 its left edge stays in sight), the logo <kuid:401543:2102> (drawn at
// its own size on a 1080-line screen) and the turning wheel
// <kuid:401543:2101> (21 frames, its lit spoke a step further round in each).
// They install with the other skins (data/skins "loading-backdrop",
// "loading-logo", "loading-wheel").
namespace interfaceskins {

inline constexpr KUID kLoadingBackdropSkin{30501, 130014, 0};
inline constexpr KUID kLoadingLogoSkin{401543, 2102, 0};
inline constexpr KUID kLoadingWheelSkin{401543, 2101, 0};

// The backdrop: a sky darkening upwards over a dark ground, its right
// eighth a warmer dawn, so a crop that keeps the left edge shows less of it.
inline constexpr uint32_t kLoadingBackdropWidth = 256, kLoadingBackdropHeight = 128;
inline constexpr uint32_t kLoadingBackdropGround = 0xFF1C2A1Eu;
inline constexpr uint32_t kLoadingBackdropDawn = 0xFF8A5A3Cu;
// Sky of row y (0 at the top) above the horizon, half-way down.
uint32_t LoadingBackdropSky(uint32_t y);

// The logo: an amber plate with a dark rim, clear round its rounded corners.
inline constexpr uint32_t kLoadingLogoWidth = 256, kLoadingLogoHeight = 64;
inline constexpr uint32_t kLoadingLogoPlate = 0xFFE0A020u, kLoadingLogoRim = 0xFF302010u;

// The wheel: eight spokes round a hub on a clear ground; the lit spoke of
// frame n stands n / 21 of a turn clockwise from the top.
inline constexpr int32_t kLoadingWheelFrames = 21;
inline constexpr uint32_t kLoadingWheelSide = 32;
inline constexpr uint32_t kLoadingWheelSpoke = 0xFF8090A0u, kLoadingWheelLit = 0xFFFFFFFFu;
// Whether the wheel's frame lights the texel (the lit spoke's).
bool LoadingWheelLitAt(int32_t frame, uint32_t x, uint32_t y);

// The three assets, backdrop, logo and wheel.
std::vector<SkinAsset> LoadingScreenAssets();

} // namespace interfaceskins
