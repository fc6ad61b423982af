// The geometry of a track stretch: end directions, the Hermite curve, its
// cached spline and length, and the cut records that go with them.

#include "graph/TrackBridge.h"
#include "graph/GroundVertexRect.h"
#include "graph/TrackGroundShaper.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackStretchSpatialNode.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "math/CXBuildHundredths.h"
#include "math/ZelFastInvSqrt.h"

#include <algorithm>
#include <cmath>

namespace {

Zel::Vector3 StretchVec(const WorldCoordinate::Vector& v)
{
    return Zel::Vector3{v.x, v.y, v.z};
}

// Multiplying q by its inverse root gives the root: for (3, 4, 0), q is 25 and 25 * 0.2 = 5. A
// zero vector fails the q > 0 test and yields 0, so the inverse root is never asked for at zero;
// callers that divide by the result check it first.
float StretchVecLength(const Zel::Vector3& v)
{
    const float q = v.x * v.x + v.y * v.y + v.z * v.z;
    return q > 0.0f ? q * Zel::FastInvSqrt(q) : 0.0f;
}

// Normalised only when longer than 0.1 m (short vectors stay as they are).
Zel::Vector3 StretchNormaliseLong(const Zel::Vector3& v)
{
    const float len = StretchVecLength(v);
    return len > 0.1f ? Zel::Vector3{v.x / len, v.y / len, v.z / len} : v;
}

// The build numbers compare in hundredths.
bool StretchBuildAtLeast(float build, float than)
{
    return CXBuildHundredths(build) >= CXBuildHundredths(than);
}

} // namespace

// Puts the stretch back to the state in which the next EnsureGeometry computes everything anew.
// The length of -1 marks "not known", and clearing m_geometry drops both the ends-current and the
// built flag. The cut records go too, because their positions are distances along the curve that
// is being given up.
void TrackStretch::ResetGeometry()
{
    m_length = -1.0f;
    m_geometry = 0;
    m_direction[0] = m_direction[1] = Zel::Vector3{};
    m_cuts.clear();
    DropSpline();
    // The leaf's rectangle follows the curve.
    m_node->InvalidateBounds();
    m_node->Reinsert();
    // A mesh laid along the old curve is built again.
    QueueForRebuild();
}

// The spline is reference counted, so another holder may keep it alive after this stretch lets go.
// Detaching first keeps it from holding on to an owner that no longer uses it.
void TrackStretch::DropSpline()
{
    if (m_spline) {
        m_spline->DetachOwner(this);
        m_spline.Reset();
    }
}

// The comparison matters: a notice about an earlier spline must not throw away the one that has
// replaced it.
void TrackStretch::OnCachedSplineDiscarded(CachedSpline* spline)
{
    if (m_spline.Get() == spline)
        m_spline.Reset();
}

// Decides which of two stretches dictates the direction where they meet. The result is 1 when the
// other ranks higher, 2 when this one does, 3 for a tie, a null or the stretch itself, and 0 when
// both report special track. The first level at which the two differ decides: if only this one has
// a parent bridge but only the other is scenery track, scenery is tested earlier and the result is
// 1.
int TrackStretch::CompareOwnership(const TrackStretch* other) const
{
    if (!other || other == this)
        return 3;
    const auto ranks = [](const TrackStretch* s, int level) {
        switch (level) {
        case 0:
            return (s->m_flags & 0x0200) != 0; // the owner reports its track special
        case 1:
            return (s->m_flags & kFlagSceneryTrack) != 0;
        case 2:
            return s->m_parentBridge != -1;
        default:
            return (s->m_flags & 0x0020) != 0; // straight
        }
    };
    if (ranks(this, 0) && ranks(other, 0))
        return 0;
    for (int level = 0; level < 4; ++level) {
        const bool a = ranks(this, level), b = ranks(other, level);
        if (a != b)
            return b ? 1 : 2;
    }
    return 3;
}

// Brings the ends, the curve and the length up to date, in that order, since each is computed from
// the one before.
void TrackStretch::EnsureGeometry()
{
    UpdateEndVertices();
    if (m_geometry & kGeometryBuilt)
        return;
    // Set before the work, not after: GetCachedSpline calls back into this method while the flag
    // is clear, and the two would recurse without end.
    m_geometry |= kGeometryBuilt;
    BuildSpline();
    // The length is the spline's: the last of its arc-length samples.
    CXAutoReference<CachedSpline> spline = GetCachedSpline();
    const float length = spline ? spline->GetLength() : 0.0f;
    m_length = std::isfinite(length) ? length : 0.0f;
}

