/*
 * Flattens a view onto the ground without rescaling it, so a unit view tilted 60 degrees down puts
 * the far point 500 m away.
 */
#include "grid/SpatialViewRay.h"

void SpatialViewRay::Set(const WorldCoordinate& eye, const WorldCoordinate::Vector& view)
{
    origin = eye;
    direction = WorldCoordinate::Vector{view.x, view.y, 0.0f};
    farPoint = eye;
    farPoint.TranslateXYZ(1000.0f * direction.x, 1000.0f * direction.y, 0.0f);
    noDirection = direction.x * direction.x + direction.y * direction.y < 0.01f;
}
