/*
 * Builds rectangles of ground-vertex indices by growing them point by point, for single positions
 * or whole boxes.
 */
#include "graph/GroundVertexRect.h"

#include "coordinates/WorldBox.h"

#include <algorithm>

void GroundVertexRect::Add(const WorldCoordinate& p)
{
    WorldCoordinate n = p;
    n.NormaliseIfNeeded();
    const int32_t x = IndexOf(n.cellX, n.x);
    const int32_t y = IndexOf(n.cellY, n.y);
    // The first point replaces the bounds; taking min and max with the initial zeros would wrongly
    // include index 0.
    if (empty) {
        *this = Of(x, x, y, y);
        return;
    }
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
}

GroundVertexRect GroundVertexRect::OfBox(const WorldBox& box)
{
    GroundVertexRect rect;
    if (box.IsEmpty())
        return rect;
    rect.Add(box.MinCorner());
    rect.Add(box.MaxCorner());
    return rect;
}
