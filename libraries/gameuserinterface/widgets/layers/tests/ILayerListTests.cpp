/*
 * Drives ILayerList with pointer events sent through a window system, and with direct calls where
 * a pointer would be awkward, then checks what the list reports back. The fixture hangs a route
 * list (ids 0 to 7) and a session list (ids 128 to 130) under one host, and both share the same
 * owner, warnings and editor fakes. The fakes log calls and answer from public fields, so a test
 * sets the answers, moves the pointer and compares the log in order. The last test works without
 * the fixture and makes a list through its layout keyword.
 */
#include "ILayerList.h"

#include "controls/IEditBox.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "graph/LayerTable.h"
#include "graph/TrackUndoItems.h"
#include "math/CXColor.h"
#include "scroll/IScrollBar.h"
#include "tests/ElementTestSupport.h"
#include "undo/UndoItemRefList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace layerlisttest {

// The owner: records every call; answers as told.
class Owner : public LayerListInterface
{
public:
    bool ValidateMove(uint8_t from, uint8_t to) override
    {
        // The log keeps the order across the different calls, so a test can compare a whole move
        // at once, for example "validate 2 4" followed by "warn? 2 4".
        calls.push_back("validate " + std::to_string(from) + " " + std::to_string(to));
        return validate;
    }
    bool NeedsMoveWarning(uint8_t from, uint8_t to) override
    {
        calls.push_back("warn? " + std::to_string(from) + " " + std::to_string(to));
        return warn;
    }
    void SelectLayer(uint8_t id) override { calls.push_back("select " + std::to_string(id)); }
    void Refresh() override { calls.push_back("refresh"); }
    Zel::PString GetLayerName(uint8_t id) override { return Zel::PString(("layer" + std::to_string(id)).c_str()); }
    bool MoveLayer(uint8_t from, uint8_t to) override
    {
        calls.push_back("move " + std::to_string(from) + " " + std::to_string(to));
        return true;
    }
    // Exactly one name counts as used, and the query is not logged, so renames do not disturb the
    // call sequences that tests compare.
    bool IsLayerNameUsed(const Zel::PString& name) override { return std::string(name.TextOrEmpty()) == used; }

    std::vector<std::string> calls;
    bool validate = true;
    bool warn = false;
    std::string used = "taken";
};

// Stands in for the warning dialog. Normally it keeps the answer callback in pending, so the test
// decides when and how the user replies. With suppressed set it answers true from inside Show and
// returns false, meaning that nothing was opened. Either way the request is logged first.
class Warnings : public LayerListWarnings
{
public:
    bool Show(int32_t mode, const std::string& message, const std::string& id, bool mayRemember,
              std::function<void(bool)> answer) override
    {
        // A warning of mode 0 that may be remembered is logged as "0 id remember", one that may
        // not as "1 id".
        shown.push_back(std::to_string(mode) + " " + id + (mayRemember ? " remember" : ""));
        messages.push_back(message);
        if (suppressed) {
            answer(true);
            return false;
        }
        pending = std::move(answer);
        return true;
    }
    std::vector<std::string> shown;
    std::vector<std::string> messages;
    std::function<void(bool)> pending;
    bool suppressed = false;
};

class Editor : public LayerListEditor
{
public:
    bool IsRouteLocked(bool ask) override
    {
        // Counts the calls with ask set; a plain query of the lock leaves the counter alone.
        asked += ask ? 1 : 0;
        return locked;
    }
    int asked = 0;
    bool locked = true;
};

// The parent of both lists. It notes each child event with its source before passing it on to the
// base class.
class Host : public IElement
{
public:
    void OnChildEvent(IElement* source, int32_t code) override
    {
        events.emplace_back(source, code);
        IElement::OnChildEvent(source, code);
    }
    // Events of the lists (the rename box reports its own edits too).
    int Count(int32_t code) const
    {
        // The cast reads the stored source pointer, so Count may be called only while the elements
        // that sent events still exist.
        return int(std::count_if(events.begin(), events.end(), [code](const auto& e) {
            return e.second == code && dynamic_cast<ILayerList*>(e.first);
        }));
    }
    std::vector<std::pair<IElement*, int32_t>> events;
};

