#pragma once

#include <algorithm>
#include <cstdint>

namespace Zel {

struct Size
{
    int32_t width = 0;
    int32_t height = 0;
};

struct Point
{
    int32_t x = 0;
    int32_t y = 0;
};

// Covers columns x to x + width - 1 and rows y to y + height - 1.
struct Rect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool Contains(Point p) const
    {
        return p.x >= x && p.y >= y && int64_t(p.x) < int64_t(x) + width && int64_t(p.y) < int64_t(y) + height;
    }

    // The overlap of two rectangles. A negative height zeroes x and height, a
    // negative width zeroes y and width, so callers test for an empty result
    // by a zero extent. Edges are formed in 64 bits so that far-off
    // rectangles cannot wrap into an overlap.
    static Rect Intersect(const Rect& a, const Rect& b)
    {
        const int64_t left = std::max<int64_t>(a.x, b.x);
        const int64_t top = std::max<int64_t>(a.y, b.y);
        const int64_t right = std::min<int64_t>(int64_t(a.x) + a.width - 1, int64_t(b.x) + b.width - 1);
        const int64_t bottom = std::min<int64_t>(int64_t(a.y) + a.height - 1, int64_t(b.y) + b.height - 1);
        Rect r;
        r.x = int32_t(left);
        r.y = int32_t(top);
        int64_t w = right - left + 1;
        int64_t h = bottom - top + 1;
        if (h < 0) {
            r.x = 0;
            h = 0;
        }
        if (w < 0) {
            r.y = 0;
            w = 0;
        }
        r.width = int32_t(std::min<int64_t>(w, INT32_MAX));
        r.height = int32_t(std::min<int64_t>(h, INT32_MAX));
        return r;
    }
};

} // namespace Zel
