/*
 * Tests the list widget's selection, hit testing, scrolling, sorting and drag and drop. TestList
 * fixes a simple geometry and records drawn cells and header presses; Host records the child
 * events that reach a parent, and Listener the messages on a list's pipe. In the drag tests
 * DragFixture feeds pointer events to the window system, which go on to lists A and B: a press
 * selects, movement or time turns it into a drag, each held event acts as one frame, and the
 * release settles the drop. Lists store raw Row pointers, so the rows are owned by the fixture or
 * the test.
 */
#include "list/DisplayListX.h"
#include "scroll/IScrollBar.h"

#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "tests/ElementTestSupport.h"

#include "bus/NuMessageData.h"
#include "bus/NuMessagePipe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace displaylisttest {

struct Row
{
    std::string name;
};

// A list of one 100-wide column of 20-high rows with no header band; it
// notes the cells it draws and the header presses.
class TestList : public DisplayListX<Row>
{
public:
    TestList(float x0, float y0, float x1, float y1)
    {
        left = x0;
        top = y0;
        right = x1;
        bottom = y1;
        // With no header and a top of 0, row i covers y from 20 * i to 20 * i + 20. The pointer
        // positions in the drag tests follow from this: y 30 is row 1 and y 50 is row 2.
        rowHeight = 20.0f;
        headerLength = 0.0f;
        endMargin = 0.0f;
        AddColumn(100.0f, "name");
    }
    bool DrawCell(DisplayInterface&, bool forDragImage, const ListCell& cell) override
    {
        // The prefix separates cells drawn for the image under the pointer from cells drawn in the
        // list itself.
        drawn.push_back((forDragImage ? "drag:" : "") + cell.item->name);
        return true;
    }
    void OnHeaderPressed(int32_t column, bool) override { headerPresses.push_back(column); }

    std::vector<std::string> drawn;
    std::vector<int32_t> headerPresses;
};

// A list whose row type puts nothing into a drag record.
class EmptyDragList : public TestList
{
public:
    using TestList::TestList;
    // With nothing filled in, a drag can still begin on the list's side, but no record is
    // registered with the window system.
    void FillDragData(DragData*) override {}
};

// The parent of the lists: the child events that reach it.
class Host : public IElement
{
public:
    ~Host() override
    {
        // The loop ends only because deleting a child takes it out of this host. It also means
        // that children must be allocated with new.
        while (IElement* child = FirstChild())
            delete child;
    }
    void OnChildEvent(IElement* source, int32_t code) override
    {
        // Recorded first, then passed to the base class so that its normal handling still takes
        // place.
        events.emplace_back(source, code);
        IElement::OnChildEvent(source, code);
    }
    std::vector<std::pair<IElement*, int32_t>> events;
};

// A listener on a list's pipe: the names it hears.
class Listener : public NuMessageRecipient
{
public:
    explicit Listener(NuMessageRecipient* list)
    {
        pipe.localEnd = this;
        pipe.ConnectTo(list);
    }
    int HandleMessage(NuMessageData& message) override
    {
        heard.push_back(message.name.TextOrEmpty());
        if (auto* drag = dynamic_cast<DragDropMessageData*>(&message))
            drags.push_back(drag->drag);
        return 0;
    }
    NuMessagePipe pipe;
    std::vector<std::string> heard;
    std::vector<DragData*> drags;
};

// The row names in list order, to compare a whole list in one check.
std::vector<std::string> Names(const TestList& list)
{
    std::vector<std::string> names;
    for (Row* row : list.rows)
        names.push_back(row->name);
    return names;
}

constexpr uint32_t kPress = UIMouse::kLeftDown;
// Both bits set means the button was down before and still is, which is how a drag frame arrives.
constexpr uint32_t kHeld = UIMouse::kLeftDown | UIMouse::kLeftWasDown;
constexpr uint32_t kRelease = UIMouse::kLeftWasDown;

