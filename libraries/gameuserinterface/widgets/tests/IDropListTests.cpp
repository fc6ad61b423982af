/*
 * Drives a drop-down box and its list of rows through direct key, mouse, focus and draw calls. The
 * fixture joins a box to a parent that records event codes, a filler that supplies rows on request
 * and a clipboard kept in memory. Many tests draw a frame before checking, because drawing is when
 * the box asks for rows and takes up a new selection or a bound variable's value. Time comes from
 * AppClock, which the tests set by hand, so paste delays do not depend on real time. The plain
 * TEST cases build their own lists to check text cutting, tiles, sorting and favourites.
 */
#include "droplist/DLEntryList.h"
#include "droplist/IDropList.h"

#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "fonts/TTFont.h"
#include "tests/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace droplisttest {

// The parent of the drop list: the codes of the child events it hears.
class Host : public IElement
{
public:
    // The code is stored before the base class handles the event, so any event raised during that
    // handling would be recorded after it.
    void OnChildEvent(IElement* source, int32_t code) override
    {
        codes.push_back(code);
        IElement::OnChildEvent(source, code);
    }
    std::vector<int32_t> codes;
};

// The dialog side: fills the list with the given names on request.
class Filler : public DropListFiller
{
public:
    // Values count from 0 on each request, so a name's value is its index in names; the bound
    // integer test relies on this. Rows are only added here, never cleared.
    void OnFillElement(uint32_t, IDropList* list) override
    {
        ++requests;
        int32_t value = 0;
        for (const std::string& name : names)
            list->GetEntryList().AddEntry(Zel::PString(name.c_str()), value++, KUID(), 0, false, false);
    }
    std::vector<std::string> names;
    int requests = 0;
};

// Keeps the text in a public string, so a test can read what was copied or choose what will be
// pasted without touching the system clipboard.
class Clipboard : public UIClipboard
{
public:
    bool SetText(const std::string& utf8) override
    {
        text = utf8;
        return true;
    }
    std::string GetText() override { return text; }
    std::string text;
};

// Builds a key press by default; a key-up needs down passed as false. Letter keys use their
// capital's character code, such as 67 for C.
UIKeyEvent Key(int32_t code, bool down = true, bool ctrl = false)
{
    UIKeyEvent key;
    key.keyCode = code;
    key.down = down;
    key.ctrl = ctrl;
    return key;
}

class DropListFixture : public ::testing::Test
{
protected:
    // The box covers (10, 10) to (110, 30), and the positions in the tests are worked out from
    // that. Begin stays open for the whole test so that Frame can draw any number of times;
    // TearDown ends it.
    void SetUp() override
    {
        AppClock::Set(50.0);
        UIClipboard::Set(&clipboard);
        list = std::make_unique<IDropList>(&host, &filler);
        IElement::AttachChild(&host, list.get());
        list->left = 10;
        list->top = 10;
        list->right = 110;
        list->bottom = 30;
        list->Layout(100, 16);
        display.Begin(0, 0, 800, 600, &target);
    }
    // The box is destroyed while its host and filler still exist. The clipboard is registered
    // globally by address, so it must be unregistered before the fixture's member goes away.
    void TearDown() override
    {
        display.End();
        list.reset();
        UIClipboard::Set(nullptr);
    }
    void Frame() { list->Draw(display); }

    Host host;
    Filler filler;
    Clipboard clipboard;
    std::unique_ptr<IDropList> list;
    uitest::RecordingDrawTarget target;
    DisplayInterface display;
};

