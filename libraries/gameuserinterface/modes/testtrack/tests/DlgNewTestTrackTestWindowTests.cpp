/*
 * Runs the new-test dialog through its real window, built from the installed layouts, to check
 * that widgets and dialog stay in step. Events sent to the window's lists, edit boxes and buttons
 * change the dialog's rows, and the results are read back from the widgets, from GetDialog() or
 * from the callback. The last test follows the scroll position, which the pane's bar, the row
 * widgets and the dialog must agree on after each add, wheel turn, edit and removal.
 */
#include "windows/DlgNewTestTrackTestWindow.h"

#include "controls/IEditBox.h"
#include "droplist/IDropList.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "layout/WidgetLayoutElements.h"
#include "pane/IScrollablePane.h"
#include "scroll/IScrollBar.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

namespace {

// Texts come from the interface text table, so the tests expect the displayed wording rather than
// keys. CloseDialog does nothing here; closing is checked on the window itself.
class NewTestWindowServices : public NewTestServices
{
public:
    std::string Localise(const char* key) override { return InterfaceTextDB::GetString(key, true).TextOrEmpty(); }
    std::vector<Course> FindCourses() override { return {{"Hill", KUID(7, 1, 0)}}; }
    bool GetCourse(const KUID& kuid, int32_t& duration, std::vector<TestTrackTrackSection>& sections) override
    {
        if (kuid != KUID(7, 1, 0))
            return false;
        duration = 900;
        sections = {{1000.0f, 250.0f, 1.0f}};
        return true;
    }
    void ShowNotice(const std::string& text) override { notices.push_back(text); }
    void CloseDialog() override {}
    std::vector<std::string> notices;
};

// The edges are averaged in the element's own coordinates and then converted, since mouse events
// take screen positions.
UIPoint MiddleOf(const IElement& element)
{
    return element.ToScreen(UIPoint{(element.left + element.right) / 2.0f, (element.top + element.bottom) / 2.0f});
}

class NewTestWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
    }
    void TearDown() override
    {
        // The tests create their windows with new and read them by raw pointer right after the
        // closing click; this update comes only once those reads are done.
        system.Update();
    }
    static void Click(LayoutDialogWindow&, IElement* element)
    {
        // A fatal assertion in a helper ends only the helper: the test is marked failed but runs
        // on after a missing element.
        ASSERT_NE(element, nullptr);
        element->OnChildEvent(element, 1);
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    NewTestWindowServices services;
};

