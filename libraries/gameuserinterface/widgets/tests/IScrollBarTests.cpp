/*
 * Checks the scroll bar's arithmetic and its dealings with its surroundings: snapping and
 * clamping, events to the parent, text properties, arrow steps and wheel input. Every value passes
 * through the same limits, so the highest one is the maximum less the page. SetValue's second
 * argument decides whether the parent is told, and an unchanged value is not reported even then.
 * Most tests use a range of 0 to 100 with a page of 10, which makes 90 the upper end and 0.5 the
 * basic step.
 */
#include "scroll/IScrollBar.h"

#include "properties/HolvarProperty.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class EventSink : public IElement
{
public:
    void OnChildEvent(IElement*, int32_t code) override { events.push_back(code); }
    std::vector<int32_t> events;
};

TEST(IScrollBar, ValuesAreSnappedAndClamped)
{
    struct Case
    {
        bool snap;
        float minimum, maximum, page, set, expected;
    };
    // Snapping counts pages from the minimum, not from 0: with 5 and 10 the stops are 5, 15, 25.
    // 19 is 1.4 pages up and falls to 15; 20.1 is 1.51 pages up and rises to 25.
    const Case cases[] = {
        {false, 0, 100, 10, 95, 90}, // the page is the last stretch
        {false, 0, 100, 10, -5, 0},
        {true, 5, 100, 10, 19, 15},
        {true, 5, 100, 10, 20.1f, 25},
    };
    for (const Case& c : cases) {
        EventSink parent;
        IScrollBar bar;
        IElement::AttachChild(&parent, &bar);
        bar.SetSnap(c.snap);
        bar.SetRange(c.minimum, c.maximum, c.page);
        bar.SetValue(c.set, true);
        EXPECT_FLOAT_EQ(bar.GetValue(), c.expected) << c.set;
        // Compared with the count so far, not with 1, since the first call need not have changed
        // the value: -5 clamps to 0.
        const size_t events = parent.events.size();
        bar.SetValue(c.set, true);
        EXPECT_EQ(parent.events.size(), events) << "an unchanged value sends nothing";
        bar.DetachFromParent();
    }

    EventSink parent;
    IScrollBar bar;
    IElement::AttachChild(&parent, &bar);
    bar.SetRange(0, 100, 10);
    bar.SetValue(95, true);
    EXPECT_EQ(parent.events, (std::vector<int32_t>{UIEvent::kValueChanged}));
    // The maximum becomes 0 + 10, which leaves no room to scroll, so the value drops from 90 to 0.
    bar.SetRange(0, 5, 10); // widened to a page
    EXPECT_FLOAT_EQ(bar.GetMaximum(), 10.0f);
    EXPECT_FLOAT_EQ(bar.GetValue(), 0.0f);
    bar.DetachFromParent();
}

// "value" goes through SetValue (clamped, one 108); "min" and "max" edit the range's ends.
TEST(IScrollBar, ValueMinAndMaxAreProperties)
{
    EventSink parent;
    IScrollBar bar;
    IElement::AttachChild(&parent, &bar);
    bar.SetRange(0, 100, 10);
    HolvarPropertyList list;
    bar.ListProperties(list);
    ASSERT_EQ(list.size(), 13u);
    EXPECT_STREQ(list[0]->GetName().TextOrEmpty(), "left");
    // The order of the list is pinned here: a property added ahead of this one would shift the
    // index.
    EXPECT_STREQ(list[10]->GetName().TextOrEmpty(), "value");
    EXPECT_EQ(list[10]->GetTypeId(), HolvarProperty::kTypeFloat);
    SetPropertyValue(list, Zel::PString("value"), Zel::PString("95"));
    EXPECT_FLOAT_EQ(bar.GetValue(), 90.0f);
    EXPECT_EQ(parent.events, (std::vector<int32_t>{UIEvent::kValueChanged}));
    // Text that reads as not-a-number is refused, and the value stays as it was.
    SetPropertyValue(list, Zel::PString("value"), Zel::PString("nan"));
    EXPECT_FLOAT_EQ(bar.GetValue(), 90.0f);
    EXPECT_STREQ(GetPropertyValue(list, Zel::PString("value")).TextOrEmpty(), "90");
    EXPECT_STREQ(GetPropertyValue(list, Zel::PString("max")).TextOrEmpty(), "100");
    SetPropertyValue(list, Zel::PString("min"), Zel::PString("5"));
    EXPECT_FLOAT_EQ(bar.GetMinimum(), 5.0f);
    bar.DetachFromParent();
}

