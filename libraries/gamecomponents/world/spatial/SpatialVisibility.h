#pragma once

#include "spatial/SpatialRect.h"
#include "state/W2WorldView.h"

#include <cstdint>

// How far a spatial node is seen, and how visible it is from the viewer.
//
// The cull view is the viewer record the world builds every frame from its
// camera (W2SpatialViewer): position, grid point, horizontal direction, a
// point 1000 m ahead and whether there is a direction at all.
using SpatialCullView = W2SpatialViewer;

// Reach of a visibility class (metres) for the world's draw distance and the
// scenery detail level (clamped to 0..3 here), and whether objects behind the
// viewer are dropped. Containers and class 0 see the draw distance; class 4
// reaches 15000 m whatever the settings; the other classes take a share of the
// draw distance that grows with the detail level.
struct SpatialReach
{
    float metres = 0.0f;
    bool behindTest = false;
};
SpatialReach ComputeSpatialReach(bool isContainer, uint8_t visibilityClass, float drawDistance, int32_t sceneryDetail);

// 1 at the viewer falling linearly to 0 at the reach (d / (reach / 20 m)),
// never below -0.5; -1 when the behind test is asked, the view has a direction
// and the rectangle's point nearest to the point ahead lies behind the viewer.
float ComputeVisibilityFactor(const SpatialCullView& view, const SpatialRect& rect, float reachMetres, bool behindTest);
