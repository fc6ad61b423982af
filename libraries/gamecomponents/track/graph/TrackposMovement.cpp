// Movement along the track and the questions asked of a position: direction,
// curvature, bank and height, distances along the track and to its end.

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/Trackpos.h"
#include "graph/WorldCel.h"

#include <set>

#include <algorithm>
#include <cmath>

namespace {

// Walks of DistanceTo and DistanceToTrackEnd stop after this many stretches:
// a lasso-shaped track or a loop of zero-length stretches never ends them.
constexpr int kTrackposMaxWalk = 100000;

// The stretch the vertex hands on to traffic arriving from "from".
TrackStretch* TrackposAcross(TrackVertex* vertex, TrackStretch* from, uint32_t linkMode)
{
    if (!vertex || !from)
        return nullptr;
    const int32_t next = vertex->GetNextLink(int32_t(from->GetId()), linkMode);
    // A vertex that hands traffic back to the stretch it came from counts as no way on.
    if (next == -1 || next == int32_t(from->GetId()))
        return nullptr;
    WorldCel* cel = from->GetWorldCel();
    return cel ? cel->GetTrackStretch(uint32_t(next)) : nullptr;
}

// Two joined stretches run the same way: end to start or start to end.
bool TrackposInLine(const TrackStretch* first, const TrackStretch* second)
{
    return first->SharedVertexOrientation(second);
}

float TrackposClampMagnitude(float value, float limit)
{
    // A NaN value comes out as -limit, since fmax and fmin prefer the number.
    return std::fmin(std::fmax(value, -limit), limit);
}

} // namespace

namespace {

// The stretch a move enters across one end of s (the end vertex when atEnd),
// with the facing it has there; null when there is none, it has no length,
// or (strict) the vertex would not hand traffic from it back to s.
TrackStretch* TrackposEnter(TrackStretch* s, bool atEnd, uint8_t forward, uint8_t strict, uint32_t linkMode,
                            uint8_t& newForward)
{
    TrackVertex* v = atEnd ? s->GetEndVertex() : s->GetStartVertex();
    TrackStretch* next = TrackposAcross(v, s, linkMode);
    // A length above zero makes sure that each crossing in Advance shifts the distance, so its
    // loops make progress.
    if (!next || !(next->GetLength() > 0.0f))
        return nullptr;
    // Joined end to start the facing carries over; joined end to end or start to start it flips,
    // as the next stretch is then run the other way.
    newForward = TrackposInLine(s, next) ? forward : uint8_t(!forward);
    // At a junction set for another leg, next leads back to that leg and not to s, so the strict
    // move is refused.
    if (strict && TrackposAcross(v, next, linkMode) != s)
        return nullptr;
    return next;
}

} // namespace

// Adds d to the distance first and then moves from stretch to stretch until the sum fits. The
// range test also turns away a NaN d. Stretches already crossed stay crossed when a later one
// can't be entered, so after a false the position may have moved.
bool Trackpos::Advance(float d, uint8_t strict, uint32_t linkMode)
{
    TrackStretch* s = GetStretch();
    if (!s || !(d >= -20000.0f && d <= 20000.0f))
        return false;
    distance += d;
    uint8_t newForward = forward;
    while (distance < 0.0f) {
        // The end behind is the start when facing forward, hence the negation. From 3 m, a move of
        // -10 gives -7; with a 50 m stretch behind, that is 43 m along it.
        TrackStretch* next = TrackposEnter(s, !forward, forward, strict, linkMode, newForward);
        if (!next) {
            distance = 0.0f;
            return false;
        }
        distance += next->GetLength();
        forward = newForward;
        stretchId = int32_t(next->GetId());
        s = next;
    }
    float length = s->GetLength();
    // Entered stretches have a length, so this is still the first one and taking d off again
    // restores the distance.
    if (!(length > 0.0f)) {
        distance -= d;
        return false;
    }
    // A distance equal to the length stays on this stretch. At 95 of 100 m, a move of 10 gives 105
    // and so 5 on the next one.
    while (distance > length) {
        TrackStretch* next = TrackposEnter(s, forward != 0, forward, strict, linkMode, newForward);
        if (!next) {
            distance = length;
            return false;
        }
        distance -= length;
        forward = newForward;
        stretchId = int32_t(next->GetId());
        length = next->GetLength();
        s = next;
    }
    return true;
}

