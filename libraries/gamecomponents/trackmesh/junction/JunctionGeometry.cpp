/*
 * Works out where the rails of a three-way switch cross, part and give way to its moving blades,
 * and hands the results to the stretches being built. CreateForVertex picks the trunk and orders
 * the legs left before right; Create tests whether they suit and runs the stages: split, span,
 * wing rail, check rail, blade. Later stages read what earlier ones left in m_pair and m_summary,
 * so their order matters, and a stage that ended done or failed just returns that state when
 * called again. RunStages and FillStretchContext then pass states and pointers to a build context.
 */
#include "junction/JunctionGeometry.h"

#include "graph/TrackSpecLookup.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "specs/SplineSpec29.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the direction a quarter clockwise seen from above, so (0, 1, 0) gives (1, 0, 0). The zero
// z keeps offsets level even where the leg climbs.
Zel::Vector3 JunctionSide(const Zel::Vector3& t)
{
    return Zel::Vector3{t.y, -t.x, 0.0f};
}

// A zero vector comes back unchanged instead of being divided by its length, so the result has
// unit length only for non-zero input.
Zel::Vector3 JunctionUnit(const Zel::Vector3& v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0.0f ? Zel::Vector3{v.x / len, v.y / len, v.z / len} : v;
}

// A null stretch, a missing cell or lookup and an unknown track type all count as not procedural.
// The marks are read only after the lookup has succeeded.
bool JunctionIsProcedural(const TrackStretch* stretch)
{
    const TrackSpecLookup* specs = stretch && stretch->GetWorldCel() ? stretch->GetWorldCel()->GetTrackSpecLookup() : nullptr;
    TrackSpecMarks marks;
    return specs && specs->FindTrackSpec(stretch->GetTrackKUID(), marks) && marks.procedural;
}

// A point of a leg brought into another leg's cell.
Zel::Vector3 JunctionInCell(const Zel::Vector3& p, const TrackLegPath& from, const TrackLegPath& to)
{
    return Zel::Vector3{p.x + CellDifferenceMetres(from.GetCellX(), to.GetCellX()),
                        p.y + CellDifferenceMetres(from.GetCellY(), to.GetCellY()), p.z};
}

} // namespace

// Signed angle from u to v: positive when v lies counter-clockwise of u seen from above, so (1, 0,
// 0) to (0, 1, 0) gives +pi/2. The size is the full angle in space and the sign comes from z
// alone. The vectors need not be unit length, and atan2 stays accurate for the small angles
// between switch legs, where acos would not.
float JunctionAngle(const Zel::Vector3& u, const Zel::Vector3& v)
{
    const Zel::Vector3 c{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float size = std::atan2(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), u.x * v.x + u.y * v.y + u.z * v.z);
    return c.z < 0.0f ? -size : size;
}

// Solves A + u*a = B + v*b in plan. With A = (0, 0), a = (1, 0), B = (2, -1), b = (0, 1) it gives
// u = 2, v = 1, the point (2, 0). The results are multiples of the direction vectors, so they are
// distances only when those have unit length. For nearly parallel lines it returns false and
// leaves u and v as they were.
bool IntersectLines2D(const Zel::Vector3& A, const Zel::Vector3& a, const Zel::Vector3& B, const Zel::Vector3& b, float& u,
                      float& v)
{
    const float k = a.x * b.y - b.x * a.y;
    if (std::fabs(k) <= 1e-4f)
        return false;
    u = -(b.y * (A.x - B.x) - b.x * (A.y - B.y)) / k;
    v = (a.x * (A.y - B.y) - a.y * (A.x - B.x)) / k;
    return true;
}

// The blade turns about its end until a point one blade length away has moved by a chord of one
// flangeway: theta = 2 asin(flangeway / 2 / length). The result is theta as a fraction of
// 0.08726647 rad, held to 0..1. A flangeway of 0.05 and a length of 2 give a ratio of 0.0125,
// theta 0.025 and position 0.286.
float BladeMaxPosition(float flangeway, float bladeLength)
{
    const float ratio = (flangeway * 0.5f) / bladeLength;
    // The ratio may already be infinite or not a number for a zero length; testing the length here
    // keeps it out of asin, which also has no result above 1.
    if (!(bladeLength > 0.0f) || ratio > 1.0f)
        return 0.0f;
    const float theta = 2.0f * std::asin(ratio);
    return std::clamp(theta / 0.08726647f, 0.0f, 1.0f);
}

// Finds the point at distance x along the leg, then moves it o sideways: to the right of travel,
// or to the left when f is set. A negative o goes to the opposite side. The point stays in the
// leg's own cell, and the returned index can serve as the hint of a later call.
int32_t LegOffsetPoint(TrackLegPath& leg, bool f, float x, float o, Zel::Vector3& point, Zel::Vector3* side,
                       Zel::Vector3* tangent, int32_t hint)
{
    const int32_t n = leg.GetPosition(x, point, hint);
    const Zel::Vector3 t = leg.GetTangent(x, n);
    if (tangent)
        *tangent = t;
    const float c = f ? -1.0f : 1.0f;
    const Zel::Vector3 s = JunctionSide(t);
    const Zel::Vector3 sv{c * s.x, c * s.y, c * s.z};
    if (side)
        *side = sv;
    point = Zel::Vector3{point.x + o * sv.x, point.y + o * sv.y, point.z + o * sv.z};
    return n;
}

// Turns a rail's side as seen along the leg into a side of the stretch lying at that distance. A
// reversed segment swaps the two: side 0 gives 1 on a forward segment and 0 on a reversed one. A
// missing leg or segment gives 1.
int32_t RailSideOfCut(const JunctionGeometry::RailLeg& rail, float distance)
{
    TrackLegPath* leg = rail.junction ? rail.junction->GetLeg(int(rail.leg)) : nullptr;
    if (!leg)
        return 1;
    const TrackLegPath::Segment* s = leg->GetSegment(leg->FindSegment(distance));
    if (s && ((s->reversed && rail.side == 0) || (!s->reversed && rail.side == 1)))
        return 0;
    return 1;
}