// Fixes the reference cell and the end directions, without building the curve. A neighbour calls
// this to borrow a direction, so it must stay usable on its own.
void TrackStretch::UpdateEndVertices()
{
    if (m_geometry & kGeometryEndsCurrent)
        return;
    // Set ahead of the computation so that a neighbour reaching back here through its own ends
    // returns at once.
    m_geometry |= kGeometryEndsCurrent;
    if (TrackVertex* start = GetStartVertex()) {
        WorldCoordinate p = start->GetPosition();
        // Normalised on a copy, so the cell pair is the one the start point really lies in while
        // the vertex itself is not altered. Curve points are later stored relative to this cell.
        p.NormaliseIfNeeded();
        m_referenceCell[0] = p.cellX;
        m_referenceCell[1] = p.cellY;
    }
    ComputeEndDirections();
}

// Both directions point from their vertex into the stretch, so on a straight stretch they are
// opposite to each other. The passes run from weakest to strongest: a default from the
// neighbouring positions, squaring, directions lent by higher-ranking neighbours, then scenery
// attachment axes. Each later pass overwrites what it applies to, so their order is part of the
// result.
void TrackStretch::ComputeEndDirections()
{
    m_geometry |= kGeometryComputingEnds;
    TrackVertex* ends[2] = {GetStartVertex(), GetEndVertex()};
    if (!ends[0] || !ends[1]) {
        m_geometry &= uint8_t(~kGeometryComputingEnds);
        return;
    }
    TrackSpecMarks marks;
    const bool junctionSpec = (m_flags & kFlagPlainEnds) == 0 && GetTrackSpecMarks(marks) &&
                              StretchBuildAtLeast(marks.build, 3.9f);
    const int32_t self = int32_t(GetId());
    for (int end = 0; end < 2; ++end) {
        TrackVertex* here = ends[end];
        // With three or more links the vertex's own tangent is used in place of an average over
        // the neighbours. It is negated to match the inward sense of m_direction.
        if (junctionSpec && here->CountLinks() >= 3) {
            const Zel::Vector3 t = StretchVec(here->GetTangent(self));
            m_direction[end] = Zel::Vector3{-t.x, -t.y, -t.z};
            continue;
        }
        const WorldCoordinate averaged = here->GetOppositeAverage(self, this);
        const Zel::Vector3 u = StretchNormaliseLong(StretchVec(ends[1 - end]->GetPosition().Difference(here->GetPosition())));
        // u runs along the chord to the other end and v carries on the line from the averaged
        // neighbour position through this vertex. With u = (1, 0, 0) and v = (0, 1, 0) the sum (1,
        // 1, 0) becomes about (0.707, 0.707, 0), halfway between them. A v shorter than 0.1 m is
        // not scaled up, so it hardly turns the result.
        const Zel::Vector3 v = StretchNormaliseLong(StretchVec(here->GetPosition().Difference(averaged)));
        m_direction[end] = StretchNormaliseLong(Zel::Vector3{u.x + v.x, u.y + v.y, u.z + v.z});
    }
    if (m_flags & 0x0008)
        SquareEnds();
    // Neighbours that rank higher lend this end their own direction.
    for (int end = 0; end < 2; ++end) {
        TrackVertex* here = ends[end];
        const uint8_t mySide = here->GetLinkSide(self);
        Zel::Vector3 sum;
        int contributions = 0;
        for (int slot = 0; slot < 4; ++slot) {
            const int32_t id = here->GetSlot(slot);
            // Links on this stretch's own side of the vertex are passed over; only track that
            // continues across the vertex can lend a direction.
            if (id == -1 || id == self || here->GetLinkSide(id) == mySide || !m_cel)
                continue;
            TrackStretch* other = m_cel->GetTrackStretch(uint32_t(id));
            // Only a result of 1, the other ranking higher, counts. A neighbour that is still
            // computing its ends is left out, as its directions are not final and asking for them
            // would lead back here.
            if (!other || CompareOwnership(other) != 1 || (other->m_geometry & kGeometryComputingEnds))
                continue;
            other->UpdateEndVertices();
            // The neighbour's direction at the shared vertex is entry 0 if it starts here and
            // entry 1 if it ends here. It points into the neighbour, hence the minus signs below:
            // a lone neighbour with (-1, 0, 0) gives this end (1, 0, 0).
            const Zel::Vector3 d = other->m_direction[other->GetStartVertexId() == int32_t(here->GetId()) ? 0 : 1];
            sum = Zel::Vector3{sum.x + d.x, sum.y + d.y, sum.z + d.z};
            ++contributions;
        }
        if (contributions > 0)
            m_direction[end] = Zel::Vector3{-sum.x / float(contributions), -sum.y / float(contributions),
                                            -sum.z / float(contributions)};
    }
    // At a scenery object's attachment point the track leaves along the
    // point's axis, whichever way runs into this stretch.
    for (int end = 0; end < 2; ++end) {
        TrackVertex* here = ends[end];
        for (int i = 0; TrackObject* o = here->GetSceneryObject(i); ++i) {
            float axis[3] = {0, 0, 0};
            if (!o->GetAttachedVertexDirection(*here, axis))
                continue;
            // Only the sign of the product with the chord is used, so u needs no normalising. With
            // axis (0, 1, 0) and u = (3, -10, 0) the product is -10 and the end takes (0, -1, 0).
            // The first object that supplies an axis settles the end.
            const Zel::Vector3 u = StretchVec(ends[1 - end]->GetPosition().Difference(here->GetPosition()));
            const float sign = axis[0] * u.x + axis[1] * u.y + axis[2] * u.z < 0.0f ? -1.0f : 1.0f;
            m_direction[end] = Zel::Vector3{sign * axis[0], sign * axis[1], sign * axis[2]};
            break;
        }
    }
    m_geometry &= uint8_t(~kGeometryComputingEnds);
}

