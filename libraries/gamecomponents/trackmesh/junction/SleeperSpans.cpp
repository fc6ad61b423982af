/*
 * Walks two diverging legs of a switch side by side, one sleeper pitch at a time, and cuts the
 * stretch they share into spans for the sleepers lying under both. Both legs are measured against
 * a straight reference line built midway between them; a sleeper stands square to that line, and
 * its ends on each leg come from crossing the sleeper line with the leg's tangent. The walk pushes
 * one span up to the split, then steps on until the facing rails are far enough apart for separate
 * sleepers, a leg ends, or a step fails. At a further switch it changes to that switch's inner leg
 * and builds a new reference. Afterwards the first span and the separation distances yield the
 * summary of blade end and mirrored point.
 */
#include "junction/SleeperSpans.h"

#include "junction/JunctionGeometry.h"
#include "junction/TrackLegPath.h"

#include <algorithm>
#include <cmath>

namespace SleeperSpansMath {

Zel::Vector3 Add(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return Zel::Vector3{a.x + b.x, a.y + b.y, a.z + b.z};
}

Zel::Vector3 Sub(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return Zel::Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
}

Zel::Vector3 Mul(const Zel::Vector3& a, float k)
{
    return Zel::Vector3{a.x * k, a.y * k, a.z * k};
}

float Dot(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Zel::Vector3 Unit(const Zel::Vector3& v)
{
    const float len = std::sqrt(Dot(v, v));
    return len > 0.0f ? Mul(v, 1.0f / len) : v;
}

float Distance2D(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The tangent turned a quarter clockwise seen from above, so positive offsets lie to the right of
// travel. The height is dropped without rescaling, which leaves the vector shorter than one on a
// gradient.
Zel::Vector3 SideOf(const Zel::Vector3& t)
{
    return Zel::Vector3{t.y, -t.x, 0.0f};
}

// Expects unit vectors. Rounding can push their dot product just past 1, where acos gives no
// number; a NaN passes through the clamp and is caught in AngleOf.
float ClampedCos(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return std::clamp(Dot(a, b), -1.0f, 1.0f);
}

// The angle of a clamped cosine; 0 for a cosine that is not a number.
float AngleOf(float c)
{
    const float a = std::acos(c);
    return std::isnan(a) ? 0.0f : a;
}

Zel::Vector3 ReferencePoint(const SleeperReferenceSpline& r, float d)
{
    return r.spline ? r.spline->GetPositionAtDistance(d) : Zel::Vector3{};
}

Zel::Vector3 ReferenceTangent(const SleeperReferenceSpline& r, float d)
{
    return r.spline ? r.spline->GetTangentAtDistance(d) : Zel::Vector3{1.0f, 1.0f, 1.0f};
}

// A leg's offset into the reference's frame.
Zel::Vector3 CellShift(int16_t cx, int16_t cy, const SleeperReferenceSpline& r)
{
    return Zel::Vector3{CellDifferenceMetres(cx, r.cellX), CellDifferenceMetres(cy, r.cellY), 0.0f};
}

// A leg's cosine below which a sleeper line meets it too obliquely to be
// measured along it (offsets divide by the cosine).
constexpr float kSleeperSpansMinCos = 0.1f;

} // namespace SleeperSpansMath

// Fits whole sleepers, each with one gap, into the length and scales them so that they fill it
// exactly. With a gap of 0.4, a width of 0.25 and a length of 6.7, k is 10 and n is 11; unscaled
// these would need 7.15, so both scales fall below 1.
SleeperCount ComputeSleeperCount(float length, const TrackDimensions& dims)
{
    const float G = dims.sleeperGap;
    const float W = dims.sleeperWidth;
    SleeperCount out;
    const int32_t k = int32_t((length - G) / (G + W) + 0.5f);
    int32_t n = k + 1;
    // A negative length would give a negative count: one sleeper, no gap.
    if (n <= 0) {
        out.sleepers = 1;
        out.gaps = 0;
    } else {
        out.sleepers = n;
        out.gaps = n;
    }
    n = out.sleepers;
    // The width gives way by at most 2.5 percent and the gaps take up the rest. In the example
    // 0.836 is clamped to 0.975, so the gap scale becomes (6.7 - 2.681) / 4.4 = 0.913, and 11
    // scaled pitches make 6.7 again.
    out.widthScale = std::clamp((length - float(out.gaps) * G) / (float(n) * W), 0.975f, 1.025f);
    out.gapScale = out.gaps > 0 ? (length - float(n) * W * out.widthScale) / (float(out.gaps) * G) : 1.0f;
    return out;
}

// The hint is read and written: the segment found here is where the next search begins, so a
// caller moving along the leg keeps one hint per leg. Start with -1 when no segment is known.
Zel::Vector3 LegTangentAt(TrackLegPath& leg, float distance, int32_t& hint)
{
    hint = leg.FindSegment(distance, hint);
    return leg.GetTangent(distance, hint);
}

Zel::Vector3 LegSideAt(TrackLegPath& leg, float distance, int32_t& hint)
{
    return SleeperSpansMath::SideOf(LegTangentAt(leg, distance, hint));
}

Zel::Vector3 ReferenceSideAt(const SleeperReferenceSpline& reference, float d)
{
    if (!reference.spline)
        return Zel::Vector3{1.0f, 1.0f, 1.0f};
    return SleeperSpansMath::SideOf(reference.spline->GetTangentAtDistance(d));
}

Zel::Vector3 ReferenceChord(const SleeperReferenceSpline& reference, float d0, float d1)
{
    using namespace SleeperSpansMath;
    return Unit(Sub(ReferencePoint(reference, d1), ReferencePoint(reference, d0)));
}

Zel::Vector3 LegChord(TrackLegPath& leg, float d0, float d1)
{
    return leg.GetDirection(d0, d1);
}

// Legs and reference may lie in different cells, so a leg's point must be shifted by the cell
// difference before it is compared with the reference. The hint has to belong to this leg and
// distance.
Zel::Vector3 LegPointInReference(TrackLegPath& leg, float distance, const SleeperReferenceSpline& reference, int32_t hint)
{
    Zel::Vector3 p;
    leg.GetPosition(distance, p, hint);
    return SleeperSpansMath::Add(p, SleeperSpansMath::CellShift(leg.GetCellX(), leg.GetCellY(), reference));
}

// Takes the leg as straight along its tangent at the guess and solves once, so the result is as
// good as the guess is near. When the lines are almost parallel v stays 0 and the guess itself
// comes back.
float LegCrossing(const SleeperReferenceSpline& reference, float d, const Zel::Vector3& side, TrackLegPath& leg, float guess)
{
    int32_t hint = -1;
    const Zel::Vector3 t = LegTangentAt(leg, guess, hint);
    const Zel::Vector3 L = LegPointInReference(leg, guess, reference, hint);
    float u = 0.0f, v = 0.0f;
    IntersectLines2D(SleeperSpansMath::ReferencePoint(reference, d), side, L, t, u, v);
    return guess + v;
}

float LegCrossing(const SleeperReferenceSpline& reference, float d, TrackLegPath& leg, float guess)
{
    return LegCrossing(reference, d, ReferenceSideAt(reference, d), leg, guess);
}

// How far past its crossing with a leg a sleeper still covers that leg: half its length slanted by
// the angle, plus half its width. The callers pass the cosine of the angle as a. For 0.05 rad, a
// length of 2.6 and a width of 0.25 this is 0.065 + 0.125 = 0.19.
float SleeperReach(float angle, float a, const TrackDimensions& dims)
{
    return std::tan(angle) * dims.sleeperLength * 0.5f + dims.sleeperWidth * 0.5f * a;
}

// The line starts midway between the two leg points and runs along the mean of their chords over
// the next 8 m. It is kept in the first leg's cell, which is why the second leg's point is shifted
// before averaging.
void BuildReferenceLine(TrackLegPath& firstLeg, float a, TrackLegPath& secondLeg, float b, SleeperReferenceSpline& out)
{
    using namespace SleeperSpansMath;
    const Zel::Vector3 chordA = LegChord(firstLeg, a, a + 8.0f);
    const Zel::Vector3 chordB = LegChord(secondLeg, b, b + 8.0f);
    Zel::Vector3 pA, pB;
    firstLeg.GetPosition(a, pA);
    secondLeg.GetPosition(b, pB);
    pB.x += CellDifferenceMetres(secondLeg.GetCellX(), firstLeg.GetCellX());
    pB.y += CellDifferenceMetres(secondLeg.GetCellY(), firstLeg.GetCellY());
    const Zel::Vector3 M = Mul(Add(pA, pB), 0.5f);
    const Zel::Vector3 D = Mul(Add(chordA, chordB), 0.5f);
    CubicSegment segment;
    // Both end tangents equal the direction between the end points, which makes the curve a
    // straight line.
    segment.InitHermite(M, D, Add(M, Mul(D, 8.0f)), D);
    CXAutoReference<CachedSpline> spline = CachedSpline::Make(nullptr, nullptr);
    spline->BuildFromSegment(segment, false);
    out.spline = spline;
    out.cellX = firstLeg.GetCellX();
    out.cellY = firstLeg.GetCellY();
}

namespace {

// One walk along a pair of legs.
class SleeperSpanWalk
{
public:
    enum class StepResult { Plain, LegEvent, Failed };

    // One leg's place in the walk. The tangent, angle and cosine belong to dist and are measured
    // against the reference tangent, so they go stale when either changes. The path is not owned,
    // and finished spans carry the same raw pointer, so the legs must outlive the spans.
    struct Leg
    {
        TrackLegPath* path = nullptr;
        float dist = 0.0f;
        int32_t hint = -1;
        Zel::Vector3 tangent;
        float angle = 0.0f;
        float cos = 1.0f;
    };

    SleeperSpanWalk(const TrackDimensions& dims, std::vector<SleeperSpan>& spans, const JunctionGeometryAt& junctionAt)
        : m_dims(dims), m_spans(spans), m_junctionAt(junctionAt)
    {
    }

    bool Run(TrackLegPath* first, float firstStart, TrackLegPath* second, float secondStart, const JunctionPair& pair,
             LegPairSummary& summary);

private:
    float Pitch() const { return m_dims.sleeperGap + m_dims.sleeperWidth; }
    void Settle(Leg& leg, const Zel::Vector3& T);
    void Push(const SleeperSpan& span);
    SleeperSpan Span(float endA, float endB, float refEnd, int32_t kind) const;
    StepResult Step();
    bool PushLegEnd(int i, int32_t kind);
    bool Reseed(int32_t kind);
    void Summarise(const JunctionPair& pair, LegPairSummary& summary);

    // The dimensions, the span list and the junction lookup are held by reference and must outlive
    // the walk.
    const TrackDimensions& m_dims;
    std::vector<SleeperSpan>& m_spans;
    const JunctionGeometryAt& m_junctionAt;
    SleeperReferenceSpline m_ref;
    // The distance along the current reference of the sleeper line last reached. Reseed sets it
    // back to 0 because a new reference has its own origin.
    float m_cursor = 0.0f;
    Zel::Vector3 m_T{1.0f, 1.0f, 1.0f};
    Leg m_legs[2];
    // Where the last pushed span ended, on the reference and on each leg. Span starts the next one
    // here and Push moves them on, so consecutive spans join without a hole or an overlap.
    float m_lastRef = 0.0f;
    float m_last[2] = {0.0f, 0.0f};
    size_t m_firstSpan = 0;
};

void SleeperSpanWalk::Settle(Leg& leg, const Zel::Vector3& T)
{
    leg.tangent = LegTangentAt(*leg.path, leg.dist, leg.hint);
    leg.cos = SleeperSpansMath::ClampedCos(T, leg.tangent);
    leg.angle = SleeperSpansMath::AngleOf(leg.cos);
}

SleeperSpan SleeperSpanWalk::Span(float endA, float endB, float refEnd, int32_t kind) const
{
    SleeperSpan s;
    s.first = ChunkLegEntry{m_legs[0].path, m_last[0], endA, 0, 0};
    s.second = ChunkLegEntry{m_legs[1].path, m_last[1], endB, 0, 0};
    s.reference = m_ref;
    s.refStart = m_lastRef;
    s.refEnd = refEnd;
    s.kind = kind;
    return s;
}

void SleeperSpanWalk::Push(const SleeperSpan& span)
{
    m_spans.push_back(span);
    m_lastRef = span.refEnd;
    m_last[0] = span.first.end;
    m_last[1] = span.second.end;
}

// Closes the walk's current range at the end of leg i. The length left on that leg is projected
// onto the reference (1.0 m left at a cosine of 0.995 and a cursor of 30 gives q = 30.995), then
// carried over to the other leg, with half a slanted sleeper added.
bool SleeperSpanWalk::PushLegEnd(int i, int32_t kind)
{
    const int j = 1 - i;
    const Leg& ended = m_legs[i];
    const Leg& other = m_legs[j];
    const float q = (ended.path->GetLength() - ended.dist) * ended.cos + m_cursor;
    float ends[2];
    ends[i] = ended.path->GetLength();
    ends[j] = other.dist + (q - m_cursor) / other.cos + std::tan(other.angle) * m_dims.sleeperLength * 0.5f;
    // A span has to gain length on both legs and on the reference. Otherwise nothing is pushed and
    // the caller ends the walk.
    if (!(m_last[0] < ends[0]) || !(m_last[1] < ends[1]) || !(m_lastRef < q))
        return false;
    Push(Span(ends[0], ends[1], q, kind));
    return true;
}

// Moves both legs to the sleeper line one pitch further on. Plain pushes no span; LegEvent means a
// span up to a leg's end was pushed; Failed ends the walk, with a span pushed if a leg stalled.
SleeperSpanWalk::StepResult SleeperSpanWalk::Step()
{
    using namespace SleeperSpansMath;
    const float p = Pitch();
    const float next = m_cursor + p;
    const Zel::Vector3 S = ReferencePoint(m_ref, next);
    const Zel::Vector3 T2 = ReferenceTangent(m_ref, next);
    const Zel::Vector3 N = m_ref.spline ? SideOf(T2) : Zel::Vector3{1.0f, 1.0f, 1.0f};
    // The step works on copies, so when the second leg stalls or ends, the first has not moved
    // either and the closing span is measured from the last line both legs reached.
    Leg moved[2] = {m_legs[0], m_legs[1]};
    for (int i = 0; i < 2; ++i) {
        Leg& leg = moved[i];
        TrackLegPath& path = *leg.path;
        // Closes the range at the last good sleeper line, each leg extended by the slant of a full
        // sleeper but not past its own length. The kind records which leg could not be followed.
        const auto stall = [&] {
            const float endA = std::min(std::tan(m_legs[0].angle) * m_dims.sleeperLength + m_legs[0].dist,
                                        m_legs[0].path->GetLength());
            const float endB = std::min(std::tan(m_legs[1].angle) * m_dims.sleeperLength + m_legs[1].dist,
                                        m_legs[1].path->GetLength());
            Push(Span(endA, endB, m_cursor, i == 0 ? kSpanFirstLegStalled : kSpanSecondLegStalled));
            return StepResult::Failed;
        };
        int32_t hint = leg.hint;
        const float g = m_legs[i].dist + p;
        const float ahead = std::fabs(AngleOf(ClampedCos(T2, LegTangentAt(path, g, hint))));
        // A leg meeting the sleeper line almost along it cannot be followed.
        if (!(std::cos(ahead) >= kSleeperSpansMinCos))
            return stall();
        // A leg at an angle covers more than one pitch between sleeper lines, so the guess is
        // stretched by the cosine: 0.65 at a cosine of 0.8 becomes 0.81. The crossing with the
        // sleeper line then corrects it.
        const float g2 = m_legs[i].dist + p / std::cos(ahead);
        const Zel::Vector3 t = LegTangentAt(path, g2, hint);
        const Zel::Vector3 L = LegPointInReference(path, g2, m_ref, hint);
        float u = 0.0f, v = 0.0f;
        IntersectLines2D(S, N, L, t, u, v);
        const float nd = g2 + v;
        // Each step must move forward on the leg. A crossing at or behind the old distance would
        // give spans running backwards.
        if (!(nd > m_legs[i].dist))
            return stall();
        leg.dist = nd;
        leg.hint = hint;
        leg.tangent = LegTangentAt(path, nd, leg.hint);
        leg.cos = ClampedCos(T2, leg.tangent);
        leg.angle = AngleOf(leg.cos);
        if (!(leg.cos >= kSleeperSpansMinCos))
            return stall();
        // The leg length the slanted sleeper may need beyond its crossing. When less is left, the
        // leg has to be extended or the range closed here.
        const float reach = std::tan(leg.angle) * m_dims.sleeperLength + m_dims.sleeperWidth * 0.5f / leg.cos;
        if (reach >= path.GetLength() - nd) {
            const int32_t end = path.GetEndKind();
            int32_t kind = -1;
            if (end == 1) {
                kind = i == 0 ? kSpanFirstLegDeadEnd : kSpanSecondLegDeadEnd;
            } else {
                // An end of kind 0 is first asked to grow, with half a metre to spare. If the path
                // is still too short, or its end is of a kind other than 0 or 1, the leg counts as
                // ending at a junction.
                if (end == 0)
                    path.EnsureLength(nd + reach + 0.5f);
                if (end != 0 || reach >= path.GetLength() - nd)
                    kind = i == 0 ? kSpanFirstLegJunction : kSpanSecondLegJunction;
            }
            if (kind >= 0)
                return PushLegEnd(i, kind) ? StepResult::LegEvent : StepResult::Failed;
        }
    }
    m_cursor = next;
    m_T = T2;
    m_legs[0] = moved[0];
    m_legs[1] = moved[1];
    return StepResult::Plain;
}

// Carries the walk over into the switch at the ended leg's far vertex. It returns false, before
// changing any state, when there is no such switch or it is not entered through its trunk, which
// is checked by comparing the trunk's first stretch with the leg's last one.
bool SleeperSpanWalk::Reseed(int32_t kind)
{
    using namespace SleeperSpansMath;
    const int ended = kind == kSpanFirstLegJunction ? 0 : 1;
    TrackLegPath* old = m_legs[ended].path;
    TrackVertex* far = old->GetFarVertex();
    const TrackLegPath::Segment* last = old->GetSegment(old->GetSegmentCount() - 1);
    JunctionGeometry* next = far && m_junctionAt && last ? m_junctionAt(*far) : nullptr;
    TrackLegPath* trunk = next ? next->GetTrunk() : nullptr;
    if (!trunk || !next->GetLeg(0) || !next->GetLeg(1) || trunk->GetSegmentCount() == 0 ||
        trunk->GetSegment(0)->stretchId != last->stretchId)
        return false;
    // The first leg leaves to the left of the second, so the ended first leg goes on along the
    // next switch's second leg, and the ended second leg along its first. These are the ones
    // facing the other track.
    TrackLegPath* continued = next->GetLeg(ended == 1 ? 0 : 1);
    // The old reference, point and tangent are saved before BuildReferenceLine overwrites m_ref;
    // they are needed below to join the spans.
    const SleeperReferenceSpline oldRef = m_ref;
    const Zel::Vector3 P = ReferencePoint(oldRef, m_cursor);
    const Zel::Vector3 oldT = m_T;
    m_legs[ended] = Leg{continued, 0.0f, -1, {}, 0.0f, 1.0f};
    BuildReferenceLine(*m_legs[0].path, m_legs[0].dist, *m_legs[1].path, m_legs[1].dist, m_ref);
    m_cursor = 0.0f;
    m_lastRef = 0.0f;
    m_T = ReferenceTangent(m_ref, 0.0f);
    Settle(m_legs[ended], m_T);
    m_last[ended] = 0.0f;
    // Where the new reference meets the old sleeper line.
    const Zel::Vector3 shifted{P.x + CellDifferenceMetres(oldRef.cellX, m_ref.cellX),
                               P.y + CellDifferenceMetres(oldRef.cellY, m_ref.cellY), P.z};
    float u = 0.0f, v = 0.0f;
    // The next span begins where the old sleeper line cuts the new reference, which may lie before
    // its origin and give a negative start. If the two lines are nearly parallel the start stays
    // at 0.
    if (IntersectLines2D(ReferencePoint(m_ref, 0.0f), m_T, shifted, SideOf(oldT), u, v))
        m_lastRef = u;
    return true;
}

// Returns true however the walk ended; the kind of the last span tells the outcome. The summary
// should come in fresh, since a separationStartA of 0 means that the facing rails have not parted
// yet.
bool SleeperSpanWalk::Run(TrackLegPath* first, float firstStart, TrackLegPath* second, float secondStart,
                          const JunctionPair& pair, LegPairSummary& summary)
{
    using namespace SleeperSpansMath;
    const float W = m_dims.sleeperWidth, G = m_dims.sleeperGap;
    BuildReferenceLine(*first, firstStart, *second, secondStart, m_ref);
    m_spans.reserve(m_spans.size() + 3);
    m_legs[0].path = first;
    m_legs[0].dist = firstStart;
    m_legs[1].path = second;
    m_legs[1].dist = secondStart;
    m_firstSpan = m_spans.size();

    // From the switch to the split.
    WorldCoordinate split = pair.splitPoint;
    split.NormaliseIfNeeded();
    const Zel::Vector3 splitHere{split.x + CellDifferenceMetres(split.cellX, m_ref.cellX),
                                 split.y + CellDifferenceMetres(split.cellY, m_ref.cellY), split.z};
    const Zel::Vector3 D5 = ReferenceChord(m_ref, 0.0f, 5.0f);
    // The split projected onto the reference, plus half a pitch, so that the span's edge falls
    // between two sleepers. With a pitch of 0.65 and a split 20 m ahead, e is 20.325 and the
    // cursor is then set back to the sleeper line at 20.
    const float e = Dot(D5, Sub(splitHere, ReferencePoint(m_ref, 0.0f))) + (W + G) * 0.5f;
    // A split behind the reference's origin leaves no shared sleepers to lay.
    if (!(e > 0.0f))
        return true;
    {
        int32_t ha = -1, hb = -1;
        const float cA = ClampedCos(D5, LegTangentAt(*first, pair.splitA, ha));
        const float cB = ClampedCos(D5, LegTangentAt(*second, pair.splitB, hb));
        SleeperSpan s = Span(pair.splitA + SleeperReach(AngleOf(cA), cA, m_dims),
                             pair.splitB + SleeperReach(AngleOf(cB), cB, m_dims), e, kSpanToSplit);
        s.refStart = m_cursor;
        Push(s);
    }
    m_cursor = m_spans.back().refEnd - (W + G) * 0.5f;
    m_T = ReferenceTangent(m_ref, m_cursor);
    m_legs[0].dist = pair.splitA;
    m_legs[1].dist = pair.splitB;
    Settle(m_legs[0], m_T);
    Settle(m_legs[1], m_T);

    // The clearance wanted between the outer faces of the facing rails: both sleepers' overhangs
    // and 0.2 between their ends. With an overhang of 0.5 this is 1.2.
    const float target = 2.0f * m_dims.sleeperOverhang + 0.2f;
    // Offset from a leg's centre line to the outer face of its rail: 0.7175 + 0.07 = 0.7875, for
    // example.
    const float facing = m_dims.railWidth + m_dims.halfGauge;
    // Offset from the centre line to the far face of a rail laid one flangeway inside the running
    // rail, such as 0.7175 - 0.07 - 0.045 = 0.6025.
    const float F = m_dims.halfGauge - m_dims.railWidth - m_dims.flangeway;
    int32_t count = summary.lastSharedSleeper;
    bool separated = false;
    for (int32_t steps = 0; steps < kSleeperWalkMaxSteps; ++steps) {
        const StepResult r = Step();
        if (r == StepResult::Failed)
            break;
        if (r == StepResult::LegEvent) {
            const int32_t kind = m_spans.back().kind;
            if (kind != kSpanFirstLegJunction && kind != kSpanSecondLegJunction)
                break;
            // The pushed span runs past the last sleeper line to the leg's end, and Reseed takes
            // its joining point from the cursor, so the cursor must move there first.
            m_cursor = m_spans.back().refEnd;
            if (!Reseed(kind))
                break;
            continue;
        }
        ++count;
        const Zel::Vector3 P1 = LegPointInReference(*m_legs[0].path, m_legs[0].dist, m_ref, m_legs[0].hint);
        const Zel::Vector3 P2 = LegPointInReference(*m_legs[1].path, m_legs[1].dist, m_ref, m_legs[1].hint);
        if (summary.separationStartA == 0.0f) {
            const Zel::Vector3 N = ReferenceSideAt(m_ref, m_cursor);
            // Along the sleeper line a rail lies further out than its square offset, hence the
            // division by the cosine. The first leg's rail is on the positive side of its centre
            // and the second leg's on the negative side, so these two face each other.
            const Zel::Vector3 Q1 = Add(P1, Mul(N, facing / m_legs[0].cos));
            const Zel::Vector3 Q2 = Sub(P2, Mul(N, facing / m_legs[1].cos));
            // The facing rails have parted once the second leg's lies beyond
            // the first's along the sleeper line.
            if (Dot(Sub(Q2, Q1), N) > 0.0f) {
                const float tA = std::tan(m_legs[0].angle), tB = std::tan(m_legs[1].angle);
                // The slanted sleeper line meets a rail offset by F a little before or after the
                // centre crossing, depending on the side. The start takes the earlier distance and
                // the end the later one.
                summary.separationStartA = m_legs[0].dist - tA * F;
                summary.separationEndA = m_legs[0].dist + tA * F;
                summary.separationStartB = m_legs[1].dist - tB * F;
                summary.separationEndB = m_legs[1].dist + tB * F;
                summary.separationStep = count;
            }
            if (summary.separationStartA == 0.0f)
                continue;
        }
        // Here the offsets are square to each leg, because the test is for the real distance
        // between the rails and not the one along the sleeper line.
        const Zel::Vector3 X1 = Add(P1, Mul(LegSideAt(*m_legs[0].path, m_legs[0].dist, m_legs[0].hint), facing));
        const Zel::Vector3 X2 = Sub(P2, Mul(LegSideAt(*m_legs[1].path, m_legs[1].dist, m_legs[1].hint), facing));
        if (Distance2D(X1, X2) < target)
            continue;
        separated = true;
        break;
    }
    if (separated)
        Push(Span(m_legs[0].dist + SleeperReach(m_legs[0].angle, m_legs[0].cos, m_dims),
                  m_legs[1].dist + SleeperReach(m_legs[1].angle, m_legs[1].cos, m_dims),
                  m_cursor + (W + G) * 0.5f, kSpanSeparated));
    if (m_spans.size() > m_firstSpan)
        Summarise(pair, summary);
    return true;
}

// Needs the walk finished: it reads the first span this walk pushed and the separation distances
// that Run stored.
void SleeperSpanWalk::Summarise(const JunctionPair& pair, LegPairSummary& summary)
{
    using namespace SleeperSpansMath;
    const float W = m_dims.sleeperWidth, G = m_dims.sleeperGap;
    const float F = m_dims.halfGauge - m_dims.railWidth - m_dims.flangeway;
    summary.splitA = pair.splitA;
    summary.splitB = pair.splitB;
    const SleeperSpan& first = m_spans[m_firstSpan];
    const float L = first.refEnd - first.refStart;
    const SleeperCount sc = ComputeSleeperCount(L, m_dims);
    const float E = G * sc.gapScale + sc.widthScale * W;
    const float F0 = (sc.widthScale * W + G) * 0.5f + first.refStart;
    // The scaled pitches fill the span exactly, so L / E is the sleeper count up to rounding, and
    // the last index is one less. A span of 20.325 with the dimensions above holds 32 sleepers,
    // and lss is 31.
    const int32_t lss = int32_t(L / E + 0.5f) - 1;
    summary.lastSharedSleeper = lss;
    summary.lastSharedSleeperCopy = lss;
    TrackLegPath& legA = *first.first.leg;
    TrackLegPath& legB = *first.second.leg;
    const auto crossings = [&](int32_t k, float& a, float& b) {
        const float d = float(k) * E + F0;
        a = LegCrossing(first.reference, d, legA, d);
        b = LegCrossing(first.reference, d, legB, d);
    };
    // With so few shared sleepers there is no search; the blades end at the last but one, halfway
    // to the split on each leg.
    if (lss == 2 || lss == 3) {
        summary.bladeEndSleeper = lss - 1;
        summary.bladeEndA = pair.splitA * 0.5f;
        summary.bladeEndB = pair.splitB * 0.5f;
    } else {
        const float apartAt = 2.0f * m_dims.flangeway + m_dims.railWidth;
        const auto apart = [&](int32_t k) {
            float a = 0.0f, b = 0.0f;
            crossings(k, a, b);
            return Distance2D(LegPointInReference(legA, a, first.reference),
                              LegPointInReference(legB, b, first.reference)) > apartAt;
        };
        // Halving search for the first sleeper where the centre lines are further apart than
        // apartAt, which relies on the legs moving steadily apart. Sleeper 0 is taken as not
        // apart, and lss - 2 stands if none before it qualifies. If sleeper 12 is the first apart,
        // the blades end at 13.
        int32_t lo = 0, hi = lss - 2;
        while (hi - lo > 1) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (apart(mid))
                hi = mid;
            else
                lo = mid;
        }
        int32_t blade = std::max(hi + 1, 0);
        if (m_spans.size() - m_firstSpan >= 2) {
            const SleeperSpan& s2 = m_spans[m_firstSpan + 1];
            const float c = Dot(LegChord(*s2.first.leg, 0.0f, s2.first.end), LegChord(*s2.second.leg, 0.0f, s2.first.end));
            // Legs parting sharply leave the blades one sleeper longer.
            if (c <= 0.96f)
                blade = std::max(std::min(blade + 1, lss - 1), blade);
        }
        summary.bladeEndSleeper = blade;
        crossings(blade, summary.bladeEndA, summary.bladeEndB);
    }
    if (pair.splitA != 0.0f) {
        // The end of the separation mirrored about the split on the first leg: with the split at
        // 20 and the separation ending at 23, m is 17. It is held at 0 if it would fall before the
        // leg's start.
        const float m = std::max(2.0f * pair.splitA - summary.separationEndA, 0.0f);
        const Zel::Vector3 chord = ReferenceChord(m_ref, 0.0f, first.refEnd);
        const float x = ClampedCos(chord, LegChord(*m_legs[0].path, 0.0f, pair.splitA));
        const float y = ClampedCos(chord, LegChord(*m_legs[1].path, 0.0f, pair.splitB));
        // Legs across the reference line have no mirrored point.
        if (x >= kSleeperSpansMinCos && y >= kSleeperSpansMinCos) {
            const float J = sc.gapScale * G + sc.widthScale * W;
            const float c0 = (G + sc.widthScale * W) * 0.5f + first.refStart;
            // The mirrored distance is projected onto the reference and snapped to the nearest
            // sleeper centre, then divided by each leg's cosine to return to distances on the
            // legs. The tangent term adds the slant at offset F.
            summary.mirrorSleeper = std::max(int32_t((x * m - c0) / J + 0.5f), 0);
            const float at = float(summary.mirrorSleeper) * J + c0;
            summary.mirrorA = std::max(at / x + std::tan(std::acos(x)) * F, 0.0f);
            summary.mirrorB = std::max(at / y + std::tan(std::acos(y)) * F, 0.0f);
        }
    }
}

} // namespace

// New spans are appended and those already in the list are kept. Missing legs or a checked
// dimension that is zero, negative or NaN give false with nothing written. True can also mean that
// no span was added, when the split lies behind the reference's origin.
bool BuildSleeperSpans(TrackLegPath* firstLeg, float firstStart, TrackLegPath* secondLeg, float secondStart,
                       const JunctionPair& pair, const TrackDimensions& dims, std::vector<SleeperSpan>& spans,
                       LegPairSummary& summary, const JunctionGeometryAt& junctionAt)
{
    if (!(dims.sleeperLength > 0.0f) || !(dims.sleeperWidth > 0.0f) || !(dims.sleeperGap > 0.0f) ||
        !(dims.halfGauge > 0.0f) || !(dims.railWidth > 0.0f) || !(dims.flangeway > 0.0f) || !firstLeg || !secondLeg)
        return false;
    SleeperSpanWalk walk(dims, spans, junctionAt);
    return walk.Run(firstLeg, firstStart, secondLeg, secondStart, pair, summary);
}
