/*
 * Joins stretches end to end into one distance axis and answers position, tangent and segment
 * queries on it. The constructor lays the first segment and Extend appends whole stretches after
 * it. Queries go through FindSegment, which may call Extend, so even a position lookup can change
 * the path. Each appended segment is registered with its stretch under its index, and Clear undoes
 * that. Extend and Clear also mark the combined spline stale, and BuildSpline makes it again on
 * the next request.
 */
#include "junction/TrackLegPath.h"

#include "junction/JunctionGeometry.h"

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"

#include <cmath>

TrackLegPath::TrackLegPath(TrackVertex* start, TrackStretch* first, int32_t leg, float minimumLength)
    : m_start(start), m_leg(leg), m_first(first)
{
    // Without a vertex or stretch the path stays empty: lookups then give -1 or null and positions
    // are zero.
    if (!start || !first)
        return;
    m_cel = first->GetWorldCel();
    const WorldCoordinate::CellPair cell = first->GetReferenceCell();
    // The cell must be set before MakeSegment, which measures each segment's offset from it.
    m_cellX = cell.x;
    m_cellY = cell.y;
    m_segments.push_back(MakeSegment(first, start, 0.0f));
    m_total = m_segments[0].length;
    first->AttachLegPath(start, this, 0);
    // Extend takes the missing length, not the target: a minimum of 30 m over a first stretch of
    // 12 m asks for 18.
    if (minimumLength > 0.0f && minimumLength - m_total > 0.0f)
        Extend(minimumLength - m_total);
}

TrackLegPath::~TrackLegPath()
{
    Clear();
}

TrackLegPath::Segment TrackLegPath::MakeSegment(TrackStretch* stretch, TrackVertex* entered, float startDistance) const
{
    Segment s;
    s.stretch = stretch;
    s.stretchId = stretch ? int32_t(stretch->GetId()) : -1;
    s.reversed = stretch && stretch->IsReversedFrom(entered);
    if (stretch) {
        s.spline = stretch->GetCachedSpline();
        s.length = s.spline ? s.spline->GetLength() : 0.0f;
        const WorldCoordinate::CellPair cell = stretch->GetReferenceCell();
        // Added to a point of the stretch's own spline, this gives the point in the path's cell.
        s.offset = Zel::Vector3{CellDifferenceMetres(cell.x, m_cellX), CellDifferenceMetres(cell.y, m_cellY), 0.0f};
    }
    s.startDistance = startDistance;
    return s;
}

TrackStretch* TrackLegPath::StretchOf(const Segment& segment) const
{
    return m_cel && segment.stretchId >= 0 ? m_cel->GetTrackStretch(uint32_t(segment.stretchId)) : nullptr;
}

int32_t TrackLegPath::FindSegmentRecord(float distance, const Segment** record, int32_t hint)
{
    if (!record)
        return -1;
    const int32_t index = FindSegment(distance, hint);
    *record = GetSegment(index);
    return index;
}

TrackLegPath* TrackLegPath::GetJunctionLegPath(uint32_t leg) const
{
    TrackVertex* far = GetFarVertex();
    if (!far || far->CountLinks() <= 2 || leg > 1)
        return nullptr;
    auto* junction = dynamic_cast<JunctionGeometry*>(far->EnsureJunctionGeometry());
    TrackLegPath* trunk = junction ? junction->GetTrunk() : nullptr;
    const Segment* first = trunk ? trunk->GetSegment(0) : nullptr;
    // A trunk begins at the far vertex, so its first stretch equals this path's last one only if
    // the path arrives along the trunk rather than by a leg.
    if (!first || m_segments.empty() || first->stretchId != m_segments.back().stretchId)
        return nullptr;
    return junction->GetLeg(int(leg));
}

TrackVertex* TrackLegPath::GetFarVertex() const
{
    TrackStretch* last = m_segments.empty() ? nullptr : StretchOf(m_segments.back());
    if (!last)
        return nullptr;
    // A reversed segment was entered at its end vertex, so the path leaves it by the start vertex.
    return m_segments.back().reversed ? last->GetStartVertex() : last->GetEndVertex();
}

// Whole stretches are added, so the path may end beyond the target. It may also fall short, at a
// dead end, a junction or a missing stretch, so callers must check the length they got.
void TrackLegPath::Extend(float extra)
{
    if (!(extra > 0.0f) || m_segments.empty())
        return;
    const float target = m_total + extra;
    float total = m_total;
    while (target > total) {
        TrackVertex* far = GetFarVertex();
        if (!far || far->CountLinks() != 2)
            break;
        const int32_t from = m_segments.back().stretchId;
        const int32_t nextId = far->GetLink(0) == from ? far->GetLink(1) : far->GetLink(0);
        WorldCel* cel = far->GetWorldCel();
        TrackStretch* next = nextId != -1 && cel ? cel->GetTrackStretch(uint32_t(nextId)) : nullptr;
        if (!next)
            break;
        m_segments.push_back(MakeSegment(next, far, total));
        next->AttachLegPath(far, this, int32_t(m_segments.size() - 1));
        const float length = m_segments.back().length;
        total += length;
        // A stretch of no length never reaches the target: a zero loop ends here.
        if (!(length > 0.0f))
            break;
    }
    m_dirty = true;
    m_total = total;
}

