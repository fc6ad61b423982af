/*
 * Drives a text box and its scroll bar with synthetic input and checks scrolling, visibility and
 * what reaches a recording draw target. The fixture attaches a box of 200 by 100 units to a bare
 * parent and keeps the display open for the whole test. The bar's value is the scroll position,
 * and keys, wheel and drags all act on it. The tests set a text and draw before they check whether
 * the bar shows, because drawing is the step that settles it.
 */
#include "textbox/ITextBox.h"

#include "draw/DisplayInterface.h"
#include "fonts/TTFont.h"
#include "tests/ElementTestSupport.h"
#include "ui/TextureGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace textboxtest {

class TextBoxFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a font
        // that did not load.
        ASSERT_TRUE(font.Init("Fixed", 12, 0, 0, 1));
        display = std::make_unique<DisplayInterface>();
        display->Begin(0, 0, 800, 600, &target);
        box = std::make_unique<ITextBox>(&parent);
        IElement::AttachChild(&parent, box.get());
        box->left = 0;
        box->top = 0;
        box->right = 200;
        box->bottom = 100;
        box->SetFont(&font, 1.0f);
    }
    void TearDown() override
    {
        // The box goes first, while the parent, font and display it was given still exist.
        box.reset();
        display->End();
    }
    std::string LongText() const
    {
        std::string text;
        // 400 times 5 characters gives 2000, far more than the box can show at once, so the bar is
        // needed.
        for (int i = 0; i < 400; ++i)
            text += "word ";
        return text;
    }

    uitest::FixedFaces faces;
    TTFont font;
    uitest::RecordingDrawTarget target;
    std::unique_ptr<DisplayInterface> display;
    IElement parent;
    std::unique_ptr<ITextBox> box;
};

