/*
 * Answers road traffic's questions from the cell's track stretches, looked up by id on each call,
 * with the road values supplied by the spec lookup. Crossings are the exception: they are copied
 * into m_crossings, so a changed crossing state reaches traffic only after the next
 * RefreshCrossings. An id that finds no stretch gives false, an empty list or the zero point.
 */
#include "traffic/TrackRoadNetwork.h"

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "scenery/MOCrossing.h"
#include "specs/SplineBaseSpec.h"
#include "specs/TrackSpec.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace TrackRoadNetworkLocal {

void ToMetres(const WorldCoordinate& at, float out[3])
{
    out[0] = float(at.cellX) * WorldCoordinate::kCellSize + at.x;
    out[1] = float(at.cellY) * WorldCoordinate::kCellSize + at.y;
    out[2] = at.z;
}

} // namespace TrackRoadNetworkLocal

TrackRoadNetwork::TrackRoadNetwork(WorldCel& cel, SpecLookup specs) : m_cel(cel), m_specs(std::move(specs)) {}

// Writes to out only once the spec has proved to be a road, so a false return leaves it untouched.
// The length is not set here; GetStretch adds it.
bool TrackRoadNetwork::LookUpSplineSpec(const KUID& track, RoadStretchInfo& out)
{
    SpecReference spec = GetSplineSpecByKUID(track);
    const auto* spline = spec.As<SplineBaseSpec>();
    if (!spline || !spline->isRoad)
        return false;
    out.carRate = spline->carRate;
    out.speed = spline->trafficSpeed;
    out.freeway = spline->isFreeway;
    out.lanes = spline->laneCount;
    const auto* legacy = spec.As<TrackSpec>();
    out.grounded = legacy ? legacy->GetGrounded() : 0.0f;
    return true;
}

TrackStretch* TrackRoadNetwork::Stretch(int32_t id) const
{
    // The sign test must come before the cast: -1, the unset stretch id, would otherwise become
    // 4294967295.
    return id >= 0 ? m_cel.GetTrackStretch(uint32_t(id)) : nullptr;
}

// Rebuilds the whole map, so crossings not passed in disappear. A crossing is entered once for
// each road stretch it lists, at that stretch's midpoint: on a 40 m stretch its distance is 20.
void TrackRoadNetwork::RefreshCrossings(const std::vector<const MOCrossing*>& crossings)
{
    m_crossings.clear();
    for (const MOCrossing* crossing : crossings) {
        if (!crossing)
            continue;
        for (uint32_t road : crossing->GetRoadStretches()) {
            TrackStretch* s = Stretch(int32_t(road));
            if (!s)
                continue;
            RoadCrossing c;
            c.distance = s->GetLength() * 0.5f;
            c.objectId = int32_t(crossing->GetId());
            c.state = crossing->GetCrossingState();
            m_crossings[int32_t(road)].push_back(c);
        }
    }
}

// The id limit is exclusive, and unused ids below it drop out because GetStretch returns false for
// them.
std::vector<int32_t> TrackRoadNetwork::CollectRoads() const
{
    std::vector<int32_t> roads;
    const uint32_t bound = m_cel.GetTrackStretchIdLimit();
    for (uint32_t id = 0; id < bound; ++id) {
        RoadStretchInfo info;
        if (GetStretch(int32_t(id), info) && info.hasSpec && info.carRate > 0.0f)
            roads.push_back(int32_t(id));
    }
    return roads;
}

bool TrackRoadNetwork::GetStretch(int32_t id, RoadStretchInfo& out) const
{
    TrackStretch* s = Stretch(id);
    if (!s)
        return false;
    out = RoadStretchInfo();
    out.hasSpec = m_specs && m_specs(s->GetTrackKUID(), out);
    if (!out.hasSpec) {
        // Without a road spec a stretch keeps the defaults and carries no traffic.
        out = RoadStretchInfo();
        out.hasSpec = false;
    }
    // Set last, because either reset of out above would wipe it.
    out.length = s->GetLength();
    return true;
}

