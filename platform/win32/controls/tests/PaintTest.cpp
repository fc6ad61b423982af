/*
 * Checks the pixels that check boxes, edits, progress bars and list boxes draw. A test makes its
 * controls at known places in the parent, sets their state by messages and calls Capture, then
 * reads the picture with At and Count in the parent's coordinates. After a change of state it
 * captures again before looking.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ControlTestSupport.h"
#include "Win32Gdi.h"
#include "internal/ControlSupport.h"

using controltest::ControlTest;
using win32test::Pump;

namespace {

class Painting : public ControlTest
{};

TEST_F(Painting, ACheckedBoxShowsItsTickAndAnUncheckedOneNone)
{
    HWND on = Make(WC_BUTTONW, BS_AUTOCHECKBOX, u"On", 10, 10, 100, 20);
    Make(WC_BUTTONW, BS_AUTOCHECKBOX, u"Off", 10, 40, 100, 20);
    SendMessageW(on, BM_SETCHECK, BST_CHECKED, 0);
    Capture();
    // The 13-pixel box sits at the left, centred vertically.
    const RECT onBox{10 + 2, 10 + 3 + 2, 10 + 11, 10 + 3 + 11};
    // Both rectangles stay 2 pixels inside the box, which leaves 9 x 9 = 81 pixels; the 40 asked
    // for below is about half of them.
    const RECT offBox{10 + 2, 40 + 3 + 2, 10 + 11, 40 + 3 + 11};
    EXPECT_GT(Count(onBox, System(COLOR_WINDOWTEXT)), 10);
    EXPECT_EQ(Count(offBox, System(COLOR_WINDOWTEXT)), 0);
    EXPECT_GT(Count(offBox, System(COLOR_WINDOW)), 40);
}

TEST_F(Painting, AnEditShowsItsSelectionInTheHighlightAndItsCaretWhereItSaysItIs)
{
    HWND edit = Make(WC_EDITW, ES_AUTOHSCROLL, u"hello world", 10, 10, 200, 24);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, 5);
    Capture();
    const int x0 = 10 + LOWORD(SendMessageW(edit, EM_POSFROMCHAR, 0, 0));
    const int x5 = 10 + LOWORD(SendMessageW(edit, EM_POSFROMCHAR, 5, 0));
    const int lh = win32::controls::LineHeight(nullptr);
    const RECT band{x0, 12, x5, 12 + lh};
    // The letters cover part of the band in another colour, so only half of it must be highlight.
    const int area = (x5 - x0) * lh;
    EXPECT_GT(Count(band, System(COLOR_HIGHLIGHT)), area / 2);
    const RECT after{x5 + 2, 12, x5 + 30, 12 + lh};
    EXPECT_EQ(Count(after, System(COLOR_HIGHLIGHT)), 0);

    // An empty selection leaves just the caret, one pixel wide and a full line high.
    SendMessageW(edit, EM_SETSEL, 3, 3);
    Capture();
    const int x3 = 10 + LOWORD(SendMessageW(edit, EM_POSFROMCHAR, 3, 0));
    const RECT caret{x3, 12, x3 + 1, 12 + lh};
    EXPECT_EQ(Count(caret, System(COLOR_WINDOWTEXT)), lh);
    EXPECT_EQ(Count(band, System(COLOR_HIGHLIGHT)), 0);
}

TEST_F(Painting, ProgressFillsUpToItsPositionAndAListHighlightsItsSelection)
{
    HWND bar = Make(PROGRESS_CLASSW, 0, u"", 10, 10, 202, 20);
    SendMessageW(bar, PBM_SETPOS, 50, 0);
    HWND list = Make(WC_LISTBOXW, 0, u"", 10, 50, 100, 80);
    for (const char16_t* item : {u"one", u"two", u"three"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    Capture();
    // Inside one-pixel edges, 200 pixels stand for the default range 0 to 100: position 50 fills
    // offsets 0 to 99, and offset 101 is bare.
    EXPECT_EQ(At(10 + 1 + 40, 20), System(COLOR_HIGHLIGHT));
    EXPECT_EQ(At(10 + 1 + 99, 20), System(COLOR_HIGHLIGHT));
    EXPECT_EQ(At(10 + 1 + 101, 20), System(COLOR_BTNFACE));
    const int row = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(At(10 + 95, 50 + row + row / 2), System(COLOR_HIGHLIGHT));
    EXPECT_EQ(At(10 + 95, 50 + row / 2), System(COLOR_WINDOW));
}

} // namespace
