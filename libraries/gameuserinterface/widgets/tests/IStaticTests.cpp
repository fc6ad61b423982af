/*
 * Checks the text label by itself, then the layout keywords that create labels, sliders and panes
 * in a dialog. The label tests draw between Begin and End of one display and read back either the
 * label's lines, which Draw works out, or the recorded draw calls. The layout tests write a small
 * text file, let a dialog read it through a folder accessor, and look up the resulting elements by
 * id. The keywords must be registered before the dialog reads its file.
 */
#include "layout/WidgetLayoutElements.h"
#include "pane/IScrollablePane.h"
#include "scroll/IScrollBar.h"
#include "static/IStatic.h"

#include "dialog/IDialog.h"
#include "dialog/LayoutElements.h"
#include "fonts/TTFont.h"
#include "tests/ElementTestSupport.h"

#include "TestSupport.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

class StaticFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(font.Init("Fixed", 12, 0, 0, 1));
        display = std::make_unique<DisplayInterface>();
        display->Begin(0, 0, 800, 600, &target);
    }
    // The display opened in SetUp stays open for the whole test body, so a test can draw several
    // times.
    void TearDown() override { display->End(); }
    void Place(IStatic& label, float width, float height)
    {
        label.left = 0;
        label.top = 0;
        label.right = width;
        label.bottom = height;
        // A scale of 1 keeps the font at its 12 pixels, on which the line counts rest.
        label.SetFont(&font, 1.0f);
    }

    uitest::FixedFaces faces;
    TTFont font;
    uitest::RecordingDrawTarget target;
    std::unique_ptr<DisplayInterface> display;
};

TEST_F(StaticFixture, FittedTextEndsInAnEllipsis)
{
    IStatic label;
    Place(label, 30, 24); // two lines of 12 pixels
    label.SetFit(true);
    label.SetText(Zel::PString("aaaa bbbb cccc"));
    label.Draw(*display);
    // Characters advance 5 pixels: a 30-pixel line holds one word and its space.
    ASSERT_EQ(label.GetLines().size(), 2u);
    EXPECT_EQ(label.GetLines()[0], "aaaa ");
    // Two 12-pixel lines fill the 24-pixel height, so "cccc" has no line of its own and the dots
    // on the last line stand for it.
    EXPECT_EQ(label.GetLines()[1], "bbbb ...");
}

TEST_F(StaticFixture, ExplicitLineBreaksStay)
{
    IStatic label;
    // Wide enough for both words on one line, so only the line break can separate them.
    Place(label, 200, 100);
    label.SetText(Zel::PString("one\ntwo"));
    label.Draw(*display);
    EXPECT_EQ(label.GetLines(), (std::vector<std::string>{"one", "two"}));
    label.SetText(Zel::PString("single"));
    // The mark set by the earlier text stays on, though the new text has no break, and the single
    // line still comes out whole.
    EXPECT_TRUE(label.HasExplicitLineBreaks());
    label.Draw(*display);
    EXPECT_EQ(label.GetLines(), (std::vector<std::string>{"single"}));
}

TEST_F(StaticFixture, FillDrawsOnlyWithAlpha)
{
    IStatic label;
    Place(label, 50, 20);
    label.SetFill(true);
    label.SetImageColour(1, 0, 0, 0);
    label.Draw(*display);
    // An alpha of 0 sends nothing to the target, so the one call counted further down belongs to
    // the second draw.
    EXPECT_TRUE(target.calls.empty());
    label.SetImageColour(1, 0, 0, 1);
    label.Draw(*display);
    ASSERT_EQ(target.calls.size(), 1u);
    // Red sits in the lowest byte and alpha in the highest.
    EXPECT_EQ(target.calls[0].vertices[0].colour, 0xFF0000FFu);

    label.SetDisabled(true);
    // Unlike a disabled scroll bar, a disabled label declines the press.
    EXPECT_FALSE(label.OnMouseButton(0, UIPoint{5, 5}, UIMouse::kLeftDown));
}

