#pragma once

#include "coordinates/WorldBox.h"
#include "coordinates/WorldCoordinate.h"

#include <cstdint>
#include <memory>
#include <vector>

// One sample of a terrain patch: height and unit normal.
struct TerrainSample
{
    float height = 0.0f;
    float nx = 0.0f;
    float ny = 0.0f;
    float nz = 0.0f;
};

// A patch of terrain sampled on a regular grid for particle collisions.
// Sample (i, j) describes the box's minimum corner + (i, j) x spacing;
// points without terrain hold zeros. Filled once, then read-only.
class CollisionVolumeTerrain
{
public:
    WorldBox box;
    bool pending = true; // cleared once the samples are filled
    float spacing = 1.0f;
    uint32_t columns = 0;
    uint32_t rows = 0;
    std::vector<TerrainSample> samples;

    // The nearest sample at or below a position, clamped into the grid; zeros
    // when the volume holds none.
    TerrainSample SampleAt(const WorldCoordinate& position) const;
};

using CollisionVolumeTerrainRef = std::shared_ptr<CollisionVolumeTerrain>;
