/*
 * Turns the sleeper spans of a switch into chunks shared by its legs, and works out where the long
 * sleepers and the rails on them lie. BuildCustomSleepers drives the stages in order: chunks are
 * made, merged with those of switches the legs run into, joined with the switch at the other end
 * of a stretch, and only then laid out. Stage results are kept in the switch's
 * CustomSleeperStages, so a later call resumes where an earlier one had to wait.
 * ComputeRegularSleeperRange reads the laid-out chunks and the splines' windows to tell a stretch
 * which part keeps ordinary sleepers.
 */
#include "junction/CustomSleepers.h"

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "junction/JunctionGeometry.h"
#include "junction/TrackLegPath.h"
#include "spline/CubicSegment.h"

#include <algorithm>
#include <cmath>

namespace customsleepers {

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

// Combines stage results: from 2, a 1 makes 1, a 3 makes 3.
int32_t Combine(int32_t so_far, int32_t next)
{
    // Failure outranks waiting and waiting outranks done, so the order in which results are
    // combined does not matter.
    if (so_far == kJunctionFailed || next == kJunctionFailed)
        return kJunctionFailed;
    if (so_far == kJunctionWaiting || next == kJunctionWaiting)
        return kJunctionWaiting;
    return kJunctionDone;
}

// Waiting is not final: a stage left in it is looked at again by a later call, while a done or
// failed stage returns its stored result.
bool IsFinal(int32_t state)
{
    return state == kJunctionDone || state == kJunctionFailed;
}

// The switch a leg path starts from, when its vertex keeps one.
JunctionGeometry* JunctionOfLeg(const TrackLegPath* leg)
{
    // A missing leg, a missing start vertex and a vertex whose geometry is of another type all
    // give null, so callers need a single test.
    TrackVertex* v = leg ? leg->GetStartVertex() : nullptr;
    return v ? dynamic_cast<JunctionGeometry*>(v->GetJunctionGeometry()) : nullptr;
}

// Whether a stretch end is covered by a switch leg's path.
bool EndCounts(const TrackStretch& stretch, int end)
{
    // Only leg numbers 1 to 3 count; a path with any other number leaves the end uncounted even
    // when a switch stands at its start.
    const TrackLegPath* path = stretch.GetLegPath(end);
    return path && stretch.GetLegPathIndex(end) >= 0 && path->GetLeg() >= 1 && path->GetLeg() <= 3 && JunctionOfLeg(path);
}

// The stretch of a leg path's last segment.
TrackStretch* LastStretch(const TrackLegPath& leg)
{
    const TrackLegPath::Segment* s = leg.GetSegment(leg.GetSegmentCount() - 1);
    WorldCel* cel = leg.GetStartVertex() ? leg.GetStartVertex()->GetWorldCel() : nullptr;
    // The sign is tested before the cast, which would turn a negative id into a very large
    // unsigned one.
    return s && cel && s->stretchId >= 0 ? cel->GetTrackStretch(uint32_t(s->stretchId)) : nullptr;
}

// Guards a stage against running again inside itself.
struct Reentry
{
    // m_entered takes the flag's old value before the body sets it. A nested guard therefore finds
    // itself not entered, and its destructor leaves the flag up for the outer guard to clear.
    explicit Reentry(bool& flag) : m_flag(flag), m_entered(!flag) { m_flag = true; }
    ~Reentry()
    {
        if (m_entered)
            m_flag = false;
    }
    bool Entered() const { return m_entered; }

private:
    bool& m_flag;
    bool m_entered;
};

} // namespace customsleepers


ChunkLegEntry* CustomSleeperChunk::FindLegEntry(const TrackLegPath* leg)
{
    // The result points into legs, so it holds only until that vector is changed.
    for (ChunkLegEntry& e : legs)
        if (e.leg == leg)
            return &e;
    return nullptr;
}

const ChunkLegEntry* CustomSleeperChunk::FindLegEntry(const TrackLegPath* leg) const
{
    for (const ChunkLegEntry& e : legs)
        if (e.leg == leg)
            return &e;
    return nullptr;
}

int32_t CustomSleeperChunk::FindLegIndex(const TrackLegPath* leg) const
{
    for (size_t i = 0; i < legs.size(); ++i)
        if (legs[i].leg == leg)
            return int32_t(i);
    return -1;
}

// Copies what describes the chunk, not what a layout produced: state, rails and sleeper arrays
// stay as Make leaves them. The copy is in no spline's list until someone inserts it. JoinLegEnd
// uses this to split one chunk into two.
CXAutoReference<CustomSleeperChunk> CustomSleeperChunk::Clone() const
{
    CXAutoReference<CustomSleeperChunk> c = Make();
    c->kind = kind;
    c->owner = owner;
    c->reference = reference;
    c->start = start;
    c->end = end;
    c->cellX = cellX;
    c->cellY = cellY;
    c->legs = legs;
    c->geometry = geometry;
    return c;
}

void CustomSleeperChunk::DetachFromSplines()
{
    using namespace customsleepers;
    // Keep this chunk alive while the lists let it go.
    CXAutoReference<CustomSleeperChunk> self = CXAutoReference<CustomSleeperChunk>::Share(this);
    // The loop runs over a copy of legs, so it does not depend on the member while lists are
    // edited. Each leg's list is found through its last stretch, which gives the spline of the
    // switch leading that stretch.
    for (const ChunkLegEntry& e : std::vector<ChunkLegEntry>(legs)) {
        TrackStretch* last = e.leg ? LastStretch(*e.leg) : nullptr;
        int32_t end = 0;
        if (CustomSleepersSpline* s = last ? FindCustomSleepersSpline(*last, end) : nullptr)
            s->Erase(this);
    }
}

// Four arrays per leg are addressed by one flat index: index / 4 picks the leg and index % 4 the
// array. Index 6, for example, is leg entry 1, case 2, its left directions. Before LayOutChunk has
// filled legRails the result is null.
const std::vector<Zel::Vector3>* CustomSleeperChunk::RailData(size_t index) const
{
    const size_t entry = index / 4;
    if (entry >= legRails.size())
        return nullptr;
    const ChunkLegRails& r = legRails[entry];
    switch (index % 4) {
    case 0:
        return &r.left;
    case 1:
        return &r.right;
    case 2:
        return &r.leftDirection;
    default:
        return &r.rightDirection;
    }
}

Zel::Vector3 CustomSleeperChunk::PositionAt(float distance) const
{
    return reference.spline ? reference.spline->GetPositionAtDistance(distance) : Zel::Vector3{};
}

CXAutoReference<CustomSleeperChunk> CustomSleepersSpline::PopFront()
{
    // The list must not be empty. The reference is taken before the pop, so the chunk survives
    // leaving the list.
    CXAutoReference<CustomSleeperChunk> c = chunks.front();
    chunks.pop_front();
    return c;
}

CXAutoReference<CustomSleeperChunk> CustomSleepersSpline::PopBack()
{
    CXAutoReference<CustomSleeperChunk> c = chunks.back();
    chunks.pop_back();
    return c;
}

