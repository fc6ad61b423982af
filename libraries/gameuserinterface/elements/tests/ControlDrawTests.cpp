#include "ElementTestSupport.h"

#include "clock/AppClock.h"

#include "controls/IButton.h"
#include "controls/IEditBox.h"
#include "controls/IRadio.h"
#include "draw/DisplayInterface.h"
#include "fonts/TTFont.h"
#include "fonts/TTFontTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A 12-pixel face whose glyphs advance 5 pixels (15 text units).
class DrawFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TTFontTexture::Get().Reset();
        ASSERT_TRUE(font.Init("Fixed", 12, 0, 0, 1));
        display = std::make_unique<DisplayInterface>();
        display->Begin(0, 0, 800, 600, &target);
    }
    void TearDown() override { display->End(); }
    void Draw(IElement& element)
    {
        display->PushState();
        element.Draw(*display);
        display->PopState();
    }
    size_t Glyphs() const
    {
        size_t n = 0;
        for (const auto& call : target.calls)
            if (call.atlasBound)
                n += call.indices.size() / 6;
        return n;
    }

    uitest::FixedFaces faces;
    TTFont font;
    uitest::RecordingDrawTarget target;
    std::unique_ptr<DisplayInterface> display;
};

TEST_F(DrawFixture, ButtonLabelsDrawAndCountAsHits)
{
    IButton button;
    button.left = 100;
    button.top = 100;
    button.right = 105;
    button.bottom = 120;
    button.SetFont(&font, 1.0f);
    button.SetTextAngle(0.0f);
    button.SetTextScale(-1.0f); // a third: the label at the font's own size
    button.SetText(Zel::PString("Save"));
    button.SetJustify('l');
    EXPECT_FALSE(button.HitTest(UIPoint{115, 110})); // no label drawn yet
    Draw(button);
    EXPECT_EQ(Glyphs(), 4u);
    // Without images a left-justified label starts at the left edge and runs
    // 20 pixels, past the 5-pixel button: the label counts as the button.
    EXPECT_TRUE(button.HitTest(UIPoint{115, 110}));
    EXPECT_FALSE(button.HitTest(UIPoint{130, 110}));
    EXPECT_FALSE(button.HitTest(UIPoint{115, 130}));
}

TEST_F(DrawFixture, LabelColourEasesTowardsTheHighlight)
{
    IButton button;
    button.left = 0;
    button.top = 0;
    button.right = 50;
    button.bottom = 20;
    button.SetFont(&font, 1.0f);
    button.SetText(Zel::PString("Go"));
    AppClock::Set(10.0);
    Draw(button);
    button.OnMouseButton(0, UIPoint{5, 5}, 0); // hovered
    AppClock::Set(10.1);
    Draw(button);
    // 0.1 s moves the colour 0.1 along the way to (0.9, 0.9, 0.7, 1).
    const float* c = button.GetColour();
    const float d = std::sqrt(0.01f + 0.01f + 0.09f);
    EXPECT_NEAR(c[2], 1.0f - 0.3f * 0.1f / d, 1e-4);
    AppClock::Set(20.0); // a long gap counts as one second: enough to arrive
    Draw(button);
    EXPECT_FLOAT_EQ(button.GetColour()[2], 0.7f);
    AppClock::Set(0.0);
}

TEST_F(DrawFixture, EditBoxClickMovesTheCaret)
{
    IEditBox box;
    box.left = 0;
    box.top = 0;
    box.right = 300;
    box.bottom = 20;
    box.margin = 0;
    box.multiLine = false;
    box.SetFont(&font, 1.0f);
    box.SetText("abcdef", false);
    box.TakeFocus();
    Draw(box);
    EXPECT_GT(Glyphs(), 0u);
    // Hit points lose a fixed 5-pixel inset: 16.5 is 34.5 text units in, past the
    // middle of the second character (15 to 30).
    box.OnMouseButton(0, UIPoint{16.5f, 5}, UIMouse::kLeftDown);
    Draw(box);
    EXPECT_EQ(box.GetCaret(), 2);
    EXPECT_EQ(box.GetAnchor(), 2); // a fresh press starts a selection there
}

// Ctrl+A right after a click, before a frame drew the click's caret: the
// draw leaves the whole text selected, and Delete empties the box.
TEST_F(DrawFixture, EditBoxSelectAllAfterAClickNotYetDrawnKeepsTheSelection)
{
    IEditBox box;
    box.left = 0;
    box.top = 0;
    box.right = 300;
    box.bottom = 20;
    box.margin = 0;
    box.multiLine = false;
    box.SetFont(&font, 1.0f);
    box.SetText("abcdef", false);
    Draw(box);
    box.OnMouseButton(0, UIPoint{16.5f, 5}, UIMouse::kLeftDown);
    UIKeyEvent selectAll;
    selectAll.keyCode = 'A';
    selectAll.down = true;
    selectAll.ctrl = true;
    EXPECT_TRUE(box.OnKey(selectAll));
    Draw(box);
    EXPECT_EQ(box.GetAnchor(), 0);
    EXPECT_EQ(box.GetCaret(), 6);
    UIKeyEvent remove;
    remove.keyCode = 46;
    remove.down = true;
    box.OnKey(remove);
    EXPECT_EQ(box.GetText(), "");
}

TEST_F(DrawFixture, EditBoxBackgroundIsANineSliceImage)
{
    target.skinWidth = 64;
    target.skinHeight = 64;
    IEditBox box;
    box.left = 10;
    box.top = 10;
    box.right = 110;
    box.bottom = 30;
    box.SetFont(&font, 1.0f);
    Draw(box);
    // Nine pieces around the box, 4 units wider on every side.
    ASSERT_EQ(target.calls.size(), 9u);
    EXPECT_FLOAT_EQ(target.calls[4].vertices[0].x, 6.0f);  // the top-left corner
    EXPECT_FLOAT_EQ(target.calls[4].vertices[0].y, 6.0f);
    EXPECT_EQ(target.calls[4].vertices[0].colour >> 24, 255u);
    target.calls.clear();
    box.SetDisabled(true);
    Draw(box);
    ASSERT_EQ(target.calls.size(), 9u);
    EXPECT_EQ(target.calls[0].vertices[0].colour >> 24, 127u); // at most half when disabled
    target.calls.clear();
    box.background = 0.0f;
    Draw(box);
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(DrawFixture, RadioDrawsItsCheckedLabelColour)
{
    IRadio radio;
    radio.left = 0;
    radio.top = 0;
    radio.right = 20;
    radio.bottom = 20;
    radio.SetFont(&font, 1.0f);
    radio.SetText(Zel::PString("On"));
    radio.SetTextScale(100.0f);
    radio.SetHiliteColour(1, 0, 0, 1);
    Draw(radio);
    ASSERT_FALSE(target.calls.empty());
    EXPECT_EQ(target.calls.back().vertices[0].colour, 0xFFFFFFFFu);
    target.calls.clear();
    radio.SetChecked(true);
    Draw(radio);
    ASSERT_FALSE(target.calls.empty());
    EXPECT_EQ(target.calls.back().vertices[0].colour, 0xFF0000FFu);
}

} // namespace