// Finds the distances c and d at which the first leg's right gauge line meets the second's left
// one. It starts from straight chords, then repeatedly intersects the tangents at the current
// points and moves s and t to where these meet. The first leg must leave to the left of the
// second. c and d are written only on success.
int32_t FindGaugeLineCrossing(TrackLegPath& first, const TrackDimensions& a, TrackLegPath& second,
                              const TrackDimensions& b, float& c, float& d)
{
    // Gauge points: the first leg's offset to its right, the second's to its left.
    const auto gaugeA = [&](float s, Zel::Vector3* t) {
        Zel::Vector3 p;
        LegOffsetPoint(first, false, s, a.halfGauge, p, nullptr, t);
        return p;
    };
    const auto gaugeB = [&](float s, Zel::Vector3* t) {
        Zel::Vector3 p;
        LegOffsetPoint(second, true, s, b.halfGauge, p, nullptr, t);
        // The second leg may be held in another cell; without this shift the two points could not
        // be subtracted.
        return JunctionInCell(p, second, first);
    };
    // Chords over a short reach say little about legs that part slowly, so the reach grows from 8
    // in steps of 8 up to 32 while the angle stays under 0.061 rad.
    float reach = 8.0f;
    Zel::Vector3 chordA = first.GetDirection(0.0f, reach), chordB = second.GetDirection(0.0f, reach);
    float alpha = JunctionAngle(chordB, chordA);
    while (std::fabs(alpha) < 0.061f && reach < 32.0f) {
        reach += 8.0f;
        chordA = first.GetDirection(0.0f, reach);
        chordB = second.GetDirection(0.0f, reach);
        alpha = JunctionAngle(chordB, chordA);
    }
    // A zero or negative angle means that the legs do not part in the expected order. The negated
    // form also refuses an angle that is not a number.
    if (!(alpha > 0.0f && alpha < 1.5707964f))
        return kJunctionFailed;
    float s = 0.0f, t = 0.0f, u = 0.0f, v = 0.0f;
    if (!IntersectLines2D(gaugeA(0.0f, nullptr), chordA, gaugeB(0.0f, nullptr), chordB, u, v))
        return kJunctionFailed;
    // Both chords are laid from the gauge points at distance 0, so u and v are themselves the
    // first estimates of the distances.
    s = u;
    t = v;
    float gap = 0.0f;
    bool grew = false;
    float previous = 3.4e38f;
    for (int step = 0; step < 32; ++step) {
        Zel::Vector3 tA, tB;
        const Zel::Vector3 pA = gaugeA(s, &tA), pB = gaugeB(t, &tB);
        const Zel::Vector3 g{pA.x - pB.x, pA.y - pB.y, 0.0f};
        // The gap is a squared distance in plan, so the limit of 1e-4 below stands for a distance
        // of 0.01.
        gap = g.x * g.x + g.y * g.y;
        if (gap >= previous) {
            grew = true;
            break;
        }
        previous = gap;
        if (gap <= 1e-4f || !IntersectLines2D(pA, tA, pB, tB, u, v))
            break;
        s += u;
        t += v;
    }
    // The tangent steps are not bounded, so a crossing before the vertex or past the end of either
    // leg is refused here.
    if (s < 0.0f || t < 0.0f || s > first.GetLength() || t > second.GetLength())
        return kJunctionFailed;
    // When the gap stopped shrinking, the result is still taken if the points lie within the mean
    // rail width divided by cos(alpha). With two widths of 0.07 and a small angle that is about
    // 0.07.
    if (grew && std::sqrt(gap) > (a.railWidth + b.railWidth) / (2.0f * std::cos(alpha)))
        return kJunctionFailed;
    c = s;
    d = t;
    return kJunctionDone;
}

