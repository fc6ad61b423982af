/*
 * Turns a distance along a chain of cubic segments into a point or a direction by way of four
 * parallel tables of 128 samples. A build call copies the segments and origins and fills the
 * tables; BuildFromSplines flattens its sources and hands them to BuildFromSegments. The queries
 * then find a segment and parameter from the tables and evaluate that segment's polynomial there.
 * Building must be finished before other threads query, since nothing here locks the tables. The
 * mutex covers the links to the list, which the constructor makes and the destructor undoes.
 */
#include "spline/CachedSpline.h"

#include "spline/CachedSplineList.h"
#include "workers/KOBPumpMainThread.h"

#include <algorithm>
#include <cmath>
#include <mutex>

// Defined with the list code. LinkLocked and UnlinkLocked take no lock themselves, so their
// callers here must hold this one.
std::mutex& CachedSplineListMutex();

namespace {

// Chords are measured in double precision and summed so: a straight
// spline measures its exact length, whatever the sample count.
double CachedSplineChord(const Zel::Vector3& a, const Zel::Vector3& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Zel::Vector3 CachedSplineAdd(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return Zel::Vector3{a.x + b.x, a.y + b.y, a.z + b.z};
}

} // namespace

// Without an owner the list pointer is dropped too, so the destructor finds nothing to unlink.
CachedSpline::CachedSpline(CachedSplineList* list, CachedSplineOwner* owner)
    : m_list(owner ? list : nullptr), m_owner(owner), m_createdAt(KOBApplicationClock())
{
    if (m_list) {
        std::lock_guard<std::mutex> guard(CachedSplineListMutex());
        m_list->LinkLocked(this);
    }
}

CachedSpline::~CachedSpline()
{
    // Locked before m_list is read, because a sweep or the list's own destructor may be clearing
    // that pointer on another thread.
    std::lock_guard<std::mutex> guard(CachedSplineListMutex());
    if (m_list)
        m_list->UnlinkLocked(this);
}

void CachedSpline::BuildFromSegment(const CubicSegment& segment, bool reversed)
{
    m_segments.assign(1, segment);
    // The length is computed on the stored copy; the caller's segment keeps its own.
    m_segments[0].ComputeLength();
    m_origins.assign(1, Zel::Vector3{});
    double sum = 0.0;
    Zel::Vector3 previous;
    for (int i = 0; i < kSamples; ++i) {
        // From the index, not accumulated: the last sample is the segment's end.
        const float u = float(double(i) / double(kSamples - 1));
        const Zel::Vector3 p = m_segments[0].Evaluate(reversed ? 1.0f - u : u);
        if (i > 0)
            sum += CachedSplineChord(previous, p);
        m_sampleLength[i] = float(sum);
        // The parameter is stored as travelled, rising from 0 to 1 even when reversed; the flag
        // tells the queries to evaluate at 1 - u.
        m_sampleParam[i] = u;
        m_sampleSegment[i] = 0;
        m_sampleReversed[i] = reversed ? 1 : 0;
        previous = p;
    }
}

bool CachedSpline::BuildFromSegments(const std::vector<CubicSegment>& segments, const std::vector<Zel::Vector3>& origins,
                                     uint32_t reversedBits)
{
    const size_t n = segments.size();
    // Checked before anything is written, so a refused call leaves the earlier chain and its
    // tables whole. The upper limit also keeps the step between samples at 31/127 of a segment or
    // less, so neighbouring samples are never more than one segment apart, which LocateInside
    // relies on.
    if (n == 0 || n > kMaxSegments || origins.size() != n)
        return false;
    m_segments = segments;
    for (CubicSegment& s : m_segments)
        s.ComputeLength();
    m_origins = origins;
    double sum = 0.0;
    Zel::Vector3 previous;
    for (int i = 0; i < kSamples; ++i) {
        // About 127 / n samples a segment; a whole number moves to the next one.
        const double along = double(i) * double(n) / double(kSamples - 1);
        // With n = 2, sample 63 falls at 0.992 in segment 0 and sample 64 at 1.008, which is
        // segment 1 at 0.008. Sample 127 gives exactly n, and the min keeps it on the last segment
        // with u = 1.
        const size_t k = std::min(size_t(along), n - 1);
        const float u = float(along - double(k));
        const bool r = ((reversedBits >> (k % 32)) & 1u) != 0;
        // Measured with the origins added, so that a chain crossing cells
        // counts no jump between its pieces.
        const Zel::Vector3 p = CachedSplineAdd(m_segments[k].Evaluate(r ? 1.0f - u : u), m_origins[k]);
        if (i > 0)
            sum += CachedSplineChord(previous, p);
        m_sampleLength[i] = float(sum);
        m_sampleParam[i] = u;
        m_sampleSegment[i] = int32_t(k);
        m_sampleReversed[i] = r ? 1 : 0;
        previous = p;
    }
    return true;
}

// Collects into local vectors first, so a failure midway changes nothing and this spline may
// itself be among the sources.
bool CachedSpline::BuildFromSplines(const std::vector<const CachedSpline*>& sources,
                                    const std::vector<Zel::Vector3>& offsets, uint32_t reversedBits)
{
    if (sources.empty() || offsets.size() != sources.size())
        return false;
    std::vector<CubicSegment> segments;
    std::vector<Zel::Vector3> origins;
    uint32_t bits = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const CachedSpline* source = sources[i];
        if (!source || source->m_segments.empty())
            return false;
        const bool reversed = i < 32 && ((reversedBits >> i) & 1u) != 0;
        const size_t n = source->m_segments.size();
        for (size_t k = 0; k < n; ++k) {
            // A reversed source of three segments is taken in the order 2, 1, 0.
            const size_t at = reversed ? n - 1 - k : k;
            // A segment reversed within its source and again by the path runs forwards.
            const bool inner = source->m_sampleReversed[0] != 0;
            // Tested before the shift below, which therefore stays under 31 bits.
            if (segments.size() >= kMaxSegments)
                return false;
            if (reversed != inner)
                bits |= 1u << segments.size();
            segments.push_back(source->m_segments[at]);
            const Zel::Vector3& o = source->m_origins[at];
            origins.push_back(Zel::Vector3{o.x + offsets[i].x, o.y + offsets[i].y, o.z + offsets[i].z});
        }
    }
    return BuildFromSegments(segments, origins, bits);
}