TEST_F(TextBoxFixture, TheBarShowsOnlyForATallTextAndScrollsByKeysWheelAndDrag)
{
    IScrollBar& bar = box->GetScrollBar();
    EXPECT_EQ(bar.GetParent(), &parent); // beside the box
    box->SetText(Zel::PString(LongText().c_str()), true);
    box->Draw(*display);
    ASSERT_TRUE(bar.IsVisible());
    EXPECT_GT(box->GetTextHeight(), 300.0f);
    // The maximum is the full height of the text, not the height less one page.
    EXPECT_FLOAT_EQ(bar.GetMaximum(), box->GetTextHeight());
    // The bar takes the last 16 units inside the box: 200 - 16 = 184.
    EXPECT_FLOAT_EQ(bar.left, 184.0f);
    const float page = bar.GetPage();
    ASSERT_GT(page, 0.0f);

    // Page Down and Space move 0.9 of a page; Home goes back.
    EXPECT_TRUE(box->OnKey(UIKeyEvent{0x22, true}));
    EXPECT_FLOAT_EQ(bar.GetValue(), page * 0.9f);
    EXPECT_TRUE(box->OnKey(UIKeyEvent{0x20, true}));
    // The second step adds to the first: 0.9 + 0.9 = 1.8 pages.
    EXPECT_FLOAT_EQ(bar.GetValue(), page * 1.8f);
    EXPECT_FALSE(box->OnKey(UIKeyEvent{0x22, false})); // releases are not taken
    EXPECT_FALSE(box->OnKey(UIKeyEvent{'A', true}));
    EXPECT_TRUE(box->OnKey(UIKeyEvent{0x24, true}));
    EXPECT_FLOAT_EQ(bar.GetValue(), 0.0f);

    // One notch towards the user moves 20 units down from the top.
    EXPECT_TRUE(box->OnMouseWheel(-1.0f));
    EXPECT_FLOAT_EQ(bar.GetValue(), 20.0f);

    // Dragging: the press records the point, the moves follow the pointer.
    box->SetDragScrolling(true);
    box->OnMouseButton(0, UIPoint{50, 80}, UIMouse::kLeftDown);
    EXPECT_FLOAT_EQ(bar.GetValue(), 20.0f);
    // Both flags together mean a move with the button held. The pointer rises by 80 - 70 = 10, so
    // the text follows it and the value grows from 20 to 30.
    box->OnMouseButton(0, UIPoint{50, 70}, UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    EXPECT_FLOAT_EQ(bar.GetValue(), 30.0f);

    // A new text keeps the position unless asked; one that fits hides the bar at 0.
    box->SetText(Zel::PString(LongText().c_str()), false);
    EXPECT_FLOAT_EQ(bar.GetValue(), 30.0f);
    box->SetText(Zel::PString("short"), false);
    // The position of 30 cannot be kept here, since a text that fits leaves nothing to scroll.
    box->Draw(*display);
    EXPECT_FALSE(bar.IsVisible());
    EXPECT_FLOAT_EQ(bar.GetValue(), 0.0f);
}

TEST_F(TextBoxFixture, AnAlmostInvisibleBoxDrawsNothing)
{
    box->SetText(Zel::PString(LongText().c_str()), true);
    box->SetHighlightColour(1, 1, 1, 1);
    box->Draw(*display);
    EXPECT_TRUE(box->GetScrollBar().IsVisible());
    // The first draw showed the bar; clearing its calls leaves just those of the faint draw to be
    // counted.
    target.calls.clear();
    box->SetOpacity(0.005f);
    box->Draw(*display);
    // End comes before the check so that drawing held back until then would be counted too.
    display->End();
    EXPECT_FALSE(box->GetScrollBar().IsVisible());
    EXPECT_TRUE(target.calls.empty());
    // TearDown calls End, so the display is opened again for it.
    display->Begin(0, 0, 800, 600, &target);
}

// Keys do nothing while the bar is held.
TEST_F(TextBoxFixture, KeysWaitWhileTheBarIsHeld)
{
    IScrollBar& bar = box->GetScrollBar();
    box->SetText(Zel::PString(LongText().c_str()), true);
    box->Draw(*display);
    ASSERT_TRUE(bar.IsVisible());
    bar.OnMouseButton(0, UIPoint{bar.left + 2, bar.top + 40}, UIMouse::kLeftDown);
    ASSERT_TRUE(bar.IsPressed());
    const float held = bar.GetValue();
    // 0x23 is the End key, which would move a free bar to the bottom. It is refused, not kept for
    // later.
    EXPECT_FALSE(box->OnKey(UIKeyEvent{0x23, true}));
    EXPECT_FLOAT_EQ(bar.GetValue(), held);
    // The was-down flag without the down flag is the release.
    bar.OnMouseButton(0, UIPoint{bar.left + 2, bar.top + 40}, UIMouse::kLeftWasDown);
    EXPECT_FALSE(bar.IsPressed());
    EXPECT_TRUE(box->OnKey(UIKeyEvent{0x24, true}));
}

// The frame is the dialog texture's image 7, 4 units outside the box, while the
// background's alpha times a frame factor is at least 0.01.
void ResolveDialogTextures(IElement& element, const KUID& kuid)
{
    if (kuid == KUID(30501, 12021, 0))
        for (int32_t i = 0; i < 8; ++i)
            element.GetSkin().SetEntryFromFile(i, nullptr, CXString(("t" + std::to_string(i) + ".tga").c_str()));
}

TEST_F(TextBoxFixture, TheFrameIsTheDialogTextureOutsideTheBox)
{
    // The resolver is shared by all elements, so it is set before the framed box is made and
    // removed after the box is gone.
    IElement::SetAssetImageResolver(&ResolveDialogTextures);
    {
        ITextBox framed(&parent);
        framed.left = 10;
        framed.top = 20;
        framed.right = 110;
        framed.bottom = 70;
        target.skinWidth = target.skinHeight = 16;
        target.calls.clear();
        framed.Draw(*display);
        // The first nine calls are taken as the frame, and their outermost vertices give its
        // extent.
        ASSERT_GE(target.calls.size(), 9u);
        float minX = 1e9f, maxY = -1e9f;
        for (size_t i = 0; i < 9; ++i)
            for (const UIVertex& v : target.calls[i].vertices) {
                minX = std::min(minX, v.x);
                maxY = std::max(maxY, v.y);
            }
        // Left edge 10 - 4 = 6, and bottom edge 70 + 4 = 74.
        EXPECT_EQ(minX, 6.0f);
        EXPECT_EQ(maxY, 74.0f);
        target.calls.clear();
        framed.background[3] = 0.01f; // 0.005 with either factor
        framed.Draw(*display);
        EXPECT_TRUE(target.calls.empty());
    }
    IElement::SetAssetImageResolver(nullptr);
}

} // namespace textboxtest