// Returns null in two ways. A missing stretch, a path that is too short or a track that is not
// procedural leaves unsuitable false; legs whose shape does not fit set it to true. Once the legs
// have passed, the geometry is returned even if a later stage fails, and the stage states tell
// which parts can be used.
std::unique_ptr<JunctionGeometry> JunctionGeometry::Create(TrackVertex& vertex, TrackStretch* trunk, TrackStretch* first,
                                                           TrackStretch* second, const TrackDimensions& dims,
                                                           bool& unsuitable, const JunctionGeometryAt& junctionAt)
{
    unsuitable = false;
    if (!trunk || !first || !second)
        return nullptr;
    auto trunkPath = std::make_unique<TrackLegPath>(&vertex, trunk, 0, 1.5f);
    auto firstPath = std::make_unique<TrackLegPath>(&vertex, first, 1, 1.5f);
    auto secondPath = std::make_unique<TrackLegPath>(&vertex, second, 3, 1.5f);
    if (trunkPath->GetLength() < 1.5f || firstPath->GetLength() < 1.5f || secondPath->GetLength() < 1.5f ||
        !JunctionIsProcedural(trunk) || !JunctionIsProcedural(first) || !JunctionIsProcedural(second))
        return nullptr;
    float c = 0.0f, d = 0.0f;
    if (FindGaugeLineCrossing(*firstPath, dims, *secondPath, dims, c, d) != kJunctionDone) {
        unsuitable = true;
        return nullptr;
    }
    // The angle is taken again over the 5 units past the crossing, because curved legs may meet
    // there at another angle than they have at the vertex.
    const float alpha = JunctionAngle(secondPath->GetDirection(d, d + 5.0f), firstPath->GetDirection(c, c + 5.0f));
    // A near-parallel pair would reach along the whole track: refuse it first.
    if (!(alpha >= 0.05f)) {
        unsuitable = true;
        return nullptr;
    }
    // The halves cancel, leaving c + sleeperLength / sin(alpha): how far along the leg the shared
    // sleepers may reach. A length of 2.6 at 0.1 rad adds about 26. The sine in the divisor is why
    // small angles are refused first.
    const float reachA = c + (0.5f * dims.sleeperLength) / (0.5f * std::sin(alpha));
    const float reachB = d + (0.5f * dims.sleeperLength) / (0.5f * std::sin(alpha));
    const auto proceduralUpTo = [](TrackLegPath& leg, float reach) {
        const int32_t last = leg.FindSegment(reach);
        if (last < 0)
            return false;
        // Starts at segment 1, as the leg's first stretch was tested above.
        for (int32_t i = 1; i <= last; ++i)
            if (const TrackLegPath::Segment* s = leg.GetSegment(i); s && !JunctionIsProcedural(s->stretch))
                return false;
        return true;
    };
    const Zel::Vector3 trunkAway = trunkPath->GetDirection(0.0f, 2.0f);
    // The trunk's path runs away from the vertex. Negated, its direction is that of travel through
    // the vertex into the legs and can be compared with theirs.
    const Zel::Vector3 t{-trunkAway.x, -trunkAway.y, -trunkAway.z};
    // Refuses legs that bend too sharply. Length divided by the difference of two unit directions
    // approximates the radius of the curve, and each one must reach about 15: with D = 5,
    // directions differing by 0.3 give 16.7 and pass, while 0.4 gives 12.5 and fails. Equal
    // directions count as straight. The first test compares the leg's start with the trunk, the
    // others look at 2D, 3D and 4D; D is a quarter of the reach, so the last falls at its end.
    const auto gentle = [&t](TrackLegPath& leg, float D) {
        const Zel::Vector3 v0 = leg.GetDirection(0.0f, D);
        const auto ratio = [](float length, const Zel::Vector3& a, const Zel::Vector3& b) {
            const float diff = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
            return diff > 0.0f ? length / diff : 3.4e38f;
        };
        if (!(ratio(D * 0.5f, v0, t) > 15.0f))
            return false;
        Zel::Vector3 previous = v0;
        for (int k = 2; k <= 4; ++k) {
            const Zel::Vector3 vk = leg.GetTangent(float(k) * D);
            if (ratio(D, vk, previous) < 15.0f)
                return false;
            previous = vk;
        }
        return true;
    };
    if (!proceduralUpTo(*firstPath, reachA) || !proceduralUpTo(*secondPath, reachB) || !gentle(*firstPath, reachA * 0.25f) ||
        !gentle(*secondPath, reachB * 0.25f)) {
        unsuitable = true;
        return nullptr;
    }
    std::unique_ptr<JunctionGeometry> j(new JunctionGeometry(vertex, std::move(trunkPath), std::move(firstPath),
                                                             std::move(secondPath)));
    // SplitStage fills the cuts that SpanStage needs, and SpanStage the summary that the wing rail
    // and blade stages read. The check rail stage takes its splines from the wing rails, so it
    // comes after them.
    j->SplitStage(c, d, dims);
    if (j->SpanStage(dims, junctionAt) == kJunctionDone)
        j->WingRailStage(dims);
    j->CheckRailStage();
    j->BladeStage(dims);
    return j;
}

// Each rail leg stores a pointer to this object, and build contexts are later given pointers to
// its members, so the geometry has to stay at one address for as long as they are in use.
JunctionGeometry::JunctionGeometry(TrackVertex& vertex, std::unique_ptr<TrackLegPath> trunk, std::unique_ptr<TrackLegPath> first,
                                   std::unique_ptr<TrackLegPath> second)
    : m_cel(vertex.GetWorldCel()), m_vertexId(vertex.GetId()), m_trunk(std::move(trunk))
{
    m_legs[0] = std::move(first);
    m_legs[1] = std::move(second);
    m_railLegs[0] = RailLeg{this, 0, 0, 0};
    m_railLegs[1] = RailLeg{this, 1, 0, 1};
}

// Lets go of things in order: partners first, then the chunks that name the legs, then the legs
// and the trunk.
JunctionGeometry::~JunctionGeometry()
{
    // Chunks handed between joined switches name both switches' legs: the
    // partners go too.
    const std::vector<uint32_t> partners = std::move(m_partners);
    // The list was moved into a local, so the loop does not depend on the member while partners
    // are being dropped. Each partner is looked up by id again, since its vertex may be gone, and
    // this object does not drop itself.
    for (uint32_t id : partners)
        if (TrackVertex* v = m_cel ? m_cel->GetTrackVertex(id) : nullptr)
            if (v->GetJunctionGeometry() != this)
                v->DropJunctionGeometry();
    for (auto& list : m_sideLists)
        list.clear();
    for (auto& spline : m_sleeperSplines)
        if (spline) {
            // The chunks are emptied before the reference is given up, so that a spline still held
            // elsewhere keeps none that name these legs.
            spline->chunks.clear();
            spline.Reset();
        }
    ReleaseLegs();
    if (m_trunk)
        m_trunk->Clear();
    ClearSafePointers();
}

// Ignores its own vertex and ids already listed, so the destructor visits each partner once.
void JunctionGeometry::AddPartner(uint32_t vertexId)
{
    if (vertexId != m_vertexId && std::find(m_partners.begin(), m_partners.end(), vertexId) == m_partners.end())
        m_partners.push_back(vertexId);
}

// Leaves both slots null. Stages that have not finished check for this and fail.
void JunctionGeometry::ReleaseLegs()
{
    for (auto& leg : m_legs)
        if (leg) {
            leg->Clear();
            leg.reset();
        }
}

// Compares addresses only. After ReleaseLegs a null path would match an empty slot, so callers
// must rule out null first, as FillStretchContext does.
int32_t JunctionGeometry::FindLeg(const TrackLegPath* path) const
{
    for (int i = 0; i < 2; ++i)
        if (m_legs[size_t(i)].get() == path)
            return i;
    return -1;
}