// The three phases of the left button: down now but not before, down now and before, and down
// before but not now. The last one ends a drag, because the left-down bit is missing.
constexpr uint32_t kPress = UIMouse::kLeftDown;
constexpr uint32_t kHeld = UIMouse::kLeftDown | UIMouse::kLeftWasDown;
constexpr uint32_t kRelease = UIMouse::kLeftWasDown;

// Rows are 32 high below a 5-pixel header: row r spans 5 + 32 r .. 37 + 32 r,
// its icon band 4 pixels inside. The route list is at x 0-200, the session
// list at x 300-500. While dragging, the rows are hit one row lower (the
// dragged row's image is above the pointer): over RowY(r) a drop goes
// before row r.
float RowY(int32_t row) { return 5.0f + 32.0f * float(row) + 16.0f; }

class LayerListFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(800, 600);
        IElement::AttachChild(&system, &host);
        route = MakeList(0, 1);
        session = MakeList(300, 2);
        for (int i = 0; i < 8; ++i)
            route->AddLayer(uint8_t(i), 0, Zel::PString(("route" + std::to_string(i)).c_str()));
        for (int i = 0; i < 3; ++i)
            session->AddLayer(uint8_t(128 + i), 0, Zel::PString(("session" + std::to_string(i)).c_str()));
    }
    void TearDown() override
    {
        // The fixture owns the lists, which MakeList creates with new. They leave the host before
        // they are deleted, and the host leaves the window system before that is torn down, so no
        // parent keeps a pointer to a dead child.
        for (ILayerList* list : {route, session}) {
            list->DetachFromParent();
            delete list;
        }
        host.DetachFromParent();
        system.TearDown();
    }
    ILayerList* MakeList(float x, int32_t kind)
    {
        auto* list = new ILayerList(&editor, &host);
        list->left = x;
        list->top = 0;
        list->right = x + 200;
        list->bottom = 300;
        list->SetListKind(kind);
        // Both lists report to the same owner, so a test on a drag between them sees a single
        // sequence of calls.
        list->SetInterface(&owner);
        list->SetWarnings(&warnings);
        IElement::AttachChild(&host, list);
        return list;
    }
    void Pointer(float x, float y, uint32_t flags) { system.OnMouseButton(0, x, y, flags); }
    void Drag(float x0, float y0, float x1, float y1)
    {
        Pointer(x0, y0, kPress);
        // Moving 3 pixels exceeds the one-pixel limit and turns the press into a drag. That event
        // only starts the drag; the list under the pointer is looked up by the held moves that
        // follow, so at least one of them must come before the release.
        Pointer(x0, y0 + 3, kHeld);
        for (int i = 0; i < 3; ++i)
            Pointer(x1, y1, kHeld);
        Pointer(x1, y1, kRelease);
    }
    std::vector<std::string> Names(const ILayerList& list)
    {
        std::vector<std::string> names;
        for (const LayerEntry* row : list.rows)
            names.push_back(row->name.TextOrEmpty());
        return names;
    }

    UIWindowSystem system;
    Host host;
    Owner owner;
    Warnings warnings;
    Editor editor;
    ILayerList* route = nullptr;
    ILayerList* session = nullptr;
};

TEST_F(LayerListFixture, DraggingRouteLayerTwoToDropFiveMovesItToFour)
{
    // Position 5 means before row 5. Row 2 leaves first and the rows behind it move up by one, so
    // the layer ends at 5 - 1 = 4, the id the owner is asked about.
    Drag(150, RowY(2), 150, RowY(5)); // drop position 5
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"validate 2 4", "warn? 2 4", "move 2 4", "refresh", "select 4",
                                                     "refresh"}));
    EXPECT_FALSE(route->IsWarningPending());
    // The rows moved too (the owner's refresh would rebuild them).
    EXPECT_EQ(Names(*route)[4], "route2");
}

