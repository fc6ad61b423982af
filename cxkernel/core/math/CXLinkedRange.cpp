/*
 * Keeps a circular ring of ranges in agreement on bounds, extent and value. Link and Detach rewire
 * the ring and then call Recompute, which merges the listeners' reports, stores the result in each
 * member and hands the clamped value to ShareValue. Change notifications go out in mid-walk, when
 * later members may still hold old figures.
 */
#include "math/CXLinkedRange.h"

#include <algorithm>

CXLinkedRange::CXLinkedRange(CXLinkedRangeListener* listener) : m_next(this), m_previous(this), m_listener(listener) {}

CXLinkedRange::~CXLinkedRange()
{
    Unlink();
}

void CXLinkedRange::SetValue(double x)
{
    ShareValue(x > m_upper ? m_upper : (x < m_lower ? m_lower : x));
}

void CXLinkedRange::ShareValue(double value)
{
    CXLinkedRange* member = this;
    do {
        // Read before the listener runs, since ValueChanged may alter this member's links.
        CXLinkedRange* next = member->m_next;
        if (member->m_value != value) {
            member->m_value = value;
            if (member->m_listener)
                member->m_listener->ValueChanged(member);
        }
        member = next;
    } while (member != this);
}

bool CXLinkedRange::IsInRingOf(const CXLinkedRange* other) const
{
    const CXLinkedRange* member = other;
    do {
        if (member == this)
            return true;
        member = member->m_next;
    } while (member != other);
    return false;
}

void CXLinkedRange::TakeOutOfRing()
{
    m_previous->m_next = m_next;
    m_next->m_previous = m_previous;
    m_next = this;
    m_previous = this;
}

void CXLinkedRange::Detach()
{
    if (IsAlone())
        return;
    // Kept because TakeOutOfRing points m_next back at this member, and the remaining ring needs a
    // member to recompute from.
    CXLinkedRange* formerNext = m_next;
    TakeOutOfRing();
    formerNext->Recompute();
    Recompute();
}

void CXLinkedRange::Unlink()
{
    // Cleared before Detach so that its Recompute no longer calls the listener, which matters when
    // this runs from the destructor.
    m_listener = nullptr;
    Detach();
}

void CXLinkedRange::Link(CXLinkedRange* a, CXLinkedRange* b)
{
    // Splicing two members of one ring would split it in two instead of merging.
    if (!a || !b || b == a || b->IsInRingOf(a))
        return;
    // Ring a: a .. aNext; ring b: b .. bLast. Result: a, b .. bLast, aNext ..
    CXLinkedRange* aNext = a->m_next;
    CXLinkedRange* bLast = b->m_previous;
    a->m_next = b;
    b->m_previous = a;
    bLast->m_next = aNext;
    aNext->m_previous = bLast;
    a->Recompute();
}

void CXLinkedRange::Recompute()
{
    // The union starts at 0, so a single report of 20 to 50 gives bounds 0 to 50.
    double upper = 0.0;
    double lower = 0.0;
    double extent = 0.0;
    CXLinkedRange* member = this;
    do {
        if (member->m_listener) {
            // Copies, so that a listener that writes to them and then returns false leaves the
            // union unchanged.
            double l = lower;
            double u = upper;
            double e = extent;
            if (member->m_listener->QueryRange(member, l, u, e)) {
                upper = std::max(upper, u);
                lower = std::min(lower, l);
                extent = std::max(extent, e);
            }
        }
        member = member->m_next;
    } while (member != this);

    const double value = m_value > upper ? upper : (m_value < lower ? lower : m_value);

    member = this;
    do {
        CXLinkedRange* next = member->m_next;
        if (member->m_upper != upper || member->m_lower != lower || member->m_extent != extent) {
            member->m_upper = upper;
            member->m_lower = lower;
            member->m_extent = extent;
            if (member->m_listener)
                member->m_listener->RangeChanged(member);
        }
        member = next;
    } while (member != this);

    // Every member whose value differs takes the clamped one, not only when
    // the clamp moved it: members of a ring just linked in may hold another
    // value, and the ring shares one.
    ShareValue(value);
}