TEST_F(DropListFixture, TypingPrefersAPrefixMatchAndEnterSends108Before109)
{
    filler.names = {"Cab", "Abc"};
    // Keeps "Cab" first. It contains "ab" but does not start with it, so choosing "Abc" later
    // shows that a prefix wins over row order and that case is ignored.
    list->noSort = true;
    list->OnFocusGained();
    Frame();
    EXPECT_EQ(filler.requests, 1);
    EXPECT_EQ(host.codes.front(), 4);
    ASSERT_EQ(list->GetEntryList().RowCount(), 2);
    EXPECT_EQ(list->GetDisplayText(), "Cab"); // the first row matches the empty text

    // With the text selected, the first typed letter replaces "Cab" instead of being added to it.
    list->SetTextSelected(true);
    EXPECT_TRUE(list->OnChar('a'));
    EXPECT_TRUE(list->OnChar('b'));
    EXPECT_EQ(list->GetDisplayText(), "ab");
    EXPECT_EQ(list->GetSelectedName(), Zel::PString("Abc"));

    // Cleared so that the comparison below sees just the codes Enter sends, in their order.
    host.codes.clear();
    EXPECT_TRUE(list->OnKey(Key(13)));
    EXPECT_EQ(list->GetDisplayText(), "Abc");
    EXPECT_EQ(host.codes, (std::vector<int32_t>{108, 109}));

    // A letter in no name selects the first row.
    list->SetTextSelected(true);
    list->OnChar('z');
    EXPECT_EQ(list->GetSelectedName(), Zel::PString("Cab"));
    // Without "noreturn" Enter is taken; with it, it is not.
    list->returnAccepted = false;
    EXPECT_FALSE(list->OnKey(Key(13)));
}

TEST_F(DropListFixture, CopyAndPasteRoundTripAndAHeldVPastesOnce)
{
    filler.names = {"Abc"};
    // This draw fills the list and puts "Abc" into the box, which gives the copy something to
    // take.
    Frame();
    list->SetTextSelected(true);
    EXPECT_TRUE(list->OnKey(Key(67, true, true))); // Ctrl+C
    EXPECT_EQ(clipboard.text, "Abc");
    list->OnKey(Key(8)); // the selected text goes
    EXPECT_EQ(list->GetDisplayText(), "");
    list->OnKey(Key(86, true, true)); // Ctrl+V
    EXPECT_EQ(list->GetDisplayText(), "Abc");
    // Half a second is longer than the paste delay, so only the key being up can be the reason
    // that nothing is pasted.
    AppClock::Advance(0.5);
    list->OnKey(Key(86, false, true)); // its key-up, long after: no second paste
    EXPECT_EQ(list->GetDisplayText(), "Abc");
    list->OnKey(Key(86, true, true));
    EXPECT_EQ(list->GetDisplayText(), "AbcAbc");
    list->OnKey(Key(86, true, true)); // within 0.2 s of the last
    EXPECT_EQ(list->GetDisplayText(), "AbcAbc");
    // Now the delay has passed, and length alone decides: 6 characters plus 10 make 16, over the
    // limit of 15. The paste is refused whole, not cut to fit.
    AppClock::Advance(0.3);
    clipboard.text = "0123456789";
    list->OnKey(Key(86, true, true)); // would pass 15 characters
    EXPECT_EQ(list->GetDisplayText(), "AbcAbc");

    // Ctrl+X copies and empties.
    list->SetTextSelected(true);
    list->OnKey(Key(88, true, true));
    EXPECT_EQ(clipboard.text, "AbcAbc");
    EXPECT_EQ(list->GetDisplayText(), "");
}

TEST_F(DropListFixture, BoundVariablesFollowTheSelectionAndShowTheirValues)
{
    // Bound by address, so the variable must outlive every draw of the box. A new value shows at
    // the next draw, with two decimals normally and three in high precision.
    float speed = 3.14159f;
    list->BindFloatVariable(&speed);
    Frame();
    EXPECT_EQ(list->GetDisplayText(), "3.14");
    list->highPrecision = true;
    speed = 2.0f;
    Frame();
    EXPECT_EQ(list->GetDisplayText(), "2.000");

    IDropList other(&host, &filler);
    filler.names = {"zero", "one", "two"};
    other.noSort = true;
    int32_t choice = 2;
    other.BindIntVariable(&choice);
    other.Draw(display);
    EXPECT_EQ(other.GetSelectedName(), Zel::PString("two"));
    EXPECT_EQ(other.GetDisplayText(), "two");
    // The step must win over the 2 that the variable held: the next draw leaves the selection on
    // "one" and the variable at 1, rather than going back.
    other.SelectPrevious();
    other.Draw(display);
    EXPECT_EQ(choice, 1); // written back
}

