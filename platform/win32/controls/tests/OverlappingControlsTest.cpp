#include <gtest/gtest.h>

#include <initializer_list>

#include "ControlTestSupport.h"
#include "internal/ControlSupport.h"

using controltest::ControlTest;
using win32test::Pump;
using win32test::Recorder;

namespace {

class Overlapping : public ControlTest
{
};

// Controls laid over a group box or a tab control made before them lie below
// it (children are made bottom-most): the clicks on them must still be theirs.
TEST_F(Overlapping, ARadioInsideAGroupBoxMadeBeforeItTakesItsClicks)
{
    HWND group = Make(WC_BUTTONW, BS_GROUPBOX, u"Speed", 10, 10, 220, 110, 20);
    HWND slow = Make(WC_BUTTONW, BS_AUTORADIOBUTTON | WS_GROUP, u"Slow", 20, 30, 120, 20, 21);
    HWND fast = Make(WC_BUTTONW, BS_AUTORADIOBUTTON, u"Fast", 20, 60, 120, 20, 22);
    ASSERT_NE(group, nullptr);
    struct Case
    {
        HWND click;
        HWND checked;
        HWND unchecked;
    };
    for (const Case& c : {Case{fast, fast, slow}, Case{slow, slow, fast}}) {
        Recorder::Get().Clear();
        ClickAt(c.click, 8, 10);
        EXPECT_EQ(SendMessageW(c.checked, BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(SendMessageW(c.unchecked, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        EXPECT_EQ(Commands(c.click), std::vector<WORD>{BN_CLICKED});
        EXPECT_EQ(GetFocus(), c.click);
    }
    // The group box's own area still passes clicks to the parent.
    Recorder::Get().Clear();
    ClickAt(group, 200, 90);
    EXPECT_EQ(Recorder::Get().Of({WM_LBUTTONDOWN}, parent).size(), 1u);
    EXPECT_TRUE(Commands(slow).empty());
    EXPECT_TRUE(Commands(fast).empty());
}

TEST_F(Overlapping, ControlsOnATabPageMadeAfterTheTabsTakeClicksAndFocus)
{
    HWND tabs = Make(WC_TABCONTROLW, 0, u"", 10, 10, 300, 200, 30);
    for (const char16_t* title : {u"General", u"Display"}) {
        TCITEMW item{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(title), 0, 0, 0};
        SendMessageW(tabs, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
    }
    RECT page{10, 10, 310, 210};
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    HWND edit = Make(WC_EDITW, WS_BORDER, u"", page.left + 10, page.top + 10, 150, 24, 31);
    HWND check = Make(WC_BUTTONW, BS_AUTOCHECKBOX, u"Shadows", page.left + 10, page.top + 50, 150, 20, 32);
    ClickAt(edit, 5, 5);
    EXPECT_EQ(GetFocus(), edit);
    Type(u"abc");
    EXPECT_EQ(Text(edit), u"abc");
    ClickAt(check, 6, 10);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    // The tabs themselves still answer: a click on the second one chooses it.
    RECT second{};
    ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
    EXPECT_EQ(SendMessageW(tabs, WM_NCHITTEST, 0,
                           MAKELPARAM(OnScreen(tabs, second.left + 3, second.top + 3).x,
                                      OnScreen(tabs, second.left + 3, second.top + 3).y)),
              HTCLIENT);
    const POINT pagePoint = OnScreen(tabs, 250, 150);
    EXPECT_EQ(SendMessageW(tabs, WM_NCHITTEST, 0, MAKELPARAM(pagePoint.x, pagePoint.y)), HTTRANSPARENT);
    ClickAt(tabs, second.left + 3, second.top + 3);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetFocus(), tabs);
}

// WS_VSCROLL on a combo box is its list's: the field shows no scroll bar.
TEST_F(Overlapping, AComboBoxScrollBarStyleBelongsToItsList)
{
    struct Case
    {
        const char* what;
        DWORD style;
    };
    const Case cases[] = {
        {"drop-down list", CBS_DROPDOWNLIST},
        {"drop-down", CBS_DROPDOWN},
        {"simple", CBS_SIMPLE},
    };
    int id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND combo = Make(WC_COMBOBOXW, c.style | CBS_HASSTRINGS | WS_VSCROLL, u"", 10, 250, 150,
                          c.style == CBS_SIMPLE ? 100 : 24, id++);
        ASSERT_NE(combo, nullptr);
        RECT client{};
        GetClientRect(combo, &client);
        EXPECT_EQ(client.right, 150) << "no room is kept for a scroll bar beside the field";
        EXPECT_FALSE(GetWindowLongW(combo, GWL_STYLE) & WS_VSCROLL);
        DestroyWindow(combo);
    }
    // The drop-down list's pop-up still scrolls when its items do not fit.
    HWND combo = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL, u"", 10, 250, 150, 24, id);
    SendMessageW(combo, CB_SETMINVISIBLE, 3, 0);
    for (const char16_t* item : {u"a", u"b", u"c", u"d", u"e", u"f"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    HWND list = GetCapture();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    Pump();
    // The field looks just as one made without the style.
    HWND plain = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_HASSTRINGS, u"", 200, 250, 150, 24, id + 1);
    for (HWND h : {combo, plain}) {
        const LRESULT at = SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Medium"));
        SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    Capture();
    int differing = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 150; ++x)
            differing += At(10 + x, 250 + y) != At(200 + x, 250 + y) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
}

} // namespace

namespace {

TEST_F(Overlapping, TabsNeverPaintOverTheControlsOnTheirPage)
{
    HWND tabs = Make(WC_TABCONTROLW, 0, u"", 10, 10, 300, 200, 50);
    TCITEMW item{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(u"General"), 0, 0, 0};
    SendMessageW(tabs, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    HWND edit = Make(WC_EDITW, WS_BORDER, u"", 40, 60, 150, 24, 51);
    ASSERT_NE(edit, nullptr);
    Capture();
    // The edit's one-pixel frame and white inside, not the tabs' face, after the tabs have painted.
    const uint32_t face = System(COLOR_BTNFACE);
    const uint32_t frame = At(40, 60 + 12);
    EXPECT_EQ(frame, System(COLOR_WINDOWFRAME));
    EXPECT_EQ(At(40 + 75, 60), frame) << "the top edge too";
    EXPECT_EQ(At(40 + 75, 60 + 12), System(COLOR_WINDOW));
    // The tabs themselves still paint around them.
    EXPECT_EQ(At(200, 150), face);
    InvalidateRect(tabs, nullptr, FALSE);
    UpdateWindow(tabs);
    Capture();
    EXPECT_EQ(At(40, 60 + 12), frame);
}

} // namespace
