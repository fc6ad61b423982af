/*
 * Finds the vertex or track position that belongs to a point. The picks for the pointer project
 * the point and each candidate to the screen and compare squared distances there, so what looks
 * nearest wins even when it lies far away in the world. PickTrackpos walks the stretches on screen
 * first and then lets RefinePick settle the exact place in space; NearestTrackpos works in space
 * alone and needs no camera. Both spatial searches share one sampler, which carries the best
 * square distance from call to call.
 */
#include "graph/TrackPicking.h"

#include "coordinates/SpatialCellIndex.h"
#include "coordinates/WorldBox.h"
#include "graph/GroundVertexRect.h"
#include "graph/TrackBridge.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "state/W2WorldState.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace trackpicking {

// The point's projection; false behind the camera or without a world.
bool Project(const WorldCel& cel, const WorldCoordinate& at, W2ScreenPoint& out)
{
    W2WorldState* world = cel.GetWorld();
    return world && world->ProjectToScreen(at, out, false, 0.0f, true);
}

float ScreenDistance(const W2ScreenPoint& a, const W2ScreenPoint& b)
{
    const float du = a.u - b.u;
    const float dv = a.v - b.v;
    return du * du + dv * dv;
}

} // namespace trackpicking

// A null tag accepts every vertex, an empty one none. Otherwise one attached stretch whose spec
// lists the tag is enough; empty slots (-1) and stretches without a known spec are passed over.
bool TrackPicking::MatchesTrackTag(const WorldCel& cel, const TrackVertex& vertex, const char* tag)
{
    if (!tag)
        return true;
    if (!*tag)
        return false;
    const TrackSpecLookup* specs = cel.GetTrackSpecLookup();
    if (!specs)
        return false;
    for (int slot = 0; slot < 4; ++slot) {
        const int32_t id = vertex.GetSlot(slot);
        TrackStretch* stretch = id != -1 ? cel.GetTrackStretch(uint32_t(id)) : nullptr;
        TrackSpecMarks marks;
        if (!stretch || !specs->FindTrackSpec(stretch->GetTrackKUID(), marks))
            continue;
        for (const std::string& listed : marks.tags)
            if (listed == tag)
                return true;
    }
    return false;
}

int32_t TrackPicking::PickVertex(WorldCel& cel, const WorldCoordinate& point, const KUID* filter, int32_t excluded,
                                 bool requireTrack, const char* tag, const VertexFilter& accept)
{
    W2ScreenPoint target;
    if (!trackpicking::Project(cel, point, target))
        return -1;
    WorldCoordinate around = point;
    WorldBox box;
    box.InitAround(around, 10.0f);
    // Both the pick radius (0.05 squared) and, from the first hit on, the distance to beat.
    float best = 0.0025f;
    int32_t result = -1;
    for (SpatialBoxQuery q(cel.GetVertexIndex(), box); q.IsValid(); q.Next()) {
        auto* vertex = static_cast<TrackVertex*>(q.Current());
        const int32_t id = int32_t(vertex->GetId());
        if (id == excluded)
            continue;
        if (requireTrack && !vertex->IsTrack())
            continue;
        if (!(vertex->GetFlags() & TrackVertex::kFlagConnectable))
            continue;
        if (!MatchesTrackTag(cel, *vertex, tag))
            continue;
        // Raised vertices can be picked only when the caller gives a track to match.
        if (!filter && (vertex->GetFlags() & TrackVertex::kFlagRaised))
            continue;
        WorldCoordinate at = vertex->GetPosition();
        float ground = 0.0f;
        // The vertex is compared where the ground lies below or above it, not at its own height;
        // without ground data its own height stays.
        if (cel.GetGround() && cel.GetGround()->GetHeightAt(at, ground))
            at.z = ground;
        W2ScreenPoint projected;
        if (!trackpicking::Project(cel, at, projected))
            continue;
        const float d = trackpicking::ScreenDistance(projected, target);
        // At equal distance the later vertex replaces the earlier one.
        if (d > best)
            continue;
        if (filter) {
            const KUID* own = vertex->GetFirstTrackKUID();
            if (own && !TrackKUIDsCompatible(cel.GetTrackSpecLookup(), *own, *filter))
                continue;
        }
        // The caller's test runs last, on vertices that would win so far. The best distance is
        // lowered only after it, so a refused vertex never hides an accepted one farther out.
        if (accept && !accept(*vertex))
            continue;
        result = id;
        best = d;
    }
    return result;
}