// Snaps an end's horizontal heading to an axis or a diagonal. An end that meets another stretch of
// the same track asset keeps its direction, so that a run of such stretches can bend smoothly.
void TrackStretch::SquareEnds()
{
    TrackVertex* ends[2] = {GetStartVertex(), GetEndVertex()};
    for (int end = 0; end < 2; ++end) {
        TrackVertex* here = ends[end];
        bool sameSpecNeighbour = false;
        for (int slot = 0; slot < 4 && here && m_cel; ++slot) {
            const int32_t id = here->GetSlot(slot);
            if (id == -1 || id == int32_t(GetId()))
                continue;
            if (TrackStretch* other = m_cel->GetTrackStretch(uint32_t(id)))
                sameSpecNeighbour = sameSpecNeighbour || other->GetTrackKUID() == GetTrackKUID();
        }
        if (sameSpecNeighbour)
            continue;
        Zel::Vector3 d = m_direction[end];
        const float len = StretchVecLength(d);
        if (len <= 0.0f)
            continue;
        d = Zel::Vector3{d.x / len, d.y / len, d.z / len};
        // Measured on the unit vector: (0.8, 0.6, 0) differs by 0.2 and becomes the diagonal
        // (0.707, 0.707, 0), while (0.95, 0.31, 0) differs by 0.64 and loses its y part. The axis
        // cases are not scaled back to unit length.
        if (std::fabs(std::fabs(d.x) - std::fabs(d.y)) < 0.4f) {
            d.x = d.x < 0.0f ? -1.0f : 1.0f;
            d.y = d.y < 0.0f ? -1.0f : 1.0f;
            const float l2 = StretchVecLength(d);
            d = Zel::Vector3{d.x / l2, d.y / l2, d.z / l2};
        } else if (std::fabs(d.x) < std::fabs(d.y)) {
            d.x = 0.0f;
        } else {
            d.y = 0.0f;
        }
        m_direction[end] = d;
    }
}

// Relies on UpdateEndVertices having set the reference cell and directions. A missing cell or
// vertex, or a span above kMaxSpan, leaves a single point in place of a curve.
void TrackStretch::BuildSpline()
{
    DropSpline();
    TrackVertex* a = GetStartVertex();
    TrackVertex* b = GetEndVertex();
    if (!m_cel || !a || !b) {
        m_curve.InitPoint(Zel::Vector3{});
        return;
    }
    const WorldCoordinate reference(m_referenceCell[0], m_referenceCell[1], 0.0f, 0.0f, 0.0f, true);
    const Zel::Vector3 p0 = StretchVec(a->GetPosition().Difference(reference));
    const Zel::Vector3 p1 = StretchVec(b->GetPosition().Difference(reference));
    const float d = StretchVecLength(Zel::Vector3{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z});
    // Written as a negation so that a NaN distance also takes this branch.
    if (!(d <= float(kMaxSpan))) {
        m_curve.InitPoint(Zel::Vector3{});
        return;
    }
    // Tangents are scaled by the chord length d. The second one is negated because m_direction[1]
    // points back into the stretch while the curve runs out of it. For a straight 20 m stretch
    // along x, the directions (1, 0, 0) and (-1, 0, 0) both give the tangent (20, 0, 0).
    const Zel::Vector3 t0{d * m_direction[0].x, d * m_direction[0].y, d * m_direction[0].z};
    const Zel::Vector3 t1{-d * m_direction[1].x, -d * m_direction[1].y, -d * m_direction[1].z};
    m_curve.InitHermite(p0, t0, p1, t1);
}