// Takes the crossing found by FindGaugeLineCrossing and derives the crossing angle, the lengths
// measured along the rails and one cut for each leg. The first result is final: later calls return
// it whatever dims they bring.
int32_t JunctionGeometry::SplitStage(float c, float d, const TrackDimensions& dims)
{
    if (m_splitState == kJunctionDone || m_splitState == kJunctionFailed)
        return m_splitState;
    // Set to failed up front, so each early return below reports failure without setting it again.
    // The wing rail and blade stages do the same.
    m_splitState = kJunctionFailed;
    TrackLegPath* first = m_legs[0].get();
    TrackLegPath* second = m_legs[1].get();
    if (!(dims.flangeway > 0.0f) || !(dims.halfGauge > 0.0f) || !(dims.railWidth > 0.0f) || !first || !second)
        return m_splitState;
    Pair& pair = m_pair;
    pair.splitA = c;
    pair.splitB = d;
    if (c == 0.0f && d == 0.0f)
        return m_splitState;
    Zel::Vector3 P1, P2, Q1, Q2, tau1, tau2;
    LegOffsetPoint(*first, false, c, dims.halfGauge, P1, nullptr, &tau1);
    LegOffsetPoint(*second, true, d, dims.halfGauge, P2, nullptr, &tau2);
    // P1 and P2 are the same crossing seen from each leg. They are brought into the second leg's
    // cell and averaged to even out what the search left between them.
    const Zel::Vector3 P1inB = JunctionInCell(P1, *first, *second);
    pair.splitPoint = WorldCoordinate(second->GetCellX(), second->GetCellY(), (P1inB.x + P2.x) * 0.5f,
                                      (P1inB.y + P2.y) * 0.5f, (P1inB.z + P2.z) * 0.5f, false);
    LegOffsetPoint(*second, true, d + dims.railWidth, dims.halfGauge, Q2);
    LegOffsetPoint(*first, false, c + dims.railWidth, dims.halfGauge, Q1);
    // The direction of each gauge line is measured over one rail width past the crossing, which
    // follows the line itself and not the leg's centre.
    const Zel::Vector3 d2 = JunctionUnit(Zel::Vector3{Q2.x - P2.x, Q2.y - P2.y, Q2.z - P2.z});
    const Zel::Vector3 d1 = JunctionUnit(Zel::Vector3{Q1.x - P1.x, Q1.y - P1.y, Q1.z - P1.z});
    const float alpha = JunctionAngle(d2, d1);
    if (!(alpha >= 0.05f))
        return m_splitState;
    // A band crossed at an angle is longer along the crossing line by 1 / sin(alpha). At 0.1 rad a
    // rail width of 0.07 becomes 0.70 and a flangeway of 0.05 becomes 0.50.
    pair.railWidthAlong = dims.railWidth / std::sin(alpha);
    pair.flangewayAlong = dims.flangeway / std::sin(alpha);
    pair.cosAngle = std::cos(alpha);
    // Builds one leg's cut: a line through the point, running along the other leg's gauge line,
    // and the range of distances it covers on this leg. The point lies half a rail width forward
    // along the other line and half a flangeway back along its own, both in their lengthened form.
    const auto cut = [&](TrackCutRecord& r, const Zel::Vector3& P, const Zel::Vector3& dOther, const Zel::Vector3& dOwn,
                         const Zel::Vector3& across, const Zel::Vector3& tau, float split, const TrackLegPath& leg,
                         const RailLeg& rail) {
        const Zel::Vector3 point{P.x + 0.5f * pair.railWidthAlong * dOther.x - 0.5f * pair.flangewayAlong * dOwn.x,
                                 P.y + 0.5f * pair.railWidthAlong * dOther.y - 0.5f * pair.flangewayAlong * dOwn.y,
                                 P.z + 0.5f * pair.railWidthAlong * dOther.z - 0.5f * pair.flangewayAlong * dOwn.z};
        r.point = WorldCoordinate(leg.GetCellX(), leg.GetCellY(), point.x, point.y, point.z, false);
        r.across = across;
        r.along = dOther;
        const float k = std::clamp(tau.x * dOther.x + tau.y * dOther.y + tau.z * dOther.z, -1.0f, 1.0f);
        r.first = split - pair.flangewayAlong;
        // k is the cosine between the leg's tangent and the cut line, clamped because rounding can
        // push it past 1. With a split at 20, a lengthened flangeway of 0.5 and k = 0.995, the cut
        // covers 19.5 to 20.4975.
        r.second = split + k * pair.flangewayAlong;
        r.side = RailSideOfCut(rail, split - pair.flangewayAlong);
    };
    // The across vectors are the other leg's direction turned left for the first leg and right for
    // the second. Each thus points to the side on which its own leg leaves.
    cut(pair.cuts[0], P1, d2, d1, Zel::Vector3{-d2.y, d2.x, 0.0f}, tau1, c, *first, m_railLegs[0]);
    cut(pair.cuts[1], P2, d1, d2, Zel::Vector3{d1.y, -d1.x, 0.0f}, tau2, d, *second, m_railLegs[1]);
    m_splitState = kJunctionDone;
    return m_splitState;
}

namespace {

// A state that is neither done nor failed lets a stage run again.
bool JunctionIsFinal(int32_t state)
{
    return state == kJunctionDone || state == kJunctionFailed;
}

// A cut's point (normalised when it is not yet) in the leg's cell.
Zel::Vector3 JunctionCutPointIn(const TrackCutRecord& cut, const TrackLegPath& leg)
{
    // Works on a copy, so the cut record keeps its point as it was stored.
    WorldCoordinate p = cut.point;
    p.NormaliseIfNeeded();
    return Zel::Vector3{p.x + CellDifferenceMetres(p.cellX, leg.GetCellX()), p.y + CellDifferenceMetres(p.cellY, leg.GetCellY()),
                        p.z};
}

Zel::Vector3 JunctionOffset(const Zel::Vector3& p, const Zel::Vector3& v, float k)
{
    return Zel::Vector3{p.x + v.x * k, p.y + v.y * k, p.z + v.z * k};
}

// The turn about a blade's end that moves its full-width point by one
// flangeway; negative when the blade is too short to have one.
float JunctionBladeThrow(float flangeway, float bladeLength)
{
    // The same angle as in BladeMaxPosition, but neither scaled nor clamped. A negative result
    // marks the impossible case, which BladeMaxPosition's 0 could not be told from a blade that
    // does not move.
    const float ratio = (flangeway * 0.5f) / bladeLength;
    if (!(bladeLength > 0.0f) || !(ratio <= 1.0f))
        return -1.0f;
    return 2.0f * std::asin(ratio);
}

} // namespace