TEST_F(LayerListFixture, DroppingOnTheSessionListAsksForSessionIds)
{
    owner.validate = false;
    // x 450 lies in the session list, whose ids start at 128, so drop position 0 becomes id 128.
    // Nothing is subtracted, as the dragged row comes from another list.
    Drag(150, RowY(1), 450, RowY(0)); // drop position 0 of the session list
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"validate 1 128"}));
    // Refused: the rows stay where they were, no copy is left behind.
    EXPECT_EQ(route->RowCount(), 8);
    EXPECT_EQ(session->RowCount(), 3);
    EXPECT_EQ(session->dropIndex, -1);
    EXPECT_EQ(Names(*route)[1], "route1");

    owner.validate = true;
    owner.calls.clear();
    // RowY(8) is 5 + 256 + 16 = 277, below the eighth row's end at 261 but still inside the list,
    // which ends at 300. The drop position is therefore 8, one past the last route id.
    Drag(450, RowY(0), 150, RowY(8)); // the session's first layer below the route's last
    EXPECT_EQ(owner.calls.front(), "validate 128 8");
}

TEST_F(LayerListFixture, ADropPastTheLastIdOfAKindIsRefusedWithoutAskingTheOwner)
{
    session->DeleteAllEntries();
    // Fills the ids 128 to 191, which is the whole range this test allows to the session kind.
    for (int i = 0; i < 64; ++i)
        session->AddLayer(uint8_t(128 + i), 0, Zel::PString(("s" + std::to_string(i)).c_str()));
    owner.calls.clear();
    // Dropped past the 64 session layers: id 192 does not exist.
    session->dropIndex = 64;
    // A press and a short move start a real drag, so EndDrag finds a record to work on.
    Pointer(150, RowY(0), kPress);
    Pointer(150, RowY(0) + 3, kHeld);
    ASSERT_EQ(route->pressState, ILayerList::kDragging);
    // Target and drop position are set by hand: 64 rows of 32 pixels need 2048, far more than the
    // 300-pixel list, so the end of the rows is out of the pointer's reach without scrolling.
    route->GetDragRecord()->target = session;
    session->dropIndex = 64;
    route->EndDrag(0, UIPoint{}, 0);
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_EQ(route->RowCount(), 8);
    EXPECT_EQ(session->RowCount(), 64);
    // Lets go of the button, which the direct call to EndDrag knew nothing about.
    Pointer(150, RowY(0), kRelease);
}

TEST_F(LayerListFixture, AMoveWarningWaitsForTheAnswerUnlessTheUserChoseNotToSeeIt)
{
    owner.warn = true;
    // Row 0 dropped before row 3 gives 3 - 1 = 2 as the new id.
    Drag(150, RowY(0), 150, RowY(3));
    ASSERT_EQ(warnings.shown, (std::vector<std::string>{"0 $grps_layers_move_warn_tside remember"}));
    EXPECT_TRUE(route->IsWarningPending());
    // The log stops after the question: no move may reach the owner until the warning is answered.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"validate 0 2", "warn? 0 2"}));
    // A rename cannot finish while the warning is open.
    route->FinishRename();
    warnings.pending(false); // cancelled: the lists go back to the world's order
    EXPECT_FALSE(route->IsWarningPending());
    EXPECT_EQ(owner.calls.back(), "refresh");
    EXPECT_EQ(std::count(owner.calls.begin(), owner.calls.end(), "move 0 2"), 0);

    owner.calls.clear();
    warnings.suppressed = true;
    // The fake Refresh only writes a log entry, so the rows are put back to ids 0 to 7 here.
    // Otherwise the second drag might start from a different order.
    route->DeleteAllEntries(); // the refresh the owner would make
    for (int i = 0; i < 8; ++i)
        route->AddLayer(uint8_t(i), 0, Zel::PString(("route" + std::to_string(i)).c_str()));
    Drag(150, RowY(0), 150, RowY(3));
    // The answer came from inside Show, so the move has already finished and nothing may stay
    // marked as pending.
    EXPECT_FALSE(route->IsWarningPending());
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"validate 0 2", "warn? 0 2", "move 0 2", "refresh", "select 2",
                                                     "refresh"}));
}