// Creates the spline on demand from m_curve, so one that was discarded comes back without the ends
// being computed again. When the geometry is not built, EnsureGeometry calls this method again and
// fills m_spline on the way.
CXAutoReference<CachedSpline> TrackStretch::GetCachedSpline()
{
    if (!(m_geometry & kGeometryBuilt)) {
        EnsureGeometry();
        return m_spline;
    }
    if (!m_spline) {
        m_spline = CachedSpline::Make(m_cel ? m_cel->GetSplineList() : nullptr, this);
        m_spline->BuildFromSegment(m_curve, false);
    }
    return m_spline;
}

float TrackStretch::GetLength()
{
    EnsureGeometry();
    return m_length < 0.0f ? 0.0f : m_length;
}

// Distances outside the stretch are clamped: on 30 m of track, 45 gives the point at 30. The
// spline's point is relative to the reference cell and may lie beyond it, so the coordinate is
// normalised before it is returned.
WorldCoordinate TrackStretch::PointAtDistanceFromStart(float fromStart)
{
    EnsureGeometry();
    if (!GetStartVertex() || !GetEndVertex() || m_length <= 0.0f)
        return WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f, true);
    CXAutoReference<CachedSpline> spline = GetCachedSpline();
    const Zel::Vector3 p = spline->GetPositionAtDistance(std::clamp(fromStart, 0.0f, m_length));
    WorldCoordinate at(m_referenceCell[0], m_referenceCell[1], p.x, p.y, p.z, false);
    at.Normalise();
    return at;
}

bool TrackStretch::CollectCutRecords(int32_t side, float start, float length, std::vector<TrackCutRecord>& out,
                                     size_t room) const
{
    bool found = false;
    const float end = start + length;
    for (const TrackCutRecord& r : m_cuts) {
        // The limit applies to the whole of out, including what the caller already had in it: with
        // 6 entries and room for 8, at most two are added.
        if (out.size() >= room)
            break;
        if (r.side != side)
            continue;
        if ((r.first >= start && r.first <= end) || (r.second >= start && r.second <= end)) {
            out.push_back(r);
            found = true;
        }
    }
    return found;
}

bool TrackStretch::IsReversedFrom(const TrackVertex* vertex)
{
    if (!vertex)
        return false;
    EnsureGeometry();
    const WorldCoordinate start = PointAtDistanceFromStart(0.0f);
    const WorldCoordinate::Vector d = vertex->GetPosition().Difference(start);
    return std::fabs(d.x) > 0.01f || std::fabs(d.y) > 0.01f || std::fabs(d.z) > 0.01f;
}

void TrackStretch::AttachLegPath(const TrackVertex* entered, TrackLegPath* path, int32_t index)
{
    // End 1 is chosen only if the path enters at the end vertex and the two vertices differ. A
    // null vertex, or a stretch that closes on itself, uses end 0.
    const int end = entered && int32_t(entered->GetId()) == m_vertex[1] && m_vertex[0] != m_vertex[1] ? 1 : 0;
    m_legPath[end] = path;
    m_legIndex[end] = index;
}

void TrackStretch::DetachLegPath(const TrackLegPath* path)
{
    for (int end = 0; end < 2; ++end)
        if (m_legPath[end] == path) {
            m_legPath[end] = nullptr;
            m_legIndex[end] = -1;
            m_cuts.clear();
            return;
        }
}

// Shapes the ground at one sample per metre and returns how many samples the shaper accepted. A
// length of 12.5 gives 13 samples, at 0 to 12 m; a zero length still gives one.
int32_t TrackStretch::FlattenGround(GroundUndoHistory* undo)
{
    EnsureGeometry();
    TrackGroundShaper* shaper = m_cel ? m_cel->GetGroundShaper() : nullptr;
    const float length = GetLength();
    if (!shaper || !(length >= 0.0f))
        return 0;
    // Stretches with a fixed height or raised track bring the ground to the track's own height;
    // others put it kFlattenDepth lower.
    const bool exact = (m_flags & (kFlagFixedHeight | kFlagRaised)) != 0;
    const int32_t samples = int32_t(std::floor(length)) + 1;
    WorldBox changed;
    int32_t shaped = 0;
    for (int32_t i = 0; i < samples; ++i) {
        const Trackpos at(m_cel, GetId(), std::min(float(i), length), 1);
        const WorldCoordinate sample = at.GetSplineCoordinate();
        const float target = exact ? sample.z : sample.z - kFlattenDepth;
        shaped += shaper->ShapeTrackSample(sample, target, at.GetDirection(), 1.0f, kFlattenRadius, undo, changed) ? 1 : 0;
    }
    if (changed.IsEmpty())
        return shaped;
    // The ends take the new ground too, wherever the box lies.
    for (TrackVertex* v : {GetStartVertex(), GetEndVertex()})
        if (v)
            v->FollowGround();
    m_cel->InvalidateGridRect(GroundVertexRect::OfBox(changed));
    shaper->GroundShaped(changed);
    return shaped;
}
