#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// A rectangle of the ground plane in 20 m grid units over the whole world
// (cell x 36 + offset / 20 on each axis), inclusive on both ends. An empty
// rectangle holds nothing and is held by nothing; its area is 0.
struct SpatialRect
{
    bool empty = true;
    int32_t minX = 0;
    int32_t maxX = 0;
    int32_t minY = 0;
    int32_t maxY = 0;

    static SpatialRect Make(int32_t x0, int32_t x1, int32_t y0, int32_t y1) { return {false, x0, x1, y0, y1}; }

    // (maxY - minY) x (maxX - minX). Worked out wide and saturated, so a
    // rectangle across the whole world cannot wrap into a small or negative area.
    int32_t Area() const
    {
        if (empty)
            return 0;
        const int64_t area = (int64_t(maxY) - minY) * (int64_t(maxX) - minX);
        return int32_t(std::clamp<int64_t>(area, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    }

    bool Holds(const SpatialRect& other) const
    {
        return !empty && !other.empty && minX <= other.minX && other.maxX <= maxX && minY <= other.minY &&
               other.maxY <= maxY;
    }

    // The smallest rectangle over both; the other one when either is empty.
    static SpatialRect Join(const SpatialRect& a, const SpatialRect& b)
    {
        if (a.empty)
            return b;
        if (b.empty)
            return a;
        return Make(std::min(a.minX, b.minX), std::max(a.maxX, b.maxX), std::min(a.minY, b.minY),
                    std::max(a.maxY, b.maxY));
    }

    bool operator==(const SpatialRect&) const = default;
};
