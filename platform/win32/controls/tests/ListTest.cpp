/*
 * Exercises list boxes and combo boxes through messages, keys, clicks and the wheel, and checks
 * the selection, the drawn pixels and the order of the notifications sent to the parent. Sizes and
 * click points are built from the row height, so they follow the font. An open drop-down list is
 * found through the mouse capture it holds, which is how the tests get its window.
 * Multiple-selection lists have a fixture of their own that builds on the first one's helpers.
 * Recorded codes pile up until the recorder is cleared, so tests clear it before the step they
 * measure or compare counts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ControlTestSupport.h"
#include "internal/ControlSupport.h"

using controltest::ControlTest;
using win32test::Pump;
using win32test::Recorder;

namespace {

// The item height of the controls' system font.
int Row()
{
    // A click at n * Row() plus a few pixels falls in visible row n, provided there is no border;
    // a drop-down's pop-up needs one pixel more.
    return win32::controls::LineHeight(nullptr);
}

class Lists : public ControlTest
{
protected:
    // The message is a parameter so that list boxes and combo boxes can share this. Items arrive
    // in the order given, though a sorted list places them itself.
    static void Add(HWND hwnd, UINT msg, std::initializer_list<const char16_t*> items)
    {
        for (const char16_t* item : items)
            SendMessageW(hwnd, msg, 0, reinterpret_cast<LPARAM>(item));
    }
    // Takes the length and text messages of either control. The length leaves out the terminator,
    // so the buffer is one longer and is cut back after the copy. A bad index gives a negative
    // length and yields "<error>", which cannot be mistaken for a separator's empty text.
    static std::u16string ItemText(HWND hwnd, UINT lenMsg, UINT textMsg, int index)
    {
        const LRESULT n = SendMessageW(hwnd, lenMsg, static_cast<WPARAM>(index), 0);
        if (n < 0)
            return u"<error>";
        std::u16string text(static_cast<size_t>(n) + 1, u'\0');
        SendMessageW(hwnd, textMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(n));
        return text;
    }
};

TEST_F(Lists, ListBoxItemsKeepOrderDataAndSelectionThroughEdits)
{
    HWND list = Make(WC_LISTBOXW, LBS_NOTIFY | WS_VSCROLL, u"", 10, 10, 150, 5 * Row());
    Add(list, LB_ADDSTRING, {u"delta", u"alpha"});
    // Inserting at 1 gives delta, beta, alpha and returns the new item's index. Index 9 lies
    // beyond the end and is refused, so the count stays at 3.
    EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"beta")), 1);
    EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(u"x")), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ItemText(list, LB_GETTEXTLEN, LB_GETTEXT, 1), u"beta");
    // Item 2, "alpha", gets both the data and the selection, to show below that the two move with
    // it.
    EXPECT_EQ(SendMessageW(list, LB_SETITEMDATA, 2, 42), TRUE);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 2, 0), 2);
    // The result is the number of items left. With "delta" gone, "alpha" moves from 2 to 1 and
    // takes its selection and its 42 along.
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 42);
    // A start of -1 searches from the top. Case is ignored, and the exact form needs the whole
    // text where LB_FINDSTRING accepts a beginning such as "be".
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"ALPHA")), 1);
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"be")), 0);
    // Clearing the selection with -1 returns LB_ERR even though it works, so the next line checks
    // the result.
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_TRUE(Commands(list).empty()); // programmatic changes tell nobody
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);

    HWND sorted = Make(WC_LISTBOXW, LBS_SORT, u"", 200, 10, 100, 80, 8);
    // Added as pear, Apple, fig, the items must end up as Apple, fig, pear.
    Add(sorted, LB_ADDSTRING, {u"pear", u"Apple", u"fig"});
    EXPECT_EQ(ItemText(sorted, LB_GETTEXTLEN, LB_GETTEXT, 0), u"Apple");
    EXPECT_EQ(ItemText(sorted, LB_GETTEXTLEN, LB_GETTEXT, 2), u"pear");
}

TEST_F(Lists, ListBoxClicksKeysAndDoubleClicksNotify)
{
    // Three rows for five items, so that End has to scroll.
    HWND list = Make(WC_LISTBOXW, LBS_NOTIFY | WS_TABSTOP, u"", 10, 10, 150, 3 * Row());
    Add(list, LB_ADDSTRING, {u"a", u"b", u"c", u"d", u"e"});
    ClickAt(list, 5, Row() + 3);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetFocus(), list);
    ClickAt(list, 5, Row() + 3); // a double click
    // Selecting item 4 scrolls just far enough to show it: rows 2, 3 and 4 fill the list, so the
    // top index is 2.
    Key(VK_END);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 2);
    Key(VK_UP);
    // A typed letter jumps to the item that begins with it, here from 3 to 0.
    Type(u"a");
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    // In order: the focus and the selection from the first click, the double click, then End, Up
    // and the letter. The double click adds no LBN_SELCHANGE because its row was already selected.
    EXPECT_EQ(Commands(list), (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_DBLCLK, LBN_SELCHANGE, LBN_SELCHANGE,
                                                 LBN_SELCHANGE}));
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si) || !(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL));
}

TEST_F(Lists, DropDownListOpensAPopUpAndReportsTheChoice)
{
    HWND combo = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP, u"", 10, 10, 150, 24);
    Add(combo, CB_ADDSTRING, {u"red", u"green", u"blue"});
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_SETMINVISIBLE, 2, 0), TRUE);
    EXPECT_EQ(SendMessageW(combo, CB_GETMINVISIBLE, 0, 0), 2);
    // Zero is refused and the earlier 2 stays in force, as the height of the pop-up shows further
    // down.
    EXPECT_EQ(SendMessageW(combo, CB_SETMINVISIBLE, 0, 0), FALSE);
    ClickAt(combo, 20, 10);
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    // The open list holds the mouse capture, so this yields its window.
    HWND popup = GetCapture();
    ASSERT_NE(popup, nullptr);
    RECT pr;
    GetWindowRect(popup, &pr);
    RECT cr;
    GetWindowRect(combo, &cr);
    EXPECT_EQ(pr.top, cr.bottom);
    // The 2 added to the rows is a one-pixel border at the top and bottom; clicks inside the
    // pop-up add 1 to skip the top one.
    EXPECT_EQ(pr.bottom - pr.top, 2 * Row() + 2); // two rows visible
    // Choose the second row of the pop-up.
    driver_->Click(pr.left + 10, pr.top + 1 + Row() + 3);
    Pump();
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(combo), u"green");
    // The choice is reported before the list is closed: CBN_SELCHANGE, CBN_SELENDOK, then
    // CBN_CLOSEUP. CBN_SETFOCUS leads because the opening click also gave the combo the focus.
    EXPECT_EQ(Commands(combo),
              (std::vector<WORD>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    // Arrows and the wheel move the closed list's selection.
    Recorder::Get().Clear();
    Key(VK_DOWN);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    // A positive turn is upwards, so the selection goes from 2 back to 1.
    driver_->Wheel(WHEEL_DELTA);
    Pump();
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Commands(combo), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELCHANGE}));
    // A click outside the open list closes it without a choice; F4 opens it.
    Recorder::Get().Clear();
    Key(VK_F4);
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    // The point is clear of both the combo and its two-row list. The click still reaches the list
    // through the capture, and the parent gets CBN_SELENDCANCEL where a choice would send
    // CBN_SELENDOK.
    driver_->Click(cr.right + 200, cr.bottom + 200);
    Pump();
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Commands(combo), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Text(combo), u"");
}

TEST_F(Lists, DropDownComboEditsItsTextInAChildEdit)
{
    HWND combo = Make(WC_COMBOBOXW, CBS_DROPDOWN | CBS_HASSTRINGS, u"", 10, 10, 150, 24);
    Add(combo, CB_ADDSTRING, {u"one", u"two"});
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(Text(combo), u"two");
    SetFocus(combo);
    Pump();
    // Focus given to the combo is passed on to its child edit, which is how the test gets that
    // window.
    HWND edit = GetFocus();
    ASSERT_NE(edit, combo);
    EXPECT_EQ(GetParent(edit), combo);
    Recorder::Get().Clear();
    // End drops any selection, so "!" is appended and does not replace the text.
    Key(VK_END);
    Type(u"!");
    EXPECT_EQ(Text(combo), u"two!");
    // The child's own notifications reach the parent as the combo's, one CBN_EDITUPDATE and one
    // CBN_EDITCHANGE for the single key.
    EXPECT_EQ(Commands(combo), (std::vector<WORD>{CBN_EDITUPDATE, CBN_EDITCHANGE}));
}

TEST_F(Lists, SimpleComboShowsItsListBelowTheEdit)
{
    HWND combo = Make(WC_COMBOBOXW, CBS_SIMPLE | CBS_HASSTRINGS, u"", 10, 10, 150, 8 * Row());
    Add(combo, CB_ADDSTRING, {u"Alpha", u"Bravo", u"Charlie"});
    HWND edit = nullptr;
    HWND list = nullptr;
    // The class name tells the two children apart: "Edit" is the edit, and anything else is taken
    // as the list.
    for (HWND c = GetWindow(combo, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char16_t name[16] = {};
        GetClassNameW(c, name, 16);
        (std::u16string_view(name) == u"Edit" ? edit : list) = c;
    }
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
    RECT er, lr;
    GetWindowRect(edit, &er);
    GetWindowRect(list, &lr);
    EXPECT_EQ(lr.top, er.bottom);
    // A click in the list chooses; the edit shows the choice.
    Recorder::Get().Clear();
    RECT inside;
    GetClientRect(list, &inside);
    ClickAt(list, 10, Row() + Row() / 2);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(combo), u"Bravo");
    // With no list to close, a choice sends CBN_SELCHANGE alone, without the CBN_SELENDOK and
    // CBN_CLOSEUP of a drop-down.
    EXPECT_EQ(Commands(combo), (std::vector<WORD>{CBN_SELCHANGE}));
    // Typing picks the item the text begins, telling the parent of the edit only.
    SetFocus(edit);
    // With everything selected, the typing replaces "Bravo".
    SendMessageW(edit, EM_SETSEL, 0, -1);
    Recorder::Get().Clear();
    // "ch" begins "Charlie" when case is ignored, so item 2 is selected in the combo and in its
    // list. The edit keeps what was typed and is not completed.
    Type(u"ch");
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Text(combo), u"ch");
    for (WORD code : Commands(combo))
        EXPECT_NE(code, CBN_SELCHANGE);
    // The list is always shown: nothing drops down.
    EXPECT_TRUE(SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0));
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    // Item changes reach the shown list.
    SendMessageW(combo, CB_DELETESTRING, 0, 0);
    Add(combo, CB_ADDSTRING, {u"Delta", u"Echo"});
    // Three items less one plus two: Bravo, Charlie, Delta, Echo. Index 3 is therefore "Echo".
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 4);
    SendMessageW(combo, CB_SETCURSEL, 3, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(Text(combo), u"Echo");
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
}

// Rows of a drop-down list with separators among them; "" marks a separator.
HWND SeparatedCombo(HWND combo, const std::vector<const char16_t*>& rows)
{
    // Both messages append, a separator by way of index -1, so each row keeps its index from the
    // vector. Returning the combo lets a caller wrap this around Make.
    for (const char16_t* row : rows) {
        if (*row)
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        else
            SendMessageW(combo, CB_INSERTSEPARATOR, static_cast<WPARAM>(-1), 0);
    }
    return combo;
}

TEST_F(Lists, KeysAndTheWheelStepOverADropDownsSeparators)
{
    // One step on a fresh combo: select row "from", press the key or turn the wheel, and expect
    // the selection at "expected". Separators count in both indices.
    struct Case
    {
        std::vector<const char16_t*> rows;
        int from;
        BYTE key; // 0: the wheel, down when wheel is negative
        int wheel;
        int expected;
    };
    // The items are at 0, 2, 3 and 6, the separators at 1, 4 and 5. Down from 3 therefore has to
    // pass two separators in a row to reach 6, while Up from 0 and Down from 6 stay put.
    const std::vector<const char16_t*> two = {u"alpha", u"", u"beta", u"gamma", u"", u"", u"delta"};
    const Case cases[] = {
        {two, 0, VK_DOWN, 0, 2},
        {two, 2, VK_UP, 0, 0},
        {two, 3, VK_DOWN, 0, 6},
        {two, 6, VK_UP, 0, 3},
        {two, 3, VK_RIGHT, 0, 6},
        {two, 2, VK_LEFT, 0, 0},
        {two, 6, VK_HOME, 0, 0},
        {two, 0, VK_END, 0, 6},
        {two, 0, VK_UP, 0, 0},
        {two, 6, VK_DOWN, 0, 6},
        {two, 0, 0, -WHEEL_DELTA, 2},
        {two, 6, 0, WHEEL_DELTA, 3},
        // A separator at either end: the ends are the items next to it.
        {{u"", u"one", u"two", u""}, 1, VK_UP, 0, 1},
        {{u"", u"one", u"two", u""}, 1, VK_HOME, 0, 1},
        {{u"", u"one", u"two", u""}, 2, VK_END, 0, 2},
        {{u"", u"one", u"two", u""}, 2, VK_DOWN, 0, 2},
    };
    for (const Case& c : cases) {
        // Each case makes its own combo and destroys it at the end, so no selection carries over
        // to the next.
        HWND combo = SeparatedCombo(
            Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_TABSTOP, u"", 10, 10, 150, 24), c.rows);
        SetFocus(combo);
        ASSERT_EQ(SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(c.from), 0), c.from);
        if (c.key) {
            Key(c.key);
        } else {
            POINT p = OnScreen(combo, 20, 10);
            driver_->MoveMouse(p.x, p.y);
            driver_->Wheel(c.wheel);
            Pump();
        }
        // The text names the failing case. The key is cast to int because a BYTE would be printed
        // as a character.
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), c.expected)
            << "from " << c.from << " key " << int(c.key) << " wheel " << c.wheel;
        DestroyWindow(combo);
    }
}

TEST_F(Lists, ADropDownsSeparatorIsNeverTheSelection)
{
    HWND combo =
        SeparatedCombo(Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_TABSTOP, u"", 10, 10, 150, 24),
                       {u"alpha", u"", u"beta"});
    // A separator takes up an index and counts as an item, with empty text.
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ItemText(combo, CB_GETLBTEXTLEN, CB_GETLBTEXT, 1), u"");
    EXPECT_EQ(SendMessageW(combo, CB_INSERTSEPARATOR, 9, 0), CB_ERR);
    // Not by message, nor found by text.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    // Asking for the separator does more than fail: the selection on item 0 is dropped too, so the
    // next line finds none.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // The separator's text is empty, yet a search for empty text must not find it.
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"")), CB_ERR);
    EXPECT_EQ(Text(combo), u"");
    // Puts back the selection that the refused message dropped, so the pop-up opens with item 0
    // highlighted.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);

    // A press on the open list's separator does nothing: the list stays open,
    // the selection stays, the parent hears nothing.
    ClickAt(combo, 20, 10);
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    HWND popup = GetCapture();
    ASSERT_NE(popup, nullptr);
    RECT pr;
    GetWindowRect(popup, &pr);
    Recorder::Get().Clear();
    // One pixel of border, one full row, then half a row: the middle of row 1, the separator.
    driver_->Click(pr.left + 10, pr.top + 1 + Row() + Row() / 2);
    Pump();
    EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(IsWindow(popup));
    // The pop-up answers list box messages. Its own selection is checked apart from the combo's,
    // since the two could differ while the list is open.
    EXPECT_EQ(SendMessageW(popup, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Commands(combo), std::vector<WORD>{});
    // The pointer passing over it leaves the highlight where it was.
    driver_->MoveMouse(pr.left + 10, pr.top + 1 + Row() / 2);
    driver_->MoveMouse(pr.left + 10, pr.top + 1 + Row() + Row() / 2);
    Pump();
    EXPECT_EQ(SendMessageW(popup, LB_GETCURSEL, 0, 0), 0);
    // The item below it is chosen as any other.
    driver_->Click(pr.left + 10, pr.top + 1 + 2 * Row() + Row() / 2);
    Pump();
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Text(combo), u"beta");

    // A list box's separator is as unselectable.
    HWND list = Make(WC_LISTBOXW, LBS_NOTIFY, u"", 200, 10, 150, 6 * Row());
    Add(list, LB_ADDSTRING, {u"one"});
    // Index -1 appends, and the result is the separator's index, 1.
    EXPECT_EQ(SendMessageW(list, LB_INSERTSEPARATOR, static_cast<WPARAM>(-1), 0), 1);
    Add(list, LB_ADDSTRING, {u"two"});
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    Recorder::Get().Clear();
    ClickAt(list, 20, Row() + Row() / 2);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    for (WORD code : Commands(list))
        EXPECT_NE(code, LBN_SELCHANGE);
    // Key names no window, so this also shows that the click on the separator gave the list the
    // focus. Down then steps from 0 over 1 to 2.
    Key(VK_DOWN);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 1, 0), LB_ERR);
}

TEST_F(Lists, TheOpenListDrawsASeparatorAsALineAcrossItsRow)
{
    HWND combo =
        SeparatedCombo(Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_TABSTOP, u"", 10, 10, 150, 24),
                       {u"alpha", u"", u"beta"});
    // Selecting "beta" keeps the highlight off the separator's row, so that row should hold just
    // the window and line colours.
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    ClickAt(combo, 20, 10);
    HWND popup = GetCapture();
    ASSERT_NE(popup, nullptr);
    // Paints at once, so that the pixels read below are current.
    RedrawWindow(popup, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    int w = 0;
    int h = 0;
    std::vector<uint32_t> surface;
    ASSERT_TRUE(win32::WindowSurfaces::Read(popup, &w, &h, &surface));
    // Pixels lie row after row, w to a row. The mask drops the top byte so that only the colour is
    // compared.
    auto at = [&](int x, int y) { return surface[static_cast<size_t>(y) * static_cast<size_t>(w) + x] & 0xFFFFFF; };
    const uint32_t line = System(COLOR_BTNSHADOW);
    const uint32_t window = System(COLOR_WINDOW);
    // Were the two colours the same, the count of line pixels below would mean nothing.
    ASSERT_NE(line, window);
    ASSERT_EQ(h, 3 * Row() + 2);
    // Inside the one-pixel border: row 1 is window colour but for one line
    // across its middle, a little in from the sides.
    const int top = 1 + Row();
    for (int y = top; y < top + Row(); ++y) {
        int lineCount = 0;
        for (int x = 1; x < w - 1; ++x) {
            const uint32_t c = at(x, y);
            EXPECT_TRUE(c == line || c == window) << x << "," << y;
            lineCount += c == line ? 1 : 0;
        }
        // Only the row's middle scan line may hold the line, and it falls 4 pixels short of the
        // width between the borders. For a pop-up 150 wide that is 150 - 2 - 4 = 144 pixels; the
        // other scan lines must have none.
        EXPECT_EQ(lineCount, y == top + Row() / 2 ? w - 2 - 4 : 0) << "row line " << y - top;
    }
    // The text rows carry text, not the line: the selected one is highlighted.
    EXPECT_EQ(at(w - 4, 1 + 2 * Row() + Row() / 2), System(COLOR_HIGHLIGHT));
    // Near the right border the short text is already over, so the sample shows the row's
    // background.
    EXPECT_EQ(at(w - 4, 1 + Row() / 2), window);
}

} // namespace

namespace {

class MultiLists : public Lists
{
protected:
    // The list is eight rows high for six items, so nothing scrolls and an item's index is also
    // its visible row. It is not given the focus: tests that press keys click in it first.
    HWND Multi(DWORD style)
    {
        HWND list = Make(WC_LISTBOXW, LBS_NOTIFY | style, u"", 10, 10, 150, 8 * Row());
        Add(list, LB_ADDSTRING, {u"a", u"b", u"c", u"d", u"e", u"f"});
        Recorder::Get().Clear();
        return list;
    }
    // Sixteen places are more than the six items need, so the message can return the whole
    // selection, and its result must agree with LB_GETSELCOUNT. A negative result becomes an empty
    // vector.
    static std::vector<int> Selected(HWND list)
    {
        std::vector<int> items(16, -1);
        const LRESULT n = SendMessageW(list, LB_GETSELITEMS, items.size(), reinterpret_cast<LPARAM>(items.data()));
        EXPECT_EQ(n, SendMessageW(list, LB_GETSELCOUNT, 0, 0));
        items.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return items;
    }
    // Counts everything since the recorder was last cleared and clears nothing itself, so a caller
    // that wants one step's share must subtract the count before it.
    size_t SelChanges(HWND list)
    {
        size_t n = 0;
        for (WORD code : Commands(list))
            n += code == LBN_SELCHANGE ? 1 : 0;
        return n;
    }
    // The modifiers have to be down while the click is handled, so they are pressed before it and
    // released after it.
    void ClickRow(HWND list, int row, bool shift = false, bool control = false)
    {
        if (shift)
            driver_->PressKey(VK_SHIFT);
        if (control)
            driver_->PressKey(VK_CONTROL);
        ClickAt(list, 20, row * Row() + Row() / 2);
        if (control)
            driver_->ReleaseKey(VK_CONTROL);
        if (shift)
            driver_->ReleaseKey(VK_SHIFT);
        Pump();
    }
};

TEST_F(MultiLists, ExtendedSelectionFollowsShiftAndCtrl)
{
    HWND list = Multi(LBS_EXTENDEDSEL);
    // One click or key press, with the selection and caret expected after it.
    struct Step
    {
        const char* what;
        int row; // a click on the row, or -1 for the key
        BYTE key;
        bool shift;
        bool control;
        std::vector<int> selected;
        int caret;
    };
    // The steps run on one list, so each expectation builds on the one before and the order
    // matters. For example, ctrl+click on 4 moves the anchor there, so ctrl+shift+click on 5 adds
    // 4 to 5 to what is selected. Later, the plain Down sets the anchor at 3, which is why
    // shift+home selects 0 to 3.
    const Step steps[] = {
        {"a click selects one", 1, 0, false, false, {1}, 1},
        {"shift+click: the range from the anchor", 3, 0, true, false, {1, 2, 3}, 3},
        {"shift+click above the anchor: the range turns", 0, 0, true, false, {0, 1}, 0},
        {"ctrl+click adds one and moves the anchor", 4, 0, false, true, {0, 1, 4}, 4},
        {"ctrl+shift+click adds the range to what is there", 5, 0, true, true, {0, 1, 4, 5}, 5},
        {"ctrl+click takes one away", 0, 0, false, true, {1, 4, 5}, 0},
        {"a plain click starts over", 2, 0, false, false, {2}, 2},
        {"down moves the selection", -1, VK_DOWN, false, false, {3}, 3},
        {"shift+down stretches it", -1, VK_DOWN, true, false, {3, 4}, 4},
        {"shift+home to the top", -1, VK_HOME, true, false, {0, 1, 2, 3}, 0},
        {"ctrl+down moves the caret only", -1, VK_DOWN, false, true, {0, 1, 2, 3}, 1},
        {"ctrl+space toggles the caret's item", -1, VK_SPACE, false, true, {0, 2, 3}, 1},
        {"end selects the last alone", -1, VK_END, false, false, {5}, 5},
    };
    size_t changes = 0;
    for (const Step& s : steps) {
        if (s.row >= 0)
            ClickRow(list, s.row, s.shift, s.control);
        else
            Key(s.key, s.shift, s.control);
        EXPECT_EQ(Selected(list), s.selected) << s.what;
        EXPECT_EQ(SendMessageW(list, LB_GETCARETINDEX, 0, 0), s.caret) << s.what;
        // In such a list LB_GETCURSEL gives the caret's item even when that item is not selected,
        // as after the ctrl+click that takes 0 away.
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), s.caret) << s.what;
        // Each step that changed the selection told the parent once.
        const size_t now = SelChanges(list);
        // Ctrl+Down is the one step that leaves the selection alone, so it must send nothing.
        EXPECT_EQ(now - changes, s.key == VK_DOWN && s.control ? 0u : 1u) << s.what;
        changes = now;
    }
}

TEST_F(MultiLists, DraggingStretchesTheRangeFromThePress)
{
    HWND list = Multi(LBS_EXTENDEDSEL);
    // The pointer jumps from row 1 to row 4 in one move, so rows 2 and 3 are selected through the
    // range and not by being passed over.
    const POINT from = OnScreen(list, 20, 1 * Row() + Row() / 2);
    const POINT to = OnScreen(list, 20, 4 * Row() + Row() / 2);
    driver_->MoveMouse(from.x, from.y);
    driver_->PressButton();
    Pump();
    driver_->MoveMouse(to.x, to.y);
    Pump();
    driver_->ReleaseButton();
    Pump();
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(MultiLists, MultipleSelectionTogglesByClickAndSpace)
{
    HWND list = Multi(LBS_MULTIPLESEL);
    ClickRow(list, 1);
    ClickRow(list, 3);
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 3}));
    ClickRow(list, 1);
    EXPECT_EQ(Selected(list), (std::vector<int>{3}));
    // The last click left the caret on 1 although it deselected that item, so Down takes it to 2.
    Key(VK_DOWN); // the caret moves, the selection stays
    EXPECT_EQ(Selected(list), (std::vector<int>{3}));
    EXPECT_EQ(SendMessageW(list, LB_GETCARETINDEX, 0, 0), 2);
    Key(VK_SPACE);
    EXPECT_EQ(Selected(list), (std::vector<int>{2, 3}));
    // Three clicks and one Space each changed the selection; Down did not.
    EXPECT_EQ(SelChanges(list), 4u);
    // Every selected row is highlighted, the others not.
    Capture();
    POINT origin{0, 0};
    // The colours are counted in the parent's coordinates, so the list's origin is converted
    // first.
    MapWindowPoints(list, parent, &origin, 1);
    for (int row = 0; row < 6; ++row) {
        // A thin strip near the top of the row and well to the right of its single letter, so the
        // background decides the count.
        const RECT band{origin.x + 60, origin.y + row * Row() + 2, origin.x + 100, origin.y + row * Row() + 4};
        EXPECT_EQ(Count(band, System(COLOR_HIGHLIGHT)) > 0, row == 2 || row == 3) << row;
    }
}

TEST_F(MultiLists, SelectionMessagesAndTheirRefusalsInSingleLists)
{
    HWND list = Multi(LBS_EXTENDEDSEL);
    // The index goes in lParam and the new state in wParam. Success is 0, so the results are
    // compared with 0 and not tested for truth.
    EXPECT_EQ(SendMessageW(list, LB_SETSEL, TRUE, 2), 0);
    EXPECT_EQ(SendMessageW(list, LB_SETSEL, TRUE, 4), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETSEL, 4, 0), 1);
    EXPECT_EQ(SendMessageW(list, LB_GETSEL, 3, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_SETSEL, TRUE, 9), LB_ERR);
    // LB_SETCURSEL is for single-selection lists. Its refusal leaves the selection at 2 and 4.
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 1, 0), LB_ERR);
    EXPECT_EQ(Selected(list), (std::vector<int>{2, 4}));
    // Adds 0 and 1 to the selection without clearing 2 and 4.
    SendMessageW(list, LB_SELITEMRANGE, TRUE, MAKELPARAM(0, 1));
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2, 4}));
    // A first index above the last deselects the range: 4 down to 1 is cleared and 0 is left.
    SendMessageW(list, LB_SELITEMRANGEEX, 4, 1); // backwards: clears
    EXPECT_EQ(Selected(list), (std::vector<int>{0}));
    // An index of -1 means every item, so all six are selected.
    SendMessageW(list, LB_SETSEL, TRUE, static_cast<LPARAM>(-1));
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 6);
    std::vector<int> two(2, -1);
    // The buffer size caps the answer: six items are selected, but just the first two indices are
    // written.
    EXPECT_EQ(SendMessageW(list, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(two.data())), 2);
    EXPECT_EQ(two, (std::vector<int>{0, 1}));
    // The selection follows its items through deletions.
    SendMessageW(list, LB_SETSEL, FALSE, static_cast<LPARAM>(-1));
    // With "d" alone selected at 3, deleting item 0 must bring the selection to 2.
    SendMessageW(list, LB_SETSEL, TRUE, 3);
    SendMessageW(list, LB_DELETESTRING, 0, 0);
    EXPECT_EQ(Selected(list), (std::vector<int>{2}));
    EXPECT_EQ(SelChanges(list), 0u); // programmatic changes tell nobody
    // A single-selection list has none of this.
    HWND single = Make(WC_LISTBOXW, 0, u"", 200, 10, 100, 80, 8);
    Add(single, LB_ADDSTRING, {u"x", u"y"});
    // LB_ERR tells a list without multiple selection from one where nothing is selected, which
    // would answer 0.
    EXPECT_EQ(SendMessageW(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(single, LB_SETSEL, TRUE, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(single, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(two.data())), LB_ERR);
}

} // namespace
