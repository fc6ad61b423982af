#pragma once

#include "coordinates/WorldCoordinate.h"
#include "graph/TrackStretch.h"
#include "memory/CXAutoReference.h"
#include "spline/CachedSpline.h"

#include <cstdint>

// The wing rail of one leg of a pair: from its nose beside the other leg's
// cut to where the legs' facing rails part, in the leg's cell.
struct JunctionWingRail
{
    CXAutoReference<CachedSpline> legSpline;
    Zel::Vector3 nose;
    float splitDistance = 0.0f;
    float separationStart = 0.0f;
    Zel::Vector3 end;
    float endAngle = 0.0f;
};

// The check rail of one leg of a pair.
struct JunctionCheckRail
{
    float separationEnd = 0.0f;
    float mirrorDistance = 0.0f;
    CXAutoReference<CachedSpline> legSpline;
};

// A pair of legs of a switch: where the inner gauge lines cross (the split,
// in the second leg's cell), its distances on both legs, the crossing angle
// with the flangeway and rail width measured along the other leg, and the
// cuts where the plain rails stop, then its wing and check rails.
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
    JunctionWingRail wings[2];
    JunctionCheckRail checks[2];
};