TEST_F(DropListFixture, SteppingWrapsAndSkipsDisabledRows)
{
    DLEntryList& entries = list->GetEntryList();
    entries.AddEntry(Zel::PString("a"), 0, KUID(), 0, false, false);
    entries.AddEntry(Zel::PString("b"), 1, KUID(), 0, true, false);
    entries.AddEntry(Zel::PString("c"), 2, KUID(), 0, false, false);
    list->noFillRequests = true;
    list->SelectLast();
    // The argument is what comes back when nothing is selected. The rows use 0, 1 and 2, so -1
    // cannot be mistaken for one of them.
    EXPECT_EQ(list->GetSelectedValue(-1), 2);
    list->SelectNext();
    EXPECT_EQ(list->GetSelectedValue(-1), 0);
    list->SelectNext(); // over the disabled row
    EXPECT_EQ(list->GetSelectedValue(-1), 2);
    list->SelectPrevious();
    EXPECT_EQ(list->GetSelectedValue(-1), 0);
    EXPECT_TRUE(list->SelectValue(2));
    // A refused value does not keep the old selection: row "c" was selected before this call, and
    // nothing is afterwards.
    EXPECT_FALSE(list->SelectValue(1)); // disabled
    EXPECT_EQ(list->GetSelectedValue(-1), -1);
    // With no row left to land on, a step must still end, and it leaves nothing selected.
    for (DLEntry* entry : entries.rows)
        entry->disabled = true;
    list->SelectNext();
    EXPECT_EQ(list->GetSelectedValue(-1), -1);
    list->SelectFirst();
    EXPECT_EQ(list->GetSelectedValue(-1), -1);

    // Removing the selected row empties the displayed text.
    entries.rows[0]->disabled = false;
    list->SelectFirst();
    // No frame is drawn in this test, so the text is set by hand to give the removal something to
    // empty.
    list->SetDisplayText(Zel::PString("a"));
    entries.RemoveAt(0);
    EXPECT_EQ(list->GetDisplayText(), "");
    EXPECT_EQ(entries.RowCount(), 2);
}

TEST_F(DropListFixture, PressesOpenTheListAndTypingIsBounded)
{
    filler.names = {"one"};
    Frame();
    list->OnMouseButton(0, UIPoint{50, 20}, UIMouse::kLeftDown);
    EXPECT_TRUE(list->IsListOpen());
    EXPECT_TRUE(list->IsTextSelected());
    // The left button was down and no longer is, which makes this the release; the host then hears
    // code 1.
    list->OnMouseButton(0, UIPoint{50, 20}, UIMouse::kLeftWasDown);
    EXPECT_EQ(host.codes.back(), 1);

    // Fifteen characters and no more, unless the text is selected.
    list->SetTextSelected(false);
    // Fourteen characters, so 'o' is the fifteenth and fits while 'p' does not. With the text
    // selected, 'q' replaces all of it and the limit does not stand in the way.
    list->SetDisplayText(Zel::PString("abcdefghijklmn"));
    EXPECT_TRUE(list->InsertChar('o'));
    EXPECT_FALSE(list->InsertChar('p'));
    list->SetTextSelected(true);
    EXPECT_TRUE(list->InsertChar('q'));
    EXPECT_EQ(list->GetDisplayText(), "q");

    // Numbers: digits, one period, a minus only first and only below zero.
    list->numeric = true;
    list->periodAllowed = true;
    list->SetTextSelected(true);
    EXPECT_FALSE(list->InsertChar('-'));
    EXPECT_TRUE(list->InsertChar('1'));
    EXPECT_TRUE(list->InsertChar('.'));
    EXPECT_FALSE(list->InsertChar('.'));
    EXPECT_FALSE(list->InsertChar('x'));
    EXPECT_EQ(list->GetDisplayText(), "1.");

    // A list that never opens: a press toggles the text selection instead.
    IDropList closed(&host, nullptr);
    closed.SetDisplayText(Zel::PString("text"));
    closed.OnMouseButton(0, UIPoint{}, UIMouse::kLeftDown);
    EXPECT_FALSE(closed.IsListOpen());
    EXPECT_TRUE(closed.IsTextSelected());
}

