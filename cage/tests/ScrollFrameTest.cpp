/*
 * Checks scroll frames and the tree view in open windows: which bars a frame shows, how a panorama
 * scrolls, and how the tree answers keys, drags, context clicks and clicks that edit. The fixtures
 * build the view hierarchy, tie bars to the panorama's ranges and pump messages before a test
 * reads the result. The tree tests also run on a test clock, so a click that waits opens an editor
 * only after the clock is advanced and the main task host pumped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewsTestSupport.h"
#include "owner/UICustomControlDropTarget.h"
#include "shell/CXMenu.h"
#include "shell/CageShellServices.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTestClock.h"
#include "workers/CXWorkerHost.h"

using cagetest::CageTest;
using cagetest::RecordingTree;
using cagetest::ScrolledList;
using win32test::Pump;

namespace {

// A child of a panorama with a fixed size: what the canvas must hold.
class Block : public UICustomControl
{
public:
    Block() { SetDrawingMode(kDrawnByParent); }
};

class Frames : public CageTest
{
protected:
    // A frame of 200 by 100 whose panorama holds one block of w by h.
    void Build(int32_t w, int32_t h)
    {
        // Each call opens a new window and overwrites list and block, so pointers from an earlier
        // build are lost; a test that builds repeatedly closes the window in between.
        auto* window = OpenWindow(50, 50, 400, 300);
        list.frame = new UIScrollFrame();
        list.frame->Open();
        window->AddChild(list.frame);
        list.panorama = new UIPanorama();
        list.panorama->Open();
        list.frame->AddChild(list.panorama);
        list.horizontal = new UIScrollBar(1);
        list.horizontal->Open();
        list.frame->AddChild(list.horizontal);
        list.vertical = new UIScrollBar(0);
        list.vertical->Open();
        list.frame->AddChild(list.vertical);
        block = new Block();
        block->Open();
        list.panorama->AddChild(block);
        block->SetAnchors(0, 0, w, h, 0, 0);
        CXLinkedRange::Link(&list.panorama->verticalRange, &list.vertical->range);
        CXLinkedRange::Link(&list.panorama->horizontalRange, &list.horizontal->range);
        list.frame->SetContent(list.panorama, list.horizontal, list.vertical);
        list.frame->SetAnchors(0, 0, 200, 100, 0, 0);
        Pump();
    }
    ScrolledList list;
    Block* block = nullptr;
};

// Each bar takes 16 pixels from the other axis, and content exactly as large as the view needs no
// bar. At 400 by 50 only the horizontal one appears: the canvas shrinks to 84 high, which still
// holds 50.
TEST_F(Frames, BarsShowOnlyForAxesThatScroll)
{
    const struct
    {
        int32_t w;
        int32_t h;
        bool horizontal;
        bool vertical;
        int32_t canvasWidth;
        int32_t canvasHeight;
    } cases[] = {
        {150, 80, false, false, 200, 100},
        // 20 taller: the vertical bar, whose 16 pixels then make 190 too wide.
        {190, 120, true, true, 184, 84},
        {190, 120 - 20, false, false, 200, 100},
        {400, 50, true, false, 200, 84},
    };
    for (const auto& c : cases) {
        Build(c.w, c.h);
        EXPECT_EQ(list.frame->IsHorizontalBarShown(), c.horizontal) << c.w << "x" << c.h;
        EXPECT_EQ(list.frame->IsVerticalBarShown(), c.vertical) << c.w << "x" << c.h;
        EXPECT_EQ(list.panorama->GetWidth(), c.canvasWidth) << c.w << "x" << c.h;
        EXPECT_EQ(list.panorama->GetHeight(), c.canvasHeight) << c.w << "x" << c.h;
        UIWindow::GetFrontWindow(true)->RaiseMessage("ForceClose");
        Pump();
    }
}

// The borders are left, top, right and bottom. With both bars shown the canvas spans 2 to 180
// across and 3 to 79 down. The vertical bar runs from 180 to 197, one pixel into the right border.
TEST_F(Frames, BordersAreLeftFreeAndHideBarsHidesThem)
{
    Build(300, 300);
    list.frame->SetBorders(2, 3, 4, 5);
    list.frame->Layout();
    EXPECT_EQ(list.panorama->GetFrame().left, 2);
    EXPECT_EQ(list.panorama->GetFrame().top, 3);
    EXPECT_EQ(list.panorama->GetFrame().right, 200 - 4 - 16);
    EXPECT_EQ(list.panorama->GetFrame().bottom, 100 - 5 - 16);
    const CageRect bar = list.vertical->GetFrame();
    EXPECT_EQ(bar.left, 200 - 4 - 16);
    EXPECT_EQ(bar.right, 200 - 4 + 1);
    list.frame->SetHideBars(true);
    list.frame->Layout();
    EXPECT_FALSE(list.frame->IsVerticalBarShown());
    EXPECT_FALSE(list.frame->IsHorizontalBarShown());
}

// Rectangles are given in content coordinates. Bottom 150 less a view of 100 scrolls to 50; top 20
// then pulls back to 20, and 40 to 60 lies inside the 20 to 120 now in view.
TEST_F(Frames, RevealScrollsByTheHiddenPartAndDragsPastTheEdgeScrollByFive)
{
    Build(150, 1000);
    UIPanorama* p = list.panorama;
    EXPECT_EQ(p->verticalRange.Upper(), 900);
    // A rectangle below the view: scrolled down by exactly the hidden part.
    p->RevealRect(CageRect::Make(0, 130, 10, 150));
    EXPECT_EQ(p->verticalRange.Value(), 50);
    // Above it: up to its top. Inside it: no change. Taller than the view: stays.
    p->RevealRect(CageRect::Make(0, 20, 10, 30));
    EXPECT_EQ(p->verticalRange.Value(), 20);
    p->RevealRect(CageRect::Make(0, 40, 10, 60));
    EXPECT_EQ(p->verticalRange.Value(), 20);
    p->RevealRect(CageRect::Make(0, 0, 10, 500));
    EXPECT_EQ(p->verticalRange.Value(), 20);
    // The step is 5 per drag event in both cases, however far outside the point is: three events 4
    // past the bottom move 20 to 35, and one event 1 above the top moves back to 30.
    for (int i = 0; i < 3; ++i)
        p->MouseEvent(CagePoint{10, p->GetHeight() + 4}, 0, UICustomControl::kDrag);
    EXPECT_EQ(p->verticalRange.Value(), 35);
    p->MouseEvent(CagePoint{10, -1}, 0, UICustomControl::kDrag);
    EXPECT_EQ(p->verticalRange.Value(), 30);
    // The wheel: one pixel per line.
    p->Scroll(CagePoint{0, -16});
    EXPECT_EQ(p->verticalRange.Value(), 46);
    // Scrolling moves the content origin to the negated value; the block's own frame stays where
    // it was.
    EXPECT_EQ(p->GetContentOrigin().y, -46);
    EXPECT_EQ(block->GetFrame().top, 0);
}

// At the end, growth from 300 to 400 moves the value from 200 to the new end of 300. From 100,
// further growth leaves it alone, so a reader who scrolled back keeps the place.
TEST_F(Frames, AKeepAtEndLogFollowsItsNewLinesOnlyFromTheEnd)
{
    Build(150, 300);
    UIPanorama* p = list.panorama;
    p->SetKeepAtEnd(true);
    p->verticalRange.SetValue(p->verticalRange.Upper());
    // 150 wide beside the vertical bar: the canvas keeps its 100 of height.
    ASSERT_EQ(p->verticalRange.Value(), 300 - 100);
    block->SetAnchors(0, 0, 150, 400, 0, 0);
    EXPECT_EQ(p->verticalRange.Value(), 400 - 100);
    p->verticalRange.SetValue(100);
    block->SetAnchors(0, 0, 150, 500, 0, 0);
    EXPECT_EQ(p->verticalRange.Value(), 100);
}

class TreeInput : public CageTest
{
protected:
    void SetUp() override
    {
        CageTest::SetUp();
        clock.Install();
        window = OpenWindow(50, 50, 400, 300);
        tree = new RecordingTree();
        tree->SetFullRowSelection(true);
        list.Build(window, tree, 300, 200, false);
        tree->Fill(30);
        Pump();
    }
    void TearDown() override
    {
        // The base tears down first, while the test clock is still installed.
        CageTest::TearDown();
        clock.Uninstall();
    }
    CXTestClock clock;
    UIWindow* window = nullptr;
    RecordingTree* tree = nullptr;
    ScrolledList list;
};

TEST_F(TreeInput, ArrowAndDeleteKeyDownsReachTheViewAsCodes)
{
    tree->Focus();
    Pump();
    ASSERT_TRUE(tree->HasFocus());
    driver_->TypeKey(VK_DOWN);
    Pump();
    EXPECT_EQ(tree->Selected(), std::vector<int32_t>({0}));
    driver_->TypeKey(VK_DOWN);
    driver_->TypeKey(VK_DOWN);
    Pump();
    EXPECT_EQ(tree->Selected(), std::vector<int32_t>({2}));
    driver_->TypeKey(VK_UP);
    Pump();
    EXPECT_EQ(tree->Selected(), std::vector<int32_t>({1}));
    driver_->TypeKey(VK_DELETE);
    Pump();
    EXPECT_EQ(tree->deleteRequests, 1);
    // Typed letters arrive once, through text input.
    tree->queries.clear();
    driver_->TypeText(u"r");
    Pump();
    // One query for each of the 30 rows filled in: the letter was searched for once, not again for
    // its key-down.
    EXPECT_EQ(tree->queries.size(), 30u);
    EXPECT_EQ(tree->queries.front(), "r");
}

// Accepts drops on odd rows.
class DropTree : public RecordingTree
{
public:
    // The drag is not looked at, so the test can send Drag-Within with a null one.
    bool CanDropOnRow(int32_t row, CXOSSoupDrag*) override { return row % 2 == 1; }
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        // Only the enter is taken here; the other drag messages go to the base class.
        if (message.Is("Drag-Enter")) {
            result = CXResultOK;
            BeginUpdate();
            SetAllSelected(false);
            EndUpdate();
            return;
        }
        RecordingTree::HandleMessage(result, message);
    }
};

// The selection marks the drop row: row 4, selected beforehand, is gone after the first move, an
// even row clears the mark, and row 20 lies past the last of the 10. Each move still answers
// CXResultOK.
TEST_F(TreeInput, TheDropTargetRowFollowsTheCursorAndTheCursorTellsTheTruth)
{
    auto* drop = new DropTree();
    drop->SetFullRowSelection(true);
    ScrolledList second;
    second.Build(window, drop, 300, 200, false);
    drop->Fill(10);
    Pump();
    // Drag points are in screen coordinates. Rows are 16 high, so row 3 is aimed at with a client
    // y of 53, which holds while the list is not scrolled.
    const auto screenOfRow = [&](int32_t row) {
        POINT p{40, row * 16 + 5};
        ClientToScreen(drop->GetHWND(), &p);
        return CagePoint{p.x, p.y};
    };
    drop->SetRowSelected(4, true);
    const struct
    {
        int32_t row;
        std::vector<int32_t> selected;
    } moves[] = {{3, {3}}, {3, {3}}, {2, {}}, {5, {5}}, {20, {}}};
    for (const auto& m : moves) {
        CageDragMessage within("Drag-Within", drop, nullptr, screenOfRow(m.row));
        EXPECT_EQ(drop->RaiseMessage(within), CXResultOK) << "row " << m.row;
        EXPECT_EQ(drop->Selected(), m.selected) << "row " << m.row;
    }
    drop->RaiseMessage("Drag-Leave");
    EXPECT_TRUE(drop->Selected().empty());
    // Through the window layer's drop: the enter clears, the within shows the
    // row, and the drop nobody takes is no copy.
    drop->SetRowSelected(8, true);
    drop->RegisterDropTarget();
    const CagePoint at = screenOfRow(3);
    EXPECT_EQ(driver_->DropFiles(at.x, at.y, {"/tmp/a.cdp"}), static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(drop->Selected(), std::vector<int32_t>({3}));
}

TEST_F(TreeInput, AContextClickSelectsTheRowAndOffersTheMenu)
{
    struct Picker : CageShellServices
    {
        bool TrackPopupMenu(CXMenu& menu, int32_t, int32_t, CXMenu*&, int32_t&) override
        {
            shown = menu.GetItemCount();
            return false;
        }
        int32_t shown = -1;
    } picker;
    // The picker is a stack object, so it has to be uninstalled before the test returns. An ASSERT
    // in between could return early and leave the pointer behind.
    CageShellServices::Install(&picker);
    tree->SetRowSelected(1, true);
    tree->SetRowSelected(2, true);
    // On a selected row the selection stays; on another it becomes that row.
    tree->ContextClick(CagePoint{40, 2 * 16 + 4}, CagePoint{0, 0});
    EXPECT_EQ(tree->Selected(), std::vector<int32_t>({1, 2}));
    EXPECT_EQ(tree->GetAnchorRow(), 2);
    tree->ContextClick(CagePoint{40, 7 * 16 + 4}, CagePoint{0, 0});
    EXPECT_EQ(tree->Selected(), std::vector<int32_t>({7}));
    // Nobody added items: no menu is shown.
    EXPECT_EQ(picker.shown, -1);
    CageShellServices::Install(nullptr);
}

// Edits labels in place with an edit box child.
class EditingTree : public RecordingTree
{
public:
    // The commits outlive the view, which closing deletes.
    explicit EditingTree(std::vector<std::string>& commitLog) : commits(commitLog) {}
    // Null refuses the edit, which is then reported through OnEditRefused. Otherwise the editor
    // covers the row, 16 high from its top.
    UIElement* CreateEditor(int32_t row, int32_t) override
    {
        if (row == 0)
            return nullptr;
        auto* editor = new cagetest::TestPushButton();
        editor->Open();
        editor->SetAnchors(0, GetRowTop(row), 100, GetRowTop(row) + 16, 0, 0);
        return editor;
    }
    void CommitEdit(int32_t row, int32_t part, UIElement*) override
    {
        commits.push_back(std::to_string(row) + ":" + std::to_string(part));
    }
    void OnEditRefused(int32_t row) override { refused.push_back(row); }
    std::vector<std::string>& commits;
    // Goes with the view, unlike commits, so it can be read only before the close.
    std::vector<int32_t> refused;
};

TEST_F(TreeInput, AClickOnASelectedRowEditsItAndAPressEndsTheEditLater)
{
    std::vector<std::string> commits;
    auto* editing = new EditingTree(commits);
    editing->SetFullRowSelection(true);
    ScrolledList second;
    second.Build(window, editing, 300, 200, false);
    editing->Fill(10);
    Pump();
    // Press and release, the deferred end of an open edit, then the click.
    const auto click = [&](int32_t row) {
        // The first pump ends an edit left open, so its commit comes before the new edit opens.
        // The 600 ms then let the held-back single click fall due for the second pump.
        editing->MouseEvent(CagePoint{40, row * 16 + 5}, 0, UICustomControl::kPress);
        editing->MouseEvent(CagePoint{40, row * 16 + 5}, 0, UICustomControl::kRelease);
        CXMainTaskHost().Pump();
        clock.AdvanceMillis(600);
        CXMainTaskHost().Pump();
    };
    // The press selects the row, so its click finds it selected and edits it.
    click(3);
    ASSERT_NE(editing->GetEditor(), nullptr);
    EXPECT_TRUE(editing->IsEditingCell(3, 1));
    EXPECT_EQ(editing->Selected(), std::vector<int32_t>({3}));
    // A press elsewhere ends the edit from the next main-thread pump, committing.
    editing->MouseEvent(CagePoint{40, 6 * 16 + 5}, 0, UICustomControl::kPress);
    // The press only schedules the end of the edit, so the editor is still there until the host is
    // pumped.
    EXPECT_NE(editing->GetEditor(), nullptr);
    editing->MouseEvent(CagePoint{40, 6 * 16 + 5}, 0, UICustomControl::kRelease);
    ASSERT_TRUE(CXWorkerHost::Exists());
    CXMainTaskHost().Pump();
    EXPECT_EQ(editing->GetEditor(), nullptr);
    EXPECT_EQ(editing->commits, std::vector<std::string>({"3:1"}));
    // The same press and release left a click on row 6 pending; it opens the next edit once its
    // wait has passed.
    clock.AdvanceMillis(600);
    CXMainTaskHost().Pump();
    EXPECT_TRUE(editing->IsEditingCell(6, 1));
    // No editor for row 0: refused.
    click(0);
    // Row 6 was still being edited, so clicking row 0 commits that edit first and is then refused.
    EXPECT_EQ(editing->commits, std::vector<std::string>({"3:1", "6:1"}));
    EXPECT_EQ(editing->refused, std::vector<int32_t>({0}));
    EXPECT_EQ(editing->GetEditor(), nullptr);
    // An edit open when the view closes is committed then.
    click(5);
    ASSERT_NE(editing->GetEditor(), nullptr);
    editing->Close();
    CXMainTaskHost().Pump();
    // Read from the local vector, since the view may already be deleted.
    EXPECT_EQ(commits, std::vector<std::string>({"3:1", "6:1", "5:1"}));
}

} // namespace
