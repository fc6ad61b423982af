// The non-client layout from the window's styles and the system metrics.

#include "NonClientLayout.h"

#include <algorithm>

#include "DisplayDriver.h"
#include "Win32.h"
#include "WindowManager.h"

namespace win32 {

namespace {

// Right and bottom edges are exclusive, so neighbouring parts never both claim a point, and an
// empty rectangle contains none.
bool Inside(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Cuts a band of the given size off a side of r (never past its other side).
RECT CutTop(RECT* r, int size)
{
    // With top 0, bottom 10 and size 23 the band is 0..10 and r is left empty; a negative size
    // cuts nothing.
    const int bottom = std::min(r->bottom, r->top + std::max(size, 0));
    RECT band{r->left, r->top, r->right, bottom};
    r->top = bottom;
    return band;
}

RECT CutRight(RECT* r, int size)
{
    const int left = std::max(r->left, r->right - std::max(size, 0));
    RECT band{left, r->top, r->right, r->bottom};
    r->right = left;
    return band;
}

RECT CutBottom(RECT* r, int size)
{
    const int top = std::max(r->top, r->bottom - std::max(size, 0));
    RECT band{r->left, top, r->right, r->bottom};
    r->bottom = top;
    return band;
}

} // namespace

// Carves the parts off one shrinking rectangle, from the outside in: border, caption, menu bar,
// then scroll bars. What is left becomes the client area, so changing the order of the cuts moves
// the parts.
NonClientLayout NonClientLayout::Of(DWORD style, DWORD exStyle, bool menu, int width, int height)
{
    const DisplayDriver& d = DisplayDriver::Current();
    NonClientLayout l;
    l.window = RECT{0, 0, std::max(width, 0), std::max(height, 0)};
    const RECT insets = WindowManager::FrameInsets(style, exStyle, false);
    l.border = insets.left;
    l.sizable = (style & WS_THICKFRAME) != 0;
    // A window too small for its borders gets an empty rectangle, not an inverted one: width 6
    // with border 4 gives left 4 and right 4.
    RECT rest{l.border, l.border, std::max(l.border, l.window.right - l.border),
              std::max(l.border, l.window.bottom - l.border)};
    if (style & WS_MINIMIZE) {
        // A minimised window is all caption.
        l.caption = rest;
        l.client = RECT{rest.left, rest.top, rest.left, rest.top};
        return l;
    }
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain border is
    // not a caption.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        l.caption = CutTop(&rest, d.GetSystemMetric((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION));
        if (style & WS_SYSMENU) {
            // Cut from a copy, so the caption keeps its full width beneath the buttons. With the
            // right edge at 200 and buttons 18 wide, close takes 182..200, maximise 164..182 and
            // minimise 146..164. A missing maximise box still uses up its slot.
            RECT buttons = l.caption;
            const int button = d.GetSystemMetric(SM_CXSIZE);
            l.closeButton = CutRight(&buttons, button);
            if (style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
                // Both boxes show when either is asked for; the missing one is greyed.
                if (style & WS_MAXIMIZEBOX)
                    l.maxButton = CutRight(&buttons, button);
                else
                    CutRight(&buttons, button);
                if (style & WS_MINIMIZEBOX)
                    l.minButton = CutRight(&buttons, button);
            }
        }
    }
    if (menu && !(style & WS_CHILD))
        l.menuBar = CutTop(&rest, d.GetSystemMetric(SM_CYMENU));
    const bool v = (style & WS_VSCROLL) != 0;
    const bool h = (style & WS_HSCROLL) != 0;
    const int vWidth = d.GetSystemMetric(SM_CXVSCROLL);
    const int hHeight = d.GetSystemMetric(SM_CYHSCROLL);
    // Bars show only while the window has room for them, as on Windows.
    if (v && rest.right - rest.left >= vWidth)
        l.vScroll = CutRight(&rest, vWidth);
    if (h && rest.bottom - rest.top >= hHeight) {
        l.hScroll = CutBottom(&rest, hHeight);
        // The horizontal bar was cut after the vertical one and already stops at its left edge.
        // For a 100 by 100 area and bars of 17, the vertical bar is shortened to end at 83, and
        // the square 83..100 both ways becomes the size box.
        if (l.vScroll.right > l.vScroll.left) {
            l.sizeBox = RECT{l.vScroll.left, l.hScroll.top, l.vScroll.right, l.hScroll.bottom};
            l.vScroll.bottom = l.hScroll.top;
        }
    }
    l.client = rest;
    return l;
}

// Tests run from the most specific claim to the least: client, sizing frame, buttons, then the
// caption they lie on. A point nobody claims, such as one on a fixed frame, is plain border.
LRESULT NonClientLayout::HitTest(POINT p) const
{
    if (!Inside(window, p))
        return HTNOWHERE;
    if (Inside(client, p))
        return HTCLIENT;
    if (sizable) {
        // The corners reach along the edges as far as a caption button is wide.
        const int corner = std::max(border, DisplayDriver::Current().GetSystemMetric(SM_CXSIZE) / 2);
        // The corner reach is the larger of the border and half of SM_CXSIZE. With border 4 and
        // SM_CXSIZE 36 it is 18, so in a large window (10, 2) is the top-left corner and (30, 2)
        // the top edge. Corners must be tried before edges, which would otherwise claim their
        // points.
        const bool left = p.x < window.left + border;
        const bool right = p.x >= window.right - border;
        const bool top = p.y < window.top + border;
        const bool bottom = p.y >= window.bottom - border;
        const bool nearLeft = p.x < window.left + corner;
        const bool nearRight = p.x >= window.right - corner;
        const bool nearTop = p.y < window.top + corner;
        const bool nearBottom = p.y >= window.bottom - corner;
        if ((top && nearLeft) || (left && nearTop))
            return HTTOPLEFT;
        if ((top && nearRight) || (right && nearTop))
            return HTTOPRIGHT;
        if ((bottom && nearLeft) || (left && nearBottom))
            return HTBOTTOMLEFT;
        if ((bottom && nearRight) || (right && nearBottom))
            return HTBOTTOMRIGHT;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
        if (top)
            return HTTOP;
        if (bottom)
            return HTBOTTOM;
    }
    if (Inside(closeButton, p))
        return HTCLOSE;
    if (Inside(maxButton, p))
        return HTMAXBUTTON;
    if (Inside(minButton, p))
        return HTMINBUTTON;
    if (Inside(caption, p))
        return HTCAPTION;
    if (Inside(menuBar, p))
        return HTMENU;
    if (Inside(vScroll, p))
        return HTVSCROLL;
    if (Inside(hScroll, p))
        return HTHSCROLL;
    // On a sizable window the box works as a grip for the bottom-right corner.
    if (Inside(sizeBox, p))
        return sizable ? HTBOTTOMRIGHT : HTSIZE;
    return HTBORDER;
}

} // namespace win32
