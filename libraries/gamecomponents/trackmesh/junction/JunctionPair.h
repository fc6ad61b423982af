#pragma once

#include "coordinates/WorldCoordinate.h"
#include "graph/TrackStretch.h"

#include <cstdint>

// A pair of legs of a switch: where the inner gauge lines cross (the split,
// in the second leg's cell), its distances on both legs, the crossing angle
// with the flangeway and rail width measured along the other leg, and the
// cuts where the plain rails stop.
struct JunctionPair
{
    uint64_t firstLeg = 0;
    uint64_t secondLeg = 1;
    WorldCoordinate splitPoint;
    float cosAngle = 0.0f;
    float flangewayAlong = 0.0f;
    float railWidthAlong = 0.0f;
    float splitA = 0.0f;
    float splitB = 0.0f;
    TrackCutRecord cuts[2];
};
