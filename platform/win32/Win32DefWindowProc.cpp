// Default processing of window messages.

#include <algorithm>
#include <cstring>

#include "DisplayDriver.h"
#include "NonClientLayout.h"
#include "Win32.h"
#include "Win32Internal.h"
#include "WindowManager.h"
#include "WindowScrollBars.h"
#include "menus/MenuLocal.h"

using win32::WindowManager;
using win32::WindowRecord;
using namespace win32::detail;

namespace {

HWND ParentOfChild(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    if (!w || !(w->style & WS_CHILD) || !w->parent || w->parent == wm.desktop() || w->parent == wm.messageRoot()) {
        return nullptr;
    }
    return w->parent->hwnd;
}

LRESULT HitTest(HWND hwnd, LPARAM lParam)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    if (!w)
        return HTNOWHERE;
    const RECT wr = wm.WindowRectOnScreen(w);
    const POINT p{GET_X_LPARAM(lParam) - wr.left, GET_Y_LPARAM(lParam) - wr.top};
    const bool menu = w->menu && !(w->style & WS_CHILD);
    return win32::NonClientLayout::Of(w->style, w->exStyle, menu, wr.right - wr.left, wr.bottom - wr.top).HitTest(p);
}

void CalcClient(HWND hwnd, RECT* r)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    if (!w || !r)
        return;
    const bool menu = w->menu && !(w->style & WS_CHILD);
    const RECT c =
        win32::NonClientLayout::Of(w->style, w->exStyle, menu, r->right - r->left, r->bottom - r->top).client;
    *r = RECT{r->left + c.left, r->top + c.top, r->left + c.right, r->top + c.bottom};
}

// The window's layout, sized as it is now.
bool LayoutOf(HWND hwnd, win32::NonClientLayout* layout, RECT* onScreen)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    if (!w)
        return false;
    const RECT wr = wm.WindowRectOnScreen(w);
    const bool menu = w->menu && !(w->style & WS_CHILD);
    *layout = win32::NonClientLayout::Of(w->style, w->exStyle, menu, wr.right - wr.left, wr.bottom - wr.top);
    if (onScreen)
        *onScreen = wr;
    return true;
}

bool IsEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