Zel::Vector3 Trackpos::GetTangent() const
{
    TrackStretch* s = GetStretch();
    if (!s)
        return Zel::Vector3{};
    CXAutoReference<CachedSpline> spline = s->GetCachedSpline();
    if (!spline)
        return Zel::Vector3{};
    if (forward)
        return spline->GetHorizontalDirectionAt(distance);
    // The spline is measured from the stretch's start, so a backward position is looked up from
    // there and the direction turned round.
    const Zel::Vector3 t = spline->GetHorizontalDirectionAt(s->GetLength() - distance);
    return Zel::Vector3{-t.x, -t.y, -t.z};
}

Zel::Vector3 Trackpos::GetDirection() const
{
    TrackStretch* s = GetStretch();
    if (!s)
        return Zel::Vector3{};
    CXAutoReference<CachedSpline> spline = s->GetCachedSpline();
    if (!spline)
        return Zel::Vector3{};
    if (forward)
        return spline->GetTangentAtDistance(distance);
    // Looked up and turned round as in GetTangent, but with the slope kept in the direction.
    const Zel::Vector3 t = spline->GetTangentAtDistance(s->GetLength() - distance);
    return Zel::Vector3{-t.x, -t.y, -t.z};
}

Zel::Vector3 Trackpos::GetSideOffset(float x) const
{
    Zel::Vector3 t = GetTangent();
    const float h = std::sqrt(t.x * t.x + t.y * t.y);
    if (h > 0.0f)
        t = Zel::Vector3{t.x / h, t.y / h, t.z};
    // The facing turned a quarter to the right in the plane: facing (0, 1), an x of 2 gives (2,
    // 0). A zero tangent gives a zero offset.
    return Zel::Vector3{x * t.y, -x * t.x, 0.0f};
}

float Trackpos::GetCurvature(uint32_t mode) const
{
    Trackpos a = *this;
    // Going back first keeps the metre whole at the edge of the track. At distance 0 with nothing
    // behind, the centred way compares 1 with 0, the other way 0.5 with 0.
    if (mode & 1) {
        a.Advance(-0.5f, 0, mode);
        a.Advance(1.0f, 0, mode);
    } else {
        a.Advance(0.5f, 0, mode);
    }
    Trackpos b = a;
    b.Advance(-1.0f, 0, mode);
    const Zel::Vector3 dA = a.GetTangent();
    const Zel::Vector3 dB = b.GetTangent();
    const WorldCoordinate::Vector gap = a.GetSplineCoordinate().Difference(b.GetSplineCoordinate());
    // The real gap is measured because a move stopped at the edge leaves less than a metre between
    // the two points. The test below also catches a NaN, and two points that coincide.
    const float s = std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z);
    if (!(s >= 0.001f))
        return 0.0f;
    float hx = dA.x, hy = dA.y;
    const float h = std::sqrt(hx * hx + hy * hy);
    if (h > 0.0f) {
        hx /= h;
        hy /= h;
    }
    // Rounding can push the product just past 1, where acos would return NaN.
    const float cosine = std::clamp(dB.x * hx + dB.y * hy, -1.0f, 1.0f);
    float phi = std::acos(cosine);
    // dA to the left of dB: a bend to the left, negative.
    if (dA.x * -dB.y + dA.y * dB.x > 0.0f)
        phi = -phi;
    // A turn of 0.01 radians over a gap of 1 m gives 0.01, the curvature of a 100 m radius.
    return phi / s;
}

