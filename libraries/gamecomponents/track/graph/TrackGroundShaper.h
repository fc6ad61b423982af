#pragma once

#include "coordinates/WorldBox.h"
#include "coordinates/WorldCoordinate.h"
#include "math/ZelVector3.h"

class GroundUndoHistory;

// The terrain's side of the editor's flatten tool, as the track asks for it:
// one sample of a stretch draws the ground near it towards a target height.
// The world's ground stands behind it (the track does not see the terrain).
//
// World thread only.
class TrackGroundShaper
{
public:
    virtual ~TrackGroundShaper() = default;
    // Shapes the ground within radius of the sample (in plan) towards the
    // target height across the track of unit direction, out to width along it;
    // each changed vertex is recorded in undo first (may be null). Grows
    // changed by the area it changed; false when nothing changed.
    virtual bool ShapeTrackSample(const WorldCoordinate& sample, float targetHeight, const Zel::Vector3& direction,
                                  float width, float radius, GroundUndoHistory* undo, WorldBox& changed) = 0;
    // After a flatten: the map objects in the box stand on the new ground.
    virtual void GroundShaped(const WorldBox& /*changed*/) {}
};
