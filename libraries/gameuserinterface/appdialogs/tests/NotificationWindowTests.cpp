/*
 * Checks the sliding notice against a hand-set clock: its motion from under a bar 50 high, its
 * hold, its slide back and its close. The tests set now and then call Animate, or let a draw do
 * it, and compare positions, clips and phases with worked values. Others send presses through the
 * window system, or draw into a memory image and read the pixels. Callbacks on the notice's motion
 * record clicks and closes, and IsQueuedForClose shows the close before the system's Update runs.
 */
#include "notification/DlgNotification.h"

#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2DImage.h"
#include "element/UIWindowSystem.h"
#include "fonts/TTFontTexture.h"
#include "window/VWindow.h"
#include "static/IStatic.h"
#include "tests/ElementTestSupport.h"

#include <gtest/gtest.h>

namespace notificationwindowtests {

struct Bar : UIHelpModeHost
{
    bool IsHelpMode() const override { return false; }
    void SetHelpMode(bool) override {}
    void SetHelpText(const Zel::PString&) override {}
    // The bar covers rows 0 to 49, so row 50 is the first on which a notice can be seen or
    // pressed.
    float GetReservedHeight() const override { return 50.0f; }
};

class NotificationWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
        system.SetHelpHost(&bar);
    }
    void TearDown() override
    {
        system.SetHelpHost(nullptr);
        system.Update();
    }

    uitest::FixedFaces faces;
    // Declared before system, which is given its address, so it is destroyed after it.
    Bar bar;
    UIWindowSystem system;
    // Each notice reads this through its clock lambda. Made at 10, it is fully out at 10.5, and a
    // hold of 5 seconds then ends at 15.5.
    double now = 10.0;
    // Left, top, right and bottom: 400 wide and 22 high. Its bottom at 50 touches the bar's lower
    // edge, so it starts wholly hidden, and the end rectangle is the same one moved 22 down.
    const NoticeRect start{100, 28, 500, 50};
    const NoticeRect end{100, 50, 500, 72};
};

TEST_F(NotificationWindowTest, SlidesOutFromUnderTheBarHoldsAndClosesAtSixAndAHalfSeconds)
{
    int32_t closes = 0;
    auto* notice = new DlgNotification(&system, "Screenshot saved", start, end, 5.0f, [this] { return now; });
    notice->GetMotion().closeCallback = [&] { ++closes; };
    EXPECT_FALSE(notice->HasFrame());
    EXPECT_STREQ("Screenshot saved", notice->GetTextElement()->GetText().TextOrEmpty());
    // Four short of the notice's own width of 400, so the text's edges are measured from the
    // notice and not from the screen.
    EXPECT_FLOAT_EQ(396.0f, notice->GetTextElement()->right);
    // The clip is in the notice's own coordinates: 50 - 28 = 22 rows are hidden, which is its
    // whole height, so top and bottom meet and the clip is empty.
    EXPECT_EQ((NoticeRect{0, 22, 400, 22}), notice->VisibleClip()); // still under the bar

    now = 10.5;
    notice->Animate();
    EXPECT_FLOAT_EQ(50.0f, notice->top);
    EXPECT_EQ((NoticeRect{0, 0, 400, 22}), notice->VisibleClip());
    now = 14.0;
    notice->OnMouseMove(UIPoint{5, 5}, 0); // a move restarts the hold: it ends at 19
    // Without the move the hold would have ended at 15.5. It now runs from 14 for 5 seconds, so
    // 18.9 is still inside it.
    now = 18.9;
    notice->Animate();
    EXPECT_EQ(NotificationMotion::kHolding, notice->GetMotion().GetPhase());
    now = 19.0;
    notice->Animate(); // out in one second
    EXPECT_EQ(NotificationMotion::kSlidingOut, notice->GetMotion().GetPhase());
    // Reaching the end of the hold only begins the slide back; the close is queued when that
    // second has passed, at 20.
    EXPECT_FALSE(system.IsQueuedForClose(notice));
    now = 20.0;
    notice->Animate();
    EXPECT_TRUE(system.IsQueuedForClose(notice));
    EXPECT_EQ(1, closes);
}

TEST_F(NotificationWindowTest, AClickRunsTheCallbackAndCloses)
{
    std::vector<std::string> calls;
    auto* notice = new DlgNotification(&system, "x", start, end, 5.0f, [this] { return now; });
    notice->GetMotion().clickCallback = [&] { calls.push_back("click"); };
    notice->GetMotion().closeCallback = [&] { calls.push_back("close"); };
    EXPECT_TRUE(notice->OnMouseButton(0, UIPoint{5, 5}, 1));
    EXPECT_TRUE(system.IsQueuedForClose(notice));
    // The order matters as well as the count: the click callback runs before the close callback,
    // and both have run by the time OnMouseButton returns.
    EXPECT_EQ((std::vector<std::string>{"click", "close"}), calls);
}

