#pragma once

// Pixel access for the bitmap tests: 32-bit pixels read and written with
// memcpy, as rows need not be aligned for them.

#include "image/ZelBitmap.h"

#include <cstdint>
#include <cstring>

namespace bitmaptest {

inline uint32_t Pixel32(const Zel::Bitmap& b, int32_t x, int32_t y)
{
    uint32_t v;
    std::memcpy(&v, b.Row(y) + x * 4, 4);
    return v;
}

inline void SetPixel32(Zel::Bitmap& b, int32_t x, int32_t y, uint32_t v)
{
    std::memcpy(b.Row(y) + x * 4, &v, 4);
}

} // namespace bitmaptest