// Keeps the list strictly rising by start on this spline's leg. After a chunk starting at 3.0, one
// at 3.1 is taken and another at 3.0 is refused. A chunk with no entry for the leg is refused too,
// since it has no place in the order.
bool CustomSleepersSpline::PushBack(const CXAutoReference<CustomSleeperChunk>& chunk)
{
    const ChunkLegEntry* e = chunk ? chunk->FindLegEntry(leg) : nullptr;
    if (!e)
        return false;
    if (!chunks.empty()) {
        const ChunkLegEntry* last = chunks.back()->FindLegEntry(leg);
        if (last && !(e->start > last->start))
            return false;
    }
    chunks.push_back(chunk);
    return true;
}

// Places the chunk before the first one that starts later, so a chunk with an equal start goes
// behind those already there. Duplicates are not looked for; a caller that may hold the chunk
// already asks Holds first.
bool CustomSleepersSpline::InsertOrdered(const CXAutoReference<CustomSleeperChunk>& chunk)
{
    const ChunkLegEntry* e = chunk ? chunk->FindLegEntry(leg) : nullptr;
    if (!e)
        return false;
    auto at = std::find_if(chunks.begin(), chunks.end(), [this, e](const CXAutoReference<CustomSleeperChunk>& c) {
        const ChunkLegEntry* other = c->FindLegEntry(leg);
        return other && other->start > e->start;
    });
    chunks.insert(at, chunk);
    return true;
}

// Takes chunks off the far end while they reach past distance, so out receives the farthest first
// and the nearest last. With chunk ends 2, 5 and 9 and a distance of 4, out gets the one ending at
// 9, then the one at 5. A chunk without an entry for onLeg stops the walk.
void CustomSleepersSpline::PopChunksBeyond(const TrackLegPath* onLeg, float distance,
                                           std::vector<CXAutoReference<CustomSleeperChunk>>& out)
{
    while (!chunks.empty()) {
        const ChunkLegEntry* e = chunks.back()->FindLegEntry(onLeg);
        if (!e || !(e->end > distance))
            break;
        out.push_back(PopBack());
    }
}

bool CustomSleepersSpline::Holds(const CustomSleeperChunk* chunk) const
{
    return std::any_of(chunks.begin(), chunks.end(),
                       [chunk](const CXAutoReference<CustomSleeperChunk>& c) { return c.Get() == chunk; });
}

void CustomSleepersSpline::Erase(const CustomSleeperChunk* chunk)
{
    chunks.erase(std::remove_if(chunks.begin(), chunks.end(),
                                [chunk](const CXAutoReference<CustomSleeperChunk>& c) { return c.Get() == chunk; }),
                 chunks.end());
}

// The window can only shrink: with a start of 5, raising to 3 leaves 5. Negative distances count
// as 0.
void CustomSleepersSpline::RaiseWindowStart(float d)
{
    windowStart = std::fmax(windowStart, std::fmax(d, 0.0f));
}

void CustomSleepersSpline::LowerWindowEnd(float d)
{
    windowEnd = std::fmin(windowEnd, std::fmax(d, 0.0f));
}

// Picks the spline that answers for a stretch. When switch legs cover it from both ends, the
// switch with the smaller vertex id leads, so both sides reach the same answer: ids 7 at end 0 and
// 12 at end 1 give end 0. The result is null when neither end counts or the chosen leg has no
// spline, and end is then not always 0.
CustomSleepersSpline* FindCustomSleepersSpline(TrackStretch& stretch, int32_t& end)
{
    using namespace customsleepers;
    end = 0;
    const bool counts[2] = {EndCounts(stretch, 0), EndCounts(stretch, 1)};
    int e = -1;
    if (counts[0] && counts[1]) {
        const uint32_t a = stretch.GetLegPath(0)->GetStartVertex()->GetId();
        const uint32_t b = stretch.GetLegPath(1)->GetStartVertex()->GetId();
        e = a < b ? 0 : 1;
    } else if (counts[0] || counts[1]) {
        e = counts[0] ? 0 : 1;
    }
    if (e < 0)
        return nullptr;
    end = e;
    TrackLegPath* path = stretch.GetLegPath(e);
    JunctionGeometry* j = JunctionOfLeg(path);
    const int32_t leg = j ? j->FindLeg(path) : -1;
    return leg >= 0 ? j->GetCustomSleepersSpline(leg) : nullptr;
}

bool CreateCustomSleeperSplines(JunctionGeometry& j)
{
    using namespace customsleepers;
    JunctionGeometry::CustomSleeperStages& st = j.SleeperStages();
    if (IsFinal(st.spline))
        return st.spline == kJunctionDone;
    // The span state is taken over as it is: a failure becomes final here, while waiting lets a
    // later call try again.
    if (j.GetSpanState() != kJunctionDone) {
        st.spline = j.GetSpanState();
        return false;
    }
    if (!j.GetLeg(0) || !j.GetLeg(1)) {
        st.spline = kJunctionFailed;
        return false;
    }
    // A spline that exists already is kept, so a call repeated after waiting does not replace one
    // that others may point to.
    for (int i = 0; i < 2; ++i)
        if (!j.GetCustomSleepersSpline(i)) {
            CXAutoReference<CustomSleepersSpline> s = CustomSleepersSpline::Make(&j);
            s->leg = j.GetLeg(i);
            j.SetCustomSleepersSpline(i, s);
        }
    const std::vector<SleeperSpan>& spans = j.GetSpans();
    if (spans.empty()) {
        st.spline = kJunctionFailed;
        return false;
    }
    CustomSleepersSpline* first = j.GetCustomSleepersSpline(0);
    CustomSleepersSpline* second = j.GetCustomSleepersSpline(1);
    // Spans that went on along the next switch's legs tie the two together.
    for (const SleeperSpan& span : spans)
        for (const ChunkLegEntry* e : {&span.first, &span.second})
            if (JunctionGeometry* other = JunctionOfLeg(e->leg); other && other != &j) {
                j.AddPartner(other->GetVertexId());
                other->AddPartner(j.GetVertexId());
            }
    bool closedFirst = false, closedSecond = false;
    for (const SleeperSpan& span : spans) {
        CXAutoReference<CustomSleeperChunk> c = CustomSleeperChunk::Make();
        // Both legs' lists hold the chunk, but a single spline owns it. ComputeRegularSleeperRange
        // puts a chunk into its owned list only for the owner, so the chunk is not claimed from
        // both legs.
        c->owner = first;
        c->reference = span.reference;
        c->start = span.refStart;
        c->end = span.refEnd;
        ChunkLegEntry a = span.first, b = span.second;
        // An entry is primary when its own leg is the one that dead-ends or meets a junction in
        // this span.
        a.primary = span.kind == kSpanFirstLegDeadEnd || span.kind == kSpanFirstLegJunction ? 1 : 0;
        b.primary = span.kind == kSpanSecondLegDeadEnd || span.kind == kSpanSecondLegJunction ? 1 : 0;
        c->legs.push_back(a);
        c->legs.push_back(b);
        switch (span.kind) {
        case kSpanFirstLegDeadEnd:
        case kSpanSecondLegDeadEnd:
            c->kind = 0;
            break;
        case kSpanFirstLegJunction:
        case kSpanSecondLegJunction:
            c->kind = 2;
            break;
        case kSpanSeparated:
            c->kind = 3;
            break;
        case kSpanToSplit:
            c->kind = 1;
            break;
        default:
            c->kind = 4;
            break;
        }
        // A leg's own list closes after the span in which it meets a junction, and that span's
        // chunk still goes into it. Later chunks are parked in the side list, from which Continue
        // hands them to the switch met there. The other leg's list goes on filling meanwhile.
        if (closedFirst)
            j.SideList(0).push_back(c);
        else
            first->PushBack(c);
        if (closedSecond)
            j.SideList(1).push_back(c);
        else
            second->PushBack(c);
        closedFirst = closedFirst || span.kind == kSpanFirstLegJunction;
        closedSecond = closedSecond || span.kind == kSpanSecondLegJunction;
    }
    // A closed leg gets an empty window, so no ordinary sleepers are laid along it from this
    // spline. Otherwise they may begin where the last span ends on that leg.
    if (closedFirst)
        first->SetWindow(0.0f, 0.0f);
    else
        first->RaiseWindowStart(spans.back().first.end);
    if (closedSecond)
        second->SetWindow(0.0f, 0.0f);
    else
        second->RaiseWindowStart(spans.back().second.end);
    st.spline = kJunctionDone;
    return true;
}