bool TrackPicking::PickTrackpos(WorldCel& cel, const WorldCoordinate& point, Trackpos& out, bool includeBridges,
                                bool includeCarried, float offset, int16_t layerLow, int16_t layerHigh,
                                const StretchFilter& filter)
{
    W2ScreenPoint target;
    if (!trackpicking::Project(cel, point, target) || cel.CountStretches() == 0)
        return false;
    // Not null here: the projection above fails without a world.
    W2WorldState* world = cel.GetWorld();
    const WorldCoordinate focus = world->GetFocusCoordinate();
    // A negative upper layer means that only layerLow itself matches, so 3 and -1 select layer 3
    // alone, while 3 and 5 select 3 to 5. A negative layerLow turns the layer test off.
    const bool singleLayer = (uint16_t(layerHigh) & 0x8000u) != 0;
    float best = -1.0f;
    Trackpos candidate;
    const uint32_t limit = cel.GetTrackStretchIdLimit();
    for (uint32_t id = 0; id < limit; ++id) {
        TrackStretch* stretch = cel.GetTrackStretch(id);
        if (!stretch)
            continue;
        if (filter && !filter(*stretch))
            continue;
        if (layerLow >= 0) {
            const int16_t layer = int16_t(stretch->GetLayer());
            if (singleLayer ? layer != layerLow : (layer < layerLow || layer > layerHigh))
                continue;
        }
        // A stretch carried by a bridge is governed by includeCarried alone; includeBridges
        // applies to bridges that have no parent.
        if (stretch->GetParentBridge()) {
            if (!includeCarried)
                continue;
        } else if (dynamic_cast<TrackBridge*>(stretch) && !includeBridges) {
            continue;
        }
        Trackpos walker(&cel, id, 0.0f, 1);
        float remaining = stretch->GetLength();
        while (remaining > 0.0f) {
            WorldCoordinate at = walker.GetSplineCoordinate();
            const Zel::Vector3 t = walker.GetTangent();
            // Shifts the sample sideways in plan, at right angles to the track: with tangent (0,
            // 1) and offset 2 it moves by (2, 0). Only the comparison uses the shifted point; the
            // candidate stays on the spline.
            at.TranslateXYZ(t.y * offset, -t.x * offset, 0.0f);
            at.Normalise();
            const WorldCoordinate::Vector toFocus = at.Difference(focus);
            const float dc = toFocus.x * toFocus.x + toFocus.y * toFocus.y + toFocus.z * toFocus.z;
            W2ScreenPoint projected;
            // Stretches within 50 of the focus are sampled finely, farther ones in steps of 2
            // until a sample comes within 0.15 of the target on the screen (0.0225 squared).
            float step = dc < 2500.0f ? 0.25f : 2.0f;
            if (trackpicking::Project(cel, at, projected)) {
                const float d = trackpicking::ScreenDistance(projected, target);
                // The first hit must lie within 0.03 on the screen, or 0.01 when it is 500 or more
                // from the focus. After that a sample only has to be nearer than the best.
                const float threshold = best >= 0.0f ? best : (dc < 250000.0f ? 0.0009f : 0.0001f);
                if (d < threshold && (best < 0.0f || d < best)) {
                    candidate = walker;
                    best = d;
                }
                if (d < 0.0225f)
                    step = 0.25f;
            }
            remaining -= step;
            if (!walker.Advance(step))
                break;
        }
    }
    if (best < 0.0f)
        return false;
    out = candidate;
    // Its result is not needed: when no step of the stretch lies within 10 of the point, the
    // candidate found on the screen stands.
    RefinePick(cel, point, out);
    return true;
}