TEST(WidgetLayoutElements, LayoutsMakeStaticsAndSliders)
{
    RegisterWidgetLayoutElements();
    uitest::FixedFaces faces;
    vosktest::TempFolder folder("vosk-ui-widgets");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when the dialog reads it.
    std::ofstream(folder / "layout.txt") << "static Speed\ncom SPED\npos 0,0,100,20\nbgcolor 255,0,0\nwraptext\n"
                                            "slider 0,4,1\ncom SLID\nnoline\n";
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("fixture")));
    IDialog dialog;
    dialog.ReadConfig(nullptr, accessor.Get(), CXString("layout.txt"));
    // Never attached to anything; it only turns the four-letter text into the id that FindElement
    // expects.
    IElement probe;
    probe.SetIdFromText("SPED");
    auto* label = dynamic_cast<IStatic*>(dialog.FindElement(probe.GetId()));
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->GetText().TextOrEmpty(), "Speed");
    // The layout never asks for a fill by name: the bgcolor line turns it on.
    EXPECT_TRUE(label->IsFill());
    EXPECT_FLOAT_EQ(label->GetImageColour()[1], 0.0f);
    EXPECT_FLOAT_EQ(label->right, 100.0f);
    probe.SetIdFromText("SLID");
    auto* slider = dynamic_cast<IScrollBar*>(dialog.FindElement(probe.GetId()));
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->GetMaximum(), 4.0f);
    slider->SetValue(2.4f, false);
    // With a minimum of 0 and a step of 1, 2.4 goes to the nearest stop.
    EXPECT_FLOAT_EQ(slider->GetValue(), 2.0f); // a slider snaps to its steps
    // The registry outlives the test, so the keywords are set back to no maker here.
    RegisterLayoutElement("static", nullptr);
    RegisterLayoutElement("slider", nullptr);
    RegisterLayoutElement("vscroll", nullptr);
    RegisterLayoutElement("pane", nullptr);
}

TEST(WidgetLayoutElements, PanesHoldTheElementsUntilEndpane)
{
    RegisterWidgetLayoutElements();
    uitest::FixedFaces faces;
    vosktest::TempFolder folder("vosk-ui-pane");
    // The pane takes in the elements that follow until endpane. Both labels ask for the same
    // position, so any difference between them comes from the pane.
    std::ofstream(folder / "layout.txt") << "pane 300, 500\ncom PANE\npos 10,10,200,200\n"
                                            "static inside\ncom INSD\npos 5,5,20,20\nendpane\n"
                                            "static outside\ncom OUTS\npos 5,5,20,20\n";
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("fixture")));
    IDialog dialog;
    dialog.ReadConfig(nullptr, accessor.Get(), CXString("layout.txt"));
    // Returns null for an unknown id, which the checks below catch before the result is used.
    auto find = [&dialog](const char* id) {
        IElement probe;
        probe.SetIdFromText(id);
        return dialog.FindElement(probe.GetId());
    };
    auto* pane = dynamic_cast<IScrollablePane*>(find("PANE"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetParent(), &dialog);
    IElement* inside = find("INSD");
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->GetParent(), pane);
    // Children keep coordinates of the dialog, not of the pane: 10 for the pane's left edge plus 5
    // from the pos line.
    EXPECT_FLOAT_EQ(inside->left, 15.0f); // offset by the pane's corner
    IElement* outside = find("OUTS");
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->GetParent(), &dialog);
    // After endpane the offset no longer applies, and elements go to the dialog again.
    EXPECT_FLOAT_EQ(outside->left, 5.0f);
    RegisterLayoutElement("static", nullptr);
    RegisterLayoutElement("slider", nullptr);
    RegisterLayoutElement("vscroll", nullptr);
    RegisterLayoutElement("pane", nullptr);
}

} // namespace