namespace customsleepers {

using ChunkList = std::vector<CXAutoReference<CustomSleeperChunk>>;

Zel::Vector3 Unit(const Zel::Vector3& v)
{
    const float len = std::sqrt(Dot(v, v));
    // A zero vector comes back unchanged rather than being divided by zero.
    return len > 0.0f ? Mul(v, 1.0f / len) : v;
}

Zel::Vector3 RefPoint(const SleeperReferenceSpline& r, float d)
{
    return r.spline ? r.spline->GetPositionAtDistance(d) : Zel::Vector3{};
}

Zel::Vector3 RefTangent(const SleeperReferenceSpline& r, float d)
{
    return r.spline ? r.spline->GetTangentAtDistance(d) : Zel::Vector3{1.0f, 1.0f, 1.0f};
}

// A point of one reference's frame in another's.
Zel::Vector3 IntoFrame(const Zel::Vector3& p, const SleeperReferenceSpline& from, const SleeperReferenceSpline& to)
{
    // Positions are relative to a map cell, so points from two references can be compared only
    // after the cell difference is added to x and y; z needs no change.
    return Zel::Vector3{p.x + CellDifferenceMetres(from.cellX, to.cellX), p.y + CellDifferenceMetres(from.cellY, to.cellY), p.z};
}

// Where the line through p along dir meets the reference (its distance
// along it from 0); p in the reference's frame.
float ProjectOnto(const SleeperReferenceSpline& r, const Zel::Vector3& p, const Zel::Vector3& dir)
{
    // The lines are intersected in x and y; v is the distance along the second line, the reference
    // taken as straight from its start. That suits the straight lines MergeLine makes.
    float u = 0.0f, v = 0.0f;
    IntersectLines2D(p, dir, RefPoint(r, 0.0f), RefTangent(r, 0.0f), u, v);
    return v;
}

// The distance on a chunk's reference where the line through a leg point
// across the chunk's middle tangent meets it.
float ReferenceDistanceOfLegPoint(const CustomSleeperChunk& chunk, float x, TrackLegPath& leg)
{
    // The chunk's reference is treated as straight through its middle, which keeps the error small
    // at both ends. For a chunk from 2 to 6 the middle is 4, and a crossing 1.5 before it gives
    // 2.5.
    const float m = (chunk.start + chunk.end) * 0.5f;
    const Zel::Vector3 P = RefPoint(chunk.reference, m);
    const Zel::Vector3 T = RefTangent(chunk.reference, m);
    const Zel::Vector3 Q = LegPointInReference(leg, x, chunk.reference);
    float u = 0.0f, v = 0.0f;
    IntersectLines2D(Q, Zel::Vector3{T.y, -T.x, 0.0f}, P, T, u, v);
    return m + v;
}

// Moves the reference start and brings every leg's start along, with the old value as the guess
// for the crossing. Leg and reference distances would otherwise describe different cuts. The chunk
// is shared, so the change shows in every list that holds it; the lists are not sorted again.
void SetChunkStart(CustomSleeperChunk& chunk, float d)
{
    chunk.start = d;
    for (ChunkLegEntry& e : chunk.legs)
        if (e.leg)
            e.start = LegCrossing(chunk.reference, d, *e.leg, e.start);
}

void SetChunkEnd(CustomSleeperChunk& chunk, float d)
{
    chunk.end = d;
    for (ChunkLegEntry& e : chunk.legs)
        if (e.leg)
            e.end = LegCrossing(chunk.reference, d, *e.leg, e.end);
}

float ChunkReachAt(float legDistance, TrackLegPath& leg, float refDistance, const SleeperReferenceSpline& reference,
                   const TrackDimensions& dims)
{
    int32_t hint = -1;
    // Rounding can push the product of two unit vectors slightly past 1, where acos gives NaN; the
    // clamp prevents that.
    const float k = std::clamp(Dot(Unit(LegTangentAt(leg, legDistance, hint)), Unit(RefTangent(reference, refDistance))), -1.0f,
                               1.0f);
    return SleeperReach(std::acos(k), k, dims);
}

// A straight 4 m line from between the two chunks' near ends, leaning
// toward d's direction by the weights, in f's frame.
SleeperReferenceSpline MergeLine(const CustomSleeperChunk& f, const CustomSleeperChunk& d, float nearF, float nearD,
                                 float weightF, float weightD, float length, const Zel::Vector3& legDirection)
{
    // The two chords may run against each other, because chunks from opposite switches are
    // measured from opposite ends. Both are turned along the leg before they are added, or they
    // could cancel out.
    Zel::Vector3 cf = ReferenceChord(f.reference, f.start, f.end);
    Zel::Vector3 cd = ReferenceChord(d.reference, d.start, d.end);
    if (Dot(cf, legDirection) < 0.0f)
        cf = Mul(cf, -1.0f);
    if (Dot(cd, legDirection) < 0.0f)
        cd = Mul(cd, -1.0f);
    // The weights set how far the new line leans to either chunk. MergeChunkLists passes 1 for f
    // and 2 for d, so d's direction counts double.
    const Zel::Vector3 D = Unit(Add(Mul(cd, weightD), Mul(cf, weightF)));
    const Zel::Vector3 pf = RefPoint(f.reference, nearF);
    const Zel::Vector3 pd = IntoFrame(RefPoint(d.reference, nearD), d.reference, f.reference);
    const Zel::Vector3 M = Mul(Add(pf, pd), 0.5f);
    CubicSegment segment;
    // Both end tangents lie along the line between the two end points, which makes the cubic
    // straight.
    segment.InitHermite(M, D, Add(M, Mul(D, length)), D);
    SleeperReferenceSpline out;
    out.spline = CachedSpline::Make(nullptr, nullptr);
    out.spline->BuildFromSegment(segment, false);
    out.cellX = f.reference.cellX;
    out.cellY = f.reference.cellY;
    return out;
}

// The legs of the merged chunk on R between start and end: f's, and d's
// but the shared one, ordered across the sleepers; false (target unchanged)
// when d does not cover the shared leg.
bool MergeLegs(const TrackLegPath* shared, const CustomSleeperChunk& f, bool fForward, const CustomSleeperChunk& d,
               bool dForward, const SleeperReferenceSpline& R, float start, float end, const Zel::Vector3& O,
               const Zel::Vector3& N, CustomSleeperChunk& target)
{
    // This test comes before target is touched, so a refused merge leaves it unchanged.
    if (!d.FindLegEntry(shared))
        return false;
    std::vector<std::pair<float, ChunkLegEntry>> taken;
    const auto take = [&](const ChunkLegEntry& e, bool forward) {
        if (!e.leg)
            return;
        // The key is the signed distance of the leg from O along N, which is what puts the legs in
        // order across the sleepers.
        const float key = Dot(Sub(LegPointInReference(*e.leg, e.end, R), O), N);
        ChunkLegEntry n = e;
        // A chunk that runs against the new line has its entries flipped, and below the two ends
        // of R change places for it. Start and end then still belong to the leg's own rising
        // distance.
        if (!forward)
            n.reversed = n.reversed ? 0 : 1;
        const float guess = (e.start + e.end) * 0.5f;
        const float a = LegCrossing(R, forward ? start : end, *e.leg, guess);
        const float b = LegCrossing(R, forward ? end : start, *e.leg, guess);
        n.start = a;
        n.end = b;
        taken.emplace_back(key, n);
    };
    for (const ChunkLegEntry& e : f.legs)
        take(e, fForward);
    for (const ChunkLegEntry& e : d.legs)
        if (e.leg != shared)
            take(e, dForward);
    // LayOutChunk takes the first and the last entry as the outermost legs and measures the
    // sleeper ends from them, so this order must hold. Equal keys keep f's legs before d's.
    std::stable_sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    target.legs.clear();
    for (const auto& t : taken)
        target.legs.push_back(t.second);
    return true;
}

// The chunk goes into the splines of its legs other than the given one.
void InsertIntoOtherSplines(const CXAutoReference<CustomSleeperChunk>& chunk, const TrackLegPath* except)
{
    // A copy of legs is walked, so the loop does not rest on the chunk's own vector while splines
    // are being changed.
    for (const ChunkLegEntry& e : std::vector<ChunkLegEntry>(chunk->legs)) {
        if (!e.leg || e.leg == except)
            continue;
        TrackStretch* last = LastStretch(*e.leg);
        int32_t end = 0;
        // The spline found is the one leading the stretch and may belong to another leg, hence the
        // check on s->leg. Holds keeps a chunk from being listed twice.
        if (CustomSleepersSpline* s = last ? FindCustomSleepersSpline(*last, end) : nullptr)
            if (!s->Holds(chunk.Get()) && s->leg == e.leg)
                s->InsertOrdered(chunk);
    }
}

// The distance on a chunk's reference where its tangent line through its
// middle meets the sleeper line of R at distance at.
float CutAgainst(const CustomSleeperChunk& c, const SleeperReferenceSpline& R, float at)
{
    // The chunk is taken as straight along its middle tangent; u is the way from that middle to
    // the cut, so m + u is a distance on the chunk's own reference, not on R.
    const float m = (c.start + c.end) * 0.5f;
    const Zel::Vector3 P = IntoFrame(RefPoint(c.reference, m), c.reference, R);
    const Zel::Vector3 T = RefTangent(c.reference, m);
    const Zel::Vector3 Rt = RefTangent(R, at);
    float u = 0.0f, v = 0.0f;
    IntersectLines2D(P, T, RefPoint(R, at), Zel::Vector3{Rt.y, -Rt.x, 0.0f}, u, v);
    return m + u;
}

// Merges the runs of two lists taken from their ends (the chunks nearest
// each other first) into runs along common lines.
bool MergeChunkLists(CustomSleepersSpline& S, ChunkList& ours, ChunkList& theirs, int joinMode, const TrackDimensions& dims)
{
    if (!S.leg || ours.empty() || theirs.empty())
        return false;
    const Zel::Vector3 legDirection = S.leg->GetTangent(0.0f);
    // The shared leg is the one both chunks cover, and it is taken from f alone. In mode 1 d names
    // that track by the partner's leg; in mode 0 both use the spline's own leg.
    const TrackLegPath* shared = joinMode == 1 ? S.partnerLeg : S.leg;
    CXAutoReference<CustomSleeperChunk> f = ours.back();
    ours.pop_back();
    CXAutoReference<CustomSleeperChunk> d = theirs.back();
    theirs.pop_back();
    // Each pass removes f or d: at most as many passes as chunks.
    while (f && d) {
        const bool fForward = Dot(ReferenceChord(f->reference, f->start, f->end), legDirection) >= 0.0f;
        const bool dForward = Dot(ReferenceChord(d->reference, d->start, d->end), legDirection) >= 0.0f;
        const SleeperReferenceSpline R = MergeLine(*f, *d, fForward ? f->start : f->end, dForward ? d->start : d->end, 1.0f,
                                                   2.0f, 4.0f, legDirection);
        const Zel::Vector3 Rt = RefTangent(R, 0.0f);
        const Zel::Vector3 N{Rt.y, -Rt.x, 0.0f};
        const Zel::Vector3 O = RefPoint(R, 0.0f);
        // These are the far ends of both chunks, measured along R. The smaller one decides how far
        // a common run can go.
        const float projF = ProjectOnto(R, RefPoint(f->reference, fForward ? f->end : f->start), N);
        const float projD = ProjectOnto(R, IntoFrame(RefPoint(d->reference, dForward ? d->end : d->start), d->reference, R), N);
        // The run begins half a gap past f's start. After f has been cut, its start has moved, so
        // the next pass begins where the last run ended.
        const float nearAt = f->start + dims.sleeperGap * 0.5f;
        const Zel::Vector3 fSide = ReferenceSideAt(f->reference, nearAt);
        const float s0 = ProjectOnto(R, RefPoint(f->reference, nearAt), fSide);
        const auto place = [&](CXAutoReference<CustomSleeperChunk>& made, float end, int32_t kind) {
            made = CustomSleeperChunk::Make();
            if (!MergeLegs(shared, *f, fForward, *d, dForward, R, s0, end, O, N, *made)) {
                made = CXAutoReference<CustomSleeperChunk>();
                return false;
            }
            made->owner = &S;
            made->reference = R;
            made->start = s0;
            made->end = end;
            made->kind = kind;
            InsertIntoOtherSplines(made, S.leg);
            S.InsertOrdered(made);
            return true;
        };
        CXAutoReference<CustomSleeperChunk> made;
        // The chunk ending first is used up and the other is shortened. With projF 2.5 and projD
        // 3.4 the common run ends at 2.5, f is dropped, and d keeps only what lies beyond.
        if (projD >= projF) {
            if (place(made, projF, f->kind)) {
                const float cut = CutAgainst(*d, R, projF);
                // In mode 1 the partner's chunks are measured from the far switch, so the side
                // facing the run is their end; in mode 0 it is their start.
                if (joinMode == 1)
                    SetChunkEnd(*d, cut);
                else
                    SetChunkStart(*d, cut);
            }
            f->DetachFromSplines();
            S.Erase(f.Get());
            f = CXAutoReference<CustomSleeperChunk>();
            if (!ours.empty()) {
                f = ours.back();
                ours.pop_back();
            }
        } else {
            // A run must hold at least one sleeper and one gap. With 0.25 and 0.35 anything
            // shorter than 0.6 is not made; d is dropped all the same and f keeps its start.
            if (dims.sleeperWidth + dims.sleeperGap <= projD - s0 && place(made, projD, d->kind))
                SetChunkStart(*f, CutAgainst(*f, R, projD));
            d->DetachFromSplines();
            d = CXAutoReference<CustomSleeperChunk>();
            if (!theirs.empty()) {
                d = theirs.back();
                theirs.pop_back();
            }
        }
    }
    // One pass clears one of the two, so exactly one is left when the loop ends. A remaining f and
    // the rest of ours go back into S here; a remaining d goes back to the end of theirs, which
    // the caller hands on.
    if (f) {
        S.InsertOrdered(f);
        while (!ours.empty()) {
            CXAutoReference<CustomSleeperChunk> c = ours.back();
            ours.pop_back();
            S.InsertOrdered(c);
            InsertIntoOtherSplines(c, S.leg);
        }
    } else if (d) {
        theirs.push_back(d);
    }
    return true;
}

// The join of one leg end with the switch at the far end of its last
// stretch: one spline for the stretch, the leader's (smaller vertex id).
int32_t JoinLegEnd(JunctionGeometry& J, int i, const TrackDimensions& dims)
{
    JunctionGeometry::CustomSleeperStages& st = J.SleeperStages();
    int32_t& state = st.join[size_t(i & 1)];
    // Waiting returns as well: the join is then under way further up the call chain, or the
    // leading switch has yet to finish it.
    if (state == kJunctionWaiting || IsFinal(state))
        return state;
    if (st.spline != kJunctionDone) {
        state = st.spline;
        return state;
    }
    CustomSleepersSpline* S = J.GetCustomSleepersSpline(i);
    TrackLegPath* f = J.GetLeg(i);
    if (!S || !f) {
        state = kJunctionFailed;
        return state;
    }
    state = kJunctionWaiting;
    TrackStretch* stretch = LastStretch(*f);
    // Without a switch at both ends of the stretch there is nothing to join, and that counts as
    // done.
    if (!stretch || !FindJunctionFromEnd(*stretch, 0) || !FindJunctionFromEnd(*stretch, 1)) {
        state = kJunctionDone;
        return state;
    }
    int32_t end = 0;
    CustomSleepersSpline* found = FindCustomSleepersSpline(*stretch, end);
    if (!found || found->chunks.empty()) {
        state = kJunctionFailed;
        return state;
    }
    if (found != S) {
        // The other switch leads: it takes this leg's sleepers over.
        S->SetWindow(0.0f, 0.0f);
        if (found->junction)
            BuildCustomSleepers(*found->junction, dims);
        // state refers to this switch's own stage record. The leader's join sets it to done while
        // the call above runs, so this may return done; if the leader could not finish, it is
        // still waiting.
        return state;
    }
    int fEnd = stretch->GetLegPath(0) == f ? 0 : stretch->GetLegPath(1) == f ? 1 : -1;
    TrackLegPath* h = fEnd >= 0 ? stretch->GetLegPath(1 - fEnd) : nullptr;
    JunctionGeometry* K = JunctionOfLeg(h);
    if (!h || !K || K == &J) {
        state = kJunctionDone;
        return state;
    }
    J.AddPartner(K->GetVertexId());
    K->AddPartner(J.GetVertexId());
    // The partner is built first so that its splines exist and its own continuations have run
    // before D is read. If that leads back to J, the guard in BuildCustomSleepers answers waiting
    // instead of starting again.
    BuildCustomSleepers(*K, dims);
    const int32_t k = K->FindLeg(h);
    const TrackLegPath::Segment* fSeg = f->GetSegment(f->GetSegmentCount() - 1);
    const TrackLegPath::Segment* hSeg = h->GetSegment(stretch->GetLegPathIndex(1 - fEnd));
    if (k < 0 || !fSeg || !hSeg) {
        state = kJunctionDone;
        return state;
    }
    // The way from one switch to the other: up to the stretch, along it, and on to K. With 12, 20
    // and 8 it is 40. A point at distance x on one leg lies at u - x on the other, which the
    // conversions below rely on.
    const float u = fSeg->startDistance + fSeg->length + hSeg->startDistance;
    // Each leg must reach as far as the other switch, because chunks of one are about to be
    // expressed in distances of the other.
    f->EnsureLength(u);
    h->EnsureLength(u);
    S->partnerLeg = h;
    CustomSleepersSpline* D = K->GetCustomSleepersSpline(k);
    if (!D) {
        state = kJunctionDone;
        return state;
    }
    const ChunkLegEntry* lastA = S->chunks.back()->FindLegEntry(f);
    const ChunkLegEntry* lastB = D->chunks.empty() ? nullptr : D->chunks.back()->FindLegEntry(h);
    const float A = lastA ? lastA->end : 0.0f;
    const float B = lastB ? lastB->end : 0.0f;
    S->linkLength = u;
    // B counts from K, so u - B is where K's run ends as seen from J. With u 40, A 15 and B 18 the
    // runs end at 15 and 22, and ordinary sleepers fill what lies between. With A 25 they overlap
    // and are merged.
    if (A < u - B) {
        // The runs do not meet: ordinary sleepers fill the gap.
        S->RaiseWindowStart(A);
        S->LowerWindowEnd(u - B);
        D->SetWindow(0.0f, 0.0f);
    } else {
        // They meet: the runs near each other become common runs.
        D->leg = h;
        D->partnerLeg = f;
        D->linkLength = u;
        ChunkList ours, theirs;
        // Each side gives up only the chunks reaching past the other's end. Both lists end up with
        // the chunk nearest J last, which is where MergeChunkLists takes from.
        S->PopChunksBeyond(f, u - B, ours);
        D->PopChunksBeyond(h, u - A, theirs);
        std::reverse(theirs.begin(), theirs.end());
        if (ours.empty() || theirs.empty()) {
            // The chunks taken out are put back before failing, so the splines do not lose them.
            for (auto it = ours.rbegin(); it != ours.rend(); ++it)
                S->InsertOrdered(*it);
            for (auto& c : theirs)
                D->InsertOrdered(c);
            state = kJunctionFailed;
            return state;
        }
        CXAutoReference<CustomSleeperChunk> L = ours.back();
        ours.pop_back();
        // The copy is made before L is cut, so it still has the old end. L becomes the part up to
        // w and stays J's alone; L2 becomes the part after w and takes part in the merge.
        CXAutoReference<CustomSleeperChunk> L2 = L->Clone();
        const CXAutoReference<CustomSleeperChunk>& N = theirs.back();
        const ChunkLegEntry* onH = N->FindLegEntry(h);
        const float nEnd = onH ? onH->end : 0.0f;
        const float reach = ChunkReachAt(nEnd, *h, N->end, N->reference, dims);
        // The cut lies where the partner's run ends, seen from J, corrected by the slanted
        // sleepers' reach and by half a sleeper and half a gap. With u 30, nEnd 12, reach 1.3,
        // width 0.25 and gap 0.35 it is 18 + 1.3 - 0.125 - 0.175 = 19.
        const float x = (u - nEnd) + reach - dims.sleeperWidth * 0.5f - dims.sleeperGap * 0.5f;
        const float w = ReferenceDistanceOfLegPoint(*L, x, *f);
        SetChunkEnd(*L, w);
        S->InsertOrdered(L);
        SetChunkStart(*L2, w);
        ours.push_back(L2);
        MergeChunkLists(*S, ours, theirs, 1, dims);
        // theirs is in rising order on h, as PushBack demands, with any leftover d at its end.
        for (auto& c : theirs)
            D->PushBack(c);
        S->SetWindow(0.0f, 0.0f);
        D->SetWindow(0.0f, 0.0f);
    }
    // The partner's chunks, nearest this switch first, measured from here.
    for (auto it = D->chunks.rbegin(); it != D->chunks.rend(); ++it) {
        CXAutoReference<CustomSleeperChunk> c = *it;
        if (ChunkLegEntry* e = c->FindLegEntry(h)) {
            // Measuring from the other switch swaps the ends, so the old start is saved before it
            // is overwritten. With u 40 an entry from 10 to 14 becomes 26 to 30, and its direction
            // flips.
            const float s0 = e->start;
            e->start = u - e->end;
            e->end = u - s0;
            e->reversed = e->reversed ? 0 : 1;
            e->leg = f;
        }
        if (c->owner == D)
            c->owner = S;
        S->PushBack(c);
    }
    // Keep D alive until its chunks are handed on.
    CXAutoReference<CustomSleepersSpline> keep = CXAutoReference<CustomSleepersSpline>::Share(D);
    // K gives up its spline for this leg and its join is marked done, so it will not try the same
    // join from its side. From here S alone answers for the stretch.
    K->SetCustomSleepersSpline(k, CXAutoReference<CustomSleepersSpline>());
    K->SleeperStages().join[size_t(k & 1)] = kJunctionDone;
    state = kJunctionDone;
    return state;
}

// The continuation of K: chunks the caller J parked beyond where its leg
// ran into K are merged with K's first chunks on that leg.
int32_t Continue(JunctionGeometry& K, JunctionGeometry* J, TrackLegPath* callerLeg, const TrackDimensions& dims)
{
    JunctionGeometry::CustomSleeperStages& st = K.SleeperStages();
    if (IsFinal(st.continuation))
        return st.continuation;
    // The continuation needs this switch's own chunks; a failed spline stage makes it fail, a
    // waiting one leaves it open.
    if (st.spline != kJunctionDone) {
        st.continuation = st.spline;
        return st.continuation;
    }
    if (!J) {
        TrackLegPath* main = K.GetTrunk();
        const TrackLegPath::Segment* seg = main ? main->GetSegment(0) : nullptr;
        WorldCel* cel = K.GetCel();
        TrackStretch* stretch = seg && cel && seg->stretchId >= 0 ? cel->GetTrackStretch(uint32_t(seg->stretchId)) : nullptr;
        if (!stretch) {
            st.continuation = kJunctionDone;
            return st.continuation;
        }
        // The trunk leads away from K along its first segment, so the caller sits at that
        // stretch's far end: end 1, or end 0 when the segment runs against the stretch.
        const int far = seg->reversed ? 0 : 1;
        FindJunctionFromEnd(*stretch, far);
        callerLeg = stretch->GetLegPath(far);
        J = JunctionOfLeg(callerLeg);
        if (!J || J == &K) {
            st.continuation = kJunctionDone;
            return st.continuation;
        }
    } else if (!callerLeg) {
        st.continuation = kJunctionDone;
        return st.continuation;
    }
    const int32_t a = J->FindLeg(callerLeg);
    CustomSleepersSpline* P = a >= 0 ? J->GetCustomSleepersSpline(a) : nullptr;
    if (P && !J->SideList(a).empty()) {
        ChunkList& parked = J->SideList(a);
        const CXAutoReference<CustomSleeperChunk> c0 = parked.front();
        int32_t k = -1;
        // The first parked chunk names the leg it ran onto, which tells which of K's two legs the
        // caller's sleepers go on along.
        for (const ChunkLegEntry& e : c0->legs)
            if (k < 0 && e.leg)
                k = K.FindLeg(e.leg);
        CustomSleepersSpline* G = k >= 0 ? K.GetCustomSleepersSpline(k) : nullptr;
        TrackLegPath* g = k >= 0 ? K.GetLeg(k) : nullptr;
        if (G && g) {
            const float b = c0->FindLegEntry(g)->end;
            ChunkList ours;
            // Takes K's first chunks as long as they start before the first parked one ends. With
            // starts 0, 2 and 5 and b 4, the first two are taken. If none overlaps, the parked
            // chunks stay where they are.
            while (!G->chunks.empty()) {
                const ChunkLegEntry* e = G->chunks.front()->FindLegEntry(g);
                if (!e || !(b > e->start))
                    break;
                ours.push_back(G->PopFront());
            }
            // MergeChunkLists works from the back, so the chunk nearest K has to be last.
            std::reverse(ours.begin(), ours.end());
            if (!ours.empty()) {
                size_t run = 0;
                // Only the leading parked chunks that lie on g can be merged here; the count stops
                // at the first one that does not.
                while (run < parked.size() && parked[run]->FindLegEntry(g))
                    ++run;
                ChunkList theirs(parked.begin(), parked.begin() + std::ptrdiff_t(run));
                std::reverse(theirs.begin(), theirs.end()); // the one nearest K last
                MergeChunkLists(*G, ours, theirs, 0, dims);
                // What the merge left over is listed farthest first, so it is walked backwards to
                // append it in rising order. Ownership passes to G so that the chunks are claimed
                // from their new spline.
                for (auto it = theirs.rbegin(); it != theirs.rend(); ++it) {
                    if ((*it)->owner == P)
                        (*it)->owner = G;
                    G->PushBack(*it);
                }
                // Ordinary sleepers on this leg may begin only after the last chunk now in the
                // list.
                if (!G->chunks.empty())
                    if (const ChunkLegEntry* e = G->chunks.back()->FindLegEntry(G->leg))
                        G->RaiseWindowStart(e->end);
                if (run < parked.size()) {
                    ChunkList& onward = K.SideList(k);
                    // Chunks past the run travel on to K's side list, for the switch K's leg meets
                    // next. Inserting from last to first at the front keeps their order.
                    for (size_t i = parked.size(); i > run; --i) {
                        CXAutoReference<CustomSleeperChunk> c = parked[i - 1];
                        if (c->owner == P)
                            c->owner = G;
                        onward.insert(onward.begin(), c);
                    }
                }
                parked.clear();
                J->AddPartner(K.GetVertexId());
                K.AddPartner(J->GetVertexId());
            }
        }
        // The caller's leg ends in K, so its spline leaves no room for ordinary sleepers.
        P->SetWindow(0.0f, 0.0f);
    }
    st.continuation = kJunctionDone;
    return st.continuation;
}

// Runs the continuation of the switch at the far end of each leg.
int32_t ContinueIntoNeighbours(JunctionGeometry& J, const TrackDimensions& dims)
{
    int32_t result = kJunctionDone;
    for (int i = 0; i < 2; ++i) {
        TrackLegPath* leg = J.GetLeg(i);
        TrackStretch* last = leg ? LastStretch(*leg) : nullptr;
        if (!last)
            continue;
        for (int e = 0; e < 2; ++e) {
            TrackLegPath* other = last->GetLegPath(e);
            JunctionGeometry* K = other && other != leg ? JunctionOfLeg(other) : nullptr;
            // Only a switch entered by its trunk continues our sleepers; one met by a leg is
            // handled by JoinLegEnd. A neighbour that is still waiting does not hold this switch
            // back here, only a failure changes the result.
            if (K && K != &J && K->GetTrunk() == other && Continue(*K, &J, leg, dims) == kJunctionFailed)
                result = kJunctionFailed;
        }
    }
    return result;
}

} // namespace customsleepers

