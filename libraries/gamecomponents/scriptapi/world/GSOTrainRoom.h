#pragma once

#include "graph/Trackpos.h"

#include <cmath>

// A train made at a track search with its room checked starts from a place
// moved back and then forward over the consist's length. That place must
// come back to the stretch it left and to within kSameSpot metres of where it
// was (distances from the stretch's start compared); anything else means the
// track would not carry the consist there and back.
namespace GSOTrainRoom {

constexpr float kSameSpot = 5.0f;

inline bool IsSameSpot(const Trackpos& moved, const Trackpos& start)
{
    return moved.stretchId == start.stretchId &&
           std::fabs(moved.GetDistanceFromStart() - start.GetDistanceFromStart()) <= kSameSpot;
}

} // namespace GSOTrainRoom