void TrackLegPath::EnsureLength(float length)
{
    if (length >= m_total)
        Extend(length - m_total);
}

// Searches back from the hint, or from the last segment without one, then forward. With segments
// of 10, 20 and 5 m and d = 15, the search starts at the third (start 30), steps back to the
// second (start 10) and returns 1. A distance exactly on a joint belongs to whichever neighbour
// the search meets first.
int32_t TrackLegPath::FindSegment(float d, int32_t hint)
{
    if (d < 0.0f) {
        d = 0.0f;
        hint = -1;
    }
    const int32_t count = int32_t(m_segments.size());
    if (hint < 0 || hint >= count)
        hint = count - 1;
    int32_t i = 0;
    if (hint >= 1) {
        i = hint;
        while (i > 0 && d < m_segments[size_t(i)].startDistance)
            --i;
        if (d <= m_segments[size_t(i)].startDistance + m_segments[size_t(i)].length)
            return i;
    }
    if (d > m_total)
        Extend(d - m_total);
    if (d > m_total)
        return int32_t(m_segments.size()) - 1;
    float sum = i < int32_t(m_segments.size()) && i > 0 ? m_segments[size_t(i)].startDistance : 0.0f;
    for (int32_t j = i; j < int32_t(m_segments.size()); ++j) {
        if (sum <= d && d <= sum + m_segments[size_t(j)].length)
            return j;
        sum += m_segments[size_t(j)].length;
    }
    return -1;
}

// The pointer goes stale when the path grows, since appending can move the segments. Fetch it
// after any lookup that may extend.
const TrackLegPath::Segment* TrackLegPath::GetSegment(int32_t index) const
{
    return index >= 0 && index < int32_t(m_segments.size()) ? &m_segments[size_t(index)] : nullptr;
}

int32_t TrackLegPath::GetPosition(float d, Zel::Vector3& out, int32_t hint)
{
    const int32_t i = FindSegment(d, hint);
    const Segment* s = GetSegment(i >= 0 ? i : int32_t(m_segments.size()) - 1);
    if (!s || !s->spline) {
        out = Zel::Vector3{};
        return i;
    }
    // FindSegment clamps only its own copy of d, so distances before the start or past the end
    // reach the spline unclamped.
    float local = d - s->startDistance;
    // A reversed segment is measured from its spline's far end: 5 m into a 20 m one is 15 m on the
    // spline.
    if (s->reversed)
        local = s->length - local;
    const Zel::Vector3 p = s->spline->GetPositionAtDistance(local);
    out = Zel::Vector3{p.x + s->offset.x, p.y + s->offset.y, p.z + s->offset.z};
    return i;
}

Zel::Vector3 TrackLegPath::GetTangent(float d, int32_t hint)
{
    // A valid hint is taken without a search or extension, so it must be the index found for this
    // same distance.
    const int32_t i = hint >= 0 && hint < int32_t(m_segments.size()) ? hint : FindSegment(d, hint);
    const Segment* s = GetSegment(i >= 0 ? i : int32_t(m_segments.size()) - 1);
    if (!s || !s->spline)
        return Zel::Vector3{};
    float local = d - s->startDistance;
    if (s->reversed)
        local = s->length - local;
    const Zel::Vector3 t = s->spline->GetTangentAtDistance(local);
    return s->reversed ? Zel::Vector3{-t.x, -t.y, -t.z} : t;
}

Zel::Vector3 TrackLegPath::GetDirection(float d1, float d2)
{
    Zel::Vector3 a, b;
    GetPosition(d1, a);
    GetPosition(d2, b);
    const Zel::Vector3 v{b.x - a.x, b.y - a.y, b.z - a.z};
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Coinciding points give the zero vector, so callers cannot count on unit length.
    return len > 0.0f ? Zel::Vector3{v.x / len, v.y / len, v.z / len} : v;
}

int32_t TrackLegPath::GetEndKind() const
{
    TrackVertex* far = GetFarVertex();
    const int links = far ? far->CountLinks() : 0;
    // A path with no far vertex has zero links and so reports 2, like a junction.
    return links == 2 ? 0 : links == 1 ? 1 : 2;
}

CXAutoReference<CachedSpline> TrackLegPath::BuildSpline()
{
    if (m_dirty) {
        std::vector<const CachedSpline*> sources;
        std::vector<Zel::Vector3> offsets;
        uint32_t reversed = 0;
        for (size_t i = 0; i < m_segments.size(); ++i) {
            sources.push_back(m_segments[i].spline.Get());
            offsets.push_back(m_segments[i].offset);
            if (m_segments[i].reversed && i < 32)
                reversed |= 1u << i;
        }
        auto combined = CachedSpline::Make(nullptr, nullptr);
        // On failure the path stays marked stale, so the next call tries again.
        if (!combined->BuildFromSplines(sources, offsets, reversed))
            return {};
        m_combined = combined;
        m_dirty = false;
    }
    return m_combined;
}

void TrackLegPath::Clear()
{
    // By id: a stretch that has gone is not told.
    std::vector<TrackStretch*> stretches;
    // The stretches are looked up before the segments go, because the ids are stored there.
    for (Segment& s : m_segments)
        stretches.push_back(StretchOf(s));
    m_segments.clear();
    for (TrackStretch* s : stretches)
        if (s)
            s->DetachLegPath(this);
    m_total = 0.0f;
    m_dirty = true;
}