int32_t BuildCustomSleepers(JunctionGeometry& j, const TrackDimensions& dims)
{
    using namespace customsleepers;
    JunctionGeometry::CustomSleeperStages& st = j.SleeperStages();
    if (IsFinal(st.customSleepers))
        return st.customSleepers;
    if (j.GetSpanState() != kJunctionDone) {
        st.customSleepers = j.GetSpanState();
        return st.customSleepers;
    }
    // The tests are written as not greater than zero so that NaN fails as well. Several of these
    // values are divided by or added up into a sleeper pitch later on.
    if (!(dims.sleeperLength > 0.0f) || !(dims.sleeperWidth > 0.0f) || !(dims.sleeperGap > 0.0f) ||
        !(dims.halfGauge > 0.0f) || !(dims.railWidth > 0.0f) || !(dims.flangeway > 0.0f) || !(dims.sleeperOverhang > 0.0f)) {
        st.customSleepers = kJunctionFailed;
        return st.customSleepers;
    }
    // A neighbour's stage may lead back here while this one runs: it waits.
    Reentry guard(st.running);
    if (!guard.Entered())
        return kJunctionWaiting;
    // The return value is not needed: the stages below read the spline state and fail or wait with
    // it.
    CreateCustomSleeperSplines(j);
    const int32_t own = Continue(j, nullptr, nullptr, dims);
    int32_t result = own == kJunctionFailed ? kJunctionFailed : own == kJunctionWaiting ? kJunctionWaiting : kJunctionDone;
    result = Combine(result, ContinueIntoNeighbours(j, dims));
    for (int i = 0; i < 2; ++i)
        result = Combine(result, JoinLegEnd(j, i, dims));
    // Layout has to come last. The stages above still cut, merge and hand over chunks, and a chunk
    // once laid out is not measured again.
    if (result == kJunctionDone) {
        const int32_t laid = LayOutCustomSleeperChunks(j, dims);
        if (laid != kJunctionDone)
            result = laid;
    }
    st.customSleepers = result;
    return result;
}

