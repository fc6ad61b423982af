/*
 * Drives an IProgressList through a UIWindowSystem and checks row heights, bars, selection,
 * removal, tooltips and the context menu. The fixture hangs a Host below the window system and the
 * list below the Host, so the list's events reach the Host, which records them. Job entries supply
 * progress and texts, and the list deletes them on removal. Drawing goes to a recording target
 * whose quads are picked out by colour, while pointer input enters at the window system. The
 * expected positions follow from a 20-pixel font, a 4-pixel header and a list of 200 by 300 pixels
 * at the origin.
 */
#include "progress/IProgressList.h"
#include "menu/ContextualMenu.h"
#include "menu/MenuSoup.h"
#include "scroll/IScrollBar.h"

#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "fonts/TTFont.h"
#include "math/CXColor.h"
#include "tests/ElementTestSupport.h"
#include "text/TTFontPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace progresslisttest {

// An entry whose progress, status and tooltip the test sets.
class Job : public ProgressListEntry
{
public:
    Job(const char* title, float progress, const char* status = "")
        : ProgressListEntry(Zel::PString(title)), progress(progress), status(status)
    {
    }
    // Counts through a pointer, so a test can see the deletion after the object is gone. TearDown
    // deletes the list when the test body's locals no longer exist, so an entry given a local
    // counter has to be removed within the body.
    ~Job() override { ++*deleted; }
    float GetProgress() const override { return progress; }
    // White, and the half grey of the status line, pack to values other than kBack and kFill, so
    // QuadsOfColour doesn't mistake anything drawn in them for a bar.
    void GetTitleColour(float colour[4]) const override { std::fill(colour, colour + 4, 1.0f); }
    Zel::PString GetStatusText() const override { return Zel::PString(status.c_str()); }
    void GetStatusColour(float colour[4]) const override { std::fill(colour, colour + 4, 0.5f); }
    Zel::PString GetToolTip() const override { return Zel::PString((std::string("tip ") + GetTitle().TextOrEmpty()).c_str()); }

    // A negative value means no bar at all, 0 a band with an empty fill, 0.5 a fill over half the
    // row's width.
    float progress;
    std::string status;
    int* deleted = &s_ignored;
    static inline int s_ignored = 0;
};

class Host : public IElement
{
public:
    void OnChildEvent(IElement* source, int32_t code) override
    {
        // Recorded before the base class handles the event, with the sender kept for tests that
        // need it; Count looks at the code alone.
        events.emplace_back(source, code);
        IElement::OnChildEvent(source, code);
    }
    int Count(int32_t code) const
    {
        return int(std::count_if(events.begin(), events.end(), [code](const auto& e) { return e.second == code; }));
    }
    std::vector<std::pair<IElement*, int32_t>> events;
};

// Vertices hold packed colours, so the float colour is packed too and compared as an integer, with
// no tolerance needed.
uint32_t Packed(const float c[4])
{
    CXColor colour;
    colour.SetRGBA(c[0], c[1], c[2], c[3]);
    return colour.ToRGBA32();
}

// The boxes of the untextured quads drawn in one colour, in drawing order.
std::vector<IRect2> QuadsOfColour(const uitest::RecordingDrawTarget& target, const float c[4])
{
    const uint32_t packed = Packed(c);
    std::vector<IRect2> boxes;
    // Four vertices make a quad. An incomplete group at the end of a call is skipped: with 6
    // vertices, i = 0 passes and i = 4 fails, as 7 is not below 6.
    for (const auto& call : target.calls)
        for (size_t i = 0; i + 3 < call.vertices.size(); i += 4) {
            // The first vertex stands for the whole quad, which is enough for quads in one colour.
            if (call.vertices[i].colour != packed)
                continue;
            // Starts inside out, so the first vertex sets all four sides whatever the order of the
            // corners.
            IRect2 box(1e9f, 1e9f, -1e9f, -1e9f);
            for (size_t k = i; k < i + 4; ++k) {
                box.left = std::min(box.left, call.vertices[k].x);
                box.top = std::min(box.top, call.vertices[k].y);
                box.right = std::max(box.right, call.vertices[k].x);
                box.bottom = std::max(box.bottom, call.vertices[k].y);
            }
            boxes.push_back(box);
        }
    return boxes;
}

