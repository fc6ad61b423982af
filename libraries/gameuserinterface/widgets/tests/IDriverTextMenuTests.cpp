/*
 * Checks where the button puts its indicator, how its background colour depends on a flag, how
 * many triangles it draws, and how a layout word becomes a button with a caption. The first test
 * sets the edges by hand and draws into a recording target. The second goes through the element
 * registry instead, the way a layout would.
 */
#include "driver/IDriverTextMenu.h"
#include "layout/WidgetLayoutElements.h"

#include "dialog/LayoutElements.h"
#include "draw/DisplayInterface.h"
#include "tests/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace drivertextmenutest {

TEST(IDriverTextMenu, IndicatorAndBackgroundFollowTheDefaults)
{
    // A box of 100 by 40 has its centre at (50, 20). The indicator keeps its own width of 256, so
    // it runs from -58 to 198, well outside the button.
    IDriverTextMenu button;
    button.left = 0;
    button.top = 0;
    button.right = 100;
    button.bottom = 40;
    const IRect2 r = button.IndicatorRect();
    EXPECT_FLOAT_EQ(r.Width(), 256.0f);
    EXPECT_FLOAT_EQ((r.left + r.right) / 2.0f, 70.0f); // 20 right of the centre
    EXPECT_FLOAT_EQ(r.top, 12.0f);                     // 8 above the centre line
    EXPECT_FLOAT_EQ(r.bottom, 44.0f);                  // 24 below it
    EXPECT_TRUE(button.ApplyLayoutLine("hackoffset", "0"));
    EXPECT_FLOAT_EQ((button.IndicatorRect().left + button.IndicatorRect().right) / 2.0f, 50.0f);

    // With false the colour channels come back halved (0.8 gives 0.4, 0.4 gives 0.2) while alpha
    // stays 1. With true they come back as set.
    button.SetBackgroundColour(0.8f, 0.6f, 0.4f, 1.0f);
    float c[4];
    button.BackgroundColour(false, c);
    EXPECT_FLOAT_EQ(c[0], 0.4f);
    EXPECT_FLOAT_EQ(c[2], 0.2f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    button.BackgroundColour(true, c);
    EXPECT_FLOAT_EQ(c[1], 0.6f);

    // With a background one quad is drawn; without one (and no caption or images) nothing.
    uitest::RecordingDrawTarget target;
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, 800, 600, &target);
    button.Draw(*display);
    display->End();
    EXPECT_EQ(target.TriangleCount(), 2u);
    // The target is used twice, so the first frame's calls are dropped before the second count.
    target.calls.clear();
    button.SetBackgroundColour(0, 0, 0, 0);
    display->Begin(0, 0, 800, 600, &target);
    button.Draw(*display);
    display->End();
    EXPECT_EQ(target.TriangleCount(), 0u);
}

TEST(IDriverTextMenu, LayoutLinesMakeItWithItsCaption)
{
    // The registration has to come before the lookup by keyword.
    RegisterWidgetLayoutElements();
    LayoutElementMaker maker = FindLayoutElement("drivertextmenu");
    ASSERT_NE(maker, nullptr);
    LayoutElementRequest request;
    request.word = "Drive";
    // The maker returns a raw pointer that the caller owns, so it goes straight into a unique_ptr.
    std::unique_ptr<IElement> made(maker(request));
    auto* button = dynamic_cast<IDriverTextMenu*>(made.get());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetText(), Zel::PString("Drive"));
    // A single underscore means no caption, so the text must have length 0.
    request.word = "_";
    std::unique_ptr<IElement> bare(maker(request));
    EXPECT_EQ(static_cast<IDriverTextMenu*>(bare.get())->GetText().Length(), 0u);
}

} // namespace drivertextmenutest