int32_t LayOutChunk(CustomSleeperChunk& chunk, const TrackDimensions& dims)
{
    using namespace customsleepers;
    // A chunk is listed by several legs' splines, so it may be visited more than once; the stored
    // state makes later visits cheap.
    if (IsFinal(chunk.state))
        return chunk.state;
    const float W = dims.sleeperWidth, G = dims.sleeperGap;
    const float L = chunk.end - chunk.start;
    // There must be room for one sleeper and one gap, so with 0.25 and 0.35 a length below 0.6
    // fails. Merging adds legs to a chunk, which is why their number is checked here.
    if (W + G > L || chunk.legs.size() > 4 || chunk.legs.empty()) {
        chunk.state = kJunctionFailed;
        return chunk.state;
    }
    const SleeperCount count = ComputeSleeperCount(L, dims);
    const size_t n = size_t(count.sleepers);
    // The distance from one sleeper centre to the next. With width 0.25, gap 0.35 and scales 1 and
    // 1.1 it is 0.25 + 0.385 = 0.635.
    const float P = count.widthScale * W + count.gapScale * G;
    chunk.widthScale = count.widthScale;
    chunk.gapScale = count.gapScale;
    chunk.legRails.assign(chunk.legs.size(), ChunkLegRails{});
    chunk.sleeperCentres.assign(n, 0.0f);
    chunk.sleeperLengthRatios.assign(n, 0.0f);
    chunk.sleeperOffsets.assign(n, Zel::Vector3{});
    for (ChunkLegRails& r : chunk.legRails) {
        r.left.assign(n, Zel::Vector3{});
        r.right.assign(n, Zel::Vector3{});
        r.leftDirection.assign(n, Zel::Vector3{});
        r.rightDirection.assign(n, Zel::Vector3{});
    }
    const SleeperReferenceSpline& ref = chunk.reference;
    // The first centre lies half a pitch in, which leaves half a gap before the first sleeper.
    // With that pitch of 0.635 and a start of 2, the centres are 2.3175, 2.9525 and so on.
    float d = chunk.start + (G * count.gapScale + W * count.widthScale) * 0.5f;
    const auto frame = [&ref](float at, Zel::Vector3& S, Zel::Vector3& T, Zel::Vector3& N) {
        if (ref.spline) {
            S = ref.spline->GetPositionAtDistance(at);
            T = ref.spline->GetTangentAtDistance(at);
            // N is T turned a quarter clockwise in x and y: heading (0, 1) gives (1, 0).
            // Everything across the track is measured along it.
            N = Zel::Vector3{T.y, -T.x, 0.0f};
        } else {
            S = Zel::Vector3{};
            T = N = Zel::Vector3{1.0f, 1.0f, 1.0f};
        }
    };
    Zel::Vector3 S, T, N;
    frame(d, S, T, N);
    struct LegState
    {
        TrackLegPath* leg;
        float x;
        int32_t hint;
        Zel::Vector3 shift;
        Zel::Vector3 t;
        float c;
        bool reversed;
    };
    std::vector<LegState> ls;
    const auto measure = [&](LegState& s) {
        s.hint = s.leg->FindSegment(s.x, s.hint);
        Zel::Vector3 t = s.leg->GetTangent(s.x, s.hint);
        // A leg running against the reference has its tangent turned, so that c stays positive for
        // nearly parallel legs and the offsets along N keep their side.
        if (s.reversed)
            t = Mul(t, -1.0f);
        s.t = t;
        s.c = std::clamp(Dot(T, t), -1.0f, 1.0f);
    };
    for (const ChunkLegEntry& e : chunk.legs) {
        if (!e.leg) {
            chunk.state = kJunctionFailed;
            return -1;
        }
        // For a reversed entry the leg's end lies at the chunk's start, so the walk begins there.
        // The shift moves the leg's cell-relative points into the reference's cell.
        LegState s{e.leg, e.reversed ? e.end : e.start, -1,
                   Zel::Vector3{CellDifferenceMetres(e.leg->GetCellX(), ref.cellX),
                                CellDifferenceMetres(e.leg->GetCellY(), ref.cellY), 0.0f},
                   Zel::Vector3{}, 1.0f, e.reversed != 0};
        s.x = LegCrossing(ref, d, N, *s.leg, s.x);
        measure(s);
        ls.push_back(s);
    }
    for (size_t k = 0; k < n; ++k) {
        // A leg meeting the sleeper line almost head on cannot be measured
        // along it.
        for (const LegState& s : ls)
            if (std::fabs(s.c) < 0.1f) {
                // c is divided by below. The limit of 0.1 is an angle of about 84 degrees; beyond
                // it the offsets would grow past ten times their size.
                chunk.state = kJunctionFailed;
                return chunk.state;
            }
        const auto position = [](LegState& s) {
            Zel::Vector3 p;
            s.leg->GetPosition(s.x, p, s.hint);
            return p;
        };
        const float half = dims.sleeperLength * 0.5f;
        // Sleeper ends lie half a sleeper outside the outermost legs, stretched by 1 / c because N
        // is not square to a slanted leg. This relies on the legs being sorted along N.
        const Zel::Vector3 endA = Sub(Add(position(ls.front()), ls.front().shift), Mul(N, half / ls.front().c));
        const Zel::Vector3 endB = Add(Add(position(ls.back()), ls.back().shift), Mul(N, half / ls.back().c));
        const Zel::Vector3 span = Sub(endB, endA);
        const float m = std::sqrt(Dot(span, span));
        // The model is scaled by this ratio. Two parallel legs 1.5 apart with a sleeper length of
        // 2.6 need 4.1, a ratio of about 1.58.
        chunk.sleeperLengthRatios[k] = m / dims.sleeperLength;
        chunk.sleeperOffsets[k] = Sub(Add(endA, Mul(N, m * 0.5f)), S);
        chunk.sleeperCentres[k] = d;
        for (size_t j = 0; j < ls.size(); ++j) {
            const Zel::Vector3 p = position(ls[j]);
            // From the track's middle to the middle of a rail, again lengthened for the slant:
            // 0.035 + 0.7175 = 0.7525, and at c 0.95 about 0.79.
            const float O = (dims.railWidth * 0.5f + dims.halfGauge) / ls[j].c;
            ChunkLegRails& r = chunk.legRails[j];
            // Unlike the sleeper ends, these points carry no shift and so stay in the leg's own
            // cell.
            r.left[k] = Sub(p, Mul(N, O));
            r.right[k] = Add(p, Mul(N, O));
            r.leftDirection[k] = ls[j].t;
            r.rightDirection[k] = ls[j].t;
        }
        d += P;
        if (k + 1 < n) {
            frame(d, S, T, N);
            // The front leg's step serves only as a guess for all legs; LegCrossing then puts each
            // of them on the new sleeper line.
            const float step = P / ls.front().c;
            for (LegState& s : ls) {
                s.x += s.reversed ? -step : step;
                s.x = LegCrossing(ref, d, N, *s.leg, s.x);
                measure(s);
            }
        }
    }
    chunk.geometry = ref.spline;
    chunk.cellX = ref.cellX;
    chunk.cellY = ref.cellY;
    chunk.state = kJunctionDone;
    return chunk.state;
}

