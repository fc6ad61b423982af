#pragma once

#include "coordinates/WorldCoordinate.h"

#include <cstdint>

struct WorldBox;

// A rectangle of ground-vertex grid indices, 20 m apart, 36 to a 720 m cell
// (both bounds inclusive), as ground edits and track invalidation take it.
struct GroundVertexRect
{
    static constexpr int32_t kPerCell = 36;

    uint8_t empty = 1;
    int32_t minX = 0;
    int32_t maxX = 0;
    int32_t minY = 0;
    int32_t maxY = 0;

    bool IsEmpty() const { return empty != 0; }
    // The grid column of an offset in a cell (and likewise the row).
    static int32_t IndexOf(int16_t cell, float offset) { return int32_t(cell) * kPerCell - int32_t(-offset * 0.05f); }
    static GroundVertexRect Of(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY)
    {
        GroundVertexRect r;
        r.empty = 0;
        r.minX = minX;
        r.maxX = maxX;
        r.minY = minY;
        r.maxY = maxY;
        return r;
    }
    bool Contains(int32_t x, int32_t y) const { return !empty && x >= minX && x <= maxX && y >= minY && y <= maxY; }
    bool Overlaps(const GroundVertexRect& o) const
    {
        return !empty && !o.empty && minX <= o.maxX && o.minX <= maxX && minY <= o.maxY && o.minY <= maxY;
    }
    // Grows to take in the grid index of a position.
    void Add(const WorldCoordinate& p);
    // The grid cells a box covers, from its corners (normalised first, so a
    // corner just west or south of its base cell falls in the cell it lies
    // in); empty for an empty box.
    static GroundVertexRect OfBox(const WorldBox& box);
};

// The ground under the track, as the track needs it.
class TrackGround
{
public:
    virtual ~TrackGround() = default;
    // The terrain height at the position; false where there is no ground.
    virtual bool GetHeightAt(const WorldCoordinate& position, float& height) const = 0;
};