// These two have to match the list's own band and fill colours; with any other value QuadsOfColour
// finds nothing and the size checks fail.
constexpr float kBack[4] = {0.1f, 0.17f, 0.2f, 1.0f};
constexpr float kFill[4] = {0.2f, 0.33f, 0.5f, 1.0f};

class ProgressListFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The font height of 20 is the unit behind the row positions expected below.
        ASSERT_TRUE(font.Init("Fixed", 20, 0, 0, 1));
        system.SetScreenSize(800, 600);
        IElement::AttachChild(&system, &host);
        list = new IProgressList(&host);
        list->SetFonts(&font, &font);
        list->left = 0;
        list->top = 0;
        list->right = 200;
        list->bottom = 300;
        IElement::AttachChild(&host, list);
    }
    void TearDown() override
    {
        // The list leaves the tree before it is deleted, and the Host, a fixture member, leaves
        // the window system before that is torn down.
        list->DetachFromParent();
        delete list;
        host.DetachFromParent();
        system.TearDown();
    }
    // The list takes over the job. The returned pointer is good only until the row is removed.
    Job* Add(const char* title, float progress, const char* status = "")
    {
        auto* job = new Job(title, progress, status);
        list->AddEntry(job);
        return job;
    }
    void DrawOnce()
    {
        // Without this the quads of an earlier draw would be counted again.
        target.calls.clear();
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        list->Draw(display);
        display.End();
    }
    void Pointer(float x, float y, uint32_t flags) { system.OnMouseButton(0, x, y, flags); }

    uitest::FixedFaces faces;
    TTFont font;
    uitest::RecordingDrawTarget target;
    UIWindowSystem system;
    Host host;
    IProgressList* list = nullptr;
};

TEST_F(ProgressListFixture, RowsTakeTheFontHeightAndTheCurrentRowWithAStatusLineIsTwiceAsHigh)
{
    EXPECT_FLOAT_EQ(list->rowHeight, 20.0f);
    EXPECT_FLOAT_EQ(list->headerLength, 4.0f);
    EXPECT_FLOAT_EQ(list->trailingSpace, 4.0f);
    Add("a", 0.5f, "status of a");
    Add("b", 0.5f, "");
    EXPECT_FLOAT_EQ(list->GetRowHeight(0), 20.0f); // not current yet
    list->SetSelected(0, true);
    // Selecting sends exactly one event; the count reaches 2 with the second row, and the ignored
    // row 7 leaves it there.
    EXPECT_EQ(host.Count(UIEvent::kValueChanged), 1);
    EXPECT_FLOAT_EQ(list->GetRowHeight(0), 40.0f);
    list->SetSelected(1, true);
    EXPECT_FLOAT_EQ(list->GetRowHeight(0), 20.0f);
    EXPECT_FLOAT_EQ(list->GetRowHeight(1), 20.0f); // current without a status line
    EXPECT_FLOAT_EQ(list->GetRowHeight(2), 0.0f);
    EXPECT_FLOAT_EQ(list->GetRowHeight(-1), 0.0f);
    // The current entry is the one selection; a row past the end is ignored.
    EXPECT_EQ(list->GetSelectedCount(), 1);
    EXPECT_FALSE(list->IsSelected(0));
    list->SetSelected(7, true);
    EXPECT_EQ(list->GetFirstSelected(), 1);
    EXPECT_EQ(host.Count(UIEvent::kValueChanged), 2);
}