float Trackpos::EndRise(int end) const
{
    TrackStretch* s = GetStretch();
    TrackVertex* v = s ? (end ? s->GetEndVertex() : s->GetStartVertex()) : nullptr;
    if (!v || v->ExcludesSuperelevation())
        return 0.0f;
    // Measured facing forward at the very end, with the centred window, so both ends of a stretch
    // use the same sense and a full metre where the track has one.
    const float kappa = Trackpos(cel, s->GetId(), end ? s->GetLength() : 0.0f, 1).GetCurvature(1);
    const float limit = v->GetSuperelevationLimit();
    // A curvature of 0.005 and a degree of 10 make 0.05 radians, cut to the vertex's limit if that
    // is smaller; the sine drops the side it leans to.
    return std::sin(std::fabs(TrackposClampMagnitude(kappa * v->GetSuperelevationDegree(), limit)));
}

float Trackpos::GetHeightAboveSpline() const
{
    TrackStretch* s = GetStretch();
    if (!s || !s->GetStartVertex() || !s->GetEndVertex())
        return 0.3f;
    const float length = s->GetLength();
    const float fraction = length > 0.0f ? distance / length : 0.0f;
    // The share of the way from the start, whichever way the position faces. With rises of 0 and
    // 0.1, a quarter of the way gives 0.325.
    const float u = forward ? fraction : 1.0f - fraction;
    const float riseStart = EndRise(0);
    const float riseEnd = EndRise(1);
    return (riseEnd - riseStart) * u + riseStart + 0.3f;
}

WorldCoordinate Trackpos::GetRaisedWorldCoordinate() const
{
    WorldCoordinate p = GetSplineCoordinate();
    // Without a stretch the coordinate stays all zero instead of being lifted by the default 0.3.
    if (GetStretch())
        p.z += GetHeightAboveSpline();
    return p;
}

float Trackpos::GetBankAngle() const
{
    TrackStretch* s = GetStretch();
    TrackVertex* v0 = s ? s->GetStartVertex() : nullptr;
    TrackVertex* v1 = s ? s->GetEndVertex() : nullptr;
    if (!v0 || !v1)
        return 0.0f;
    const float length = s->GetLength();
    float cS = v0->GetDivergenceLength(int32_t(s->GetId()));
    float cE = v1->GetDivergenceLength(int32_t(s->GetId()));
    // Divergence lengths that would meet or overlap are replaced by 30% of the stretch at each
    // end, which leaves 40% to interpolate over.
    if (cS + cE >= length)
        cS = cE = 0.3f * length;
    const float u = forward ? distance : length - distance;
    const float span = length - cS - cE;
    // Inside a divergence length the value of that end holds. With 20 and 30 m kept off a 100 m
    // stretch, 45 m from the start gives (45 - 20) / 50 = 0.5.
    const float t = span > 0.0f ? std::clamp((u - cS) / span, 0.0f, 1.0f) : 0.0f;
    const auto lerp = [t](float a, float b) { return a + (b - a) * t; };
    const float degree = lerp(v0->GetSuperelevationDegree(), v1->GetSuperelevationDegree());
    const float limit = lerp(v0->GetSuperelevationLimit(), v1->GetSuperelevationLimit());
    const float k0 = Trackpos(cel, s->GetId(), 0.0f, 1).GetCurvature(1);
    const float k1 = Trackpos(cel, s->GetId(), length, 1).GetCurvature(1);
    // The curvature is blended from the two ends and not taken at the position, so the bank
    // changes evenly along the stretch.
    const float bank = TrackposClampMagnitude(lerp(k0, k1) * degree, limit);
    return forward ? -bank : bank;
}

