#pragma once

// Pixel counts for the picture tests: how many pixels of an RGB picture
// (three bytes a pixel, rows top down) near a point pass a test.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace picturetest {

// The pixels whose centres lie within radius of (x, y) (pixels from the
// top left) and whose colour passes the test.
template <typename Test>
int32_t PixelsNear(const std::vector<uint8_t>& rgb, int32_t width, int32_t height, float x, float y, float radius,
                   Test test)
{
    int32_t n = 0;
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column) {
            if (std::hypot(float(column) + 0.5f - x, float(row) + 0.5f - y) > radius)
                continue;
            const size_t at = (size_t(row) * size_t(width) + size_t(column)) * 3;
            if (at + 2 < rgb.size() && test(rgb[at], rgb[at + 1], rgb[at + 2]))
                ++n;
        }
    return n;
}

// Pure green, as an overlay arrow's record gives it.
inline bool PureGreen(uint8_t r, uint8_t g, uint8_t b)
{
    return r <= 3 && g >= 252 && b <= 3;
}

} // namespace picturetest