TEST_F(DropListFixture, LayoutModifiersSetTheOptions)
{
    struct Case
    {
        const char* keyword;
        const char* arguments;
        bool taken;
    };
    // The last row is a word the list does not know, which must be reported as not taken.
    const Case cases[] = {{"noreturn", "", true},           {"listup", "", true},        {"integer", "", true},
                          {"listvallimit", "4,-5,5", true}, {"listinfo", "60,12", true}, {"wibble", "", false}};
    for (const Case& c : cases)
        EXPECT_EQ(list->ApplyLayoutLine(c.keyword, c.arguments), c.taken) << c.keyword;
    EXPECT_FALSE(list->returnAccepted);
    EXPECT_TRUE(list->opensUpward);
    EXPECT_TRUE(list->numeric && list->periodAllowed);
    EXPECT_EQ(list->maxCharacters, 4);
    EXPECT_FLOAT_EQ(list->minimum, -5.0f);
    EXPECT_FLOAT_EQ(list->GetEntryList().bottom - list->GetEntryList().top, 58.0f);
    // A minus may now start a number.
    list->SetTextSelected(true);
    EXPECT_TRUE(list->InsertChar('-'));
}

TEST(DLEntryList, LongNamesAreCutWithAnEllipsisAndShownWholeAsTooltips)
{
    uitest::FixedFaces faces;
    TTFont font;
    ASSERT_TRUE(font.Init("Fixed", 12, 0, 0, 1));
    UIWindowSystem system;
    system.SetScreenSize(800, 600);
    IElement host;
    IElement::AttachChild(&system, &host);
    IDropList box(&host, nullptr);
    box.left = 0;
    box.top = 0;
    box.right = 120;
    box.bottom = 20;
    box.SetFont(&font, 1.0f);
    box.Layout(100, 16);
    DLEntryList& entries = box.GetEntryList();
    entries.SetFont(&font, 1.0f);
    DLEntry* shortName = entries.AddEntry(Zel::PString("Box"), 0, KUID(), 0, false, false);
    // Forty letters are far too wide for a box of 120, while "Box" fits.
    const std::string longText(40, 'w');
    DLEntry* longName = entries.AddEntry(Zel::PString(longText.c_str()), 1, KUID(), 0, false, false);
    entries.SetVisible(true);
    entries.top = 21;
    entries.bottom = 120;

    uitest::RecordingDrawTarget target;
    DisplayInterface display;
    display.Begin(0, 0, 800, 600, &target);
    // The truncated flags are read only after this draw, which works them out against the list's
    // width.
    entries.Draw(display);
    EXPECT_FALSE(shortName->truncated);
    EXPECT_TRUE(longName->truncated);

    // The cell is filled in by hand instead of by a hit test. The buttons are 0, so this is a
    // pointer resting on the row, and a cut name then shows whole as its tooltip.
    DLEntryList::ListCell cell;
    cell.item = longName;
    cell.row = 1;
    entries.OnCellPressed(0, UIPoint{}, cell, 0);
    EXPECT_EQ(system.GetShownToolTip(), longName->name);
    EXPECT_EQ(entries.hoveredEntry, longName);

    // The box cuts its own text: the start while it is not edited, the end while it is.
    box.noFillRequests = true;
    box.SetDisplayText(Zel::PString(longText.c_str()));
    box.Draw(display);
    EXPECT_TRUE(box.IsTextTruncated());
    EXPECT_EQ(box.GetDrawnText().substr(box.GetDrawnText().size() - 3), "...");
    AppClock::Set(10.0); // caret off
    // Focus starts editing, so the end of the text has to stay in view and the dots move to the
    // front.
    box.OnFocusGained();
    box.Draw(display);
    EXPECT_EQ(box.GetDrawnText().substr(0, 3), "...");
    box.SetDisplayText(Zel::PString("Box"));
    box.Draw(display);
    EXPECT_FALSE(box.IsTextTruncated());
    EXPECT_EQ(box.GetDrawnText(), "Box");
    display.End();
    // The host is a local object, so it leaves the window system while both still exist.
    host.DetachFromParent();
}