bool TrackRoadNetwork::IsShown(int32_t id) const
{
    return Stretch(id) != nullptr;
}

bool TrackRoadNetwork::IsBlocked(int32_t id) const
{
    TrackStretch* s = Stretch(id);
    return s && (s->GetStateFlags() & kFlagCrossingBlocked) != 0;
}

bool TrackRoadNetwork::IsExcluded(int32_t id) const
{
    TrackStretch* s = Stretch(id);
    return s && (s->GetStateFlags() & kFlagNoTraffic) != 0;
}

bool TrackRoadNetwork::Next(int32_t id, bool atEnd, int32_t& next, bool& enterAtStart) const
{
    TrackStretch* s = Stretch(id);
    if (!s)
        return false;
    TrackStretch* joined = atEnd ? s->GetNextJoinedStretch() : s->GetPreviousJoinedStretch();
    // A stretch joined to itself counts as an open end, like one with no neighbour.
    if (!joined || joined == s)
        return false;
    const int32_t shared = atEnd ? s->GetEndVertexId() : s->GetStartVertexId();
    next = int32_t(joined->GetId());
    // If this stretch ends at vertex 7, a neighbour running 7 to 9 is entered at its start, and
    // one running 9 to 7 at its end.
    enterAtStart = joined->GetStartVertexId() == shared;
    return true;
}

void TrackRoadNetwork::GetCrossings(int32_t id, std::vector<RoadCrossing>& out) const
{
    out.clear();
    const auto it = m_crossings.find(id);
    if (it != m_crossings.end())
        out = it->second;
}

void TrackRoadNetwork::GetPosition(const RoadPos& pos, float offset, float out[3]) const
{
    out[0] = out[1] = out[2] = 0.0f;
    TrackStretch* s = Stretch(pos.stretch);
    if (!s)
        return;
    const float length = s->GetLength();
    TrackRoadNetworkLocal::ToMetres(s->PointAtDistanceFromStart(pos.along), out);
    if (offset == 0.0f || length <= 0.0f)
        return;
    // The offset lies across the road in plan, to the right of the way the
    // stretch runs.
    float a[3], b[3];
    // Samples half a metre to each side give the road's direction; the limits keep them on the
    // stretch, so at its start only the half metre ahead is used.
    TrackRoadNetworkLocal::ToMetres(s->PointAtDistanceFromStart(std::max(0.0f, pos.along - 0.5f)), a);
    TrackRoadNetworkLocal::ToMetres(s->PointAtDistanceFromStart(std::min(length, pos.along + 0.5f)), b);
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float d = std::sqrt(dx * dx + dy * dy);
    // Coinciding samples give no direction, so the point stays on the centre line and the division
    // by d is avoided.
    if (d <= 0.0f)
        return;
    // Turns the direction (dx, dy) into its right-hand normal (dy, -dx): on a road running along
    // +y, an offset of 1.7 adds 1.7 to x.
    out[0] += offset * dy / d;
    out[1] -= offset * dx / d;
}

bool TrackRoadNetwork::GetTrackpos(const RoadPos& pos, Trackpos& out) const
{
    TrackStretch* s = Stretch(pos.stretch);
    if (!s)
        return false;
    const float length = s->GetLength();
    // The distance is counted from the end that the direction flag implies. On a 100 m stretch at
    // along 30, travel -1 gives 30 with flag 1, and travel +1 gives 70 with flag 0.
    const float along = std::clamp(pos.along, 0.0f, length);
    // A car faces against its travel: toward the start it faces forward.
    if (pos.travel < 0)
        out = Trackpos(&m_cel, uint32_t(pos.stretch), along, 1);
    else
        out = Trackpos(&m_cel, uint32_t(pos.stretch), length - along, 0);
    return true;
}