TEST_F(LayerListFixture, IconsToggleTheFlagsAndAnIconPressStartsNoDrag)
{
    Pointer(10, RowY(3), kPress); // visibility icon of row 3
    // The flag changes on the press, before any release.
    EXPECT_EQ(route->RowAt(3)->flags, LayerEntry::kHidden);
    EXPECT_EQ(host.Count(UIEvent::kValueChanged), 1);
    EXPECT_EQ(route->pressState, ILayerList::kIdle);
    EXPECT_EQ(system.GetShownToolTip().TextOrEmpty(), std::string("$grps_layers_show_tt"));
    // The button is still held and has moved 10 pixels, enough to start a drag if the icon press
    // had armed one.
    Pointer(10, RowY(3) + 10, kHeld);
    EXPECT_NE(route->pressState, ILayerList::kDragging);
    Pointer(10, RowY(3), kRelease);
    Pointer(40, RowY(3), kPress); // lock icon
    EXPECT_EQ(route->RowAt(3)->flags, LayerEntry::kHidden | LayerEntry::kLocked);
    EXPECT_EQ(system.GetShownToolTip().TextOrEmpty(), std::string("$grps_layers_unlock_tt"));
    Pointer(40, RowY(3), kRelease);
    // Two presses, two events: neither the held move nor the releases toggled anything again.
    EXPECT_EQ(host.Count(UIEvent::kValueChanged), 2);
}

TEST_F(LayerListFixture, ALockedListToggleNothingAndAsksTheEditorOnlyForTheRoute)
{
    session->SetListLocked(true);
    Pointer(310, RowY(1), kPress);
    Pointer(310, RowY(1), kRelease);
    EXPECT_EQ(session->RowAt(1)->flags, 0);
    EXPECT_EQ(system.GetShownToolTip().TextOrEmpty(), std::string("$grps_layers_locked_tt"));
    // The session list shows its own locked tip and leaves the editor out of it; for the route
    // list below, the editor is asked instead.
    EXPECT_EQ(editor.asked, 0);

    route->SetListLocked(true);
    // Clears the tip left by the session list, so that the length check further down proves the
    // route list showed none.
    system.ShowToolTip(Zel::PString(), UIPoint{}, nullptr);
    Pointer(10, RowY(1), kPress);
    Pointer(10, RowY(1), kRelease);
    EXPECT_EQ(route->RowAt(1)->flags, 0);
    EXPECT_EQ(editor.asked, 1);
    EXPECT_EQ(system.GetShownToolTip().Length(), 0u); // still locked: nothing else
    EXPECT_EQ(host.Count(UIEvent::kValueChanged), 0);
    // No rename on a locked list.
    ILayerList::ListCell cell{route->RowAt(1), 1, 0, 0.0f, 37.0f};
    // The cell is built by hand; its y of 37 is 5 + 32 * 1, the top of row 1.
    EXPECT_FALSE(route->OnCellDoubleClicked(0, UIPoint{100, RowY(1)}, cell));
}

TEST_F(LayerListFixture, DuplicateNamesAreMarkedAndARenameClearsThem)
{
    EXPECT_FALSE(route->AddLayer(3, 0, Zel::PString("again"))); // the id is there
    // Id 9 lands in row 8, since eight rows were there before it. Row numbers and ids differ from
    // here on.
    ASSERT_TRUE(route->AddLayer(9, 0, Zel::PString("route1")));
    EXPECT_TRUE(route->RowAt(1)->duplicate);
    EXPECT_TRUE(route->RowAt(8)->duplicate);
    EXPECT_TRUE(route->HasDuplicateNames());
    EXPECT_TRUE(route->HasLayerNamed(Zel::PString("route1")));
    Pointer(100, RowY(1), kPress);
    EXPECT_EQ(system.GetShownToolTip().TextOrEmpty(), std::string("$grps_layers_dupe_name_tt"));
    Pointer(100, RowY(1), kRelease);

    ILayerList::ListCell cell{route->RowAt(8), 8, 0, 0.0f, 5.0f + 32.0f * 8};
    // A double click on an icon starts no rename; one on the name does, once.
    EXPECT_FALSE(route->OnCellDoubleClicked(0, UIPoint{10, RowY(8)}, cell));
    ASSERT_TRUE(route->OnCellDoubleClicked(0, UIPoint{100, RowY(8)}, cell));
    // A rename is already running on this row, so a second double click must not restart it and
    // lose the typed text.
    EXPECT_FALSE(route->OnCellDoubleClicked(0, UIPoint{100, RowY(8)}, cell));
    EXPECT_EQ(route->GetRenameRow(), 8);
    EXPECT_TRUE(route->GetRenameBox().IsVisible());
    EXPECT_EQ(route->GetRenameBox().GetText(), "route1");
    route->GetRenameBox().SetText("fresh", false);
    // Hands the Enter event straight to the box, which is how the list learns that editing is
    // done.
    route->GetRenameBox().OnChildEvent(&route->GetRenameBox(), IEditBox::kEnter);
    EXPECT_EQ(route->GetRenameRow(), -1);
    EXPECT_FALSE(route->GetRenameBox().IsVisible());
    EXPECT_EQ(std::string(route->RowAt(8)->name.TextOrEmpty()), "fresh");
    // Row 1 was never edited. Its mark has to go as well, because marks depend on the other rows
    // and must be worked out again after a rename.
    EXPECT_FALSE(route->RowAt(1)->duplicate);
    EXPECT_FALSE(route->RowAt(8)->duplicate);
    EXPECT_FALSE(route->HasDuplicateNames());
}