TEST_F(NotificationWindowTest, AFiveSecondNoticeClosesAtSixAndAHalf)
{
    auto* notice = new DlgNotification(&system, "x", start, end, 5.0f, [this] { return now; });
    // The end of the slide out, the end of the hold and a moment before the slide back ends: 0.5 +
    // 5 + 1 = 6.5 seconds after 10 makes 16.5 the first closing time.
    for (double t : {10.5, 15.5, 16.49}) {
        now = t;
        notice->Animate();
        EXPECT_FALSE(system.IsQueuedForClose(notice)) << t;
    }
    now = 16.5;
    notice->Animate();
    EXPECT_TRUE(system.IsQueuedForClose(notice));
}

// A notice stands over the module's windows, so one opened under the bar
// where a tool window lies is seen and takes the press there; the part of
// it still under the bar takes none.
TEST_F(NotificationWindowTest, StandsOverTheModulesWindowsAndTakesPressesOnlyBelowTheBar)
{
    auto* tool = new VWindow(&system);
    // The tool window covers both press points and is brought to the front after the notice is
    // made, so the notice has to keep its place above it by more than order of creation.
    tool->SetZLevel(1000);
    tool->left = 80;
    tool->top = 20;
    tool->right = 600;
    tool->bottom = 300;
    std::vector<std::string> calls;
    auto* notice = new DlgNotification(&system, "x", start, end, 5.0f, [this] { return now; });
    notice->GetMotion().clickCallback = [&] { calls.push_back("click"); };
    tool->BringToFront();
    now = 10.25; // half-way out: 39 to 61, its top 11 rows under the bar
    notice->Animate();
    // Row 45 lies inside the notice, which spans 39 to 61, but above the bar's edge at 50. HitTest
    // must therefore heed the clip and not just the rectangle.
    EXPECT_FALSE(notice->HitTest(UIPoint{300.0f, 45.0f}));
    EXPECT_TRUE(notice->HitTest(UIPoint{300.0f, 55.0f}));
    system.OnMouseButton(0, 300.0f, 45.0f, UIMouse::kLeftDown);
    // Ends the first press, so the one at row 55 starts from a released button.
    system.OnMouseButton(0, 300.0f, 45.0f, 0);
    EXPECT_TRUE(calls.empty()) << "under the bar";
    system.OnMouseButton(0, 300.0f, 55.0f, UIMouse::kLeftDown);
    EXPECT_EQ(calls, std::vector<std::string>{"click"}) << "the notice, not the tool window behind it";
    tool->Close();
}

// Drawn, the notice is a dark panel in a lighter edge behind its text, and
// nothing of it shows above the bar's bottom edge while it slides out.
TEST_F(NotificationWindowTest, IsDrawnAsAPanelBelowTheBarOnly)
{
    auto* notice = new DlgNotification(&system, "Uploaded", start, end, 5.0f, [this] { return now; });
    now = 10.25; // 39 to 61: its top 11 rows under the bar
    // A flat grey of 200 on which no drawing can be mistaken for background: the panel and its
    // edge are both much darker.
    std::vector<uint8_t> rgb(1024 * 768 * 3, 200);
    {
        DrawTarget2DImage target(rgb.data(), 1024, 768);
        DisplayInterface display;
        display.Begin(0, 0, 1024, 768, &target);
        system.SetDisplay(&display);
        system.Draw();
        // The display and target live only in this block, so the system lets go of the display and
        // the font texture is unbound from the target before they go.
        system.SetDisplay(nullptr);
        display.SetTextureMode(true);
        TTFontTexture::Get().Unbind(&target);
        display.End();
    }
    // Animate is not called in this test, so the draw itself must have moved the notice: a quarter
    // second is half of the slide, 28 + 11 = 39.
    ASSERT_FLOAT_EQ(39.0f, notice->top);
    auto pixel = [&rgb](int32_t x, int32_t y) {
        // Three bytes a pixel and 1024 pixels a row, with no padding between rows.
        const uint8_t* p = rgb.data() + (size_t(y) * 1024 + size_t(x)) * 3;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> untouched{200, 200, 200};
    for (int32_t y : {30, 45, 49})
        EXPECT_EQ(pixel(300, y), untouched) << "under the bar at " << y;
    EXPECT_EQ(pixel(300, 62), untouched) << "below it";
    EXPECT_EQ(pixel(99, 55), untouched) << "left of it";
    // The fill, 90% over the grey, and the edge's last row.
    const std::vector<int> fill = pixel(450, 55);
    // Blended red is 19.8 + 20 = 39.8, green 48.8 and blue 56; the tolerance of 2 allows for
    // rounding in the blend.
    EXPECT_NEAR(fill[0], 22 * 0.9 + 200 * 0.1, 2);
    EXPECT_NEAR(fill[1], 32 * 0.9 + 200 * 0.1, 2);
    EXPECT_NEAR(fill[2], 40 * 0.9 + 200 * 0.1, 2);
    // Row 60 is the last one, as the bottom of 61 is exclusive, and column 100 below is the first.
    // The edge is matched exactly, so none of the grey shows through it.
    EXPECT_EQ(pixel(450, 60), (std::vector<int>{96, 118, 132}));
    EXPECT_EQ(pixel(100, 55), (std::vector<int>{96, 118, 132}));
    notice->Close();
}

} // namespace notificationwindowtests
