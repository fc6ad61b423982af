#pragma once

#include "coordinates/WorldCoordinate.h"

#include <cstdint>

// An axis-aligned box whose x and y extents are metres relative to a base
// cell (z is absolute). Containment and overlap are inclusive of the bounds;
// an empty box contains and meets nothing. The extents are kept in the order
// minX, maxX, minY, maxY, minZ, maxZ.
struct WorldBox
{
    uint8_t empty = 1;
    int16_t cellX = 0;
    int16_t cellY = 0;
    float minX = 0.0f;
    float maxX = 0.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;

    static constexpr float kUnboundedZ = 100000.0f;

    WorldBox() = default;

    bool IsEmpty() const { return empty != 0; }
    void InitEmpty() { *this = WorldBox(); }
    void Reset() { InitEmpty(); }
    // The next three normalise the caller's coordinate in place when needed.
    void InitAtPosition(WorldCoordinate& p);
    void InitAround(WorldCoordinate& p, float r);
    void InitSpanning(WorldCoordinate& a, WorldCoordinate& b);
    void Extend(WorldCoordinate& p);
    void Merge(const WorldBox& other);
    void Inflate(float m);
    float AreaXY() const;
    WorldCoordinate ClampPoint(const WorldCoordinate& p) const;
    WorldCoordinate MinCorner() const;
    WorldCoordinate MaxCorner() const;
    bool ContainsXY(const WorldCoordinate& p) const;
    bool Contains(const WorldCoordinate& p) const;
    bool ContainsBoxXY(const WorldBox& other) const;
    bool IntersectsXY(const WorldBox& other) const;
    bool Intersects(const WorldBox& other) const;
    void SetUnboundedZ()
    {
        minZ = -kUnboundedZ;
        maxZ = kUnboundedZ;
    }
    // Whether the cell lies within the cells of the normalised corners.
    bool CoversCell(int16_t cx, int16_t cy) const;

    // The inclusive cell range of the normalised corners.
    void CellRange(int16_t& minCellX, int16_t& minCellY, int16_t& maxCellX, int16_t& maxCellY) const;
};