void CachedSpline::DetachOwner(CachedSplineOwner* owner)
{
    if (m_owner == owner)
        m_owner = nullptr;
}

CachedSpline::Location CachedSpline::LocateInside(float distance) const
{
    // Keeps m_sampleLength[lo] <= distance < m_sampleLength[hi] while halving. This needs a table
    // that never falls, which summed chords give, and a distance strictly between the ends, which
    // both callers ensure. Among equal lengths lo settles on the last.
    int lo = 0, hi = kSamples - 1;
    while (lo + 1 < hi) {
        const int mid = (lo + hi) / 2;
        if (distance < m_sampleLength[mid])
            hi = mid;
        else
            lo = mid;
    }
    const float span = m_sampleLength[hi] - m_sampleLength[lo];
    const float f = span > 0.0f ? (distance - m_sampleLength[lo]) / span : 1.0f;
    // Interpolates on a scale that runs on across a joint: the segment difference adds 1 when hi
    // lies in the next segment. For two 10-unit straights, distance 10.04 falls between samples 63
    // (0.992) and 64 (1.008), giving u = 1.004, which becomes segment 1 at 0.004.
    const float u = m_sampleParam[lo] + f * (float(m_sampleSegment[hi] - m_sampleSegment[lo]) + m_sampleParam[hi] -
                                             m_sampleParam[lo]);
    Location at;
    if (u < 1.0f) {
        at.segment = m_sampleSegment[lo];
        at.parameter = u;
        at.reversed = m_sampleReversed[lo] != 0;
    } else {
        at.segment = m_sampleSegment[hi];
        at.parameter = u - 1.0f;
        at.reversed = m_sampleReversed[hi] != 0;
    }
    return at;
}