TEST_F(ProgressListFixture, BarsFollowTheProgressAndTheStatusLine)
{
    Add("none", -1.0f);
    Add("zero", 0.0f);
    Add("half", 0.5f, "working");
    // Makes "half" two lines high. The rows then take 4..24, 24..44 and 44..84, and with 4 pixels
    // of trailing space end at 88, well within 300, so the scroll bar stays hidden.
    list->SetSelected(2, true);
    DrawOnce();
    const std::vector<IRect2> back = QuadsOfColour(target, kBack);
    const std::vector<IRect2> fill = QuadsOfColour(target, kFill);
    // Rows start below the 4-pixel header: "none" at 4 has no bar at all.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_FLOAT_EQ(back[0].top, 24.0f);
    EXPECT_FLOAT_EQ(back[0].bottom, 44.0f);
    // The current row's band covers both lines, its fill only the second.
    EXPECT_FLOAT_EQ(back[1].top, 44.0f);
    EXPECT_FLOAT_EQ(back[1].bottom, 84.0f);
    EXPECT_FLOAT_EQ(back[1].right, 200.0f); // no scroll bar shown
    ASSERT_EQ(fill.size(), 2u);
    EXPECT_FLOAT_EQ(fill[0].right - fill[0].left, 0.0f); // progress 0: an empty fill
    EXPECT_FLOAT_EQ(fill[1].top, 64.0f);
    EXPECT_FLOAT_EQ(fill[1].bottom, 84.0f);
    // Half of the 200-pixel width.
    EXPECT_FLOAT_EQ(fill[1].right, 100.0f);
    EXPECT_FALSE(list->GetOwnScrollBar()->IsVisible());
    // The bar hangs beside the list in the Host, not below the list.
    EXPECT_EQ(list->GetOwnScrollBar()->GetParent(), &host);
}

TEST_F(ProgressListFixture, ALongTitleEndsInAnEllipsisWithinTheListLessTwentyEightPixels)
{
    DisplayInterface display;
    TTFontPath path(&display, &font);
    const std::string title(200, 'x');
    const double width = 200.0;
    // For a width of 200 the two limits are 180 x 3 = 540 and 172 x 3 = 516; the part kept before
    // the dots has to stay within the smaller one.
    const std::string fitted = ListDrawing::FitWithEllipsis(path, title, (width - 20.0) * 3.0, (width - 28.0) * 3.0);
    ASSERT_GE(fitted.size(), 3u);
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    const std::string kept = fitted.substr(0, fitted.size() - 3);
    EXPECT_LE(path.MeasureString(kept.c_str(), -1), (width - 28.0) * 3.0);
    // One more character would pass 516, so the kept part is the longest that fits, not merely a
    // short enough one.
    EXPECT_GT(path.MeasureString((kept + "x").c_str(), -1), (width - 28.0) * 3.0);
    EXPECT_EQ(ListDrawing::FitWithEllipsis(path, "short", (width - 20.0) * 3.0, (width - 28.0) * 3.0), "short");
}

TEST_F(ProgressListFixture, RemovingTheLastCurrentRowLeavesNoCurrentEntry)
{
    int deleted = 0;
    Job* only = Add("only", 0.1f);
    only->deleted = &deleted;
    list->SetSelected(0, true);
    // Drops the event of the selection, so that the count below belongs to the removal alone.
    host.events.clear();
    list->RemoveSelected();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(list->RowCount(), 0);
    EXPECT_EQ(list->GetCurrentEntry(), nullptr);
    // A lower bound: removing the current row may send more than two events.
    EXPECT_GE(host.Count(UIEvent::kValueChanged), 2);
    // Without a current row nothing is removed.
    list->RemoveSelected();
    list->RemoveAt(0);
    EXPECT_EQ(deleted, 1);
}

TEST_F(ProgressListFixture, RemovingTheCurrentRowMakesTheNextOneCurrent)
{
    Add("a", 0.1f);
    // The first removal deletes b, so from then on only c and the remaining row are compared.
    Job* b = Add("b", 0.1f);
    Job* c = Add("c", 0.1f);
    list->SetSelected(1, true);
    list->RemoveSelected();
    // c moves up from index 2 to 1, the index that was current. Removing it leaves index 1 past
    // the end, and the current row falls back to 0.
    EXPECT_EQ(list->GetCurrentEntry(), c);
    list->RemoveSelected();
    EXPECT_EQ(list->GetCurrentEntry(), list->RowAt(0)); // the last row went: the one before
    (void)b;
}