// A window system with two lists side by side: A (a0..a3) at x 0-100 and
// B (b0..b2) at x 200-300, both 200 high, under one host.
class DragFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppClock::Set(100.0);
        system.SetScreenSize(800, 600);
        IElement::AttachChild(&system, host);
        IElement::AttachChild(host, a);
        IElement::AttachChild(host, b);
        for (int i = 0; i < 4; ++i)
            rowsA.push_back(std::make_unique<Row>(Row{"a" + std::to_string(i)}));
        for (int i = 0; i < 3; ++i)
            rowsB.push_back(std::make_unique<Row>(Row{"b" + std::to_string(i)}));
        // The lists receive plain pointers while the fixture keeps ownership, so a row that moves
        // from A to B stays the same object.
        for (auto& r : rowsA)
            a->InsertAt(r.get(), a->RowCount());
        for (auto& r : rowsB)
            b->InsertAt(r.get(), b->RowCount());
    }
    // Runs before the fixture's members are destroyed, so the rows still exist while the window
    // system is taken down.
    void TearDown() override { system.TearDown(); }

    void Pointer(float x, float y, uint32_t flags) { system.OnMouseButton(0, x, y, flags); }

    UIWindowSystem system;
    Host* host = new Host();
    TestList* a = new TestList(0, 0, 100, 200);
    TestList* b = new TestList(200, 0, 300, 200);
    std::vector<std::unique_ptr<Row>> rowsA;
    std::vector<std::unique_ptr<Row>> rowsB;
};

// The full path of an accepted drop. A press at y 30 selects a1, a move of half a pixel is still a
// press, and a move of 2 pixels starts the drag. The release puts a1 into B at the drop index,
// takes it out of A and clears the record on both the list and the system.
TEST_F(DragFixture, PressMoveAndReleaseDragARowIntoTheGapOfAnotherList)
{
    Listener hearA(a);
    Listener hearB(b);
    Pointer(50, 30, kPress); // row a1
    EXPECT_EQ(a->GetFirstSelected(), 1);
    EXPECT_EQ(a->pressState, TestList::kPressed);
    Pointer(50.5f, 30, kHeld); // within the limit: still a press
    EXPECT_EQ(a->pressState, TestList::kPressed);
    Pointer(52, 30, kHeld); // past it
    // Asserted, not just expected, because the record is dereferenced below.
    ASSERT_EQ(a->pressState, TestList::kDragging);
    ASSERT_NE(a->GetDragRecord(), nullptr);
    EXPECT_EQ(system.GetCurrentDrag(), a->GetDragRecord());
    // The record names the rows by pointer, so the same Row object is handed over and not a copy.
    EXPECT_EQ(a->GetDragRecord()->items, std::vector<Row*>{rowsA[1].get()});

    // Over B's row 2 (y 40-60): the gap opens before it a quarter row a frame.
    const float opening[] = {5, 10, 15, 20, 20};
    // A row is 20 high, so the gap grows by 5 with each held event and stops at 20; the fifth pass
    // checks that it grows no further.
    for (float expected : opening) {
        Pointer(250, 50, kHeld);
        EXPECT_EQ(b->dropIndex, 2);
        EXPECT_FLOAT_EQ(b->GetRowGap(2), expected);
    }
    EXPECT_EQ(a->GetDragRecord()->target, b);

    Pointer(250, 50, kRelease);
    EXPECT_EQ(Names(*a), (std::vector<std::string>{"a0", "a2", "a3"}));
    // Drop index 2 means before the row that was at 2, so a1 ends up between b1 and b2.
    EXPECT_EQ(Names(*b), (std::vector<std::string>{"b0", "b1", "a1", "b2"}));
    EXPECT_FLOAT_EQ(b->GetRowGap(2), 0.0f);
    EXPECT_EQ(a->pressState, TestList::kIdle);
    EXPECT_EQ(a->GetDragRecord(), nullptr);
    EXPECT_EQ(system.GetCurrentDrag(), nullptr);
    // The source hears how the drag ended, while the target hears only the drop. The host sees the
    // source's begin and accepted events but not its click.
    EXPECT_EQ(hearA.heard, (std::vector<std::string>{"clicked", "drag-begin", "drag-accepted"}));
    EXPECT_EQ(hearB.heard, (std::vector<std::string>{"drag-drop"}));
    const std::vector<std::pair<IElement*, int32_t>> events = {{a, UIEvent::kDragBegin}, {a, UIEvent::kDragAccepted}};
    EXPECT_EQ(host->events, events);
}