CachedSpline::Location CachedSpline::LocateDistance(float distance) const
{
    Location at;
    if (m_segments.empty())
        return at;
    // Distances off either end are clamped to it. The parameter counts in the direction of travel,
    // so the start is 0 and the far end 1 even on a reversed segment.
    if (distance <= 0.0f) {
        at.segment = 0;
        at.parameter = 0.0f;
        at.reversed = m_sampleReversed[0] != 0;
    } else if (distance >= m_sampleLength[kSamples - 1]) {
        at.segment = int32_t(m_segments.size() - 1);
        at.parameter = 1.0f;
        at.reversed = m_sampleReversed[kSamples - 1] != 0;
    } else {
        at = LocateInside(distance);
    }
    if (size_t(at.segment) >= m_segments.size())
        at.segment = int32_t(m_segments.size() - 1);
    at.origin = m_origins[size_t(at.segment)];
    return at;
}

// Here t is the segment's own parameter, already flipped by the caller; reversed merely turns the
// direction round.
Zel::Vector3 CachedSpline::HorizontalAt(int32_t segment, float t, bool reversed) const
{
    Zel::Vector3 h;
    m_segments[size_t(segment)].Tangent2D(t, h);
    if (reversed) {
        h.x = -h.x;
        h.y = -h.y;
    }
    return h;
}

Zel::Vector3 CachedSpline::GetPositionAtDistance(float distance) const
{
    if (m_segments.empty())
        return Zel::Vector3{};
    const float total = m_sampleLength[kSamples - 1];
    if (distance <= 0.0f || distance >= total) {
        const bool atStart = distance <= 0.0f;
        const size_t index = atStart ? 0 : m_segments.size() - 1;
        const bool reversed = m_sampleReversed[atStart ? 0 : kSamples - 1] != 0;
        // A reversed segment is entered at its own t = 1 and left at t = 0.
        const float t = atStart ? (reversed ? 1.0f : 0.0f) : (reversed ? 0.0f : 1.0f);
        const Zel::Vector3 p = CachedSplineAdd(m_segments[index].Evaluate(t), m_origins[index]);
        const Zel::Vector3 h = HorizontalAt(int32_t(index), t, reversed);
        // Negative before the start and positive past the end, so one formula extends both ways;
        // at exactly the total it is 0 and gives the end point. Where the end is vertical the
        // horizontal direction is zero, and the point stays put.
        const float beyond = atStart ? distance : distance - total;
        return Zel::Vector3{p.x + h.x * beyond, p.y + h.y * beyond, p.z};
    }
    const Location at = LocateInside(distance);
    const CubicSegment& s = m_segments[size_t(at.segment)];
    return CachedSplineAdd(s.Evaluate(at.reversed ? 1.0f - at.parameter : at.parameter), m_origins[size_t(at.segment)]);
}

Zel::Vector3 CachedSpline::GetTangentAtDistance(float distance) const
{
    if (m_segments.empty())
        return Zel::Vector3{0.0f, 0.0f, 1.0f};
    // Beyond the ends this location is clamped, so the answer there is the end's own 3-D
    // direction.
    const Location at = LocateDistance(distance);
    Zel::Vector3 t;
    m_segments[size_t(at.segment)].Tangent(at.reversed ? 1.0f - at.parameter : at.parameter, t);
    if (at.reversed)
        t = Zel::Vector3{-t.x, -t.y, -t.z};
    return t;
}

Zel::Vector3 CachedSpline::GetHorizontalDirectionAt(float distance) const
{
    if (m_segments.empty())
        return Zel::Vector3{0.0f, 0.0f, 1.0f};
    const Location at = LocateDistance(distance);
    return HorizontalAt(at.segment, at.reversed ? 1.0f - at.parameter : at.parameter, at.reversed);
}