float Trackpos::DistanceTo(Trackpos other, uint8_t ahead, float limit) const
{
    // Stretch ids are looked up in this cell, so a position of another cell can't be compared.
    if (!cel || cel != other.cel)
        return -1.0f;
    Trackpos self = *this;
    // Both positions are turned to face forward so that their distances count from the start.
    // Turning this one also swaps ahead, which keeps the search going the same way along the
    // ground.
    if (!self.forward) {
        self.Reverse();
        ahead = !ahead;
    }
    if (!other.forward)
        other.Reverse();
    TrackStretch* current = self.GetStretch();
    if (!current || !other.GetStretch())
        return -1.0f;
    // On a shared stretch just the direct way counts: a place on the wrong side gives -1, even
    // where a loop would lead round to it.
    if (self.stretchId == other.stretchId) {
        const float r = ahead ? other.distance - self.distance : self.distance - other.distance;
        return r >= 0.0f && r < limit ? r : -1.0f;
    }
    float r = ahead ? current->GetLength() - self.distance : self.distance;
    const std::set<uint32_t>* preferred = cel->GetTrainPathSet();
    for (int steps = 0;; ++steps) {
        if (r >= limit || steps >= kTrackposMaxWalk)
            return -1.0f;
        TrackVertex* v = ahead ? current->GetEndVertex() : current->GetStartVertex();
        if (!v)
            return -1.0f;
        const int32_t currentId = int32_t(current->GetId());
        int32_t nextId = -1;
        if (v->CountLinks() < 3) {
            nextId = v->GetLink(0) == currentId ? v->GetLink(1) : v->GetLink(0);
        } else {
            // At a junction a link in the cell's train path set goes before the way the vertex is
            // set; the first such slot wins.
            for (int slot = 0; slot < 4 && nextId == -1 && preferred; ++slot) {
                const int32_t id = v->GetSlot(slot);
                if (id != -1 && id != currentId && preferred->count(uint32_t(id)))
                    nextId = id;
            }
            if (nextId == -1)
                nextId = v->GetNextLink(currentId, 0);
        }
        TrackStretch* next = nextId != -1 && nextId != currentId ? cel->GetTrackStretch(uint32_t(nextId)) : nullptr;
        if (!next)
            return -1.0f;
        // From here on ahead means towards the end of the current stretch, so it swaps where two
        // stretches meet head to head.
        if (!TrackposInLine(current, next))
            ahead = !ahead;
        current = next;
        // Leaves before the length is added, so r reaches just to the edge of the other's stretch.
        if (next->GetId() == uint32_t(other.stretchId))
            break;
        r += next->GetLength();
    }
    // From 30 of 100 m ahead to 10 on a 40 m stretch: 70 + 10 = 80 when entered at its start, 70 +
    // 30 = 100 when entered at its end.
    r += ahead ? other.distance : current->GetLength() - other.distance;
    return r < limit ? r : -1.0f;
}

float Trackpos::DistanceToTrackEnd(uint8_t ahead, float limit, uint8_t* looped) const
{
    if (looped)
        *looped = 0;
    TrackStretch* start = GetStretch();
    if (!start)
        return 0.0f;
    const float length = start->GetLength();
    float r = ahead ? length - distance : distance;
    // Ahead while facing forward and behind while facing backward both lead to the stretch's end.
    bool towardsEnd = (forward != 0) == (ahead != 0);
    TrackStretch* current = start;
    for (int steps = 0; r < limit && steps < kTrackposMaxWalk; ++steps) {
        TrackVertex* v = towardsEnd ? current->GetEndVertex() : current->GetStartVertex();
        TrackStretch* next = TrackposAcross(v, current, 0);
        // Only a mutual neighbour continues the track.
        if (!next || TrackposAcross(v, next, 0) != current)
            break;
        if (next == start) {
            // Adds the part of the first stretch left out at the beginning. On a ring of 100 and
            // 50 m from distance 30, that is 70 + 50 + 30 = 150.
            r += ahead ? distance : length - distance;
            if (looped)
                *looped = 1;
            return r;
        }
        if (!TrackposInLine(current, next))
            towardsEnd = !towardsEnd;
        const float nextLength = next->GetLength();
        if (nextLength < 0.0f)
            break;
        // The limit is tested before the next step, so the result can exceed it by part of the
        // last stretch.
        r += nextLength;
        current = next;
    }
    return r;
}

uint32_t Trackpos::GetNearerVertex() const
{
    TrackStretch* s = GetStretch();
    if (!s)
        return 0xFFFFFFFFu;
    const float length = s->GetLength();
    const float u = forward ? distance : length - distance;
    return uint32_t(u > length * 0.5f ? s->GetEndVertexId() : s->GetStartVertexId());
}