int32_t LayOutCustomSleeperChunks(JunctionGeometry& j, const TrackDimensions& dims)
{
    using namespace customsleepers;
    JunctionGeometry::CustomSleeperStages& st = j.SleeperStages();
    if (IsFinal(st.layout))
        return st.layout;
    if (st.spline != kJunctionDone) {
        st.layout = st.spline;
        return st.layout;
    }
    st.layout = kJunctionWaiting;
    for (int i = 0; i < 2; ++i) {
        // The reference keeps the spline alive during the partner's layout and the loop over its
        // chunks.
        CXAutoReference<CustomSleepersSpline> spline = CXAutoReference<CustomSleepersSpline>::Share(j.GetCustomSleepersSpline(i));
        if (!spline || !spline->leg)
            continue;
        TrackStretch* last = LastStretch(*spline->leg);
        int32_t end = 0;
        if (!last || FindCustomSleepersSpline(*last, end) != spline.Get())
            continue; // laid out by the switch that leads the stretch
        if (JunctionGeometry* partner = JunctionOfLeg(spline->partnerLeg); partner && partner != &j)
            LayOutCustomSleeperChunks(*partner, dims);
        // The loop runs over its own list of references, so neither the chunks nor the iteration
        // depend on the spline's list staying as it is.
        for (const CXAutoReference<CustomSleeperChunk>& c : std::vector<CXAutoReference<CustomSleeperChunk>>(
                 spline->chunks.begin(), spline->chunks.end()))
            if (LayOutChunk(*c, dims) == -1) {
                st.layout = kJunctionFailed;
                return st.layout;
            }
    }
    st.layout = kJunctionDone;
    return st.layout;
}

