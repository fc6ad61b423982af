#pragma once

#include "state/W2WorldMembers.h"

#include <cstddef>

class CachedSpline;

// A world's list of the cached splines that have an owner, and the sweep
// that discards those older than 10 s that only their owner still holds.
// It is the world's spline-cache part: each frame's eviction call runs the
// sweep, the teardown's clear runs it regardless of age.
//
// One process-wide mutex guards every list, taken by construction and
// destruction of listed splines and by the sweeps; owners are told after it
// is left (they release the spline, whose destructor takes it again).
class CachedSplineList : public W2WorldMember
{
public:
    static constexpr double kDiscardAge = 10.0;

    CachedSplineList() = default;
    // Splines still listed are let go (they outlive the list unlisted).
    ~CachedSplineList() override;
    CachedSplineList(const CachedSplineList&) = delete;
    CachedSplineList& operator=(const CachedSplineList&) = delete;

    void Call(W2MemberCall call, float step, int32_t frame) override;

    // Counts of splines swept; the application clock gives the age.
    size_t DiscardUnused();
    size_t DiscardAllUnused();
    size_t Count() const;

private:
    friend class CachedSpline;
    size_t Discard(bool checkAge);
    void LinkLocked(CachedSpline* spline);
    void UnlinkLocked(CachedSpline* spline);

    CachedSpline* m_head = nullptr;
    size_t m_count = 0;
};