void TrackScrollBar(HWND hwnd, int bar, LPARAM screenPoint)
{
    win32::WindowScrollBars* bars = win32::WindowScrollBars::Current();
    win32::NonClientLayout l;
    RECT wr{};
    if (!bars || !LayoutOf(hwnd, &l, &wr))
        return;
    const RECT& rect = bar == SB_VERT ? l.vScroll : l.hScroll;
    if (IsEmpty(rect))
        return;
    bars->Track(hwnd, bar, rect, POINT{GET_X_LPARAM(screenPoint) - wr.left, GET_Y_LPARAM(screenPoint) - wr.top});
}

} // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowManager& wm = WindowManager::Get();
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
            auto lock = wm.Lock();
            if (WindowRecord* w = wm.Find(hwnd))
                w->text.assign(cs->lpszName, Length16(cs->lpszName));
        }
        return TRUE;
    }
    case WM_NCCALCSIZE:
        if (lParam) {
            RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
            CalcClient(hwnd, r);
        }
        return 0;
    case WM_NCHITTEST:
        return HitTest(hwnd, lParam);
    case WM_SETTEXT: {
        bool topLevel = false;
        {
            auto lock = wm.Lock();
            WindowRecord* w = wm.Find(hwnd);
            if (!w)
                return FALSE;
            auto text = reinterpret_cast<LPCWSTR>(lParam);
            w->text.assign(text ? text : u"", Length16(text));
            topLevel = w->parent == wm.desktop();
        }
        if (topLevel) {
            NotifyDriver(hwnd, win32::WindowChange::TextChanged);
            win32::detail::RedrawFrame(hwnd); // the caption shows the text
        }
        return TRUE;
    }
    case WM_GETTEXT: {
        auto lock = wm.Lock();
        WindowRecord* w = wm.Find(hwnd);
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        if (!w || !buffer || wParam == 0)
            return 0;
        size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
        std::memcpy(buffer, w->text.data(), n * sizeof(char16_t));
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        auto lock = wm.Lock();
        WindowRecord* w = wm.Find(hwnd);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // Erasing fills the client area with the class brush.
        HBRUSH brush = nullptr;
        {
            auto lock = wm.Lock();
            WindowRecord* w = wm.Find(hwnd);
            brush = w ? w->cls->background : nullptr;
        }
        if (!brush)
            return 0;
        RECT rc;
        if (wParam && GetClientRect(hwnd, &rc))
            FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
        return 1;
    }
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_VSCROLL:
        case SC_HSCROLL:
            TrackScrollBar(hwnd, (wParam & 0xFFF0) == SC_VSCROLL ? SB_VERT : SB_HORZ, lParam);
            break;
        case SC_CLOSE:
            Send(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        case SC_MOVE:
        case SC_SIZE: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (lParam == 0)
                GetCursorPos(&p);
            win32::detail::RunSizeMoveLoop(hwnd, wParam, p);
            break;
        }
        case SC_KEYMENU: {
            // Alt and a letter: the bar entry with that mnemonic opens; F10 (no letter) opens the first.
            const int item = lParam == 0 ? win32::menus::BarFirstItem(hwnd)
                                         : win32::menus::BarItemByMnemonic(hwnd, char16_t(lParam));
            if (item >= 0)
                win32::menus::TrackMenuBar(hwnd, item);
            break;
        }
        default:
            break;
        }
        return 0;
    case WM_SYSCHAR:
        // Alt with a character goes to the top-level window's menu bar.
        if (wParam > 32)
            Send(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wParam));
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the top-level window.
        if (wParam == VK_F4 && (lParam & (1 << 29))) {
            PostMessageW(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        if (wParam == VK_F10 && !(lParam & (1 << 30)))
            Send(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_MOUSEACTIVATE:
        if (HWND parent = ParentOfChild(hwnd)) {
            if (LRESULT r = Send(parent, WM_MOUSEACTIVATE, wParam, lParam))
                return r;
        }
        return MA_ACTIVATE;
    case WM_SETCURSOR: {
        if (HWND parent = ParentOfChild(hwnd)) {
            if (Send(parent, WM_SETCURSOR, wParam, lParam))
                return TRUE;
        }
        if (LOWORD(lParam) != HTCLIENT)
            return FALSE;
        HCURSOR cursor = nullptr;
        {
            auto lock = wm.Lock();
            if (WindowRecord* w = wm.Find(hwnd))
                cursor = w->cls->cursor;
        }
        if (!cursor)
            return FALSE;
        SetCursor(cursor);
        return TRUE;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd))
            SetFocus(hwnd);
        return 0;
    case WM_NCACTIVATE:
        // The caption shows whether the window is active.
        win32::detail::RedrawFrame(hwnd);
        return TRUE;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU:
        // Unhandled, these climb to the parent.
        if (HWND parent = ParentOfChild(hwnd))
            return Send(parent, msg, wParam, lParam);
        return 0;
    case WM_RBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &p);
        Send(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_NCRBUTTONUP:
        Send(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lParam);
        return 0;
    case WM_NCLBUTTONDOWN: {
        // A press on a bar scrolls by the system command, as the bar's owner may intercept it.
        if (wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL)) {
            Send(hwnd, WM_SYSCOMMAND, (wParam == static_cast<WPARAM>(HTVSCROLL) ? SC_VSCROLL : SC_HSCROLL) | wParam,
                 lParam);
            return 0;
        }
        {
            auto lock = wm.Lock();
            if (WindowRecord* w = wm.Find(hwnd))
                w->closeBoxDown = wParam == static_cast<WPARAM>(HTCLOSE);
        }
        if (wParam == static_cast<WPARAM>(HTCAPTION)) {
            Send(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        } else if (wParam >= static_cast<WPARAM>(HTLEFT) && wParam <= static_cast<WPARAM>(HTBOTTOMRIGHT)) {
            Send(hwnd, WM_SYSCOMMAND, SC_SIZE + (wParam - HTLEFT + WMSZ_LEFT), lParam);
        } else if (wParam == static_cast<WPARAM>(HTSIZE)) {
            Send(hwnd, WM_SYSCOMMAND, SC_SIZE + WMSZ_BOTTOMRIGHT, lParam);
        } else if (wParam == static_cast<WPARAM>(HTMENU)) {
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const int item = win32::menus::BarItemAt(hwnd, p);
            if (item >= 0)
                win32::menus::TrackMenuBar(hwnd, item);
        }
        return 0;
    }
    case WM_NCPAINT:
        win32::detail::PaintNonClient(hwnd);
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // A double click on the caption maximises or restores.
        if (wParam == static_cast<WPARAM>(HTCAPTION) && (GetWindowLongW(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX))
            Send(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    case WM_NCLBUTTONUP: {
        bool close = false;
        {
            auto lock = wm.Lock();
            if (WindowRecord* w = wm.Find(hwnd)) {
                close = w->closeBoxDown && wParam == static_cast<WPARAM>(HTCLOSE);
                w->closeBoxDown = false;
            }
        }
        if (close)
            Send(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!wp)
            return 0;
        RECT c{};
        DWORD style = 0;
        {
            auto lock = wm.Lock();
            WindowRecord* w = wm.Find(hwnd);
            if (!w)
                return 0;
            c = w->client;
            style = w->style;
        }
        if (!(wp->flags & SWP_NOMOVE))
            Send(hwnd, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
        if (!(wp->flags & SWP_NOSIZE)) {
            WPARAM kind = (style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                          : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                  : SIZE_RESTORED;
            Send(hwnd, WM_SIZE, kind, MAKELPARAM(c.right - c.left, c.bottom - c.top));
        }
        return 0;
    }
    case WM_CANCELMODE:
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    default:
        return 0;
    }
}