TEST_F(DragFixture, ADragCarriesEverySelectedRowAndRemovesOnlyThose)
{
    a->SetMultiSelect(true);
    a->SetSelected(3, true);
    // In multi-select mode a press adds to the selection, so row 3 stays selected and the drag
    // carries both.
    Pointer(50, 10, kPress); // adds row a0
    Pointer(50, 40, kHeld);
    ASSERT_EQ(a->pressState, TestList::kDragging);
    // Row indices come in ascending order, not in the order of selection: 3 was selected first.
    EXPECT_EQ(a->GetDragRecord()->rows, (std::vector<int32_t>{0, 3}));
    // While dragged the carried rows leave blanks in the source.
    a->drawn.clear();
    {
        uitest::RecordingDrawTarget target;
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        a->Draw(display);
        a->DrawDragImage(display);
        display.End();
    }
    EXPECT_EQ(a->drawn, (std::vector<std::string>{"a1", "a2", "drag:a0", "drag:a3"}));
    Pointer(250, 5, kHeld); // before B's first row
    // The pointer is over B's row 0, so the rows go in before everything else.
    EXPECT_EQ(b->dropIndex, 0);
    Pointer(250, 5, kRelease);
    // Taking out row 0 moves the later rows up by one, so this also checks that index 3 still
    // meant a3 when it was removed.
    EXPECT_EQ(Names(*a), (std::vector<std::string>{"a1", "a2"}));
    // Of several items the later ones come first.
    EXPECT_EQ(Names(*b), (std::vector<std::string>{"a3", "a0", "b0", "b1", "b2"}));
}

TEST_F(DragFixture, ReleaseOverNoListIsRejectedAndKeepsTheRows)
{
    Listener hearA(a);
    Pointer(50, 30, kPress);
    Pointer(50, 60, kHeld);
    Pointer(150, 60, kHeld); // between the lists
    // x 150 lies past A's right edge at 100 and before B's left edge at 200, so the record has no
    // target.
    EXPECT_EQ(a->GetDragRecord()->target, nullptr);
    Pointer(150, 60, kRelease);
    EXPECT_EQ(Names(*a), (std::vector<std::string>{"a0", "a1", "a2", "a3"}));
    EXPECT_EQ(hearA.heard, (std::vector<std::string>{"clicked", "drag-begin", "drag-rejected"}));
    EXPECT_EQ(host->events.back(), (std::pair<IElement*, int32_t>{a, UIEvent::kDragRejected}));

    // Removing on a drop anywhere takes the row even without a target.
    a->removeOnDropAnywhere = true;
    // The rejected drag left every row in place, so y 30 is a1 again. This time the flag removes
    // it from A even though no list receives it.
    Pointer(50, 30, kPress);
    Pointer(50, 60, kHeld);
    Pointer(150, 60, kRelease);
    EXPECT_EQ(Names(*a), (std::vector<std::string>{"a0", "a2", "a3"}));
}

