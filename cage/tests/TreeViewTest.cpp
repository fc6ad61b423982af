/*
 * Exercises a tree view's rows, selection, keys, change notices, scrolling, painting and mouse
 * handling through a recording subclass that logs what the view reports. The first group of tests
 * keeps the view out of any window; the second puts it in a scrolled frame in a headless window
 * and pumps messages before reading sizes or pixels. Both groups install a test clock, which puts
 * timing under the test's control. Rows are 16 pixels high throughout, and expected coordinates
 * are worked out from that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewsTestSupport.h"
#include "owner/UIActionEvent.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTestClock.h"
#include "gdi/WindowSurfaces.h"

using cagetest::CageTest;
using cagetest::RecordingTree;
using cagetest::ScrolledList;
using win32test::Pump;

namespace {

constexpr int32_t kShift = UIActionEvent::kShift;
constexpr int32_t kControl = UIActionEvent::kControl;

// Sends one UTF-16 unit as typed text; the length is counted in bytes, hence 2. Arrow keys arrive
// as control codes: 28 left, 29 right, 30 up and 31 down. The result tells whether the view
// handled the key.
bool Key(UITreeView& view, char16_t code, int32_t modifiers = 0)
{
    return view.TextInput(&code, 2, modifiers);
}

// A view that is not in a window: geometry, rows and keys need none.
class TreeRows : public ::testing::Test
{
protected:
    void SetUp() override { clock.Install(); }
    void TearDown() override { clock.Uninstall(); }
    CXTestClock clock;
    RecordingTree view;
};

TEST_F(TreeRows, RowAtYCountsRowsThenEmptyRowsBelowThem)
{
    view.Fill(3);
    // Only a negative y gives -1. Below the three rows the count simply goes on, so y 80 gives row
    // 5, and a caller must compare the result with the row count before using it.
    const struct
    {
        int32_t y;
        int32_t row;
    } cases[] = {{-1, -1}, {0, 0}, {15, 0}, {16, 1}, {47, 2}, {48, 3}, {63, 3}, {64, 4}, {80, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(view.RowAtY(c.y), c.row) << "y " << c.y;
    EXPECT_EQ(view.GetRowTop(2), 32);
    EXPECT_EQ(view.GetContentHeight(true), 48.0);
    // Covers rows 1 and 2, from 1 * 16 to 3 * 16.
    const CageRect rows = view.GetRowsRect(1, 3);
    EXPECT_EQ(rows.top, 16);
    EXPECT_EQ(rows.bottom, 48);
}

TEST_F(TreeRows, SingleSelectionKeepsOneRow)
{
    view.Fill(8);
    view.SetMultipleSelection(false);
    // In single selection a range shrinks to its second argument. The same call with multiple
    // selection below selects 2 to 5, although the range is given backwards.
    view.SelectRange(5, 2, true);
    EXPECT_EQ(view.Selected(), std::vector<int32_t>({2}));
    view.SetRowSelected(4, true);
    EXPECT_EQ(view.Selected(), std::vector<int32_t>({4}));
    // Selecting everything is impossible with single selection, and the call does not leave the
    // old row either: row 4 is deselected.
    view.SetAllSelected(true);
    EXPECT_TRUE(view.Selected().empty());
    view.SetMultipleSelection(true);
    view.SelectRange(5, 2, true);
    EXPECT_EQ(view.Selected(), std::vector<int32_t>({2, 3, 4, 5}));
}

TEST_F(TreeRows, TenChangesInABatchGiveOneNoticeWithTheirFlags)
{
    view.Fill(20);
    view.notices.clear();
    view.BeginUpdate();
    for (int32_t i = 0; i < 5; ++i)
        view.SetRowSelected(i, true);
    for (int32_t i = 0; i < 5; ++i)
        view.InsertRow(0, 0, CXString("new"), 0, false);
    EXPECT_TRUE(view.notices.empty());
    // A nested batch that ends does not release the notice; only the end of the outermost one
    // does.
    view.BeginUpdate();
    view.EndUpdate();
    EXPECT_TRUE(view.notices.empty());
    view.EndUpdate();
    // The notice is a set of flags: 1 for the selection and 2 for the rows, so 3 says that both
    // changed.
    EXPECT_EQ(view.notices, std::vector<uint32_t>({3u}));
    // Outside a batch each change is its own notice.
    view.notices.clear();
    view.SetRowSelected(10, true);
    view.RemoveRow(0);
    EXPECT_EQ(view.notices, std::vector<uint32_t>({1u, 2u}));
    // A change that changes nothing says nothing.
    view.notices.clear();
    // The row selected as 10 above became row 9 when row 0 was removed. The first call therefore
    // deselects it, the second finds nothing to do, and row 999 does not exist and is ignored.
    view.SetRowSelected(9, false);
    view.SetRowSelected(9, false);
    view.SetRowSelected(999, true);
    EXPECT_EQ(view.notices, std::vector<uint32_t>({1u}));
}

// The second argument of InsertRow is the level, and a row's descendants are the deeper rows that
// follow it up to the next row at its own level or above. The last argument tells whether the row
// can be expanded.
TEST_F(TreeRows, CollapseRemovesExactlyTheDescendants)
{
    // a(0) [a.0(1) [a.0.x(2)] a.1(1)] b(0) c(1) -- c is a child of b.
    view.InsertRow(0, 0, CXString("a"), 0, true);
    view.InsertRow(1, 1, CXString("a.0"), 0, true);
    view.InsertRow(2, 2, CXString("a.0.x"), 0, false);
    view.InsertRow(3, 1, CXString("a.1"), 0, false);
    view.InsertRow(4, 0, CXString("b"), 0, true);
    view.InsertRow(5, 1, CXString("c"), 0, false);
    view.SetRowExpanded(1, true);
    // Expanding inserted two children of a.0 after it.
    EXPECT_EQ(view.Labels(), std::vector<std::string>({"a", "a.0", "a.0.0", "a.0.1", "a.0.x", "a.1", "b", "c"}));
    // a was never expanded: collapsing it is no change at all.
    view.SetRowExpanded(0, false);
    EXPECT_EQ(view.GetRowCount(), 8);
    // Expanding adds two more children, making 10 rows. Collapsing then removes the 7 below a and
    // leaves a, b and c, whether they came from expanding or were inserted by hand.
    view.SetRowExpanded(0, true);
    view.notices.clear();
    view.removed.clear();
    view.SetRowExpanded(0, false);
    EXPECT_EQ(view.Labels(), std::vector<std::string>({"a", "b", "c"}));
    EXPECT_EQ(view.removed.size(), 7u);
    // Seven removals are reported as one change of the rows, without a batch opened by the caller.
    EXPECT_EQ(view.notices, std::vector<uint32_t>({2u}));
    // A row that is not expandable does not expand.
    view.SetRowExpanded(2, true);
    EXPECT_EQ(view.GetRowCount(), 3);
    EXPECT_FALSE(view.IsRowExpanded(2));
}

TEST_F(TreeRows, LeftArrowGoesToTheParentOrCollapsesOrStays)
{
    // p(0) [c1(1) c2(1)] q(0) [d(1)]
    view.InsertRow(0, 0, CXString("p"), 0, true);
    view.InsertRow(1, 1, CXString("c1"), 0, true);
    view.InsertRow(2, 1, CXString("c2"), 0, false);
    view.InsertRow(3, 0, CXString("q"), 0, true);
    view.InsertRow(4, 1, CXString("d"), 0, false);
    // Row 2 is at level 1, so its parent is row 0; row 1 in between is a sibling and is passed
    // over. The parent replaces the child in the selection.
    view.SetRowSelected(2, true);
    EXPECT_TRUE(Key(view, 28));
    EXPECT_EQ(view.Selected(), std::vector<int32_t>({0}));
    EXPECT_EQ(view.GetAnchorRow(), 0);
    // An expanded selected row only collapses.
    view.SetAllSelected(false);
    view.SetRowExpanded(1, true);
    ASSERT_EQ(view.GetRowCount(), 7);
    view.SetRowSelected(1, true);
    // Expanding c1 made 7 rows, and the key takes its two children away again. The selection stays
    // on c1 instead of going on to the parent.
    EXPECT_TRUE(Key(view, 28));
    EXPECT_EQ(view.GetRowCount(), 5);
    EXPECT_EQ(view.Selected(), std::vector<int32_t>({1}));
    // Two selected children of different parents: nothing moves.
    view.SetRowSelected(4, true);
    EXPECT_TRUE(Key(view, 28));
    EXPECT_EQ(view.Selected(), std::vector<int32_t>({1, 4}));
    // Right arrow expands every selected row.
    view.SetAllSelected(false);
    view.SetRowSelected(0, true);
    view.SetRowSelected(3, true);
    view.SetRowExpanded(0, false);
    // Expanding p moves q from row 3 to row 5, so the view must follow the selected rows while it
    // inserts. New children go directly below their parent, ahead of the rows already there.
    EXPECT_TRUE(Key(view, 29));
    EXPECT_TRUE(view.IsRowExpanded(0));
    EXPECT_EQ(view.Labels(), std::vector<std::string>({"p", "p.0", "p.1", "c1", "c2", "q", "q.0", "q.1", "d"}));
}

TEST_F(TreeRows, UpAndDownArrowsMoveTheSelectionAndShiftExtendsIt)
{
    view.Fill(5);
    // The steps run on one view, so each starts from the selection left by the one before, and
    // their order matters.
    struct Step
    {
        char16_t key;
        int32_t modifiers;
        std::vector<int32_t> selected;
    } steps[] = {
        {31, 0, {0}},         // down with nothing selected: row 0
        {31, 0, {1}},         // down
        {31, kShift, {1, 2}}, // shift-down extends
        {30, 0, {0}},         // up from the first selected row
        {30, 0, {0}},         // up at row 0: nothing
        {31, 0, {1}},         {31, 0, {2}}, {31, 0, {3}}, {31, 0, {4}}, {31, 0, {4}}, // down at the last row: nothing
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(Key(view, s.key, s.modifiers));
        EXPECT_EQ(view.Selected(), s.selected) << "key " << static_cast<int>(s.key);
    }
    view.SetAllSelected(false);
    // With nothing selected, up starts from the last row, as down starts from the first.
    EXPECT_TRUE(Key(view, 30));
    EXPECT_EQ(view.Selected(), std::vector<int32_t>({4}));
    EXPECT_EQ(view.GetAnchorRow(), 4);
}

TEST_F(TreeRows, DeleteAndBackspaceAskToDeleteAndReturnIsNotHandled)
{
    // The view has no rows here: the request to delete is made whatever is selected, and deciding
    // what to do is left to whoever receives it.
    EXPECT_TRUE(Key(view, 8));
    EXPECT_TRUE(Key(view, 127));
    EXPECT_EQ(view.deleteRequests, 2);
    // Return and Escape are reported as not handled, which leaves them free for another handler,
    // while an ordinary letter is consumed even when there is no row to match.
    EXPECT_FALSE(Key(view, 13));
    EXPECT_FALSE(Key(view, 27));
    EXPECT_TRUE(Key(view, u'x'));
    // Not one unit: handled and nothing else.
    const char16_t two[2] = {u'a', u'b'};
    EXPECT_TRUE(view.TextInput(two, 4, 0));
    EXPECT_EQ(view.deleteRequests, 2);
}

TEST_F(TreeRows, TypeAheadCollectsWithinASecondAsUTF8)
{
    view.InsertRow(0, 0, CXString("apple"), 0, false);
    view.InsertRow(1, 0, CXString("abc"), 0, false);
    view.InsertRow(2, 0, CXString("b"), 0, false);
    view.InsertRow(3, 0, CXString("\xc5\xbc\xc3\xb3\xc5\x82w"), 0, false); // "żółw"
    // The literal is split because a hex escape takes in as many hex digits as follow; unsplit,
    // the letters "aba" would become part of \xbc.
    view.InsertRow(4, 0,
                   CXString("\xc5\xbc"
                            "aba"),
                   0, false); // "żaba"
    // Capitals are folded, so A and b give "ab". That passes over apple and selects abc in row 1.
    Key(view, u'A');
    clock.AdvanceMillis(400);
    Key(view, u'b');
    EXPECT_EQ(view.queries.back(), "ab");
    EXPECT_EQ(view.Selected(), std::vector<int32_t>({1}));
    // More than a second after the last key the text starts afresh, so this b stands alone instead
    // of making "abb".
    clock.AdvanceMillis(1001);
    Key(view, u'b');
    EXPECT_EQ(view.queries.back(), "b");
    EXPECT_EQ(view.Selected(), std::vector<int32_t>({2}));
    // Letters beyond Latin-1 are kept whole: "żó" matches only "żółw".
    clock.AdvanceMillis(1500);
    // The first letter fits both row 3 and row 4; the second one leaves only row 3.
    Key(view, u'\u017c');
    Key(view, u'\u00f3');
    EXPECT_EQ(view.queries.back(), "\xc5\xbc\xc3\xb3");
    EXPECT_EQ(view.Selected(), std::vector<int32_t>({3}));
    // A letter outside the basic plane comes in two units and is one letter.
    clock.AdvanceMillis(1500);
    view.queries.clear();
    // The first half of a surrogate pair is held back without a search. The second half completes
    // U+1F682, which goes into the query as four UTF-8 bytes.
    Key(view, 0xD83D);
    EXPECT_TRUE(view.queries.empty());
    Key(view, 0xDE82);
    ASSERT_FALSE(view.queries.empty());
    EXPECT_EQ(view.queries.back(), "\xf0\x9f\x9a\x82");
    // Control and a control code empty the text.
    Key(view, u'q', kControl);
    Key(view, u'z');
    EXPECT_EQ(view.queries.back(), "z");
}

TEST_F(TreeRows, CommandsAndStatusForSelectAll)
{
    CXMessage status(CXString("update-command-status"), nullptr, {CXString("edit-select-all")});
    // Starts as OK so that the -11 must have been set by the view. An empty tree has nothing to
    // select, and the status changes to OK once there are rows.
    CXResult result = CXResultOK;
    view.HandleMessage(result, status);
    EXPECT_EQ(result, -11);
    view.Fill(3);
    result = CXResultNotHandled;
    view.HandleMessage(result, status);
    EXPECT_EQ(result, CXResultOK);
    result = CXResultNotHandled;
    view.HandleMessage(result, CXMessage("edit-select-all", &view));
    EXPECT_EQ(result, CXResultOK);
    EXPECT_EQ(view.CountSelectedRows(), 3);
}

TEST_F(TreeRows, RemoveAllRowsRemovesLastFirstInOneNotice)
{
    view.Fill(4);
    view.notices.clear();
    view.RemoveAllRows();
    // Removing from the end keeps the indices of the rows still to be removed unchanged.
    EXPECT_EQ(view.removed, std::vector<std::string>({"row 3", "row 2", "row 1", "row 0"}));
    EXPECT_EQ(view.notices, std::vector<uint32_t>({2u}));
    EXPECT_EQ(view.GetRowCount(), 0);
}

TEST_F(TreeRows, TheFooterSitsBelowTheLastRowAndCountsAsARow)
{
    UIElement footer;
    view.SetFooter(&footer);
    view.SetAnchors(0, 0, 120, 50, 0, 0);
    view.Fill(3);
    // Three rows end at 3 * 16 = 48, and the footer takes the next 16 and the view's full width.
    // The flag passed to GetContentHeight decides whether it is counted.
    CageRect frame = footer.GetFrame();
    EXPECT_EQ(frame.top, 48);
    EXPECT_EQ(frame.bottom, 64);
    EXPECT_EQ(frame.right, 120);
    EXPECT_EQ(view.GetContentHeight(true), 64.0);
    EXPECT_EQ(view.GetContentHeight(false), 48.0);
    view.RemoveRow(0);
    EXPECT_EQ(footer.GetFrame().top, 32);
    // The footer is a local that is destroyed before the fixture's view, so it has to be detached
    // while both still exist.
    view.SetFooter(nullptr);
}

// Views in real (headless) windows.
class TreeWindow : public CageTest
{
protected:
    void SetUp() override
    {
        CageTest::SetUp();
        clock.Install();
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp: the base class tears down while the test clock is
        // still installed.
        CageTest::TearDown();
        clock.Uninstall();
    }
    CXTestClock clock;
};

TEST_F(TreeWindow, AThousandRowsInAFrameShowTheBarOnlyWhenNeeded)
{
    auto* window = OpenWindow(50, 50, 400, 300);
    auto* tree = new RecordingTree();
    ScrolledList list;
    list.Build(window, tree, 300, 200, false);
    tree->Fill(10);
    Pump();
    // 10 rows of 16 fit in 200: no bar, the canvas fills the frame.
    EXPECT_FALSE(list.frame->IsVerticalBarShown());
    EXPECT_FALSE(list.frame->IsHorizontalBarShown());
    EXPECT_EQ(list.panorama->GetWidth(), 300);
    EXPECT_EQ(list.panorama->GetHeight(), 200);
    EXPECT_EQ(tree->GetWidth(), 300);
    tree->Fill(990);
    Pump();
    EXPECT_EQ(tree->GetRowCount(), 1000);
    EXPECT_TRUE(list.frame->IsVerticalBarShown());
    EXPECT_FALSE(list.frame->IsHorizontalBarShown());
    // The bar takes 16 of the canvas width but is itself 17 wide, so it reaches one pixel past the
    // frame's 300. The height is 1000 * 16, and the largest scroll value is that less the 200 in
    // view.
    EXPECT_EQ(list.panorama->GetWidth(), 284);
    EXPECT_EQ(tree->GetHeight(), 16000);
    EXPECT_EQ(list.vertical->range.Upper(), 16000 - 200);
    EXPECT_EQ(list.vertical->range.Extent(), 200);
    const CageRect bar = list.vertical->GetFrame();
    EXPECT_EQ(bar.left, 284);
    EXPECT_EQ(bar.right, 301);
    // Down-arrow to a row below the view scrolls it in by exactly the hidden part.
    tree->SetRowSelected(12, true);
    Key(*tree, 31);
    EXPECT_EQ(tree->Selected(), std::vector<int32_t>({13}));
    // Row 13 ends at 14 * 16 = 224, which is 24 below the view, so the scroll value becomes 24.
    // The view's own range follows the bar's.
    EXPECT_EQ(list.vertical->range.Value(), 14 * 16 - 200);
    EXPECT_EQ(tree->verticalRange.Value(), 14 * 16 - 200);
    // Removing rows until they fit hides the bar again. The view is never
    // made shorter than the canvas at its scroll position, so from the top.
    list.vertical->range.SetValue(0);
    tree->BeginUpdate();
    while (tree->GetRowCount() > 5)
        tree->RemoveRow(tree->GetRowCount() - 1);
    tree->EndUpdate();
    Pump();
    EXPECT_FALSE(list.frame->IsVerticalBarShown());
    EXPECT_EQ(list.panorama->GetWidth(), 300);
    EXPECT_EQ(list.vertical->range.Value(), 0);
}

TEST_F(TreeWindow, OnlyTheVisibleRowsOfAHundredThousandAreDrawn)
{
    auto* window = OpenWindow(50, 50, 400, 300);
    auto* tree = new RecordingTree();
    ScrolledList list;
    list.Build(window, tree, 300, 200, false);
    tree->Fill(100000);
    Pump();
    // Finishes the first painting, so that the records cleared below hold only what scrolling
    // causes.
    UpdateWindow(GetNativeWindow(window));
    Pump();
    tree->drawn.clear();
    tree->prepared.clear();
    list.vertical->range.SetValue(50000 * 16);
    UpdateWindow(GetNativeWindow(tree));
    Pump();
    ASSERT_FALSE(tree->drawn.empty());
    // A height of 200 shows 12.5 rows, so 13 are touched when the top row is aligned; the limit
    // allows one more.
    EXPECT_LE(tree->drawn.size(), 14u);
    for (int32_t row : tree->drawn) {
        EXPECT_GE(row, 50000);
        EXPECT_LE(row, 50000 + 13);
    }
    ASSERT_GE(tree->prepared.size(), 2u);
    EXPECT_GE(tree->prepared[0], 50000);
}

// The colour (0xRRGGBB) the window shows at a point of the view's window.
uint32_t ShownAt(UIElement* view, int32_t x, int32_t y)
{
    HWND root = GetRootWindow(view);
    POINT p{x, y};
    ClientToScreen(GetNativeWindow(view), &p);
    RECT outer;
    GetWindowRect(root, &outer);
    int w = 0;
    int h = 0;
    std::vector<uint32_t> pixels;
    if (!win32::WindowSurfaces::Read(root, &w, &h, &pixels))
        return 0xDEADBEEF;
    const int32_t sx = p.x - outer.left;
    const int32_t sy = p.y - outer.top;
    if (sx < 0 || sy < 0 || sx >= w || sy >= h)
        return 0xDEADBEEF;
    return pixels[static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)] & 0xFFFFFFu;
}

TEST_F(TreeWindow, ScrolledFarDownTheRowsArePaintedWhereTheyShow)
{
    auto* window = OpenWindow(50, 50, 400, 300);
    auto* tree = new RecordingTree();
    tree->SetFullRowSelection(true);
    ScrolledList list;
    list.Build(window, tree, 300, 200, false);
    tree->Fill(100000);
    tree->SetRowSelected(50003, true);
    Pump();
    // 5 pixels into row 50000.
    const int32_t value = 50000 * 16 + 5;
    list.vertical->range.SetValue(value);
    UpdateWindow(GetNativeWindow(window));
    Pump();
    UpdateWindow(GetNativeWindow(list.panorama));
    UpdateWindow(GetNativeWindow(tree));
    Pump();
    const uint32_t even = 0xF2F8FF; // standard colour 5
    const uint32_t odd = 0xFFFFFF;  // standard colour 4
    const uint32_t highlight = 0x0078D7;
    // Points of the panorama, as the rows show in it.
    const auto at = [&](int32_t row, int32_t dy) { return ShownAt(list.panorama, 250, row * 16 + dy - value); };
    EXPECT_EQ(at(50001, 8), odd);
    EXPECT_EQ(at(50002, 8), even);
    EXPECT_EQ(at(50003, 8), highlight);
    EXPECT_EQ(at(50003, 15), odd); // the white line below a selected row
    EXPECT_EQ(at(50004, 2), even);
    EXPECT_EQ(at(50000, 8), even);
}

TEST_F(TreeWindow, ClicksSelectShiftClickExtendsAndControlClickToggles)
{
    auto* window = OpenWindow(50, 50, 400, 300);
    auto* tree = new RecordingTree();
    tree->SetFullRowSelection(true);
    ScrolledList list;
    list.Build(window, tree, 300, 200, false);
    tree->Fill(10);
    Pump();
    // Mouse points are in the view's own coordinates, 5 pixels into the row. Moving the clock by
    // 600 ms and running the main tasks afterwards keeps the presses apart in time.
    const auto press = [&](int32_t row, int32_t modifiers) {
        tree->MouseEvent(CagePoint{40, row * 16 + 5}, modifiers, UICustomControl::kPress);
        tree->MouseEvent(CagePoint{40, row * 16 + 5}, modifiers, UICustomControl::kRelease);
        clock.AdvanceMillis(600);
        CXMainTaskHost().Pump();
    };
    press(2, 0);
    EXPECT_EQ(tree->Selected(), std::vector<int32_t>({2}));
    press(5, kShift);
    EXPECT_EQ(tree->Selected(), std::vector<int32_t>({2, 3, 4, 5}));
    EXPECT_EQ(tree->GetAnchorRow(), 2);
    // A click on a row of the selection keeps it, so it can be dragged.
    press(4, 0);
    EXPECT_EQ(tree->Selected(), std::vector<int32_t>({2, 3, 4, 5}));
    // Control takes row 3 out and leaves the rest alone. On an unselected row it adds the row and
    // makes it the anchor, which is why the later shift-click on 1 reaches up to 8.
    press(3, kControl);
    EXPECT_EQ(tree->Selected(), std::vector<int32_t>({2, 4, 5}));
    press(8, kControl);
    EXPECT_EQ(tree->Selected(), std::vector<int32_t>({2, 4, 5, 8}));
    EXPECT_EQ(tree->GetAnchorRow(), 8);
    press(1, kShift);
    EXPECT_EQ(tree->Selected(), std::vector<int32_t>({1, 2, 3, 4, 5, 6, 7, 8}));
    // Below the rows: the selection goes.
    press(12, 0);
    EXPECT_TRUE(tree->Selected().empty());
    EXPECT_EQ(tree->GetAnchorRow(), -1);
}

TEST_F(TreeWindow, PanningScrollsByTheDragAndKeepsTheSelectionAsItWas)
{
    auto* window = OpenWindow(50, 50, 400, 300);
    auto* tree = new RecordingTree();
    tree->SetFullRowSelection(true);
    tree->SetPanByDragging(true);
    ScrolledList list;
    list.Build(window, tree, 300, 200, false);
    tree->Fill(100);
    Pump();
    list.vertical->range.SetValue(400);
    tree->SetRowSelected(40, true);
    // A press on row 30 selects it; dragging up by more than 8 pixels pans
    // instead, and row 30 goes back to what it was.
    const int32_t y = 30 * 16 + 5;
    tree->MouseEvent(CagePoint{40, y}, 0, UICustomControl::kPress);
    EXPECT_EQ(tree->Selected(), std::vector<int32_t>({30}));
    // Six pixels are within the threshold, so this is still a press and nothing scrolls.
    tree->MouseEvent(CagePoint{40, y - 6}, 0, UICustomControl::kDrag);
    EXPECT_EQ(list.vertical->range.Value(), 400);
    tree->MouseEvent(CagePoint{40, y - 10}, 0, UICustomControl::kDrag);
    EXPECT_EQ(list.vertical->range.Value(), 410);
    EXPECT_FALSE(tree->IsRowSelected(30));
    // The pointer 20 further up on the screen is 10 up in the view scrolled by 10.
    tree->MouseEvent(CagePoint{40, y - 20}, 0, UICustomControl::kDrag);
    EXPECT_EQ(list.vertical->range.Value(), 430);
    tree->MouseEvent(CagePoint{40, y - 20}, 0, UICustomControl::kRelease);
    EXPECT_EQ(list.vertical->range.Value(), 430);
    // With panning on, the drag scrolls the view and is never offered as a drag of rows.
    EXPECT_EQ(tree->dragAsks, 0);
}

TEST_F(TreeWindow, DragsStartPastEightPixelsOncePerPress)
{
    auto* window = OpenWindow(50, 50, 400, 300);
    auto* tree = new RecordingTree();
    tree->SetFullRowSelection(true);
    ScrolledList list;
    list.Build(window, tree, 300, 200, false);
    tree->Fill(10);
    Pump();
    // The press at y 37 falls in row 2. The two offsets are both measured from that press, not
    // from each other.
    const auto drag = [&](int32_t dy1, int32_t dy2) {
        tree->MouseEvent(CagePoint{40, 37}, 0, UICustomControl::kPress);
        tree->MouseEvent(CagePoint{40, 37 + dy1}, 0, UICustomControl::kDrag);
        tree->MouseEvent(CagePoint{40, 37 + dy2}, 0, UICustomControl::kDrag);
        tree->MouseEvent(CagePoint{40, 37 + dy2}, 0, UICustomControl::kRelease);
    };
    tree->allowDrag = true;
    // Exactly 8 pixels is not enough; 9 is.
    drag(8, 8);
    EXPECT_EQ(tree->dragAsks, 0);
    drag(9, 20);
    EXPECT_EQ(tree->dragAsks, 1);
    tree->allowDrag = false;
    // A drag that was allowed is asked about once per press. When it is refused, the next movement
    // asks again, so the two movements here raise the count from 1 to 3.
    drag(9, 20);
    EXPECT_EQ(tree->dragAsks, 3);
}

} // namespace