TEST_F(ProgressListFixture, PressesShowTheTooltipAndASecondRightPressClosesTheMenu)
{
    Add("a", 0.1f);
    Add("b", 0.2f);
    Pointer(50, 30, UIMouse::kLeftDown); // row b (24..44)
    EXPECT_EQ(list->GetPressedEntry(), list->RowAt(1));
    EXPECT_EQ(system.GetShownToolTip().TextOrEmpty(), std::string("tip b"));
    EXPECT_EQ(list->GetCurrentEntry(), list->RowAt(1));
    // WasDown without Down reports the release, which clears the pressed entry.
    Pointer(50, 30, UIMouse::kLeftWasDown);
    EXPECT_EQ(list->GetPressedEntry(), nullptr);

    // Empty space below the rows: no pressed entry, no new tooltip.
    system.ShowToolTip(Zel::PString(), UIPoint{}, nullptr);
    Pointer(50, 200, UIMouse::kLeftDown);
    Pointer(50, 200, UIMouse::kLeftWasDown);
    EXPECT_EQ(list->GetPressedEntry(), nullptr);
    EXPECT_EQ(system.GetShownToolTip().Length(), 0u);

    // The count is shared by all menus, so the checks are relative to its value here.
    const int32_t before = ContextualMenu::GetOpenCount();
    Pointer(5, 10, UIMouse::kRightDown); // row a, a fresh right press
    EXPECT_EQ(list->GetCurrentEntry(), list->RowAt(0));
    EXPECT_TRUE(list->IsMenuOpen());
    EXPECT_EQ(ContextualMenu::GetOpenCount(), before + 1);
    // Held: no new menu at every report.
    Pointer(5, 10, UIMouse::kRightDown | UIMouse::kRightWasDown);
    EXPECT_EQ(ContextualMenu::GetOpenCount(), before + 1);
    // The next opening closes the menu instead and opens none.
    list->OpenContextMenu(UIPoint{5, 10});
    EXPECT_FALSE(list->IsMenuOpen());
    // IsMenuOpen turns false at once, while the number of open menus is read after an Update.
    system.Update();
    EXPECT_EQ(ContextualMenu::GetOpenCount(), before);
    list->OpenContextMenu(UIPoint{5, 10});
    EXPECT_TRUE(list->IsMenuOpen());
    list->OpenContextMenu(UIPoint{5, 10});
    system.Update();
    EXPECT_EQ(ContextualMenu::GetOpenCount(), before);
}

TEST_F(ProgressListFixture, TheMenuItemRemovesTheCurrentRow)
{
    Add("a", 0.1f);
    Add("b", 0.2f);
    list->SetSelected(0, true);
    TagContainer soup = TagContainer::MakeNew();
    // The list fills the soup itself, so the message below carries the same item a user would
    // pick.
    list->BuildContextMenu(soup);
    ASSERT_EQ(MenuSoup::CountItems(soup), 1);
    TagContainer item = MenuSoup::GetItemAt(soup, 0);
    EXPECT_EQ(MenuSoup::GetID(item), "remove-selected");
    MenuSelectMessageData chosen(NuMessageNames::MenuItemSelected(), nullptr, item);
    // The list acts on the id of the item in the message. Row "a" is current and goes, which
    // leaves "b" at index 0.
    EXPECT_EQ(list->HandleMessage(chosen), 0);
    ASSERT_EQ(list->RowCount(), 1);
    EXPECT_EQ(list->RowAt(0)->GetTitle().TextOrEmpty(), std::string("b"));
    // Another id is handled and changes nothing.
    MenuSoup::SetID(item, "other");
    MenuSelectMessageData other(NuMessageNames::MenuItemSelected(), nullptr, item);
    EXPECT_EQ(list->HandleMessage(other), 0);
    EXPECT_EQ(list->RowCount(), 1);
}

} // namespace progresslisttest