// Lays out the sleepers shared by the legs and fills m_summary, which the rail and blade stages
// need. An unfinished split is passed on as it stands, so the stage stays open to a later call
// unless the split has failed.
int32_t JunctionGeometry::SpanStage(const TrackDimensions& dims, const JunctionGeometryAt& junctionAt)
{
    if (JunctionIsFinal(m_spanState))
        return m_spanState;
    if (m_splitState != kJunctionDone) {
        m_spanState = m_splitState;
        return m_spanState;
    }
    m_spanState = BuildSleeperSpans(m_legs[0].get(), 0.0f, m_legs[1].get(), 0.0f, m_pair, dims, m_spans, m_summary, junctionAt)
                      ? kJunctionDone
                      : kJunctionFailed;
    // Reached once for each geometry, because the final state returns early above; the sleeper
    // splines are therefore not created again.
    if (m_spanState == kJunctionDone)
        CreateCustomSleeperSplines(*this);
    return m_spanState;
}

// Describes the two wing rails by their nose at the crossing and their far end. It needs the
// distances SpanStage put in m_summary, and a separation start of 0 counts as none found.
int32_t JunctionGeometry::WingRailStage(const TrackDimensions& dims)
{
    if (JunctionIsFinal(m_wingRailState))
        return m_wingRailState;
    m_wingRailState = kJunctionFailed;
    TrackLegPath* first = m_legs[0].get();
    TrackLegPath* second = m_legs[1].get();
    if (!(dims.halfGauge > 0.0f) || !(dims.railWidth > 0.0f) || !(dims.flangeway > 0.0f) || !first || !second)
        return m_wingRailState;
    JunctionWingRail& wa = m_pair.wings[0];
    JunctionWingRail& wb = m_pair.wings[1];
    wa.splitDistance = m_summary.splitA;
    wa.separationStart = m_summary.separationStartA;
    wb.splitDistance = m_summary.splitB;
    wb.separationStart = m_summary.separationStartB;
    if (wa.separationStart == 0.0f || wb.separationStart == 0.0f || !(wa.splitDistance < wa.separationStart) ||
        !(wb.splitDistance < wb.separationStart))
        return m_wingRailState;
    wa.legSpline = first->BuildSpline();
    wb.legSpline = second->BuildSpline();
    if (!wa.legSpline || !wb.legSpline)
        return m_wingRailState;
    const TrackCutRecord& ca = m_pair.cuts[0];
    const TrackCutRecord& cb = m_pair.cuts[1];
    // Stepping back from the other leg's cut point cancels its half rail width and completes its
    // half flangeway. The nose of the first wing rail therefore lies on the second leg's gauge
    // line, one lengthened flangeway before the crossing, expressed in the first leg's cell; the
    // second mirrors it.
    wa.nose = JunctionOffset(JunctionOffset(JunctionCutPointIn(cb, *first), ca.along, -0.5f * m_pair.flangewayAlong), cb.along,
                             -0.5f * m_pair.railWidthAlong);
    wb.nose = JunctionOffset(JunctionOffset(JunctionCutPointIn(ca, *second), cb.along, -0.5f * m_pair.flangewayAlong),
                             ca.along, -0.5f * m_pair.railWidthAlong);
    // Centre line of a rail whose face stands one flangeway inside the gauge line. With 0.7175,
    // 0.05 and 0.07 the offset is 0.6325.
    const float o = dims.halfGauge - dims.flangeway - dims.railWidth * 0.5f;
    const Zel::Vector3 north{0.0f, 1.0f, 0.0f};
    Zel::Vector3 side;
    LegOffsetPoint(*first, false, wa.separationStart, o, wa.end, &side);
    // The angle runs from +y to the sideways direction, not to the direction of travel: a first
    // leg heading along +y gives -pi/2.
    wa.endAngle = JunctionAngle(north, side);
    LegOffsetPoint(*second, true, wb.separationStart, o, wb.end, &side);
    wb.endAngle = JunctionAngle(north, side);
    m_wingRailState = kJunctionDone;
    return m_wingRailState;
}

// Gathers what the check rails need from the earlier stages and calculates nothing new. If neither
// of those has failed but one is unfinished, the state goes back to not started and a later call
// tries again.
int32_t JunctionGeometry::CheckRailStage()
{
    if (JunctionIsFinal(m_checkRailState))
        return m_checkRailState;
    if (m_spanState != kJunctionDone || m_wingRailState != kJunctionDone) {
        m_checkRailState =
            m_spanState == kJunctionFailed || m_wingRailState == kJunctionFailed ? kJunctionFailed : kJunctionNotStarted;
        return m_checkRailState;
    }
    JunctionCheckRail& ka = m_pair.checks[0];
    JunctionCheckRail& kb = m_pair.checks[1];
    ka.legSpline = m_pair.wings[0].legSpline;
    ka.separationEnd = m_summary.separationEndA;
    ka.mirrorDistance = m_summary.mirrorA;
    kb.legSpline = m_pair.wings[1].legSpline;
    kb.separationEnd = m_summary.separationEndB;
    kb.mirrorDistance = m_summary.mirrorB;
    // A distance of 0 stands for a value that was not found, so it fails the stage.
    const bool ok = ka.legSpline && kb.legSpline && ka.separationEnd != 0.0f && kb.separationEnd != 0.0f &&
                    m_railLegs[0].junction && m_railLegs[1].junction && m_pair.wings[0].splitDistance != 0.0f &&
                    m_pair.wings[1].splitDistance != 0.0f;
    m_checkRailState = ok ? kJunctionDone : kJunctionFailed;
    return m_checkRailState;
}

