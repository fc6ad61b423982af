/*
 * Measures how far two RGBA8 frames lie apart, texel by texel, and reverses the row order of a
 * frame. Neither function keeps state, so a caller flips a bottom-first frame before it compares.
 */
#include "FrameComparison.h"

#include <cstdlib>

namespace E2 {

FrameDifference CompareFrames(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t width,
                              int32_t tolerance)
{
    FrameDifference difference;
    // The zero test comes before the modulo, which would divide by zero. The larger size is the
    // count, so 4 texels against 2 report 4 whatever the tolerance.
    if (a.size() != b.size() || width == 0 || a.size() % width != 0) {
        difference.sameSize = false;
        difference.differing = a.size() > b.size() ? a.size() : b.size();
        return difference;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        int32_t worst = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int32_t d = std::abs(int32_t((a[i] >> shift) & 0xFF) - int32_t((b[i] >> shift) & 0xFF));
            worst = d > worst ? d : worst;
        }
        if (worst > difference.largest)
            difference.largest = worst;
        // A distance equal to the tolerance passes, though it still counts towards the largest.
        if (worst > tolerance) {
            if (difference.differing == 0) {
                difference.firstX = uint32_t(i % width);
                difference.firstY = uint32_t(i / width);
            }
            ++difference.differing;
        }
    }
    return difference;
}

std::vector<uint32_t> FlipRows(const std::vector<uint32_t>& frame, uint32_t width)
{
    std::vector<uint32_t> flipped(frame.size());
    // Zero width copies nothing and leaves zeroed texels.
    const size_t rows = width ? frame.size() / width : 0;
    for (size_t y = 0; y < rows; ++y)
        for (size_t x = 0; x < width; ++x)
            flipped[(rows - 1 - y) * width + x] = frame[y * width + x];
    return flipped;
}

} // namespace E2
