#pragma once

#include "memory/CXNonCopyable.h"

class CXLinkedRange;

// The owner of a linked range (a scrollable control). QueryRange receives the
// running union and may widen it; false means it contributes nothing.
class CXLinkedRangeListener
{
public:
    virtual ~CXLinkedRangeListener() = default;
    virtual bool QueryRange(CXLinkedRange* member, double& lower, double& upper, double& extent) = 0;
    virtual void RangeChanged(CXLinkedRange* member) = 0;
    virtual void ValueChanged(CXLinkedRange* member) = 0;
};

// One member of a ring of ranges that share one position. The ring holds the
// union of what its members' listeners report (it always contains 0) and one
// value clamped into it; after any linking or recomputing every member holds
// the same bounds, extent and value. Members without a listener are skipped
// by every notification. No lock: the user-interface thread owns the rings.
class CXLinkedRange : private CXNonCopyable
{
public:
    explicit CXLinkedRange(CXLinkedRangeListener* listener);
    // Leaves the ring as Unlink does, so no other member keeps a pointer to it.
    ~CXLinkedRange();

    // Clamps x into [lower, upper] and gives it to every member whose value
    // differs, this one first.
    void SetValue(double x);
    void MoveBy(double delta) { SetValue(m_value + delta); }

    // Takes this member out of its ring (keeping its listener) and recomputes
    // both rings. Nothing when alone.
    void Detach();
    // Clears the listener; when not alone, takes the member out of its ring
    // and recomputes both rings.
    void Unlink();
    // Splices b's ring into a's after a and recomputes the merged ring, the
    // value taken from a. Nothing when b is a or already in a's ring.
    static void Link(CXLinkedRange* a, CXLinkedRange* b);
    // Merges the members' reports into bounds shared by the whole ring and
    // clamps this member's value into them.
    void Recompute();

    bool IsAlone() const { return m_next == this; }
    bool IsInRingOf(const CXLinkedRange* other) const;

    CXLinkedRange* Next() const { return m_next; }
    CXLinkedRange* Previous() const { return m_previous; }
    CXLinkedRangeListener* Listener() const { return m_listener; }
    double Upper() const { return m_upper; }
    double Lower() const { return m_lower; }
    double Extent() const { return m_extent; }
    double Value() const { return m_value; }

private:
    void TakeOutOfRing();
    // Gives the value to every member whose value differs, this one first.
    void ShareValue(double value);

    CXLinkedRange* m_next;
    CXLinkedRange* m_previous;
    CXLinkedRangeListener* m_listener;
    double m_upper = 0.0;
    double m_lower = 0.0;
    double m_extent = 0.0;
    double m_value = 0.0;
};