// Finds where each blade reaches its full width, how far it can turn and how far the stretcher
// moves. Blade 0 lies on the first leg and blade 1 on the second; each also keeps the other leg's
// spline, because it closes against that leg's rail.
int32_t JunctionGeometry::BladeStage(const TrackDimensions& dims)
{
    if (JunctionIsFinal(m_bladeState))
        return m_bladeState;
    m_bladeState = kJunctionFailed;
    TrackLegPath* first = m_legs[0].get();
    TrackLegPath* second = m_legs[1].get();
    if (!(dims.sleeperGap > 0.0f) || !(dims.halfGauge > 0.0f) || !(dims.railWidth > 0.0f) || !(dims.flangeway > 0.0f) ||
        !first || !second)
        return m_bladeState;
    Blade& onFirst = m_blades[0];
    Blade& onSecond = m_blades[1];
    onFirst.side = 1;
    onSecond.side = 0;
    if (!(m_summary.bladeEndA > 0.0f) || !(m_summary.bladeEndB > 0.0f))
        return m_bladeState;
    const CXAutoReference<CachedSpline> firstSpline = first->BuildSpline();
    const CXAutoReference<CachedSpline> secondSpline = second->BuildSpline();
    onSecond.spline = secondSpline;
    onSecond.cellX = second->GetCellX();
    onSecond.cellY = second->GetCellY();
    onSecond.otherSpline = firstSpline;
    onSecond.otherCellX = first->GetCellX();
    onSecond.otherCellY = first->GetCellY();
    onSecond.start = 0.0f;
    onSecond.end = m_summary.bladeEndA;
    onFirst.spline = firstSpline;
    onFirst.cellX = first->GetCellX();
    onFirst.cellY = first->GetCellY();
    onFirst.otherSpline = secondSpline;
    onFirst.otherCellX = second->GetCellX();
    onFirst.otherCellY = second->GetCellY();
    onFirst.start = 0.0f;
    onFirst.end = m_summary.bladeEndB;

    // The second leg's blade: where its outer face meets the first leg's gauge line.
    float a = m_summary.bladeEndA * 0.5f;
    float b = m_summary.bladeEndB * 0.5f;
    // Here a positive offset is to the right on both legs, and both points come back in the first
    // leg's cell so that they can be intersected.
    const auto pointOf = [&](TrackLegPath& leg, float x, float offset, Zel::Vector3& tangent) {
        Zel::Vector3 p, side;
        LegOffsetPoint(leg, false, x, offset, p, &side, &tangent);
        return JunctionInCell(p, leg, *first);
    };
    // Three rounds of intersecting lines refine a and b. The first uses chords over the whole
    // blade, since the tangents at a rough guess could lead far off; the next two use tangents. If
    // the lines are nearly parallel, the estimate stays where it is.
    for (int step = 0; step < 3; ++step) {
        Zel::Vector3 T0, T1;
        const Zel::Vector3 P = pointOf(*first, a, -dims.halfGauge, T0);
        const Zel::Vector3 Q = pointOf(*second, b, -(dims.halfGauge + dims.railWidth), T1);
        const Zel::Vector3 dirP = step == 0 ? first->GetDirection(0.0f, onFirst.end) : T0;
        const Zel::Vector3 dirQ = step == 0 ? second->GetDirection(0.0f, onSecond.end) : T1;
        float u = 0.0f, v = 0.0f;
        if (!IntersectLines2D(P, dirP, Q, dirQ, u, v))
            u = v = 0.0f;
        a += u;
        b += v;
    }
    onSecond.fullWidthDistance = b;
    onSecond.otherDistance = a;
    {
        Zel::Vector3 T0, T1;
        // The mirrored case on the right: the first leg's outer rail face against the second leg's
        // gauge line. The distances just found are a close enough start for a single step.
        const Zel::Vector3 R = pointOf(*first, a, dims.halfGauge + dims.railWidth, T0);
        const Zel::Vector3 S = pointOf(*second, b, dims.halfGauge, T1);
        float u = 0.0f, v = 0.0f;
        if (!IntersectLines2D(R, T0, S, T1, u, v))
            u = v = 0.0f;
        onFirst.fullWidthDistance = a + u;
        onFirst.otherDistance = b + v;
    }
    // The length from the full-width point to the blade's end, which is the part that turns. The
    // full-width point has to lie strictly between 0 and the end.
    const float w1 = onSecond.end - onSecond.fullWidthDistance;
    const float w0 = onFirst.end - onFirst.fullWidthDistance;
    if (!(onSecond.fullWidthDistance > 0.0f) || !(onFirst.fullWidthDistance > 0.0f) || !(w1 > 0.0f) || !(w0 > 0.0f))
        return m_bladeState;
    const float theta1 = JunctionBladeThrow(dims.flangeway, w1);
    const float theta0 = JunctionBladeThrow(dims.flangeway, w0);
    // A blade shorter than half the flangeway has no throw.
    if (theta1 < 0.0f || theta0 < 0.0f)
        return m_bladeState;
    onSecond.maxPosition = BladeMaxPosition(dims.flangeway, w1);
    onFirst.maxPosition = BladeMaxPosition(dims.flangeway, w0);
    m_stretcher.spline = firstSpline;
    m_stretcher.cellX = first->GetCellX();
    m_stretcher.cellY = first->GetCellY();
    // The stretcher sits a quarter of a sleeper gap along the first leg, clear of a sleeper at the
    // vertex: a gap of 0.6 puts it at 0.15.
    m_stretcher.position = dims.sleeperGap * 0.25f;
    if (!onFirst.spline || !onSecond.spline || !m_stretcher.spline)
        return m_bladeState;
    const float lengths = ((onSecond.end - onSecond.start) + (onFirst.end - onFirst.start)) * 0.5f;
    // Twice the mean blade length times the mean throw angle, held to 0..1. Blades of length 5
    // turning 0.02 rad give 5 * 0.02 * 2 = 0.2.
    m_stretcher.maxPosition = std::clamp(lengths * ((theta1 + theta0) * 0.5f) * 2.0f, 0.0f, 1.0f);
    m_bladeState = kJunctionDone;
    return m_bladeState;
}


