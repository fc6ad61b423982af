/*
 * Finds where a side line of one track meets a side line of another, and intersects straight lines
 * in plan. FindOffsetCrossing estimates a distance along each track from the angle between their
 * starts, then refines both by intersecting the tangents at the two side points and moving each
 * distance to that intersection. Piece hints pass from one path lookup to the next within a
 * search.
 */
#include "geometry/TrackCrossing.h"

#include <cfloat>
#include <cmath>

namespace trackcrossing {

constexpr float kHalfPi = 1.5707964f;
constexpr float kMinAngle = 0.061f;
constexpr float kTolerance = 1e-4f;

// The signed angle in plan from b to a, positive counterclockwise.
float SignedAngle(const Zel::Vector3& b, const Zel::Vector3& a)
{
    return std::atan2(b.x * a.y - b.y * a.x, b.x * a.x + b.y * a.y);
}

Zel::Vector3 Sub(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The offset point of a path at s, in A's frame; the tangent there.
Zel::Vector3 OffsetPoint(TrackCrossingPath& path, float s, float offset, const Zel::Vector3& shift,
                         Zel::Vector3& tangent, int32_t& hint)
{
    Zel::Vector3 point;
    Zel::Vector3 normal;
    hint = path.GetPointAt(s, point, hint);
    path.GetSideNormal(s, normal, &tangent, hint);
    return {point.x + offset * normal.x + shift.x, point.y + offset * normal.y + shift.y,
            point.z + offset * normal.z + shift.z};
}

} // namespace trackcrossing

// Coincident points give a zero vector rather than a division by zero, and the first angle test in
// FindOffsetCrossing then turns the pair down.
Zel::Vector3 TrackCrossingPath::GetDirection(float d1, float d2)
{
    Zel::Vector3 a, b;
    GetPointAt(d1, a, -1);
    GetPointAt(d2, b, -1);
    const Zel::Vector3 d = trackcrossing::Sub(b, a);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return length > 0.0f ? Zel::Vector3{d.x / length, d.y / length, d.z / length} : Zel::Vector3{};
}

int32_t TrackCrossingPath::GetSideNormal(float distance, Zel::Vector3& normal, Zel::Vector3* tangent, int32_t hint)
{
    Zel::Vector3 t;
    const int32_t piece = GetTangentAt(distance, t, hint);
    // A tangent of (0, 1, 0) gives (1, 0, 0), the right-hand side; on a slope the normal is
    // shorter than 1, as the tangent's z is dropped.
    normal = {t.y, -t.x, 0.0f};
    if (tangent)
        *tangent = t;
    return piece;
}

int32_t FindOffsetCrossing(TrackCrossingPath& a, const TrackCrossingParams& pa, TrackCrossingPath& b,
                           const TrackCrossingParams& pb, TrackCrossingResult& result)
{
    using namespace trackcrossing;
    const float oA = pa.offset, oB = pb.offset;
    // The negated comparisons turn down NaN as well as zero and negative offsets.
    if (!(oA > 0.0f) || !(oB > 0.0f))
        return 3;
    float theta = SignedAngle(b.GetDirection(0.0f, 8.0f), a.GetDirection(0.0f, 8.0f));
    if (!(theta > 0.0f) || theta >= kHalfPi)
        return 3;
    // Tracks that part slowly are measured again over 16, 24 and 32 metres until the angle is
    // large enough; the floor below then keeps the sine away from zero.
    for (float chord = 16.0f; theta < kMinAngle && chord <= 32.0f; chord += 8.0f)
        theta = SignedAngle(b.GetDirection(0.0f, chord), a.GetDirection(0.0f, chord));
    if (theta < kMinAngle)
        theta = kMinAngle;

    // For equal offsets on straight tracks the side lines meet at offset / tan(theta / 2), which 2
    // * offset / sin(theta) approaches at small angles: offset 1 and theta 0.1 start at about 20
    // metres.
    float sA = oA / (std::sin(theta) / 2.0f);
    float sB = oB / (std::sin(theta) / 2.0f);
    float best = FLT_MAX;
    // B's points in A's frame.
    const WorldCoordinate::CellPair ca = a.GetReferenceCell(), cb = b.GetReferenceCell();
    const Zel::Vector3 shift{CellDifferenceMetres(cb.x, ca.x), CellDifferenceMetres(cb.y, ca.y), 0.0f};
    const Zel::Vector3 none{};
    int32_t hintA = -1, hintB = -1;
    bool stalled = false;
    for (int guard = 0; guard < 1000; ++guard) {
        Zel::Vector3 tA, tB;
        const Zel::Vector3 qA = OffsetPoint(a, sA, oA, none, tA, hintA);
        const Zel::Vector3 qB = OffsetPoint(b, sB, -oB, shift, tB, hintB);
        const float h = tB.y * tA.x - tB.x * tA.y;
        if (h >= -kTolerance && h <= kTolerance)
            break;
        // Solves qA + u tA = qB + v tB in plan; u and v are metres along the unit tangents, so
        // they add straight onto the distances. On curves the result is only nearer, hence the
        // loop.
        const Zel::Vector3 d = Sub(qA, qB);
        const float nextA = sA - (tB.y * d.x - tB.x * d.y) / h;
        const float nextB = sB + (tA.x * d.y - tA.y * d.x) / h;
        Zel::Vector3 ta2, tb2;
        const Zel::Vector3 rA = OffsetPoint(a, nextA, oA, none, ta2, hintA);
        const Zel::Vector3 rB = OffsetPoint(b, nextB, -oB, shift, tb2, hintB);
        const Zel::Vector3 gap = Sub(rA, rB);
        const float p = gap.x * gap.x + gap.y * gap.y + gap.z * gap.z;
        // A step that fails to shrink the gap, or gives NaN, is dropped, so sA and sB stay at the
        // best pair.
        if (!(p < best)) {
            stalled = true;
            break;
        }
        best = p;
        sA = nextA;
        sB = nextB;
        // p is a squared distance, so this stops at a gap of 1 cm.
        if (p <= kTolerance)
            break;
    }
    bool ok = sA <= a.GetTotalLength() && sB <= b.GetTotalLength();
    if (ok && stalled) {
        // A stalled search still counts when the gap is within half the summed widths over
        // cos(theta): widths of 3 and 3 at theta 0.1 allow about 3.02 metres.
        const float limit = (pa.width + pb.width) / std::cos(theta) / 2.0f;
        ok = best <= limit * limit;
    }
    if (!ok) {
        result = TrackCrossingResult{};
        return 3;
    }
    result = TrackCrossingResult{sA, sB, 1};
    return 2;
}

bool IntersectInPlan(const Zel::Vector3& p0, const Zel::Vector3& d1, const Zel::Vector3& p1, const Zel::Vector3& d2,
                     float* u, float* v, Zel::Vector3* point)
{
    const float e = d1.x * d2.y - d2.x * d1.y;
    if (e >= -1e-4f && e <= 1e-4f)
        return false;
    if (!u && !v && !point)
        return true;
    const float dx = p0.x - p1.x, dy = p0.y - p1.y;
    // Lines from (0, 0) along (1, 0) and from (2, -1) along (0, 1) give e = 1, u = 2, v = 1 and
    // the point (2, 0).
    const float uu = -(d2.y * dx - d2.x * dy) / e;
    const float vv = (d1.x * dy - d1.y * dx) / e;
    if (u)
        *u = uu;
    if (v)
        *v = vv;
    if (point)
        *point = {p0.x + uu * d1.x, p0.y + uu * d1.y, p0.z + uu * d1.z};
    return true;
}

void IntersectInPlanEx(const Zel::Vector3& p0, const Zel::Vector3& d1, const Zel::Vector3& p1, const Zel::Vector3& d2,
                       bool* answer, float* u, float* v, Zel::Vector3* point)
{
    const bool hit = IntersectInPlan(p0, d1, p1, d2, u, v, point);
    // The point keeps its old value for parallel lines, so callers must check the answer before
    // using it.
    if (!hit) {
        if (u)
            *u = 0.0f;
        if (v)
            *v = 0.0f;
    }
    if (answer)
        *answer = hit;
}