// out is written only when chunks take something from the stretch. The early returns leave it
// untouched, so the caller must hand in one that already says nothing changed.
void ComputeRegularSleeperRange(TrackStretch& stretch, const TrackDimensions& dims, RegularSleeperRange& out)
{
    int32_t e = 0;
    CustomSleepersSpline* q = FindCustomSleepersSpline(stretch, e);
    if (!q || !q->leg)
        return;
    const TrackLegPath::Segment* seg = stretch.GetLegPath(e) == q->leg ? q->leg->GetSegment(stretch.GetLegPathIndex(e)) : nullptr;
    if (!seg)
        return;
    const float a = seg->startDistance, b = a + seg->length;
    // The window is the part of the leg left to ordinary sleepers; a stretch wholly inside it
    // keeps all of its own.
    if (a >= q->windowStart && b <= q->windowEnd)
        return;
    out.changed = true;
    for (const CXAutoReference<CustomSleeperChunk>& c : q->chunks) {
        if (c->state != kJunctionDone)
            continue;
        float s = 0.0f, t = 0.0f, f0 = 0.0f, f1 = 1.0f;
        int32_t index = c->FindLegIndex(q->leg);
        if (index >= 0) {
            s = c->legs[size_t(index)].start;
            t = c->legs[size_t(index)].end;
            // Any overlap counts, a chunk longer than the stretch included.
            if (!(t > s) || s > b || t < a)
                continue;
            // f0 and f1 are the share of the chunk lying on this stretch. For a stretch from 10 to
            // 20 and a chunk from 8 to 12, f0 is 2 / 4 = 0.5 and f1 is capped at 1: the second
            // half belongs here.
            f0 = std::fmax(0.0f, (a - s) / (t - s));
            f1 = std::fmin(1.0f, 1.0f - (t - b) / (t - s));
        } else {
            index = c->FindLegIndex(q->partnerLeg);
            if (index < 0 || !q->partnerLeg)
                continue;
            // Entries on the partner's leg count from the other switch, so they are mirrored by
            // the link length: with 50, an entry from 10 to 14 covers 36 to 40.
            s = q->linkLength - c->legs[size_t(index)].end;
            t = q->linkLength - c->legs[size_t(index)].start;
            if (!(t > s) || s > b || t < a)
                continue;
            f0 = std::fmax(0.0f, (t - b) / (t - s));
            f1 = std::fmin(1.0f, 1.0f - (a - t) / (t - s));
        }
        if (!(f0 < 1.0f) || !(f1 > 0.0f))
            continue;
        if (c->owner == q)
            out.owned.push_back(StretchChunkEntry{c, index, f0, f1});
        out.all.push_back(StretchChunkEntry{c, index, f0, f1});
    }
    out.hasOwned = !out.owned.empty();
    out.hasAll = !out.all.empty();
    const auto inside = [a, b](float x) { return x >= a && x <= b; };
    // Neither edge on the stretch means the window misses it altogether, since the case of a
    // window covering it has returned already. No ordinary sleepers are left.
    if (!inside(q->windowStart) && !inside(q->windowEnd)) {
        out.start = out.end = 0.0f;
        return;
    }
    const float len = stretch.GetLength();
    if (!(len > 0.0f)) {
        out.start = out.end = 0.0f;
        return;
    }
    // Window distances become fractions of the stretch, mirrored when the leg runs against it.
    // With a at 10, a length of 20 and a window from 15 to beyond the stretch, the range is 0.25
    // to 1, or 0 to 0.75 reversed.
    if (!seg->reversed) {
        out.start = (q->windowStart - a) / len;
        out.end = std::fmin(1.0f, (q->windowEnd - a) / len);
    } else {
        out.start = std::fmax(0.0f, 1.0f - (q->windowEnd - a) / len);
        out.end = 1.0f - (q->windowStart - a) / len;
    }
    out.start = std::fmax(out.start, 0.0f);
    // A remainder narrower than one sleeper holds none, so the range is emptied.
    if (dims.sleeperWidth > (out.end - out.start) * len)
        out.start = out.end = 0.0f;
}