// The done-means through the window: rows typed out of range start a test
// with them clamped.
TEST_F(NewTestWindow, TheLayoutsRowsStartATestWithClampedValues)
{
    std::vector<TestTrackTrackSection> started;
    int32_t duration = 0;
    auto* window = new DlgNewTestTrackTestWindow(&system, services, [&](DlgNewTestTrackTest& dialog) {
        KUID course;
        dialog.GetResult(course, duration, started);
    });
    ASSERT_TRUE(window->IsShown());
    auto* type = dynamic_cast<IDropList*>(window->Find("TYPE"));
    auto* dura = dynamic_cast<IDropList*>(window->Find("DURA"));
    ASSERT_TRUE(type && dura);
    ASSERT_EQ(type->GetEntryList().RowCount(), 2);
    EXPECT_STREQ(type->GetEntryList().rows[0]->name.TextOrEmpty(), "Custom course");
    ASSERT_EQ(dura->GetEntryList().RowCount(), 12);
    EXPECT_STREQ(dura->GetEntryList().rows[1]->name.TextOrEmpty(), "10 minutes");
    EXPECT_EQ(dura->GetSelectedValue(-1), 10);

    Click(*window, window->Find("VW_L"));
    EXPECT_EQ(services.notices, std::vector<std::string>{"Add at least one track section to the course."});
    EXPECT_FALSE(window->IsWindowClosed());

    Click(*window, window->Find("ADDS"));
    Click(*window, window->Find("ADDS"));
    auto* length = dynamic_cast<IEditBox*>(window->FindInRow(0, "LNGT"));
    auto* gradient = dynamic_cast<IEditBox*>(window->FindInRow(1, "INCL"));
    ASSERT_TRUE(length && gradient);
    EXPECT_EQ(length->GetText(), "2000");
    EXPECT_EQ(gradient->GetText(), "0.00");
    EXPECT_FLOAT_EQ(window->FindInRow(1, "LNGT")->top - length->top, 70.0f);
    // Setting the text does not stand in for typing here: the change event is sent by hand so that
    // the dialog takes the value over.
    length->SetText("5", false);
    window->OnChildEvent(length, IEditBox::kTextChanged);
    gradient->SetText("150", false);
    window->OnChildEvent(gradient, IEditBox::kTextChanged);

    // Removing a row by its own button keeps the other's text.
    Click(*window, window->FindInRow(1, "REMS"));
    ASSERT_EQ(window->GetDialog().GetRowCount(), 1u);
    Click(*window, window->Find("ADDS"));
    // The earlier pointer belonged to the row just removed, so the new row's box has to be looked
    // up before it is used.
    gradient = dynamic_cast<IEditBox*>(window->FindInRow(1, "INCL"));
    ASSERT_NE(gradient, nullptr);
    gradient->SetText("150", false);
    window->OnChildEvent(gradient, IEditBox::kTextChanged);

    Click(*window, window->Find("VW_L"));
    ASSERT_EQ(started.size(), 2u);
    EXPECT_FLOAT_EQ(started[0].length, 10.0f);
    EXPECT_FLOAT_EQ(started[1].gradient, 100.0f);
    EXPECT_EQ(duration, 600);
    EXPECT_TRUE(window->IsWindowClosed());
}

TEST_F(NewTestWindow, ChoosingAStoredCourseFillsTheRows)
{
    auto* window = new DlgNewTestTrackTestWindow(&system, services, nullptr);
    auto* type = dynamic_cast<IDropList*>(window->Find("TYPE"));
    ASSERT_NE(type, nullptr);
    // Picks "Hill" as a user would: the list's selection is set first, because the event that
    // follows carries no row of its own.
    type->GetEntryList().selectedEntry = type->GetEntryList().rows[1];
    window->OnChildEvent(type, UIEvent::kValueChanged);
    ASSERT_EQ(window->GetDialog().GetRowCount(), 1u);
    auto* curve = dynamic_cast<IEditBox*>(window->FindInRow(0, "CURV"));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetText(), "250");
    EXPECT_EQ(window->GetDialog().GetChosenCourse(), KUID(7, 1, 0));
    Click(*window, window->Find("VW_R"));
    EXPECT_TRUE(window->IsWindowClosed());
}

