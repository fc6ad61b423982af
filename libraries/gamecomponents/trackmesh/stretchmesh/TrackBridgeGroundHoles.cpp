/*
 * Passes a bridge's hole requests and loaded test on to the ground, converting argument types on
 * the way; it keeps no state of its own beyond the ground reference.
 */
#include "stretchmesh/TrackBridgeGroundHoles.h"

#include "graph/GroundVertexRect.h"
#include "ground/Ground.h"
#include "sections/GSECTION.h"

void TrackBridgeGroundHoles::SetHole(TrackBridge& bridge, const WorldCoordinate& at, const Zel::Vector3& outward,
                                     int32_t key, float height, float slope)
{
    const float direction[3] = {outward.x, outward.y, outward.z};
    m_ground.AddPortalHoles(&bridge, at, direction, int(key), height, slope);
}

void TrackBridgeGroundHoles::RemoveHoles(TrackBridge& bridge, int32_t key)
{
    m_ground.RequestHoleRemoval(&bridge, int(key));
}

bool TrackBridgeGroundHoles::IsLoaded(const GroundVertexRect& rect)
{
    // Both name the 20 m grid the same way, 36 indices to a cell.
    GridRect grid;
    grid.empty = rect.IsEmpty();
    grid.minX = rect.minX;
    grid.maxX = rect.maxX;
    grid.minY = rect.minY;
    grid.maxY = rect.maxY;
    // An empty rectangle covers no section, so it counts as loaded and the ground is not asked.
    return grid.empty || m_ground.IsLoaded(grid);
}