TEST(IScrollBar, ArrowsStepByTheirAmounts)
{
    IScrollBar bar;
    bar.left = 0;
    bar.right = 16;
    bar.top = 0;
    bar.bottom = 200;
    bar.SetRange(0, 100, 10);
    bar.SetValue(50, false);
    // One press on each arrow: 0.2 against 0.6 of page x 0.05.
    EXPECT_TRUE(bar.OnMouseButton(0, UIPoint{8, 2}, UIMouse::kLeftDown));
    EXPECT_EQ(bar.GetActivePart(), IScrollBar::kDecreaseArrow);
    const float back = 50.0f - bar.GetValue();
    // Ends the first press, so the one on the other arrow starts afresh; resetting to 50 then
    // gives both steps the same origin.
    bar.OnPointerUp(0);
    bar.SetValue(50, false);
    EXPECT_TRUE(bar.OnMouseButton(0, UIPoint{8, 198}, UIMouse::kLeftDown));
    const float forward = bar.GetValue() - 50.0f;
    // 10 x 0.05 = 0.5, of which the backward arrow takes 0.2 and the forward one 0.6: 0.1 and 0.3.
    EXPECT_NEAR(back, 0.1f, 1e-4);
    EXPECT_NEAR(forward, 3.0f * back, 1e-4);
}

TEST(IScrollBar, NarrowBarsAndPageZeroStaySane)
{
    IScrollBar bar;
    bar.SetHorizontal(true);
    bar.left = 0;
    bar.right = 32; // exactly two arrows: no track to divide by
    bar.SetRange(0, 100, 0);
    // The two arrows use up all 32 pixels, so there is no track length to divide by and the
    // minimum is returned.
    EXPECT_FLOAT_EQ(bar.ValueAt(UIPoint{20, 0}), 0.0f);
    bar.SetValue(50, false);
    bar.StepForward(1.0f); // a tenth of the range, times 0.05
    // With no page the step comes from the range: 100 / 10 x 0.05 = 0.5.
    EXPECT_FLOAT_EQ(bar.GetValue(), 50.5f);
}

// A pane that hands wheels to its bar, which hands them back.
class WheelPane : public IElement
{
public:
    bool OnMouseWheel(float amount) override
    {
        ++calls;
        return bar ? bar->OnMouseWheel(amount) : false;
    }
    IScrollBar* bar = nullptr;
    int32_t calls = 0;
};

TEST(IScrollBar, WheelHandOverEndsAfterOneRound)
{
    WheelPane pane;
    IScrollBar bar;
    pane.bar = &bar;
    bar.SetScrollTarget(&pane);
    bar.SetRange(0, 100, 10);
    bar.SetValue(50, false);
    // The bar passes the wheel to the pane, the pane passes it back, and on this second entry the
    // bar scrolls itself. Without that stop the two would call each other for ever.
    EXPECT_TRUE(bar.OnMouseWheel(2.0f));
    EXPECT_EQ(pane.calls, 1);
    EXPECT_FLOAT_EQ(bar.GetValue(), 49.0f); // one StepBack(2): 10 x 0.05 x 2
    bar.SetDisabled(true);
    // A disabled bar still takes the press, so it does not go on to something else.
    EXPECT_TRUE(bar.OnMouseButton(0, UIPoint{0, 0}, UIMouse::kLeftDown));
}

} // namespace
