#pragma once

#include "InterfaceSkins.h"

#include <cstdint>

// The route editor's world-marker textures, one texture group: entry 0 the
// compass's face (each point of its star lit on one side of its spine and
// shaded on the other), 5 the compass's outline (dark along the star's
// edges), 1 the spline-point circle (a white disc with four dark ticks
// reaching in from its rim, so its turning shows), 6 the arrow from the
// ground to a floating point (white, a dark edge down both sides). Entries 2
// to 4 are white with a light rim: the markers read none of them. The pictures are
// white where a marker keeps its material's colour; the materials multiply
// them in. They install with the other skins (data/skins "world-markers").
namespace interfaceskins {

// The group the compass and the spline-point markers take their textures from.
inline constexpr KUID kWorldMarkerSkin{-1, 6258, 127};
inline constexpr int32_t kCompassFaceEntry = 0;
inline constexpr int32_t kCircleEntry = 1;
inline constexpr int32_t kCompassOutlineEntry = 5;
inline constexpr int32_t kArrowEntry = 6;
inline constexpr uint32_t kWorldMarkerSide = 64;
// The shaded side of a compass point, and the ticks' and edges' darkness.
inline constexpr uint32_t kCompassShade = 0xFF9C9C9Cu;
inline constexpr uint32_t kMarkerInk = 0xFF303030u;
inline constexpr uint32_t kSpareRim = 0xFFE0E0E0u;

// The compass's star in its picture: texture coordinates (u, v) from the
// figure's plane (row 0 at v 0, the south), (0.5, 0.5) at its centre; a
// point's tip kCompassTip from the centre, its base kCompassBase to either
// side of its spine.
inline constexpr float kCompassTip = 0.5f;
inline constexpr float kCompassBase = 0.15f;

SkinAsset WorldMarkerAsset();

} // namespace interfaceskins