TEST_F(LayerListFixture, ARenameToAUsedNameShowsTheErrorAndKeepsTheName)
{
    ILayerList::ListCell cell{route->RowAt(2), 2, 0, 0.0f, 5.0f + 64.0f};
    ASSERT_TRUE(route->OnCellDoubleClicked(0, UIPoint{100, RowY(2)}, cell));
    // This is the one name that the owner reports as used.
    route->GetRenameBox().SetText("taken", false);
    route->FinishRename();
    ASSERT_EQ(warnings.shown, (std::vector<std::string>{"1 $grps_layers_rename_error"}));
    EXPECT_TRUE(route->IsWarningPending());
    EXPECT_EQ(std::string(route->RowAt(2)->name.TextOrEmpty()), "route2");
    // The edit box closes even though the name was refused; the user has to start a new rename.
    EXPECT_EQ(route->GetRenameRow(), -1);
    warnings.pending(true);
    EXPECT_FALSE(route->IsWarningPending());
    // An empty or unchanged text simply ends the rename.
    ASSERT_TRUE(route->OnCellDoubleClicked(0, UIPoint{100, RowY(2)}, cell));
    route->GetRenameBox().SetText("", false);
    route->FinishRename();
    EXPECT_EQ(std::string(route->RowAt(2)->name.TextOrEmpty()), "route2");
    // Neither the refused rename nor the empty one may report a change.
    EXPECT_EQ(host.Count(UIEvent::kValueChanged), 0);
}

TEST_F(LayerListFixture, ScrollingWhileRenamingAppliesTheNewName)
{
    // Twenty rows need 640 pixels in a list 300 high, so the scroll bar has to appear.
    for (int i = 8; i < 20; ++i)
        route->AddLayer(uint8_t(i), 0, Zel::PString(("route" + std::to_string(i)).c_str()));
    uitest::RecordingDrawTarget target;
    DisplayInterface display;
    display.Begin(0, 0, 800, 600, &target);
    // The first draw updates the scroll bar; its visibility is checked only after that.
    route->Draw(display);
    ASSERT_TRUE(route->GetOwnScrollBar().IsVisible());
    ILayerList::ListCell cell{route->RowAt(0), 0, 0, 0.0f, 5.0f};
    ASSERT_TRUE(route->OnCellDoubleClicked(0, UIPoint{100, RowY(0)}, cell));
    route->GetRenameBox().SetText("renamed", false);
    route->Draw(display);
    EXPECT_EQ(route->GetRenameRow(), 0); // not scrolled: still editing
    // Moving the bar alone does not end the rename. The next Draw notices that the rows have moved
    // and applies the text.
    route->GetOwnScrollBar().SetValue(40.0f, true);
    route->Draw(display);
    display.End();
    EXPECT_EQ(route->GetRenameRow(), -1);
    EXPECT_EQ(std::string(route->RowAt(0)->name.TextOrEmpty()), "renamed");
}

TEST_F(LayerListFixture, SelectionByIdAndTheSelectionEvents)
{
    uint8_t id = 0;
    EXPECT_FALSE(route->GetSelectedLayerId(id));
    EXPECT_TRUE(route->SelectLayer(5));
    ASSERT_TRUE(route->GetSelectedLayerId(id));
    EXPECT_EQ(id, 5);
    EXPECT_EQ(std::string(route->GetSelectedLayerName().TextOrEmpty()), "route5");
    // The first choice of a layer sends two events, repeating it sends none, and an unknown id,
    // which clears the selection, sends one. The expected totals are thus 2, 2 and 3.
    EXPECT_EQ(host.Count(ILayerList::kSelectionChanged), 2);
    EXPECT_TRUE(route->SelectLayer(5)); // already selected: no event
    EXPECT_EQ(host.Count(ILayerList::kSelectionChanged), 2);
    EXPECT_FALSE(route->SelectLayer(60));
    EXPECT_FALSE(route->GetSelectedLayerId(id));
    EXPECT_EQ(host.Count(ILayerList::kSelectionChanged), 3);
}

