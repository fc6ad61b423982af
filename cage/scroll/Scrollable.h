#pragma once

#include "math/CXLinkedRange.h"

class UIElement;

// The listener of a linked range, as scrolling parties see it: each party owns
// one CXLinkedRange per axis with itself as listener and contributes its extent
// through GetRange. The in/out arguments hold the running merge, so a party
// that answers true without writing one leaves that bound alone. Wiring a view
// to its scroll bar is one CXLinkedRange::Link per axis.
class Scrollable : public CXLinkedRangeListener
{
public:
    ~Scrollable() override = default;

    // Contributes nothing by default.
    virtual bool GetRange(CXLinkedRange* /*member*/, double& /*min*/, double& /*max*/, double& /*page*/)
    {
        return false;
    }
    void RangeChanged(CXLinkedRange* /*member*/) override {}
    void ValueChanged(CXLinkedRange* /*member*/) override {}

    bool QueryRange(CXLinkedRange* member, double& lower, double& upper, double& extent) final
    {
        return GetRange(member, lower, upper, extent);
    }
};

// What every scroll bar shares: its member of the ring and the line step. A bar
// shows the ring's range and contributes none.
class UIScrollBase : public Scrollable
{
public:
    UIScrollBase() : range(this) {}
    ~UIScrollBase() override { range.Unlink(); }

    virtual UIElement* GetElement() = 0;

    CXLinkedRange range;
    double lineStep = 5.0;
};
