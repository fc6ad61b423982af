#pragma once

#include "coordinates/WorldCoordinate.h"

#include <cstdint>

// The spatial grid that decides what a world shows works on 20 m squares, 36
// to a 720 m cell side. A coordinate's square is cellX * 36 + trunc(x * 0.05)
// (and likewise for y), the product taken in single precision and truncated
// toward zero, so an offset of -0.5 m still gives the cell's first square.
inline constexpr int32_t kGridSquaresPerCell = 36;
inline constexpr float kGridSquareSize = 20.0f;

void GridIndexOf(const WorldCoordinate& coordinate, int32_t& column, int32_t& row);

// The grid squares an item is filed under, bounds inclusive.
struct GridRect
{
    uint8_t empty = 0;
    int32_t minX = 0;
    int32_t maxX = 0;
    int32_t minY = 0;
    int32_t maxY = 0;

    // The coordinate snapped to the grid and held in the rectangle: the near
    // corner of its square for a point inside or before it, the far edge of
    // the last square for a point at or beyond its last column or row.
    // Normalised, z 0.
    WorldCoordinate ClampCoordinate(const WorldCoordinate& coordinate) const;
};
