#pragma once

namespace Zel {

// A colour as hue, saturation and value, each in [0, 1].
struct HSV
{
    float hue = 0.0f;
    float saturation = 0.0f;
    float value = 0.0f;
};

// Converts into rgba[0..3] (r, g, b, a floats, the layout of the kernel's
// float colour); a becomes 1. A hue outside [0, 1] leaves r, g and b as
// they were.
void HSVToRGBA(const HSV& hsv, float* rgba);

} // namespace Zel