// Rows taller than the pane: the pane's own bar shows, each row added scrolls
// to the end where "ADDS" stays in view, the wheel over the pane scrolls the
// rows back and on, an edit keeps the place scrolled to, and once the rows fit
// again the bar hides with the rows where they began.
TEST_F(NewTestWindow, RowsTallerThanThePaneScrollWithItsBar)
{
    auto* window = new DlgNewTestTrackTestWindow(&system, services, nullptr);
    auto* pane = dynamic_cast<IScrollablePane*>(window->Find("PANE"));
    auto* bar = dynamic_cast<IScrollBar*>(window->Find("SCRL"));
    IElement* add = window->Find("ADDS");
    ASSERT_TRUE(pane && bar && add);
    EXPECT_EQ(pane->GetVerticalBar(), bar) << "the pane scrolls with the layout's bar";
    EXPECT_LE(pane->right, bar->left) << "the bar stands beside the pane";

    // Three rows fit the pane's 290 (6 above, 70 a row, 24 for the button).
    for (int i = 0; i < 3; ++i)
        Click(*window, add);
    EXPECT_FALSE(bar->IsVisible()) << "three rows fit";
    EXPECT_FLOAT_EQ(bar->GetValue(), 0.0f);
    // Taken while nothing is scrolled; every later position is checked against this one.
    const float firstTop = window->FindInRow(0, "LNGT")->top;
    for (size_t rows = 4; rows <= 5; ++rows) {
        SCOPED_TRACE(rows);
        Click(*window, add);
        ASSERT_EQ(window->GetDialog().GetRowCount(), rows);
        // Content height less the pane's 290: four rows give 310 - 290 = 20 and five give 380 -
        // 290 = 90. That is both the bar's upper limit and how far the rows must have moved up.
        const float overflow = 6.0f + 70.0f * float(rows) + 24.0f - 290.0f;
        EXPECT_TRUE(bar->IsVisible());
        EXPECT_FLOAT_EQ(bar->UpperLimit(), overflow);
        EXPECT_FLOAT_EQ(bar->GetValue(), overflow) << "scrolled to the end";
        EXPECT_FLOAT_EQ(window->FindInRow(0, "LNGT")->top, firstTop - overflow) << "the rows moved with the bar";
        EXPECT_FLOAT_EQ(window->FindInRow(rows - 1, "LNGT")->top, firstTop - overflow + 70.0f * float(rows - 1));
        EXPECT_LE(add->bottom, pane->bottom) << "the add button in view";
        EXPECT_GE(add->top, pane->top);
    }

    // The wheel over the pane: back to the first row, then on to the end.
    const UIPoint over = MiddleOf(*window->FindInRow(4, "CURV"));
    system.OnMouseButton(0, over.x, over.y, UIMouse::kLeftDown);
    system.OnMouseButton(0, over.x, over.y, UIMouse::kLeftWasDown);
    // The first direction leads back to the top and the second to the end again. The dialog must
    // learn of each move, or its next layout would put the rows back at the old place.
    for (const float notch : {1.0f, -1.0f}) {
        SCOPED_TRACE(notch);
        const float end = uitest::WheelToEnd(system, *bar, notch);
        EXPECT_FLOAT_EQ(bar->GetValue(), end);
        EXPECT_FLOAT_EQ(window->FindInRow(0, "LNGT")->top, firstTop - end);
        EXPECT_FLOAT_EQ(window->GetDialog().GetScroll(), end) << "the dialog keeps the place";
    }

    // Scrolled half way, a typed entry leaves the rows where they are.
    bar->SetValue(30.0f, true);
    ASSERT_FLOAT_EQ(bar->GetValue(), 30.0f);
    auto* curve = dynamic_cast<IEditBox*>(window->FindInRow(2, "CURV"));
    ASSERT_NE(curve, nullptr);
    curve->SetText("400", false);
    window->OnChildEvent(curve, IEditBox::kTextChanged);
    EXPECT_FLOAT_EQ(bar->GetValue(), 30.0f);
    EXPECT_FLOAT_EQ(window->FindInRow(0, "LNGT")->top, firstTop - 30.0f);
    // The button stands 70 below the top of the last row, and the length box begins 4 below that
    // same top, which leaves 66.
    EXPECT_FLOAT_EQ(add->top - window->FindInRow(4, "LNGT")->top, 70.0f - 4.0f) << "the button under the last row";

    // Removed down to three rows: they fit, the bar hides and they stand where they began.
    while (window->GetDialog().GetRowCount() > 3)
        Click(*window, window->FindInRow(window->GetDialog().GetRowCount() - 1, "REMS"));
    system.Update();
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_FLOAT_EQ(bar->GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(window->FindInRow(0, "LNGT")->top, firstTop);
    // GetAddTop counts from the top of the content, so it matches the distance from the pane's top
    // only with the scroll at 0.
    EXPECT_FLOAT_EQ(add->top, pane->top + window->GetDialog().GetAddTop());
    Click(*window, window->Find("VW_R"));
    EXPECT_TRUE(window->IsWindowClosed());
}

} // namespace