namespace {

// The unit direction from the vertex 2 m (at most half the stretch) along a
// linked stretch, flat.
Zel::Vector3 JunctionLeavingDirection(TrackVertex& vertex, TrackStretch& stretch)
{
    const float length = stretch.GetLength();
    // Half the length keeps the sample on a short stretch: one of length 3 is sampled at 1.5.
    const float d = std::fmin(2.0f, length * 0.5f);
    const bool atStart = stretch.GetStartVertexId() == int32_t(vertex.GetId());
    const WorldCoordinate p = stretch.PointAtDistanceFromStart(atStart ? d : length - d);
    const WorldCoordinate::Vector v = p.Difference(vertex.GetPosition());
    return JunctionUnit(Zel::Vector3{float(v.x), float(v.y), 0.0f});
}

bool JunctionDimensionsOfSpec(const TrackStretch& stretch, TrackDimensions& dims)
{
    // The reference is held in a local while track points into what it refers to. dims is written
    // only when the function returns true.
    SpecReference spec = GetSplineSpecByKUID(stretch.GetTrackKUID());
    const auto* track = spec.As<SplineSpec29ProceduralTrack>();
    if (!track || track->GetDimensions().state != kJunctionDone)
        return false;
    dims = track->GetDimensions();
    return true;
}

std::unique_ptr<TrackJunctionGeometryRecord> JunctionMakeForVertex(TrackVertex& vertex, bool& unsuitable)
{
    return JunctionGeometry::CreateForVertex(vertex, unsuitable, JunctionDimensionsOfSpec);
}

} // namespace

// Needs a vertex with exactly three links and a known trunk; the two other slots become the legs.
// Null with unsuitable false means that it did not get as far as judging their shape.
std::unique_ptr<JunctionGeometry> JunctionGeometry::CreateForVertex(TrackVertex& vertex, bool& unsuitable,
                                                                    const DimensionsOf& dimensionsOf)
{
    unsuitable = false;
    WorldCel* cel = vertex.GetWorldCel();
    if (!cel || vertex.CountLinks() != 3)
        return nullptr;
    const int32_t trunkId = vertex.GetTrunk();
    TrackStretch* trunk = trunkId == -1 ? nullptr : cel->GetTrackStretch(uint32_t(trunkId));
    TrackStretch* legs[2] = {nullptr, nullptr};
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const int32_t id = vertex.GetSlot(i);
        if (id != -1 && id != trunkId && n < 2)
            legs[n++] = cel->GetTrackStretch(uint32_t(id));
    }
    if (!trunk || !legs[0] || !legs[1])
        return nullptr;
    // The first leg leaves to the left of the second.
    if (JunctionAngle(JunctionLeavingDirection(vertex, *legs[1]), JunctionLeavingDirection(vertex, *legs[0])) < 0.0f)
        std::swap(legs[0], legs[1]);
    TrackDimensions dims;
    // The dimensions of the left leg, taken after the swap, serve for the whole switch.
    if (!dimensionsOf || !dimensionsOf(*legs[0], dims))
        return nullptr;
    // Shared sleepers go on along the legs of a switch the legs run into.
    const JunctionGeometryAt next = [](TrackVertex& far) {
        // Creates the far switch's geometry if need be, so building one switch can set off
        // building the next. A record of another type gives null.
        return dynamic_cast<JunctionGeometry*>(far.EnsureJunctionGeometry());
    };
    return Create(vertex, trunk, legs[0], legs[1], dims, unsuitable, next);
}

void JunctionGeometry::InstallVertexMaker()
{
    TrackVertex::SetJunctionGeometryMaker(JunctionMakeForVertex);
}

// Reports every stage to the context and builds the custom sleepers. Split, blade and rail states
// are filled in even when the spans fail, so those parts can still be used. Unfinished rails are
// reported as failed.
int32_t JunctionGeometry::RunStages(const TrackDimensions& dims, JunctionBuildContext& context,
                                    const JunctionGeometryAt& junctionAt)
{
    const int32_t span = SpanStage(dims, junctionAt);
    context.splitState = m_splitState;
    context.bladeState = m_bladeState;
    context.railsState = m_wingRailState == kJunctionDone && m_checkRailState == kJunctionDone ? kJunctionDone : kJunctionFailed;
    if (span != kJunctionDone) {
        context.sleeperState = kJunctionFailed;
        context.chairState = kJunctionFailed;
        return kJunctionFailed;
    }
    context.sleeperState = BuildCustomSleepers(*this, dims);
    if (context.sleeperState != kJunctionDone)
        return kJunctionFailed;
    context.chairState = kJunctionDone;
    return kJunctionDone;
}