// A window away from the screen's origin: its children's rectangles are in its own frame.
class OffsetHost : public Host
{
public:
    OffsetHost(float x, float y) : m_x(x), m_y(y)
    {
        left = x;
        top = y;
        right = x + 400.0f;
        bottom = y + 300.0f;
    }
    // Adds this window's offset, then lets the base class carry on towards the screen.
    UIPoint ToScreenFromChild(UIPoint p) const override
    {
        return IElement::ToScreenFromChild(UIPoint{p.x + m_x, p.y + m_y});
    }
    // The exact reverse of ToScreenFromChild: the base class converts first and the offset comes
    // off last. Screen point (450, 310) becomes (50, 10) here, which is inside row 0 of a list at
    // the window's origin.
    UIPoint FromScreenToChild(UIPoint p) const override
    {
        const UIPoint q = IElement::FromScreenToChild(p);
        return UIPoint{q.x - m_x, q.y - m_y};
    }

private:
    float m_x, m_y;
};

TEST_F(DragFixture, ARowDraggedOverAListInAWindowAwayFromTheOriginDropsThere)
{
    // Owned by the host once attached, and as a Host itself it deletes the list inside it.
    auto* window = new OffsetHost(400.0f, 300.0f);
    auto* c = new TestList(0, 0, 100, 200); // at 400-500 by 300-500 on the screen
    IElement::AttachChild(host, window);
    IElement::AttachChild(window, c);
    Pointer(50, 30, kPress); // row a1
    Pointer(52, 30, kHeld);
    ASSERT_EQ(a->pressState, TestList::kDragging);
    // The unconverted point would miss the list's own rectangle of 0-100 by 0-200, so finding it
    // depends on the window's conversion.
    Pointer(450, 310, kHeld);
    EXPECT_EQ(a->GetDragRecord()->target, c) << "the list under the pointer, in its window's frame";
    Pointer(650, 400, kHeld); // in the window, beside its list
    // Leaving the list has to clear the target again; a stale one would receive a drop made beside
    // it.
    EXPECT_EQ(a->GetDragRecord()->target, nullptr);
    Pointer(450, 310, kHeld);
    Pointer(450, 310, kRelease);
    EXPECT_EQ(Names(*a), (std::vector<std::string>{"a0", "a2", "a3"}));
    EXPECT_EQ(Names(*c), (std::vector<std::string>{"a1"}));
}

TEST_F(DragFixture, DraggingJustBelowASelectedRowOpensNoGap)
{
    // A slot directly after a selected row gets no gap, though it stays a valid drop index. B's
    // own selection counts here, even though the dragged row comes from A.
    b->SetSelected(1, true);
    Pointer(50, 30, kPress); // a1
    Pointer(50, 33, kHeld);
    ASSERT_EQ(a->pressState, TestList::kDragging);
    // y 50 is over B's row 2, right after its selected row 1: no gap.
    for (int i = 0; i < 3; ++i)
        Pointer(250, 50, kHeld);
    // Three frames would have opened a gap of 15, so an empty map shows that it never started.
    EXPECT_TRUE(b->rowGaps.empty());
    EXPECT_EQ(b->dropIndex, 2);
    // Past the last row the gap opens at the end.
    Pointer(250, 70, kHeld);
    // B's three rows end at y 60, so y 70 gives an index equal to the row count, which appends on
    // release.
    EXPECT_EQ(b->dropIndex, 3);
    EXPECT_FLOAT_EQ(b->GetRowGap(3), 5.0f);
    Pointer(250, 70, kRelease);
    EXPECT_EQ(Names(*b), (std::vector<std::string>{"b0", "b1", "b2", "a1"}));
    // The new row went in at 3, behind the selected row, so the selected index does not shift.
    EXPECT_TRUE(b->IsSelected(1));
}

