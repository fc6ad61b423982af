#pragma once

#include "InterfaceSkins.h"

#include <cstdint>
#include <vector>

// The driving overlay's navigation-point icons: one texture group whose
// entry n is icon n (0 station, 1 industry, 2 junction, 3 signal, 4 flag,
// 5 star, 6 passenger, 7 freight, 8 fuel, 9 finish, as the interface texts
// "$navpoint_icon_<n>_name" call them). Each is a white sign on a disc of
// its own colour with a dark rim, on a clear ground, so a marker reads over
// any scene. They install with the other skins (data/skins "hud-nav-icons").
namespace interfaceskins {

// The asset the navigation points take their icons from.
inline constexpr KUID kNavigationIconSkin{401543, 1162, 0};
inline constexpr int32_t kNavigationIconCount = 10;
inline constexpr uint32_t kNavigationIconSide = 32;
// The sign's colour; the disc's of icon n is kNavigationIconDiscs[n].
inline constexpr uint32_t kNavigationIconSign = 0xFFFFFFFFu;
inline constexpr uint32_t kNavigationIconDiscs[kNavigationIconCount] = {
    0xFF2F6FD0u, 0xFF8A5A2Eu, 0xFF7A3FB8u, 0xFFC8302Cu, 0xFFE07A10u,
    0xFFC9A100u, 0xFF2E9E58u, 0xFF5E6A78u, 0xFF0E8C8Cu, 0xFF202428u};

// The icons' skin (its pictures in entry order).
SkinAsset NavigationIconAsset();

} // namespace interfaceskins
