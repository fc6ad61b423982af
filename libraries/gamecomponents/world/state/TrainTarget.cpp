/*
 * Finds how near a train is to its target by resolving the target afresh for each vehicle, since
 * the nearest point of a line depends on the vehicle.
 */
#include "state/TrainTarget.h"

#include <cmath>

namespace {

bool Resolve(const TrainTarget& target, const WorldCoordinate& vehicle, WorldCoordinate& point)
{
    // An object wins over a line when both are set, and a missing named point does not fall back
    // to the line.
    if (target.object) {
        if (target.name.IsEmpty()) {
            point = target.object->GetTargetPosition();
            return true;
        }
        return target.object->GetNamedPoint(target.name, point);
    }
    if (target.line) {
        WorldBox bounds;
        target.line->GetTargetBounds(bounds);
        if (bounds.IsEmpty())
            return false;
        point = bounds.ClampPoint(vehicle);
        return true;
    }
    return false;
}

} // namespace

float GetTrainDistanceToTarget(const TrainTarget& target, const std::vector<WorldCoordinate>& vehiclePositions)
{
    float best = -1.0f;
    for (const WorldCoordinate& vehicle : vehiclePositions) {
        WorldCoordinate point;
        if (!Resolve(target, vehicle, point))
            continue;
        const WorldCoordinate::Vector d = vehicle.Difference(point);
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A negative best means nothing has resolved yet.
        if (best < 0.0f || distance < best)
            best = distance;
    }
    return best;
}