// Covers the second way into a drag, holding still, together with a drag that carries nothing. The
// list enters the dragging state and announces it, but with no registered record there is no
// target, no gap and no accepted or rejected message, and both lists keep their rows.
TEST_F(DragFixture, HoldingAPressStartsADragAndAnEmptyRecordDropsNothing)
{
    auto* empty = new EmptyDragList(400, 0, 500, 200);
    IElement::AttachChild(host, empty);
    Row r0{"e0"}, r1{"e1"};
    empty->InsertAt(&r0, 0);
    empty->InsertAt(&r1, 1);
    Listener hear(empty);
    Pointer(450, 10, kPress);
    Pointer(450, 10, kHeld);
    // No time has passed and the pointer has not moved, so neither condition for a drag holds yet.
    EXPECT_EQ(empty->pressState, TestList::kPressed);
    AppClock::Advance(1.6);
    Pointer(450, 10, kHeld); // not moved, held long enough
    ASSERT_EQ(empty->pressState, TestList::kDragging);
    EXPECT_EQ(system.GetCurrentDrag(), nullptr); // never registered
    EXPECT_FALSE(empty->IsRowDrawn(0, false));   // hidden while dragged
    Pointer(250, 50, kHeld);
    // -1 means no drop position: B never learns of the drag although the pointer is over its row
    // 2.
    EXPECT_EQ(b->dropIndex, -1); // nothing walks the lists
    Pointer(250, 50, kRelease);
    EXPECT_EQ(hear.heard, (std::vector<std::string>{"clicked", "drag-begin"}));
    EXPECT_EQ(empty->RowCount(), 2);
    EXPECT_EQ(b->RowCount(), 3);
    EXPECT_EQ(host->events.back(), (std::pair<IElement*, int32_t>{empty, UIEvent::kDragBegin}));
}

TEST_F(DragFixture, DoubleClicksNeedTimeAndPlace)
{
    struct Case
    {
        double gap;
        float dx;
        bool doubled;
    };
    // The distance limit itself is excluded: 3.9 pixels still doubles but 4.0 does not. In time,
    // half a second doubles and a full second does not.
    const Case cases[] = {{0.5, 0.0f, true}, {0.5, 3.9f, true}, {0.5, 4.0f, false}, {1.0, 0.0f, false}};
    for (const Case& c : cases) {
        host->events.clear();
        a->ClearSelection();
        // Puts the last click far in the past, so the first press of a case cannot pair with a
        // click from the case before.
        a->lastClickTime = -100.0;
        Pointer(50, 30, kPress);
        Pointer(50, 30, kRelease);
        // The first press selected row 1. Clearing it lets the later check show whether the second
        // press selected anything.
        a->ClearSelection();
        AppClock::Advance(c.gap);
        Pointer(50 + c.dx, 30, kPress);
        const bool doubled = !host->events.empty() && host->events.back().second == UIEvent::kDoubleClick;
        EXPECT_EQ(doubled, c.doubled) << c.gap << " " << c.dx;
        // The consumed second press does not select again.
        EXPECT_EQ(a->IsSelected(1), !c.doubled);
        EXPECT_EQ(a->pressState, c.doubled ? TestList::kDoubleClickConsumed : TestList::kPressed);
        Pointer(50 + c.dx, 30, kRelease);
        EXPECT_EQ(a->pressState, TestList::kIdle);
        AppClock::Advance(5.0);
    }
}