TEST_F(LayerListFixture, RowsAreWrittenBackToTheLayerTable)
{
    LayerTable table;
    uint8_t a = 0, b = 0;
    ASSERT_TRUE(table.AddLayer("route0", 1, a));
    ASSERT_TRUE(table.AddLayer("route1", 1, b));
    // Writes to the row directly, as no pointer action is needed here. The extra low bit checks
    // that the flags are copied whole and not just the hidden one.
    route->RowAt(0)->flags = LayerEntry::kHidden | 0x01;
    route->RowAt(1)->name = Zel::PString("renamed");
    UndoItemRefList undo;
    EXPECT_TRUE(route->ApplyToLayerTable(table, &undo));
    EXPECT_EQ(table.GetLayerFlags(0), LayerEntry::kHidden | 0x01);
    EXPECT_FALSE(table.IsVisible(0));
    EXPECT_EQ(table.GetLayerName(1), "renamed");
    EXPECT_FALSE(table.HasLayer(2)); // rows without a layer make none
    // Eight rows were applied, but only the two layers present in the table, both changed, leave
    // an undo item.
    ASSERT_EQ(undo.Size(), 2u);
    EXPECT_NE(undo.Find(TrackUndoItems::FromLayer(1, false)), UndoItemRefList::kNotFound);
}

// Packs a colour the same way as the vertices hold it, so drawn colours can be compared as exact
// integers.
uint32_t Packed(const float c[4])
{
    CXColor colour;
    colour.SetRGBA(c[0], c[1], c[2], c[3]);
    return colour.ToRGBA32();
}

TEST_F(LayerListFixture, RowsAreDrawnInTheirDuplicateAndSelectionColours)
{
    // The repeated name makes rows 0 and 8 duplicates. Row 0 is then selected too, while rows 2 to
    // 7 are neither, so one frame contains both colours that are looked for.
    route->AddLayer(20, 0, Zel::PString("route0"));
    route->SetSelected(1, true);
    route->SetSelected(0, true);
    uitest::RecordingDrawTarget target;
    DisplayInterface display;
    display.Begin(0, 0, 800, 600, &target);
    route->Draw(display);
    display.End();
    const float plain[4] = {41 / 255.0f, 74 / 255.0f, 91 / 255.0f, 1};
    const float selectedDuplicate[4] = {120 / 255.0f, 48 / 255.0f, 64 / 255.0f, 1};
    size_t plainCount = 0, selectedDuplicateCount = 0;
    for (const auto& call : target.calls)
        for (const UIVertex& v : call.vertices) {
            // Each comparison adds 1 or 0, so the totals count matching vertices, not rows.
            plainCount += v.colour == Packed(plain);
            selectedDuplicateCount += v.colour == Packed(selectedDuplicate);
        }
    EXPECT_GT(plainCount, 0u);
    EXPECT_GT(selectedDuplicateCount, 0u); // row 0 is a selected duplicate
}

} // namespace layerlisttest

#include "dialog/LayoutElements.h"

namespace layerlisttest {

TEST(LayerListLayoutTest, TheLayoutKeywordMakesAList)
{
    // The keyword has to be registered before FindLayoutElement can return a maker for it.
    RegisterLayerListLayoutElements();
    LayoutElementMaker maker = FindLayoutElement("layerlist");
    ASSERT_NE(maker, nullptr);
    IElement parent;
    LayoutElementRequest request;
    request.parent = &parent;
    IElement* made = maker(request);
    EXPECT_NE(dynamic_cast<ILayerList*>(made), nullptr);
    delete made;
    // Deleting the list must leave nothing behind under the parent, neither the list itself nor a
    // helper element placed next to it.
    EXPECT_EQ(parent.FirstChild(), nullptr);
}

} // namespace layerlisttest
