// The default WM_NCPAINT: a window's frame, caption, caption boxes, menu bar
// and size box, each where the non-client layout puts it.

#include <string>

#include "NonClientLayout.h"
#include "Win32.h"
#include "Win32Internal.h"
#include "WindowManager.h"
#include "WindowScrollBars.h"
#include "menus/MenuLocal.h"

using win32::NonClientLayout;
using win32::WindowManager;
using win32::WindowRecord;

namespace {

// Fills what lies between outer and inner.
void FillRing(HDC dc, const RECT& outer, const RECT& inner, HBRUSH brush)
{
    // The top and bottom bands span the full width and the side bands fit between them, so no
    // pixel is filled twice.
    const RECT bands[] = {
        {outer.left, outer.top, outer.right, inner.top},
        {outer.left, inner.bottom, outer.right, outer.bottom},
        {outer.left, inner.top, inner.left, inner.bottom},
        {inner.right, inner.top, outer.right, inner.bottom},
    };
    // Empty or inverted bands, as when inner touches outer, are skipped.
    for (const RECT& b : bands) {
        if (b.right > b.left && b.bottom > b.top)
            FillRect(dc, &b, brush);
    }
}

RECT Inset(const RECT& r, int by)
{
    return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// An empty box means the window lacks that button. The text colour is left changed, and the glyph
// relies on the transparent background mode set by the caller.
void PaintBox(HDC dc, const RECT& box, const char16_t* glyph)
{
    if (box.right <= box.left)
        return;
    RECT face = Inset(box, 2);
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &face, EDGE_RAISED, BF_RECT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, glyph, -1, &face, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
}

} // namespace

namespace win32::detail {

// Copies what it needs from the window record under the lock, then draws from those copies with
// the lock released. The window may change meanwhile, but the painting stays consistent with the
// one layout computed here.
void PaintNonClient(HWND hwnd)
{
    DWORD style = 0, exStyle = 0;
    HMENU menu = nullptr;
    std::u16string title;
    RECT wr{};
    bool active = false;
    {
        WindowManager& wm = WindowManager::Get();
        auto lock = wm.Lock();
        WindowRecord* w = wm.Find(hwnd);
        if (!w || !wm.IsVisible(w))
            return;
        style = w->style;
        exStyle = w->exStyle;
        // Children are given no menu, which matches the layout's rule that they have no menu bar.
        menu = (style & WS_CHILD) ? nullptr : w->menu;
        title = w->text;
        wr = wm.WindowRectOnScreen(w);
        // Activation is judged by the top-level window, so a captioned child looks active while
        // its root is in the foreground.
        WindowRecord* root = wm.Root(w);
        active = root && wm.foreground == root->hwnd;
    }
    const NonClientLayout l =
        NonClientLayout::Of(style, exStyle, menu != nullptr, wr.right - wr.left, wr.bottom - wr.top);
    const RECT& c = l.client;
    // The client area covers the whole window, so there is nothing to draw and no device context
    // is needed.
    if (c.left == l.window.left && c.top == l.window.top && c.right == l.window.right && c.bottom == l.window.bottom)
        return;
    // A window device context has its origin at the window's top-left corner, so layout rectangles
    // can be used unshifted.
    HDC dc = GetWindowDC(hwnd);
    if (!dc)
        return;
    // The layout's border joins the outer frame and the inner edge, which are drawn apart. A
    // border of 6 with a client edge of 2 leaves a frame of 4.
    const int edge = ((exStyle & WS_EX_CLIENTEDGE) ? GetSystemMetrics(SM_CXEDGE) : 0) +
                     ((exStyle & WS_EX_STATICEDGE) ? GetSystemMetrics(SM_CXBORDER) : 0);
    const int frame = l.border - edge;
    if (frame > 0) {
        const bool framed = (style & (WS_THICKFRAME | WS_DLGFRAME)) || (exStyle & WS_EX_DLGMODALFRAME);
        if (framed) {
            // A sizing frame follows activation; dialog frames keep the button colour either way.
            const int colour =
                (style & WS_THICKFRAME) ? (active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER) : COLOR_BTNFACE;
            FillRing(dc, l.window, Inset(l.window, frame), GetSysColorBrush(colour));
            RECT outer = l.window;
            DrawEdge(dc, &outer, EDGE_RAISED, BF_RECT);
        } else {
            RECT outer = l.window;
            FrameRect(dc, &outer, GetSysColorBrush(COLOR_WINDOWFRAME));
        }
    }
    if (edge > 0) {
        // The edge rings the client area with its bars, inside the caption and menu bar.
        RECT ring{l.window.left + frame, l.window.top + frame, l.window.right - frame, l.window.bottom - frame};
        // The menu bar lies below the caption, so its bottom wins when both are present; with
        // neither, the ring starts just inside the frame.
        if (l.menuBar.bottom > l.menuBar.top)
            ring.top = l.menuBar.bottom;
        else if (l.caption.bottom > l.caption.top)
            ring.top = l.caption.bottom;
        DrawEdge(dc, &ring, (exStyle & WS_EX_CLIENTEDGE) ? EDGE_SUNKEN : BDR_SUNKENOUTER, BF_RECT);
    }
    if (l.caption.bottom > l.caption.top) {
        RECT bar = l.caption;
        FillRect(dc, &bar, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        HGDIOBJ old = SelectObject(dc, win32::menus::MenuFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        RECT text = bar;
        text.left += 6;
        // Ends the title at the leftmost box present. With maximise at 164 and close at 182, the
        // text stops at 164; without boxes it may run to the end of the caption.
        for (const RECT* box : {&l.minButton, &l.maxButton, &l.closeButton}) {
            if (box->right > box->left && box->left < text.right)
                text.right = box->left;
        }
        DrawTextW(dc, title.c_str(), int(title.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The boxes come after the title because PaintBox replaces the caption's text colour.
        PaintBox(dc, l.closeButton, u"\u00D7");
        PaintBox(dc, l.maxButton, u"\u25A1");
        PaintBox(dc, l.minButton, u"_");
        // The earlier font goes back before the device context is released.
        SelectObject(dc, old);
    }
    if (menu && l.menuBar.bottom > l.menuBar.top)
        win32::menus::PaintMenuBar(dc, hwnd, menu, l.menuBar);
    // The controls layer draws the scroll bars by its scroll-bar control's look.
    if (win32::WindowScrollBars* bars = win32::WindowScrollBars::Current()) {
        if (l.vScroll.right > l.vScroll.left && l.vScroll.bottom > l.vScroll.top)
            bars->Paint(hwnd, dc, SB_VERT, l.vScroll);
        if (l.hScroll.right > l.hScroll.left && l.hScroll.bottom > l.hScroll.top)
            bars->Paint(hwnd, dc, SB_HORZ, l.hScroll);
    }
    // This corner belongs to neither bar and would otherwise stay unpainted; it is empty unless
    // both bars show.
    if (l.sizeBox.right > l.sizeBox.left)
        FillRect(dc, &l.sizeBox, GetSysColorBrush(COLOR_BTNFACE));
    ReleaseDC(hwnd, dc);
}

} // namespace win32::detail
