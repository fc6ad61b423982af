#include "junction/CustomSleepers.h"

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "junction/JunctionGeometry.h"
#include "junction/TrackLegPath.h"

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
    if (so_far == kJunctionFailed || next == kJunctionFailed)
        return kJunctionFailed;
    if (so_far == kJunctionWaiting || next == kJunctionWaiting)
        return kJunctionWaiting;
    return kJunctionDone;
}

bool IsFinal(int32_t state)
{
    return state == kJunctionDone || state == kJunctionFailed;
}

// The switch a leg path starts from, when its vertex keeps one.
JunctionGeometry* JunctionOfLeg(const TrackLegPath* leg)
{
    TrackVertex* v = leg ? leg->GetStartVertex() : nullptr;
    return v ? dynamic_cast<JunctionGeometry*>(v->GetJunctionGeometry()) : nullptr;
}

// Whether a stretch end is covered by a switch leg's path.
bool EndCounts(const TrackStretch& stretch, int end)
{
    const TrackLegPath* path = stretch.GetLegPath(end);
    return path && stretch.GetLegPathIndex(end) >= 0 && path->GetLeg() >= 1 && path->GetLeg() <= 3 && JunctionOfLeg(path);
}

// The stretch of a leg path's last segment.
TrackStretch* LastStretch(const TrackLegPath& leg)
{
    const TrackLegPath::Segment* s = leg.GetSegment(leg.GetSegmentCount() - 1);
    WorldCel* cel = leg.GetStartVertex() ? leg.GetStartVertex()->GetWorldCel() : nullptr;
    return s && cel && s->stretchId >= 0 ? cel->GetTrackStretch(uint32_t(s->stretchId)) : nullptr;
}

// Guards a stage against running again inside itself.
struct Reentry
{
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
    for (const ChunkLegEntry& e : std::vector<ChunkLegEntry>(legs)) {
        TrackStretch* last = e.leg ? LastStretch(*e.leg) : nullptr;
        int32_t end = 0;
        if (CustomSleepersSpline* s = last ? FindCustomSleepersSpline(*last, end) : nullptr)
            s->Erase(this);
    }
}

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

void CustomSleepersSpline::RaiseWindowStart(float d)
{
    windowStart = std::fmax(windowStart, std::fmax(d, 0.0f));
}

