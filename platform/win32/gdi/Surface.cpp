/*
 * Creates and resizes pixel surfaces; both ways pass through SizeAllowed first, so allocation and
 * row arithmetic meet only positive, bounded sides.
 */
#include "gdi/Surface.h"

#include <algorithm>
#include <cstring>

namespace win32 {

bool Surface::SizeAllowed(int width, int height)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    // The side limits alone would let nearly 4 GiB through; 16384 x 16384 x 4 is exactly 1 GiB and
    // still passes.
    return size_t(width) * size_t(height) * 4 <= kMaxBytes;
}

std::shared_ptr<Surface> Surface::Create(int width, int height, bool bottomUp)
{
    if (!SizeAllowed(width, height))
        return nullptr;
    return std::shared_ptr<Surface>(new Surface(width, height, bottomUp));
}

Surface::Surface(int width, int height, bool bottomUp)
    : width_(width), height_(height), bottomUp_(bottomUp), pixels_(size_t(width) * size_t(height), 0)
{
}

bool Surface::Resize(int width, int height)
{
    if (width == width_ && height == height_)
        return true;
    if (!SizeAllowed(width, height))
        return false;
    std::vector<uint32_t, LineAlignedAllocator<uint32_t>> next(size_t(width) * size_t(height), 0);
    const int w = std::min(width, width_);
    const int h = std::min(height, height_);
    for (int y = 0; y < h; ++y) {
        // Row(y) still reads the old sides and pixels, so the members change only after this loop.
        // Growing a bottom-up surface from 2 to 3 rows moves its top row from memory row 1 to 2.
        const size_t dstRow = size_t(bottomUp_ ? height - 1 - y : y) * size_t(width);
        std::memcpy(next.data() + dstRow, Row(y), size_t(w) * 4);
    }
    pixels_.swap(next);
    width_ = width;
    height_ = height;
    return true;
}

} // namespace win32
