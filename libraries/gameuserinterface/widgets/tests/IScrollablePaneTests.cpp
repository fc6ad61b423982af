/*
 * Checks that a scrollable pane turns the values of its bars into offsets of its children, sets up
 * the bars from the content size, and deletes its children except for embedded ones. A bar is
 * first attached as a child and then handed to SetScrollBar; from then on its value events make
 * the pane move the other children while the bars stay put. The content size sets each bar's range
 * and whether it shows.
 */
#include "pane/IScrollablePane.h"
#include "scroll/IScrollBar.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A child that notes whether it is destroyed.
class Noted : public IElement
{
public:
    explicit Noted(bool* gone) : m_gone(gone) {}
    ~Noted() override { *m_gone = true; }

private:
    bool* m_gone;
};

TEST(IScrollablePane, BarsMoveTheContentByWholePixels)
{
    IScrollablePane pane;
    pane.left = 0;
    pane.top = 0;
    pane.right = 200;
    pane.bottom = 200;
    auto* vertical = new IScrollBar();
    auto* horizontal = new IScrollBar();
    // The orientation is set before the bar is handed over, as SetScrollBar takes both kinds
    // through the same call.
    horizontal->SetHorizontal(true);
    IElement::AttachChild(&pane, vertical);
    IElement::AttachChild(&pane, horizontal);
    bool gone = false;
    auto* child = new Noted(&gone);
    child->left = 10;
    child->top = 20;
    child->right = 60;
    child->bottom = 70;
    IElement::AttachChild(&pane, child);
    pane.SetScrollBar(vertical);
    pane.SetScrollBar(horizontal);
    pane.SetContentSizeDefaultStep(UIPoint{300, 500}, false);
    // The range is what doesn't fit, 500 - 200 = 300, and the default step is a fifth of the
    // content, 500 / 5 = 100. Across, this gives 300 - 200 = 100 and 300 / 5 = 60.
    EXPECT_FLOAT_EQ(vertical->GetMaximum(), 300.0f);
    EXPECT_FLOAT_EQ(vertical->GetPage(), 100.0f);
    EXPECT_FLOAT_EQ(horizontal->GetMaximum(), 100.0f);
    EXPECT_FLOAT_EQ(horizontal->GetPage(), 60.0f);

    vertical->SetValue(12.9f, true);
    // The fraction is dropped: 12.9 moves the child by 12, from 20 to 8.
    EXPECT_FLOAT_EQ(child->top, 8.0f);
    EXPECT_FLOAT_EQ(vertical->top, 0.0f); // the bars stay
    vertical->SetValue(0.0f, true);
    // Back at exactly 20, so the dropped fractions do not add up over several moves.
    EXPECT_FLOAT_EQ(child->top, 20.0f);
    horizontal->SetValue(37.8f, true);
    EXPECT_FLOAT_EQ(child->left, -27.0f);

    // Content smaller than the pane leaves nothing to scroll.
    pane.SetContentSize(UIPoint{100, 100}, UIPoint{0, 0}, true);
    EXPECT_FLOAT_EQ(vertical->GetMaximum(), 0.0f);
    EXPECT_FALSE(vertical->IsVisible());
    EXPECT_FALSE(horizontal->IsVisible());
    EXPECT_FLOAT_EQ(child->left, 10.0f); // the bar went back to 0
}

// Content a little taller than the pane, by less than a page: the bar's range
// is the overflow, so the content never scrolls past its end, also the first
// time it overflows.
TEST(IScrollablePane, ASmallOverflowScrollsByTheOverflowOnly)
{
    IScrollablePane pane;
    pane.left = pane.top = 0;
    pane.right = 100;
    pane.bottom = 200;
    auto* vertical = new IScrollBar();
    IElement::AttachChild(&pane, vertical);
    auto* child = new IElement();
    child->left = 0;
    child->right = 50;
    child->top = 190;
    child->bottom = 220;
    IElement::AttachChild(&pane, child);
    pane.SetScrollBar(vertical);
    // Goes twice from fitting to overflowing, by 20 and then by 30. At 220 the default step is 44,
    // more than the overflow, and must not widen the distance scrolled.
    for (const float content : {150.0f, 220.0f, 150.0f, 230.0f}) {
        SCOPED_TRACE(content);
        pane.SetContentSizeDefaultStep(UIPoint{100, content}, true);
        const float overflow = std::max(0.0f, content - 200.0f);
        EXPECT_FLOAT_EQ(vertical->UpperLimit(), overflow);
        EXPECT_EQ(vertical->IsVisible(), overflow > 0.0f);
        // Far beyond any limit here, so the bar's own clamping decides where it stops.
        vertical->SetValue(1000.0f, true);
        EXPECT_FLOAT_EQ(vertical->GetValue(), overflow);
        EXPECT_FLOAT_EQ(child->bottom, 220.0f - overflow) << "the content's end at most at the pane's";
        // Puts the child back in place before the next content size is tried.
        vertical->SetValue(0.0f, true);
    }
}

TEST(IScrollablePane, WheelsGoToTheBarsAndChildrenGoWithThePane)
{
    // Both flags live outside the inner block, because the pane's destructor runs at its end and
    // the elements write to them.
    bool gone = false;
    bool embeddedGone = false;
    auto* embedded = new Noted(&embeddedGone);
    {
        IScrollablePane pane;
        pane.right = pane.bottom = 100;
        auto* horizontal = new IScrollBar();
        horizontal->SetHorizontal(true);
        IElement::AttachChild(&pane, horizontal);
        pane.SetScrollBar(horizontal);
        EXPECT_FALSE(pane.OnMouseWheel(1.0f)); // a horizontal bar declines wheels
        IElement::AttachChild(&pane, new Noted(&gone));
        // An embedded element belongs to someone else: the pane only lets go of it, so the test
        // deletes it at the end.
        embedded->SetEmbedded(true);
        IElement::AttachChild(&pane, embedded);
    }
    EXPECT_TRUE(gone);
    EXPECT_FALSE(embeddedGone);
    EXPECT_EQ(embedded->GetParent(), nullptr);
    delete embedded;
}

} // namespace
