#pragma once

#include <cstring>

// One keyframe of the day cycle: 27 floats, the same in memory, in the
// ground file and in the editor.
//
//   0       time of day (0 noon, 0.25 18:00, 0.5 midnight, 0.75 06:00)
//   1-4     sun colour r, g, b, a          5-8    ambient colour
//   9-12    dimmed fog colour (derived)    13     fog density
//   14      night factor (derived)         15-18  sky top colour
//   19-22   sky middle colour              23-26  fog colour
struct EnvironmentKeyframe
{
    static constexpr int kValues = 27;
    static constexpr int kTime = 0, kSun = 1, kAmbient = 5, kDimmedFog = 9, kFogDensity = 13, kNight = 14;
    static constexpr int kSkyTop = 15, kSkyMiddle = 19, kFog = 23;

    float v[kValues] = {};
};

inline void CopyEnvironmentKeyframe(EnvironmentKeyframe& destination, const EnvironmentKeyframe& source)
{
    std::memcpy(destination.v, source.v, sizeof destination.v);
}