// Selection is kept as row indices, so each insertion or removal has to shift it to stay on the
// same rows. The steps build on one another, and the expected indices depend on all the earlier
// ones.
TEST(DisplayListX, SelectionFollowsInsertionsAndRemovals)
{
    TestList list(0, 0, 100, 200);
    Row rows[6] = {{"r0"}, {"r1"}, {"r2"}, {"r3"}, {"r4"}, {"x"}};
    for (int i = 0; i < 5; ++i)
        list.InsertAt(&rows[i], list.RowCount());
    list.SetMultiSelect(true);
    list.SetSelected(1, true);
    list.SetSelected(3, true);
    list.SetSelected(7, true); // outside: ignored
    // Row 1 lies before the insertion and stays; row 3 is pushed to 4.
    list.InsertAt(&rows[5], 2);
    EXPECT_EQ(list.selection, (std::set<int32_t>{1, 4}));
    EXPECT_EQ(list.IndexOf(&rows[5]), 2);

    list.dropIndex = 5;
    // Removing index 2 pulls later indices down by one, the pending drop index included: 5 becomes
    // 4, and the selected 4 returns to 3.
    list.RemoveAt(2);
    EXPECT_EQ(list.dropIndex, 4);
    EXPECT_EQ(list.selection, (std::set<int32_t>{1, 3}));
    // This row was itself selected, so its index is dropped from the set and not passed on to the
    // row that moves into its place.
    list.RemoveAt(3);
    EXPECT_EQ(list.selection, (std::set<int32_t>{1}));
    // Indices outside the list are ignored, so four rows remain: r0, r1, r2 and r4.
    list.RemoveAt(-1);
    list.RemoveAt(99);
    EXPECT_EQ(list.RowCount(), 4);

    list.SetSelected(2, true);
    list.SetMultiSelect(false); // keeps the smallest
    EXPECT_EQ(list.selection, (std::set<int32_t>{1}));
    // In single-select mode a new selection replaces the old one.
    list.SetSelected(3, true);
    EXPECT_EQ(list.selection, (std::set<int32_t>{3}));
    list.SetSelected(0, false); // deselecting clears the others too
    EXPECT_TRUE(list.selection.empty());
    // Selecting an item that is not in the list leaves nothing selected.
    list.SelectItem(&rows[5]); // no longer held
    EXPECT_EQ(list.GetFirstSelected(), -1);
    list.SelectItem(&rows[4]);
    // r4 began at index 4 and moved to 3 when r3 was removed.
    EXPECT_EQ(list.GetFirstSelected(), 3);
    list.RemoveSelected();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"r0", "r1", "r2"}));
    list.RemoveAll();
    EXPECT_EQ(list.RowCount(), 0);
}

// The bands from top to bottom are the header at 0-10, rows at 10-70, free space, then the end
// margin at 90-100. Column 0 covers x 0-100 and column 1 x 100-150.
TEST(DisplayListX, HitTestsBandsHeadersAndCells)
{
    TestList list(0, 0, 100, 100);
    list.headerLength = 10.0f;
    list.endMargin = 10.0f;
    list.columns.push_back({50.0f, "second"});
    Row rows[3] = {{"r0"}, {"r1"}, {"r2"}};
    for (Row& r : rows)
        list.InsertAt(&r, list.RowCount());
    struct Case
    {
        UIPoint point;
        int32_t result;
        int32_t row;
        int32_t column;
    };
    // y 15 falls in row 0 (10-30) and y 45 in row 1 (30-50). Below the last row and in the end
    // margin the result is the same. x 170 is past both columns, so the header is hit with column
    // -1.
    const Case cases[] = {
        {{20, -5}, TestList::kHitBefore, -1, -1}, {{20, 5}, TestList::kHitHeader, -1, 0},
        {{120, 5}, TestList::kHitHeader, -1, 1},  {{170, 5}, TestList::kHitHeader, -1, -1},
        {{20, 15}, TestList::kHitCell, 0, 0},     {{120, 45}, TestList::kHitCell, 1, 1},
        {{20, 80}, TestList::kHitAfter, -1, -1},  {{20, 95}, TestList::kHitAfter, -1, -1},
    };
    for (const Case& c : cases) {
        TestList::ListCell cell;
        EXPECT_EQ(list.HitTest(c.point, cell, 0), c.result) << c.point.x << "," << c.point.y;
        EXPECT_EQ(cell.row, c.row) << c.point.x << "," << c.point.y;
        EXPECT_EQ(cell.column, c.column) << c.point.x << "," << c.point.y;
    }
    // A press on the header band never selects.
    list.OnMouseButton(0, UIPoint{120, 5}, kPress);
    EXPECT_EQ(list.headerPresses, std::vector<int32_t>{1});
    EXPECT_EQ(list.GetSelectedCount(), 0);

    // Without columns only the bands are hit.
    list.columns.clear();
    TestList::ListCell cell;
    // The point that hit row 0 before now counts as after the rows, since a cell needs a column.
    EXPECT_EQ(list.HitTest(UIPoint{20, 15}, cell, 0), TestList::kHitAfter);
    EXPECT_EQ(list.HitTest(UIPoint{20, 5}, cell, 0), TestList::kHitHeader);
    // Left and right are equal, so the list has no width, and that is reported ahead of any band.
    TestList empty(5, 5, 5, 50);
    EXPECT_EQ(empty.HitTest(UIPoint{5, 10}, cell, 0), TestList::kHitEmpty);
}

