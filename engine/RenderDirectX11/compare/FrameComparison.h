#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace E2 {

// How two frames of RGBA8 texels (one 32-bit word each, rows in the same
// order) differ: the texels with a channel further apart than the tolerance,
// the largest channel difference, and where the first such texel lies.
struct FrameDifference
{
    size_t differing = 0;
    int32_t largest = 0;
    uint32_t firstX = 0;
    uint32_t firstY = 0;
    // Frames of different sizes compare as wholly different.
    bool sameSize = true;
};

FrameDifference CompareFrames(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t width,
                              int32_t tolerance);

// The rows of a frame in the other order (OpenGL's read-back starts at the
// bottom row).
std::vector<uint32_t> FlipRows(const std::vector<uint32_t>& frame, uint32_t width);

} // namespace E2
