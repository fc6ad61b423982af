#pragma once

#include "coordinates/WorldCoordinate.h"

// The horizontal view ray of a viewpoint: where the eye is, which way it
// looks on the ground plane, and a point 1000 m along it. A direction of
// squared length below 0.01 (the world passes a zero vector when the view
// test is switched off) counts as none, and the direction test is skipped.
struct SpatialViewRay
{
    WorldCoordinate origin;
    WorldCoordinate::Vector direction{0.0f, 0.0f, 1.0f};
    WorldCoordinate farPoint;
    bool noDirection = true;

    // origin as given; direction (x, y, 0); the far point is origin moved
    // 1000 m along it (in origin's cell, not normalised).
    void Set(const WorldCoordinate& eye, const WorldCoordinate::Vector& view);
};