TEST(DisplayListX, DrawsOnlyTheRowsInViewAndDrivesItsBar)
{
    TestList list(0, 0, 100, 100);
    // Sized up front, because the list keeps pointers to the elements and a growing vector would
    // move them.
    std::vector<Row> rows(50);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].name = std::to_string(i);
        list.InsertAt(&rows[i], list.RowCount());
    }
    IScrollBar bar;
    list.SetScrollBar(&bar);
    uitest::RecordingDrawTarget target;
    DisplayInterface display;
    display.Begin(0, 0, 800, 600, &target);
    list.Draw(display);
    EXPECT_FLOAT_EQ(bar.GetMaximum(), 1000.0f);
    EXPECT_FLOAT_EQ(bar.GetPage(), 100.0f);
    // Five rows fill the view of 100. Row 5 starts exactly at its lower edge, and a row that only
    // touches the edge is still drawn.
    EXPECT_EQ(list.drawn, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));

    // The wheel scrolls a row a notch; the next frame draws from there.
    EXPECT_TRUE(list.OnMouseWheel(-3.0f));
    // Three notches of 20 pixels each; a negative wheel value scrolls down.
    EXPECT_FLOAT_EQ(bar.GetValue(), 60.0f);
    list.drawn.clear();
    list.Draw(display);
    // The view now covers 60 to 160. Row 2 ends at 60 and row 8 starts at 160, so both are
    // included by the same edge rule.
    EXPECT_EQ(list.drawn, (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8"}));

    // Scrolling to a selected row below the view brings its end into view.
    list.SetSelected(20, true);
    list.ScrollToSelection();
    // Row 20 covers 400-420, and 420 less the page of 100 gives 320, the smallest scroll that
    // shows it whole.
    EXPECT_FLOAT_EQ(bar.GetValue(), 320.0f);
    list.SetSelected(1, true);
    list.ScrollToSelection();
    // Row 1 lies above the view, so its top at 20 becomes the scroll position.
    EXPECT_FLOAT_EQ(bar.GetValue(), 20.0f);
    display.End();
}

TEST(DisplayListX, SortByColumnKeepsTheSelectedEntries)
{
    TestList list(0, 0, 100, 100);
    std::vector<Row> rows(4);
    list.InsertAt(&rows[2], 0);
    list.InsertAt(&rows[0], 1);
    list.InsertAt(&rows[3], 2);
    list.InsertAt(&rows[1], 3);
    list.SetSelected(0, true); // rows[2]
    // The rows have no names and TestList adds no comparison of its own, so the expected order is
    // that of the rows' addresses, which in a vector follows the index.
    list.SortByColumn(0, true);
    EXPECT_EQ(list.rows, (std::vector<Row*>{&rows[0], &rows[1], &rows[2], &rows[3]}));
    // The selection follows the entry and not the position: rows[2] was at 0, sorts to 2, and ends
    // at 1 when the order is reversed.
    EXPECT_EQ(list.GetFirstSelected(), 2);
    list.SortByColumn(0, false);
    EXPECT_EQ(list.rows, (std::vector<Row*>{&rows[3], &rows[2], &rows[1], &rows[0]}));
    EXPECT_EQ(list.GetFirstSelected(), 1);
    EXPECT_EQ(list.sortColumn, 0);
}

} // namespace displaylisttest
