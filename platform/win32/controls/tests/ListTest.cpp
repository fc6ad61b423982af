#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "internal/ControlSupport.h"

using controltest::ControlTest;
using win32test::Pump;
using win32test::Recorder;

namespace {

// The item height of the controls' system font.
int Row()
{
    return win32::controls::LineHeight(nullptr);
}

class Lists : public ControlTest
{
protected:
    static void Add(HWND hwnd, UINT msg, std::initializer_list<const char16_t*> items)
    {
        for (const char16_t* item : items)
            SendMessageW(hwnd, msg, 0, reinterpret_cast<LPARAM>(item));
    }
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
    EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"beta")), 1);
    EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(u"x")), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ItemText(list, LB_GETTEXTLEN, LB_GETTEXT, 1), u"beta");
    EXPECT_EQ(SendMessageW(list, LB_SETITEMDATA, 2, 42), TRUE);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 42);
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"ALPHA")), 1);
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"be")), 0);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_TRUE(Commands(list).empty()); // programmatic changes tell nobody
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);

    HWND sorted = Make(WC_LISTBOXW, LBS_SORT, u"", 200, 10, 100, 80, 8);
    Add(sorted, LB_ADDSTRING, {u"pear", u"Apple", u"fig"});
    EXPECT_EQ(ItemText(sorted, LB_GETTEXTLEN, LB_GETTEXT, 0), u"Apple");
    EXPECT_EQ(ItemText(sorted, LB_GETTEXTLEN, LB_GETTEXT, 2), u"pear");
}

TEST_F(Lists, ListBoxClicksKeysAndDoubleClicksNotify)
{
    HWND list = Make(WC_LISTBOXW, LBS_NOTIFY | WS_TABSTOP, u"", 10, 10, 150, 3 * Row());
    Add(list, LB_ADDSTRING, {u"a", u"b", u"c", u"d", u"e"});
    ClickAt(list, 5, Row() + 3);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetFocus(), list);
    ClickAt(list, 5, Row() + 3); // a double click
    Key(VK_END);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 2);
    Key(VK_UP);
    Type(u"a");
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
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
    EXPECT_EQ(SendMessageW(combo, CB_SETMINVISIBLE, 0, 0), FALSE);
    ClickAt(combo, 20, 10);
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    HWND popup = GetCapture();
    ASSERT_NE(popup, nullptr);
    RECT pr;
    GetWindowRect(popup, &pr);
    RECT cr;
    GetWindowRect(combo, &cr);
    EXPECT_EQ(pr.top, cr.bottom);
    EXPECT_EQ(pr.bottom - pr.top, 2 * Row() + 2); // two rows visible
    // Choose the second row of the pop-up.
    driver_->Click(pr.left + 10, pr.top + 1 + Row() + 3);
    Pump();
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(combo), u"green");
    EXPECT_EQ(Commands(combo),
              (std::vector<WORD>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    // Arrows and the wheel move the closed list's selection.
    Recorder::Get().Clear();
    Key(VK_DOWN);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    driver_->Wheel(WHEEL_DELTA);
    Pump();
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Commands(combo), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELCHANGE}));
    // A click outside the open list closes it without a choice; F4 opens it.
    Recorder::Get().Clear();
    Key(VK_F4);
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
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
    HWND edit = GetFocus();
    ASSERT_NE(edit, combo);
    EXPECT_EQ(GetParent(edit), combo);
    Recorder::Get().Clear();
    Key(VK_END);
    Type(u"!");
    EXPECT_EQ(Text(combo), u"two!");
    EXPECT_EQ(Commands(combo), (std::vector<WORD>{CBN_EDITUPDATE, CBN_EDITCHANGE}));
}

} // namespace
