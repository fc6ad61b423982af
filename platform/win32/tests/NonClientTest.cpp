// The non-client layout: which part of a window a point falls on, and the
// client area that is left, for the frames, captions, menu bars and scroll
// bars windows can have.

#include <gtest/gtest.h>

#include "NonClientLayout.h"
#include "Win32TestSupport.h"

using namespace win32test;
using win32::NonClientLayout;

namespace {

// Gives the thickness a frame takes from one side of a window. The tests run from the thickest
// frame down, because the styles contain each other: WS_OVERLAPPEDWINDOW includes WS_THICKFRAME
// and WS_CAPTION, and WS_CAPTION is WS_BORDER together with WS_DLGFRAME. Asking for WS_BORDER
// first would give every captioned window the thin line.
int Border(DWORD style)
{
    if (style & WS_THICKFRAME)
        return GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
    if (style & WS_DLGFRAME)
        return GetSystemMetrics(SM_CXFIXEDFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
    return (style & WS_BORDER) ? GetSystemMetrics(SM_CXBORDER) : 0;
}

// One row of the hit-test table: a window described by its style and menu flag, a point in it, and
// the code the layout must answer.
struct HitCase
{
    const char* what;
    DWORD style;
    bool menu;
    // The point, from the named corner of the window (negative: from the right or bottom).
    int x;
    // Follows the same sign rule as x, but from the top or, when negative, from the bottom.
    int y;
    LRESULT expected;
};

} // namespace

TEST(NonClientLayoutTest, PointsLandOnTheDrawnParts)
{
    const int cap = GetSystemMetrics(SM_CYCAPTION);
    const int menu = GetSystemMetrics(SM_CYMENU);
    const int button = GetSystemMetrics(SM_CXSIZE);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // Two frame widths are needed because the table mixes sizable windows (b) with fixed ones (d),
    // and a point must be offset by the frame its own row has.
    const int b = Border(WS_OVERLAPPEDWINDOW);
    const int d = Border(WS_CAPTION | WS_SYSMENU);
    const DWORD scrolled = WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL;
    // Points are built from the system metrics, so the rows hold for whatever sizes those report.
    // The close box is aimed at half a button in from the frame, the maximise box one button
    // further and the minimise box two. The row at (1, b + 2) lies below the top frame yet still
    // expects HTTOPLEFT: a corner reaches further along the side than the frame is thick.
    const HitCase cases[] = {
        {"outside", WS_OVERLAPPEDWINDOW, false, 400, 10, HTNOWHERE},
        {"client", WS_OVERLAPPEDWINDOW, false, 200, 150, HTCLIENT},
        {"caption", WS_OVERLAPPEDWINDOW, false, 150, b + cap / 2, HTCAPTION},
        {"close box", WS_OVERLAPPEDWINDOW, false, -(b + button / 2), b + cap / 2, HTCLOSE},
        {"maximise box", WS_OVERLAPPEDWINDOW, false, -(b + button + button / 2), b + cap / 2, HTMAXBUTTON},
        {"minimise box", WS_OVERLAPPEDWINDOW, false, -(b + 2 * button + button / 2), b + cap / 2, HTMINBUTTON},
        {"no boxes without a system menu", WS_CAPTION | WS_THICKFRAME, false, -(b + button / 2), b + cap / 2,
         HTCAPTION},
        {"left edge", WS_OVERLAPPEDWINDOW, false, 1, 150, HTLEFT},
        {"right edge", WS_OVERLAPPEDWINDOW, false, -2, 150, HTRIGHT},
        {"top edge", WS_OVERLAPPEDWINDOW, false, 150, 1, HTTOP},
        {"bottom edge", WS_OVERLAPPEDWINDOW, false, 150, -2, HTBOTTOM},
        {"top-left corner", WS_OVERLAPPEDWINDOW, false, 1, 1, HTTOPLEFT},
        {"top-left corner along the side", WS_OVERLAPPEDWINDOW, false, 1, b + 2, HTTOPLEFT},
        {"bottom-right corner", WS_OVERLAPPEDWINDOW, false, -1, -1, HTBOTTOMRIGHT},
        {"fixed frame is a border", WS_CAPTION | WS_SYSMENU, false, 1, 150, HTBORDER},
        {"fixed frame caption", WS_CAPTION | WS_SYSMENU, false, 100, d + cap / 2, HTCAPTION},
        {"menu bar", WS_OVERLAPPEDWINDOW, true, 100, b + cap + menu / 2, HTMENU},
        {"client under the menu bar", WS_OVERLAPPEDWINDOW, true, 100, b + cap + menu + 2, HTCLIENT},
        {"vertical bar", scrolled, false, -(b + bar / 2), 150, HTVSCROLL},
        {"horizontal bar", scrolled, false, 150, -(b + bar / 2), HTHSCROLL},
        {"size box of a sizable window", scrolled, false, -(b + bar / 2), -(b + bar / 2), HTBOTTOMRIGHT},
        {"size box of a fixed window", WS_CAPTION | WS_VSCROLL | WS_HSCROLL, false, -(d + bar / 2), -(d + bar / 2),
         HTSIZE},
        {"bare pop-up", WS_POPUP, false, 0, 0, HTCLIENT},
    };
    constexpr int kWidth = 400, kHeight = 300;
    for (const HitCase& c : cases) {
        const NonClientLayout l = NonClientLayout::Of(c.style, 0, c.menu, kWidth, kHeight);
        // Turns a negative offset into a distance from the far edge: -2 becomes x = 398 or y =
        // 298. Zero counts as the near edge, so the row for a point just outside has to spell out
        // x = 400, the first column past the window.
        const POINT p{c.x < 0 ? kWidth + c.x : c.x, c.y < 0 ? kHeight + c.y : c.y};
        EXPECT_EQ(l.HitTest(p), c.expected) << c.what << " at " << p.x << "," << p.y;
    }
}

// Checks the rectangles themselves instead of hit codes, first with all the parts present and then
// for windows where some part has no room or no right to be there.
TEST(NonClientLayoutTest, TheClientAreaIsWhatThePartsLeave)
{
    const int cap = GetSystemMetrics(SM_CYCAPTION);
    const int menu = GetSystemMetrics(SM_CYMENU);
    const int vbar = GetSystemMetrics(SM_CXVSCROLL);
    const int hbar = GetSystemMetrics(SM_CYHSCROLL);
    const int b = Border(WS_OVERLAPPEDWINDOW);
    NonClientLayout l = NonClientLayout::Of(WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 0, true, 400, 300);
    EXPECT_EQ(l.client.left, b);
    EXPECT_EQ(l.client.top, b + cap + menu);
    // Each bar is taken off inside the frame, so the right side loses the frame and the vertical
    // bar. With a frame of 4 and a bar of 17, for instance, the client area would end at 400 - 4 -
    // 17 = 379.
    EXPECT_EQ(l.client.right, 400 - b - vbar);
    EXPECT_EQ(l.client.bottom, 300 - b - hbar);
    EXPECT_EQ(l.menuBar.top, b + cap);
    // The menu bar spans the full width between the frames; the vertical bar does not shorten it.
    EXPECT_EQ(l.menuBar.right, 400 - b);
    EXPECT_EQ(l.vScroll.bottom, l.hScroll.top) << "the size box takes the corner";
    EXPECT_EQ(l.sizeBox.left, l.vScroll.left);
    // A child window never shows a menu bar, whatever its id says.
    l = NonClientLayout::Of(WS_CHILD | WS_BORDER, 0, true, 100, 50);
    EXPECT_EQ(l.menuBar.bottom - l.menuBar.top, 0);
    // WS_BORDER alone gives a one-pixel line, and the refused menu adds no height, so the client
    // area starts at row 1.
    EXPECT_EQ(l.client.top, 1);
    // Bars that do not fit are left out rather than overlapping.
    l = NonClientLayout::Of(WS_CHILD | WS_VSCROLL, 0, false, vbar - 1, 50);
    // The window is one pixel narrower than the bar, which is the largest width at which it must
    // be dropped. The client area then keeps the whole width.
    EXPECT_EQ(l.vScroll.right - l.vScroll.left, 0);
    EXPECT_EQ(l.client.right, vbar - 1);
    // Too small for its frame: the client area is empty, never inverted.
    l = NonClientLayout::Of(WS_OVERLAPPEDWINDOW, 0, true, 10, 10);
    // Equality is allowed: a 10 by 10 window has no room left, and an empty rectangle is the
    // wanted answer.
    EXPECT_LE(l.client.left, l.client.right);
    EXPECT_LE(l.client.top, l.client.bottom);
}

// Creates a real window and compares what the window calls report with a layout computed from the
// same style and size.
TEST_F(Win32Test, WindowsHitTestAndSizeThroughTheLayout)
{
    HWND top = TopLevel(50, 40, 400, 300, WS_OVERLAPPEDWINDOW | WS_VSCROLL);
    ASSERT_NE(top, nullptr);
    RECT wr, cr;
    GetWindowRect(top, &wr);
    GetClientRect(top, &cr);
    const NonClientLayout l = NonClientLayout::Of(WS_OVERLAPPEDWINDOW | WS_VSCROLL, 0, false, 400, 300);
    // GetClientRect puts the origin at 0,0, so its right and bottom are sizes and are compared
    // with differences of the layout's edges.
    EXPECT_EQ(cr.right, l.client.right - l.client.left) << "the vertical bar narrows the client area";
    EXPECT_EQ(cr.bottom, l.client.bottom - l.client.top);
    // WM_NCHITTEST takes screen coordinates while the layout counts from the window's corner, so
    // the window's position is added.
    const POINT bar{wr.left + (l.vScroll.left + l.vScroll.right) / 2, wr.top + 150};
    EXPECT_EQ(SendMessageW(top, WM_NCHITTEST, 0, MAKELPARAM(bar.x, bar.y)), HTVSCROLL);
    // Giving the window a menu adds the bar and takes its height from the client area.
    HMENU menu = CreateMenu();
    AppendMenuW(menu, MF_STRING, 7, u"&File");
    ASSERT_TRUE(SetMenu(top, menu));
    RECT withMenu;
    GetClientRect(top, &withMenu);
    EXPECT_EQ(withMenu.bottom, cr.bottom - GetSystemMetrics(SM_CYMENU));
    // The layout l was computed without a menu, so its caption still ends where the menu bar now
    // begins; half a menu height further down is the middle of the bar.
    const POINT onMenu{wr.left + 100, wr.top + l.caption.bottom + GetSystemMetrics(SM_CYMENU) / 2};
    EXPECT_EQ(SendMessageW(top, WM_NCHITTEST, 0, MAKELPARAM(onMenu.x, onMenu.y)), HTMENU);
    // Detaching the menu leaves it to the caller, who then destroys it.
    SetMenu(top, nullptr);
    DestroyMenu(menu);
}