namespace trackpicking {

// The 0.25 m step of the stretch nearest the point in space, when nearer
// than the square distance best (which then becomes its square distance).
bool NearerOnStretch(WorldCel& cel, uint32_t id, const WorldCoordinate& point, float& best, Trackpos& nearest)
{
    TrackStretch* stretch = cel.GetTrackStretch(id);
    const float length = stretch ? stretch->GetLength() : 0.0f;
    // Written this way round so that a NaN length is refused as well.
    if (!(length > 0.0f))
        return false;
    bool found = false;
    // Steps start at 0 and stay on multiples of 0.25, so a length of 1.1 is sampled up to 1.0. The
    // positions found face direction 1.
    for (float d = 0.0f; d <= length; d += 0.25f) {
        Trackpos at(&cel, id, d, 1);
        const WorldCoordinate::Vector v = at.GetSplineCoordinate().Difference(point);
        const float distance = v.x * v.x + v.y * v.y + v.z * v.z;
        if (distance < best) {
            best = distance;
            nearest = at;
            found = true;
        }
    }
    return found;
}

} // namespace trackpicking

bool TrackPicking::RefinePick(WorldCel& cel, const WorldCoordinate& point, Trackpos& position)
{
    if (!position.GetStretch())
        return false;
    float best = 10.0f * 10.0f;
    // The id is passed by value, so overwriting the position during the search does not change the
    // stretch being searched.
    return trackpicking::NearerOnStretch(cel, uint32_t(position.stretchId), point, best, position);
}

bool TrackPicking::NearestTrackpos(WorldCel& cel, const WorldCoordinate& point, float reach, Trackpos& out)
{
    float best = reach * reach;
    bool found = false;
    for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id) {
        // No point of a stretch lies farther from its start than its length.
        Trackpos start(&cel, id, 0.0f, 1);
        TrackStretch* stretch = start.GetStretch();
        if (!stretch)
            continue;
        const WorldCoordinate::Vector v = start.GetSplineCoordinate().Difference(point);
        // The root of best shrinks with each hit, so later stretches are dropped sooner. With
        // length 40 and best 100 the limit is 50: a stretch starting 60 away can come no nearer
        // than 20.
        const float far = stretch->GetLength() + std::sqrt(best);
        if (v.x * v.x + v.y * v.y + v.z * v.z > far * far)
            continue;
        // The call stands before the "or" so that it still runs after an earlier hit; the other
        // way round the search would end with the first stretch found.
        found = trackpicking::NearerOnStretch(cel, id, point, best, out) || found;
    }
    return found;
}

// Searches on the screen but only along the position's own stretch, within range either way. The
// position comes back unchanged when it belongs to another cell, has no stretch, or the point or
// every sample fails to project.
Trackpos TrackPicking::NearestTrackposOnStretch(WorldCel& cel, const WorldCoordinate& point, const Trackpos& position,
                                                float range)
{
    TrackStretch* stretch = position.cel == &cel ? position.GetStretch() : nullptr;
    W2ScreenPoint target;
    if (!stretch || !trackpicking::Project(cel, point, target))
        return position;
    // The upper end is cut to a whole number: distance 12.3 with range 5 on a long stretch samples
    // from 7.3 up to at most 17.
    const float end = std::floor(std::min(stretch->GetLength(), position.distance + range));
    // The walker is a copy, so the result keeps the facing of the given position.
    Trackpos walker = position;
    walker.distance = std::max(0.0f, position.distance - range);
    Trackpos best = position;
    float bestDistance = 9999999.0f;
    while (walker.distance <= end) {
        W2ScreenPoint projected;
        if (trackpicking::Project(cel, walker.GetSplineCoordinate(), projected)) {
            const float d = trackpicking::ScreenDistance(projected, target);
            if (d < bestDistance) {
                bestDistance = d;
                best = walker;
            }
        }
        const float before = walker.distance;
        walker.distance += 0.25f;
        // Ends the loop when the step is lost to rounding: as a float, 8388608 plus 0.25 is
        // 8388608 again.
        if (!(walker.distance > before))
            break;
    }
    return best;
}
