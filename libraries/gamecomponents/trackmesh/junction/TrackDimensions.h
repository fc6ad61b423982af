#pragma once

#include <cstdint>

// The measured dimensions of a procedural track: rails, gauge, flangeway and
// sleepers, as the junction geometry and the custom sleepers read them.
struct TrackDimensions
{
    float railWidth = 0.066f;
    float gauge = 1.436f;
    float halfGauge = 0.718f;
    float flangeway = 0.041f;
    float sleeperLength = 2.554f;
    float sleeperOverhang = 0.0f;
    float sleeperGap = 0.401f;
    float sleeperWidth = 0.306f;
    int32_t one = 1;
    int32_t state = 0;

    // The derived values from the measured ones (half gauge, overhang).
    void Complete(float sleeperPitch)
    {
        halfGauge = gauge * 0.5f;
        if (!(sleeperLength > 0.0f))
            sleeperLength = 2.554f;
        if (!(sleeperWidth > 0.0f))
            sleeperWidth = 0.306f;
        if (!(sleeperPitch > 0.0f))
            sleeperPitch = 0.707f;
        const float overhang = sleeperLength * 0.5f - (halfGauge + railWidth);
        sleeperOverhang = overhang > 0.0f ? overhang : 0.0f;
        sleeperGap = sleeperPitch - sleeperWidth;
        one = 1;
        state = 2;
    }
};