TEST_F(DropListFixture, AReleasePicksTheHoveredRowAndAStarOnlyTogglesTheFavourite)
{
    filler.names = {"one", "two"};
    list->noSort = true;
    Frame();
    DLEntryList& entries = list->GetEntryList();
    list->SetListOpen(true);
    DLEntryList::ListCell cell;
    cell.item = entries.rows[1];
    cell.row = 1;
    // OnPointerUp is given no cell. It acts on the row that this call recorded as hovered, so the
    // press has to come first.
    entries.OnCellPressed(0, UIPoint{}, cell, UIMouse::kLeftDown);
    entries.OnPointerUp(0);
    EXPECT_EQ(entries.selectedEntry, entries.rows[1]);
    EXPECT_FALSE(list->IsListOpen());
    host.codes.clear();
    // The list already holds the new selection, but the box takes it up when drawn. The codes were
    // cleared just before, so 1 and 108 both come from this frame.
    Frame();
    EXPECT_EQ(list->GetDisplayText(), "two");
    EXPECT_EQ(host.codes, (std::vector<int32_t>{1, 108}));

    // On the star: the favourite flips, nothing is picked.
    entries.favouriteButtons = true;
    entries.pointerOverStar = true;
    cell.item = entries.rows[0];
    cell.row = 0;
    entries.OnCellPressed(0, UIPoint{}, cell, 0);
    entries.OnPointerUp(0);
    // A rating of 5 marks a favourite and 0 none, so a second release on the star takes it back.
    EXPECT_EQ(entries.rows[0]->rating, 5);
    EXPECT_EQ(entries.selectedEntry, entries.rows[1]);
    entries.OnPointerUp(0);
    EXPECT_EQ(entries.rows[0]->rating, 0);

    // A disabled row changes nothing.
    entries.pointerOverStar = false;
    entries.rows[0]->disabled = true;
    entries.OnPointerUp(0);
    EXPECT_EQ(entries.selectedEntry, entries.rows[1]);
    EXPECT_FALSE(entries.selectionChanged);
}

TEST_F(DropListFixture, StepButtonsSitBesideTheBoxAndStepTheSelection)
{
    filler.names = {"a", "b", "c"};
    list->noSort = true;
    Frame();
    // Buttons 16 wide and 12 high. The back button ends at the box's left edge, 10, and so starts
    // at -6. The box is 20 high, which leaves 4 above a centred button: 10 + 4 = 14.
    EXPECT_TRUE(list->ApplyLayoutLine("listbuttons", "16,12"));
    IButtonAttached* back = list->GetBackButton();
    IButtonAttached* forward = list->GetForwardButton();
    // The buttons are children of the host, not of the box, so hiding the box has to hide them as
    // well.
    EXPECT_EQ(back->GetParent(), &host);
    EXPECT_TRUE(back->IsVisible() && forward->IsVisible());
    EXPECT_FLOAT_EQ(back->right, 10.0f);
    EXPECT_FLOAT_EQ(back->left, -6.0f);
    EXPECT_FLOAT_EQ(forward->left, 110.0f);
    EXPECT_FLOAT_EQ(forward->top, 14.0f);
    EXPECT_EQ(list->GetSelectedName(), Zel::PString("a"));
    list->OnChildEvent(forward, UIEvent::kClicked);
    EXPECT_EQ(list->GetSelectedName(), Zel::PString("b"));
    list->OnChildEvent(back, UIEvent::kClicked);
    list->OnChildEvent(back, UIEvent::kClicked); // wraps
    EXPECT_EQ(list->GetSelectedName(), Zel::PString("c"));
    list->SetVisible(false);
    EXPECT_FALSE(forward->IsVisible());
    // A list laid out after the buttons spans them.
    list->SetVisible(true);
    // The list now reaches from the back button's left edge, -6, to the forward button's right
    // edge, 110 + 16 = 126.
    list->Layout(80, 10);
    EXPECT_FLOAT_EQ(list->GetEntryList().left, -6.0f);
    EXPECT_FLOAT_EQ(list->GetEntryList().right, 126.0f);
}