void CustomSleepersSpline::LowerWindowEnd(float d)
{
    windowEnd = std::fmin(windowEnd, std::fmax(d, 0.0f));
}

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
    if (j.GetSpanState() != kJunctionDone) {
        st.spline = j.GetSpanState();
        return false;
    }
    if (!j.GetLeg(0) || !j.GetLeg(1)) {
        st.spline = kJunctionFailed;
        return false;
    }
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
    bool closedFirst = false, closedSecond = false;
    for (const SleeperSpan& span : spans) {
        CXAutoReference<CustomSleeperChunk> c = CustomSleeperChunk::Make();
        c->owner = first;
        c->reference = span.reference;
        c->start = span.refStart;
        c->end = span.refEnd;
        ChunkLegEntry a = span.first, b = span.second;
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

// The join of one leg end with the switch at the far end of its last
// stretch: one spline for the stretch, the leader's (smaller vertex id).
int32_t JoinLegEnd(JunctionGeometry& J, int i, const TrackDimensions& dims)
{
    JunctionGeometry::CustomSleeperStages& st = J.SleeperStages();
    int32_t& state = st.join[size_t(i & 1)];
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
    BuildCustomSleepers(*K, dims);
    const int32_t k = K->FindLeg(h);
    const TrackLegPath::Segment* fSeg = f->GetSegment(f->GetSegmentCount() - 1);
    const TrackLegPath::Segment* hSeg = h->GetSegment(stretch->GetLegPathIndex(1 - fEnd));
    if (k < 0 || !fSeg || !hSeg) {
        state = kJunctionDone;
        return state;
    }
    const float u = fSeg->startDistance + fSeg->length + hSeg->startDistance;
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
    if (!(A < u - B)) {
        // The runs overlap: they would have to be merged into common runs,
        // which is not done; the switch keeps its plain sleepers.
        state = kJunctionFailed;
        return state;
    }
    S->RaiseWindowStart(A);
    S->LowerWindowEnd(u - B);
    D->SetWindow(0.0f, 0.0f);
    // The partner's chunks, nearest this switch first, measured from here.
    for (auto it = D->chunks.rbegin(); it != D->chunks.rend(); ++it) {
        CXAutoReference<CustomSleeperChunk> c = *it;
        if (ChunkLegEntry* e = c->FindLegEntry(h)) {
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
    K->SetCustomSleepersSpline(k, CXAutoReference<CustomSleepersSpline>());
    K->SleeperStages().join[size_t(k & 1)] = kJunctionDone;
    state = kJunctionDone;
    return state;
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
    if (!(dims.sleeperLength > 0.0f) || !(dims.sleeperWidth > 0.0f) || !(dims.sleeperGap > 0.0f) ||
        !(dims.halfGauge > 0.0f) || !(dims.railWidth > 0.0f) || !(dims.flangeway > 0.0f) || !(dims.sleeperOverhang > 0.0f)) {
        st.customSleepers = kJunctionFailed;
        return st.customSleepers;
    }
    // A neighbour's stage may lead back here while this one runs: it waits.
    Reentry guard(st.running);
    if (!guard.Entered())
        return kJunctionWaiting;
    CreateCustomSleeperSplines(j);
    // Parked chunks are not handed to the next switch: the continuation
    // has nothing to do.
    st.continuation = kJunctionDone;
    int32_t result = kJunctionDone;
    for (int i = 0; i < 2; ++i)
        result = Combine(result, JoinLegEnd(j, i, dims));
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
    if (IsFinal(chunk.state))
        return chunk.state;
    const float W = dims.sleeperWidth, G = dims.sleeperGap;
    const float L = chunk.end - chunk.start;
    if (W + G > L || chunk.legs.size() > 4 || chunk.legs.empty()) {
        chunk.state = kJunctionFailed;
        return chunk.state;
    }
    const SleeperCount count = ComputeSleeperCount(L, dims);
    const size_t n = size_t(count.sleepers);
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
    float d = chunk.start + (G * count.gapScale + W * count.widthScale) * 0.5f;
    const auto frame = [&ref](float at, Zel::Vector3& S, Zel::Vector3& T, Zel::Vector3& N) {
        if (ref.spline) {
            S = ref.spline->GetPositionAtDistance(at);
            T = ref.spline->GetTangentAtDistance(at);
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
                chunk.state = kJunctionFailed;
                return chunk.state;
            }
        const auto position = [](LegState& s) {
            Zel::Vector3 p;
            s.leg->GetPosition(s.x, p, s.hint);
            return p;
        };
        const float half = dims.sleeperLength * 0.5f;
        const Zel::Vector3 endA = Sub(Add(position(ls.front()), ls.front().shift), Mul(N, half / ls.front().c));
        const Zel::Vector3 endB = Add(Add(position(ls.back()), ls.back().shift), Mul(N, half / ls.back().c));
        const Zel::Vector3 span = Sub(endB, endA);
        const float m = std::sqrt(Dot(span, span));
        chunk.sleeperLengthRatios[k] = m / dims.sleeperLength;
        chunk.sleeperOffsets[k] = Sub(Add(endA, Mul(N, m * 0.5f)), S);
        chunk.sleeperCentres[k] = d;
        for (size_t j = 0; j < ls.size(); ++j) {
            const Zel::Vector3 p = position(ls[j]);
            const float O = (dims.railWidth * 0.5f + dims.halfGauge) / ls[j].c;
            ChunkLegRails& r = chunk.legRails[j];
            r.left[k] = Sub(p, Mul(N, O));
            r.right[k] = Add(p, Mul(N, O));
            r.leftDirection[k] = ls[j].t;
            r.rightDirection[k] = ls[j].t;
        }
        d += P;
        if (k + 1 < n) {
            frame(d, S, T, N);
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
        CXAutoReference<CustomSleepersSpline> spline = CXAutoReference<CustomSleepersSpline>::Share(j.GetCustomSleepersSpline(i));
        if (!spline || !spline->leg)
            continue;
        TrackStretch* last = LastStretch(*spline->leg);
        int32_t end = 0;
        if (!last || FindCustomSleepersSpline(*last, end) != spline.Get())
            continue; // laid out by the switch that leads the stretch
        if (JunctionGeometry* partner = JunctionOfLeg(spline->partnerLeg); partner && partner != &j)
            LayOutCustomSleeperChunks(*partner, dims);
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
            f0 = std::fmax(0.0f, (a - s) / (t - s));
            f1 = std::fmin(1.0f, 1.0f - (t - b) / (t - s));
        } else {
            index = c->FindLegIndex(q->partnerLeg);
            if (index < 0 || !q->partnerLeg)
                continue;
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
    if (!inside(q->windowStart) && !inside(q->windowEnd)) {
        out.start = out.end = 0.0f;
        return;
    }
    const float len = stretch.GetLength();
    if (!(len > 0.0f)) {
        out.start = out.end = 0.0f;
        return;
    }
    if (!seg->reversed) {
        out.start = (q->windowStart - a) / len;
        out.end = std::fmin(1.0f, (q->windowEnd - a) / len);
    } else {
        out.start = std::fmax(0.0f, 1.0f - (q->windowEnd - a) / len);
        out.end = 1.0f - (q->windowStart - a) / len;
    }
    out.start = std::fmax(out.start, 0.0f);
    if (dims.sleeperWidth > (out.end - out.start) * len)
        out.start = out.end = 0.0f;
}
