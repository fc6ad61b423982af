#pragma once

#include <cstdint>

namespace Zel {
struct HSV;
}

// A colour of four floats, nominally 0 to 1 per channel. Packed forms put red
// in the low byte: RGBA32 is r | g << 8 | b << 16 | a << 24, RGB24 the same
// with the alpha byte zero.
struct CXColor
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    void SetRGB(float red, float green, float blue);
    void SetRGBA(float red, float green, float blue, float alpha);
    // Each channel becomes its byte / 255.
    void FromRGBA32(uint32_t packed);
    // Each channel: at or below 0 gives 0, at or above 1 gives 255, otherwise
    // channel * 255 truncated toward zero.
    uint32_t ToRGBA32() const;
    // Red, green and blue times 255, clamped to 0-255 and truncated; no alpha.
    uint32_t ToRGB24() const;
    // The colour of hue, saturation and value (Zel::HSVToRGBA); alpha
    // becomes 1, and a hue outside [0, 1] leaves red, green and blue as they were.
    void FromHSV(const Zel::HSV& hsv);
};

static_assert(sizeof(CXColor) == 16);
