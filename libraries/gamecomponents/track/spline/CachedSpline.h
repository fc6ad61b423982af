#pragma once

#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "spline/CubicSegment.h"

#include <cstdint>
#include <vector>

class CachedSpline;
class CachedSplineList;

// The object a cached spline belongs to. The sweep tells it when it takes
// the spline away; the owner then drops its reference and forgets it.
class CachedSplineOwner
{
public:
    virtual ~CachedSplineOwner() = default;
    virtual void OnCachedSplineDiscarded(CachedSpline* spline) = 0;
};

// A chain of cubic segments sampled at 128 points by distance, so that a
// distance along the chain turns into a segment and parameter by a bisection
// over the table rather than an integration. Shared by count.
//
// Lifetime: the last released reference frees the spline, with or without an
// owner. A spline with an owner is also entered in its world's list, whose
// sweep takes it away once it is older than 10 s and only its owner still
// holds it (the owner is told and drops that last reference).
//
// Built once by its creator before it is shared; the queries are const and
// may run on any thread.
class CachedSpline : public DynamicReferenceCount
{
public:
    static constexpr int kSamples = 128;
    static constexpr size_t kMaxSegments = 31;

    // Where a distance falls: a segment, its parameter as counted and whether
    // the segment runs reversed (evaluated at 1 - parameter).
    struct Location
    {
        int32_t segment = 0;
        float parameter = 0.0f;
        bool reversed = false;
        Zel::Vector3 origin;
    };

    // list may be null (no sweep); owner may be null (no list entry).
    CachedSpline(CachedSplineList* list, CachedSplineOwner* owner);
    ~CachedSpline() override;

    static CXAutoReference<CachedSpline> Make(CachedSplineList* list, CachedSplineOwner* owner)
    {
        return CXAutoReference<CachedSpline>::Adopt(new CachedSpline(list, owner));
    }

    // One segment (its length computed again), sampled evenly in parameter.
    void BuildFromSegment(const CubicSegment& segment, bool reversed);
    // 1 to 31 segments with their origins (one each); bit k of reversedBits
    // reverses segment k. False, the spline unchanged, for any other count or
    // a missing origin.
    bool BuildFromSegments(const std::vector<CubicSegment>& segments, const std::vector<Zel::Vector3>& origins,
                           uint32_t reversedBits);

    // The segments of other splines in turn (a reversed source's in reverse
    // order, each reversed), each with its source's offset added to its own
    // origin. False, unchanged, for none or more than 31 segments in all.
    bool BuildFromSplines(const std::vector<const CachedSpline*>& sources, const std::vector<Zel::Vector3>& offsets,
                          uint32_t reversedBits);

    // Clears the owner when it is that one (the spline stays listed until the
    // last reference goes).
    void DetachOwner(CachedSplineOwner* owner);
    CachedSplineOwner* GetOwner() const { return m_owner; }
    double CreatedAt() const { return m_createdAt; }

    // The chain's polyline length through its samples.
    float GetLength() const { return m_sampleLength[kSamples - 1]; }
    bool IsEmpty() const { return m_segments.empty(); }
    size_t GetSegmentCount() const { return m_segments.size(); }
    const CubicSegment& GetSegment(size_t i) const { return m_segments[i]; }
    const Zel::Vector3& GetOrigin(size_t i) const { return m_origins[i]; }

    // Distance queries. Beyond its ends the chain runs on straight and level.
    Location LocateDistance(float distance) const;
    Zel::Vector3 GetPositionAtDistance(float distance) const;
    // The unit 3-D direction along the chain; (0, 0, 1) without segments.
    Zel::Vector3 GetTangentAtDistance(float distance) const;
    // The unit direction in the plane; (0, 0, 1) without segments.
    Zel::Vector3 GetHorizontalDirectionAt(float distance) const;

    // The sample tables (read by tests and by the arc-length users).
    float SampleLength(int i) const { return m_sampleLength[i]; }
    float SampleParam(int i) const { return m_sampleParam[i]; }
    int32_t SampleSegment(int i) const { return m_sampleSegment[i]; }
    bool SampleReversed(int i) const { return m_sampleReversed[i] != 0; }

private:
    friend class CachedSplineList;

    // The horizontal unit tangent of a segment at t, negated when reversed.
    Zel::Vector3 HorizontalAt(int32_t segment, float t, bool reversed) const;
    // Bisects the samples for a distance strictly inside the chain.
    Location LocateInside(float distance) const;

    CachedSplineList* m_list;
    CachedSplineOwner* m_owner;
    CachedSpline* m_previous = nullptr;
    CachedSpline* m_next = nullptr;
    double m_createdAt;
    std::vector<CubicSegment> m_segments;
    std::vector<Zel::Vector3> m_origins;
    float m_sampleLength[kSamples] = {};
    float m_sampleParam[kSamples] = {};
    int32_t m_sampleSegment[kSamples] = {};
    uint8_t m_sampleReversed[kSamples] = {};
};