TEST_F(DropListFixture, DraggingOutPicksAtOnceAndAListGoneMidDragFreesItsCopies)
{
    filler.names = {"a", "b"};
    list->noSort = true;
    list->allowDrag = true;
    Frame();
    DLEntryList& entries = list->GetEntryList();
    entries.SetVisible(true);
    entries.top = 31;
    entries.bottom = 130;
    // One and a half rows below the header is the middle of the second row.
    const float rowY = 31 + entries.headerLength + entries.rowHeight * 1.5f; // row b
    host.codes.clear();
    entries.OnMouseButton(0, UIPoint{50, rowY}, UIMouse::kLeftDown);
    // With dragging allowed the row is picked on the press itself, without waiting for the
    // release.
    EXPECT_EQ(entries.selectedEntry, entries.rows[1]);
    EXPECT_EQ(host.codes, std::vector<int32_t>{108});
    // Both flags together mean that the button is still held, so moving 10 down starts a drag.
    entries.OnMouseButton(0, UIPoint{50, rowY + 10}, UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    ASSERT_NE(entries.GetDragRecord(), nullptr);
    ASSERT_EQ(entries.GetDragRecord()->items.size(), 1u);
    EXPECT_NE(entries.GetDragRecord()->items[0], entries.rows[1]); // a copy
    // The list is destroyed in the middle of the drag, so the entries reference must not be used
    // after this. TearDown's own reset then finds an empty pointer.
    list.reset();                                                  // the copy goes with the list
}

TEST(DLEntryList, TilesNeedAtLeastOneColumnAndRowsSortByName)
{
    DLEntryList entries;
    entries.left = 0;
    entries.top = 0;
    entries.right = 300;
    entries.bottom = 400;
    entries.SetTileMode(true);
    for (int i = 0; i < 10; ++i)
        entries.AddEntry(Zel::PString(std::to_string(i).c_str()), i, KUID(), 0, false, false);
    // Ten tiles in 4 columns need 3 rows, the last holding two tiles. The point (80, 80) lies in
    // the second row and second column, so its index is 1 * 4 + 1 = 5.
    EXPECT_EQ(entries.GetTileColumns(), 4);
    EXPECT_FLOAT_EQ(entries.GetContentLength(), 3 * DLEntryList::kTileSize);
    DLEntryList::ListCell cell;
    EXPECT_EQ(entries.HitTest(UIPoint{80, 80}, cell, 0), DLEntryList::kHitCell);
    EXPECT_EQ(cell.row, 5);
    EXPECT_EQ(entries.HitTest(UIPoint{295, 10}, cell, 0), DLEntryList::kHitEmpty);  // right of the last column
    // Third row, third column would be index 2 * 4 + 2 = 10, one past the last tile, 9.
    EXPECT_EQ(entries.HitTest(UIPoint{150, 160}, cell, 0), DLEntryList::kHitEmpty); // past the last tile

    // Narrower than a tile: one column, no division by zero.
    entries.right = 50;
    EXPECT_EQ(entries.GetTileColumns(), 1);
    EXPECT_FLOAT_EQ(entries.GetContentLength(), 10 * DLEntryList::kTileSize);
    EXPECT_EQ(entries.HitTest(UIPoint{10, 80}, cell, 0), DLEntryList::kHitCell);
    EXPECT_EQ(cell.row, 1);

    DLEntryList names;
    for (const char* name : {"beta", "Alpha", "alp", "Gamma"})
        names.AddEntry(Zel::PString(name), 0, KUID(), 0, false, false);
    names.AddEntry(Zel::PString(), 0, KUID(), 0, false, false);
    // The order ignores case and puts the empty name first; "alp" comes before "Alpha" because it
    // is the shorter start of the same letters.
    names.SortRows();
    std::vector<std::string> sorted;
    for (DLEntry* entry : names.rows)
        sorted.push_back(entry->name.TextOrEmpty());
    EXPECT_EQ(sorted, (std::vector<std::string>{"", "alp", "Alpha", "beta", "Gamma"}));
    EXPECT_TRUE(names.SelectByName(Zel::PString("beta")));
    // Unlike the sort, the search by name respects case. A failed search leaves the earlier
    // selection alone, whereas SelectValue clears it.
    EXPECT_FALSE(names.SelectByName(Zel::PString("Beta")));
    EXPECT_EQ(names.selectedEntry->name, Zel::PString("beta"));

    // Favourites only: the others take no height and are not hit.
    names.showOnlyFavourites = true;
    // After the sort, row 3 is "beta", the one favourite.
    names.rows[3]->rating = 5;
    EXPECT_FALSE(names.IsRowDrawn(0, false));
    EXPECT_FLOAT_EQ(names.GetRowHeight(0), 0.0f);
    EXPECT_TRUE(names.IsRowDrawn(3, false));
}

} // namespace droplisttest