// Tells one stretch which parts of the switch fall on it. Call it after RunStages, whose states in
// the context decide what is filled in. The context receives pointers into this object, so it must
// not be used after the geometry is gone; the stretch itself may gain cut records.
int32_t JunctionGeometry::FillStretchContext(TrackStretch& stretch, const TrackDimensions& dims,
                                             JunctionBuildContext& context) const
{
    // Each end is handled separately, since the two may lie on legs of different switches.
    for (int e = 0; e < 2; ++e) {
        TrackLegPath* path = stretch.GetLegPath(e);
        const int32_t n = stretch.GetLegPathIndex(e);
        if (!path || n < 0 || path->GetLeg() < 1 || path->GetLeg() > 3)
            continue;
        // Only the ends led to this switch's legs.
        const int32_t j = FindLeg(path);
        const TrackLegPath::Segment* seg = path->GetSegment(n);
        if (j < 0 || !seg || !(seg->length > 0.0f))
            continue;
        context.junction[e] = this;
        const float e0 = seg->startDistance;
        const float len = seg->length;
        const float e1 = e0 + len;
        context.segmentStart[e] = e0;
        context.segmentEnd[e] = e1;

        if (context.bladeState == kJunctionDone) {
            // The blades and the stretcher go to the stretch at the start of the first leg alone,
            // so they are not built once per leg.
            if (j == 0 && e0 == 0.0f) {
                context.blades[e][0] = &m_blades[0];
                context.blades[e][1] = &m_blades[1];
                context.stretcher[e] = &m_stretcher;
                context.hasBlades[e] = m_blades[0].spline && m_blades[1].spline ? 1 : 0;
            }
            // The blade replaces the first leg's right rail and the second's left one. A reversed
            // segment swaps right and left as seen along the stretch.
            const bool right = (j == 0) != seg->reversed;
            float* range = right ? context.rightRail : context.leftRail;
            const float g = j == 0 ? m_blades[0].end : m_blades[1].end;
            if (e1 <= g) {
                range[0] = 0.0f;
                range[1] = 0.0f;
            } else if (e0 < g) {
                // The blade covers the first h of the segment, so the fixed rail is trimmed there,
                // as a fraction of its length. With e0 = 0, a length of 20 and g = 5 the rail
                // starts at 0.25, or ends at 0.75 when reversed. fmin and fmax keep a tighter trim
                // made for the other end.
                const float h = g - e0;
                if (seg->reversed)
                    range[1] = std::fmin(range[1], (len - h) / len);
                else
                    range[0] = std::fmax(range[0], h / len);
            }
        }

        if (context.splitState != kJunctionDone)
            continue;
        const int side = j == int32_t(m_pair.firstLeg) ? 0 : 1;
        const TrackCutRecord& cut = m_pair.cuts[side];
        const auto within = [e0, e1](float x) { return x >= e0 && x <= e1; };
        if (within(cut.first) || within(cut.second)) {
            TrackCutRecord copy = cut;
            // Converts leg distances into distances along the stretch. For a segment from 10 to
            // 30, a cut of 14 to 15 becomes 4 to 5, or 15 to 16 when reversed; the ends trade
            // places so that first stays the smaller.
            copy.first = seg->reversed ? e1 - cut.second : cut.first - e0;
            copy.second = seg->reversed ? e1 - cut.first : cut.second - e0;
            // Drawn again, the stretch keeps one copy of each cut.
            std::vector<TrackCutRecord> kept;
            stretch.CollectCutRecords(copy.side, copy.first, 0.0f, kept, 64);
            // Exact comparison is enough, because the same cut on the same segment goes through
            // the same arithmetic.
            const bool known = std::any_of(kept.begin(), kept.end(), [&copy](const TrackCutRecord& r) {
                return r.first == copy.first && r.second == copy.second;
            });
            if (!known)
                stretch.AddCutRecord(copy);
        }
        // Chosen by cut.first, the distance at which RailSideOfCut worked out the side, so the
        // side matches the segment that gets the rail.
        if (within(cut.first) && m_wingRailState == kJunctionDone && m_checkRailState == kJunctionDone)
            context.railLegs.push_back(&m_railLegs[size_t(side)]);
    }
    if (context.sleeperState == kJunctionDone) {
        RegularSleeperRange range;
        ComputeRegularSleeperRange(stretch, dims, range);
        // Without a change, plainStart and plainEnd keep the values the caller gave them.
        if (range.changed) {
            context.plainStart = range.start;
            context.plainEnd = range.end;
        }
        context.customSleepersNeeded = range.hasOwned ? 1 : 0;
        context.customSleepers = std::move(range.owned);
        context.junctionChairsNeeded = range.hasAll ? 1 : 0;
        context.junctionChairs = std::move(range.all);
    }
    return kJunctionDone;
}

// Finds the switch that a stretch's end leads to, passing through vertices that merely join two
// stretches. An end of the track, or a vertex with more than three links, gives null.
JunctionGeometry* FindJunctionFromEnd(TrackStretch& stretch, int end)
{
    WorldCel* cel = stretch.GetWorldCel();
    if (!cel)
        return nullptr;
    // Already on a leg of a switch: that switch.
    if (TrackLegPath* path = stretch.GetLegPath(end); path && stretch.GetLegPathIndex(end) >= 0 && path->GetLeg() >= 0 &&
                                                       path->GetLeg() <= 3 && path->GetStartVertex())
        if (auto* j = dynamic_cast<JunctionGeometry*>(path->GetStartVertex()->GetJunctionGeometry()))
            return j;
    TrackStretch* current = &stretch;
    TrackVertex* vertex = end == 0 ? stretch.GetStartVertex() : stretch.GetEndVertex();
    // The limit of 16 vertices also ends the walk on a closed loop that does not come back to the
    // starting stretch.
    for (int step = 0; step < 16 && vertex; ++step) {
        const int links = vertex->CountLinks();
        // The geometry is created here if the vertex has none yet; the result is null if it cannot
        // be made.
        if (links == 3)
            return dynamic_cast<JunctionGeometry*>(vertex->EnsureJunctionGeometry());
        if (links != 2)
            return nullptr;
        TrackStretch* next = nullptr;
        for (int i = 0; i < 4 && !next; ++i) {
            const int32_t id = vertex->GetSlot(i);
            if (id != -1 && uint32_t(id) != current->GetId())
                next = cel->GetTrackStretch(uint32_t(id));
        }
        // Coming back to the first stretch means the track is a loop without a switch.
        if (!next || next == &stretch)
            return nullptr;
        vertex = next->GetOtherVertex(vertex);
        current = next;
    }
    return nullptr;
}
