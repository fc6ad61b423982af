#pragma once

#include <cstdint>

// One vertex of the interface's 2-D geometry, as the render server's format
// "S0_P3fC01CT02f" lays it out (24 bytes, little-endian, no padding):
//
// | offset | size | field                                              |
// |--------|------|----------------------------------------------------|
// | 0      | 4    | x, float32, target pixels                          |
// | 4      | 4    | y, float32, target pixels                          |
// | 8      | 4    | z, float32                                         |
// | 12     | 4    | colour: red bits 0-7, green 8-15, blue 16-23, alpha 24-31 |
// | 16     | 4    | u, float32                                         |
// | 20     | 4    | v, float32                                         |
struct UIVertex
{
    static constexpr uint32_t kOffsetX = 0;
    static constexpr uint32_t kOffsetY = 4;
    static constexpr uint32_t kOffsetZ = 8;
    static constexpr uint32_t kOffsetColour = 12;
    static constexpr uint32_t kOffsetU = 16;
    static constexpr uint32_t kOffsetV = 20;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t colour = 0;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(UIVertex) == 24, "UIVertex is the 24-byte S0_P3fC01CT02f vertex");

// An integer rectangle: upper-left inclusive corner, lower-right corner.
struct UIClipRect
{
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};
