/*
 * Answers questions about track markers from a world cel and its ground: which track points lie in
 * a square, how high the ground is and whether markers turn. QueryPoints takes candidates from the
 * cel's spatial index, keeps the track vertices that really lie inside and has PointOf reduce each
 * to a plain value.
 */
#include "CelMarkerWorld.h"

#include "coordinates/SpatialCellIndex.h"
#include "coordinates/WorldBox.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "index/AssetIndex.h"

#include <cmath>

CelMarkerWorld::CelMarkerWorld(WorldCel& cel, Ground* ground) : m_cel(cel), m_ground(ground) {}

MarkerTrackPoint CelMarkerWorld::PointOf(TrackVertex& vertex)
{
    MarkerTrackPoint point;
    point.position = vertex.GetPosition();
    point.hasTrackSpec = vertex.IsTrackAssetAvailable();
    point.flags = vertex.GetFlags();
    point.splineClass = vertex.IsTrack() ? 0 : 1;
    const int links = vertex.CountLinks();
    // Two links make a point in the middle of a line; a third sets this.
    point.multiLinked = links > 2;
    // Starts true, so a vertex without links, or with none that can be found, counts as plain. One
    // stretch without the flag makes it false for good.
    bool plain = true;
    WorldCel* cel = vertex.GetWorldCel();
    for (int n = 0; n < links; ++n) {
        // Links are looked up in the vertex's own cel; without one they are all skipped.
        const TrackStretch* stretch = cel ? cel->GetTrackStretch(uint32_t(vertex.GetLink(n))) : nullptr;
        if (!stretch)
            continue;
        // Collects a flag if any stretch has it, whereas plain needs it on all of them.
        point.stretchFlags |= stretch->GetStateFlags();
        plain = plain && (stretch->GetStateFlags() & TrackStretch::kFlagPlainEnds) != 0;
    }
    point.onlyPlainLinks = plain;
    return point;
}

std::vector<MarkerTrackPoint> CelMarkerWorld::QueryPoints(const WorldCoordinate& centre, float halfSize)
{
    std::vector<MarkerTrackPoint> out;
    WorldCoordinate at = centre;
    WorldBox box;
    box.InitAround(at, halfSize);
    // The index answers by whole cells: the box itself decides.
    auto inside = [&](const WorldCoordinate& p) {
        // Subtracts whole cells first, as integers, which keeps precision far from the origin. A
        // point one cell on at x 10 is kCellSize - 690 from a centre at x 700.
        const float dx = float(p.cellX - centre.cellX) * WorldCoordinate::kCellSize + p.x - centre.x;
        const float dy = float(p.cellY - centre.cellY) * WorldCoordinate::kCellSize + p.y - centre.y;
        // Points exactly on the edge count as inside.
        return std::fabs(dx) <= halfSize && std::fabs(dy) <= halfSize;
    };
    for (SpatialBoxQuery q(m_cel.GetVertexIndex(), box); q.IsValid(); q.Next())
        if (auto* vertex = dynamic_cast<TrackVertex*>(q.Current()); vertex && inside(vertex->GetPosition()))
            out.push_back(PointOf(*vertex));
    return out;
}

float CelMarkerWorld::GetGroundHeight(const WorldCoordinate& at)
{
    // Without a ground the height is 0.
    return m_ground ? m_ground->GetHeightAtZ(at, 0.0f) : 0.0f;
}

// Until the settings are loaded the answer is true, the same as the setting's default. The test
// for that comes first, so the setting is not read before then.
bool CelMarkerWorld::RotateMarkers()
{
    // Never waits for settings that are not loaded.
    return !AssetIndex::Global().AreSettingsLoaded() ||
           KOBGetSettingBool("interface", "spline_point_rotation", true);
}
