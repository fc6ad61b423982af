// The move and size loops: a press on the caption or a sizing border of a
// window drags it, with WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE around the
// drag and WM_MOVING or WM_SIZING letting the window adjust each step.

#include <algorithm>

#include "Win32.h"
#include "Win32Internal.h"
#include "WindowManager.h"

using win32::WindowManager;
using win32::WindowRecord;

namespace {

// Which edges a sizing hit code moves.
struct Edges
{
    bool left, top, right, bottom;
};

Edges EdgesOf(WPARAM edge)
{
    switch (edge) {
    case WMSZ_LEFT:
        return {true, false, false, false};
    case WMSZ_RIGHT:
        return {false, false, true, false};
    case WMSZ_TOP:
        return {false, true, false, false};
    case WMSZ_TOPLEFT:
        return {true, true, false, false};
    case WMSZ_TOPRIGHT:
        return {false, true, true, false};
    case WMSZ_BOTTOM:
        return {false, false, false, true};
    case WMSZ_BOTTOMLEFT:
        return {true, false, false, true};
    case WMSZ_BOTTOMRIGHT:
        return {false, false, true, true};
    default:
        return {false, false, false, false};
    }
}

// The new rectangle of a sizing step, kept within the tracking sizes; the
// edge that does not move stays put.
RECT Sized(const RECT& start, const Edges& e, int dx, int dy, const MINMAXINFO& mmi)
{
    RECT r = start;
    if (e.left)
        r.left += dx;
    if (e.right)
        r.right += dx;
    if (e.top)
        r.top += dy;
    if (e.bottom)
        r.bottom += dy;
    const int minW = mmi.ptMinTrackSize.x, maxW = std::max(mmi.ptMaxTrackSize.x, minW);
    const int minH = mmi.ptMinTrackSize.y, maxH = std::max(mmi.ptMaxTrackSize.y, minH);
    const int w = std::clamp(int(r.right - r.left), minW, maxW);
    const int h = std::clamp(int(r.bottom - r.top), minH, maxH);
    if (e.left)
        r.left = r.right - w;
    else
        r.right = r.left + w;
    if (e.top)
        r.top = r.bottom - h;
    else
        r.bottom = r.top + h;
    return r;
}

// Window rectangle in the parent's client coordinates, for SetWindowPos.
RECT InParent(HWND hwnd, const RECT& screen)
{
    RECT r = screen;
    HWND parent = GetAncestor(hwnd, GA_PARENT);
    if (parent && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
        POINT origin{0, 0};
        ClientToScreen(parent, &origin);
        OffsetRect(&r, -origin.x, -origin.y);
    }
    return r;
}

} // namespace

namespace win32::detail {

void RunSizeMoveLoop(HWND hwnd, WPARAM command, POINT start)
{
    const bool moving = (command & 0xFFF0) == SC_MOVE;
    const WPARAM edge = command & 0x000F;
    const Edges edges = EdgesOf(edge);
    RECT startRect{};
    MINMAXINFO mmi{};
    {
        WindowManager& wm = WindowManager::Get();
        auto lock = wm.Lock();
        WindowRecord* w = wm.Find(hwnd);
        // Minimised and maximised windows stay where they are.
        if (!w || (w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
            return;
        if (!moving && !(w->style & WS_THICKFRAME))
            return;
        startRect = wm.WindowRectOnScreen(w);
        mmi = DefaultMinMax(w);
    }
    if (!moving && edge == 0)
        return;
    Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The mouse is the loop's before the window hears of it, wherever it goes.
    SetCapture(hwnd);
    Send(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    RECT current = startRect;
    bool cancelled = false;
    MSG msg;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage(int(msg.wParam));
            break;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            cancelled = true;
            break;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN)
            break;
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP)
            break;
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
            if (!(GetKeyState(VK_LBUTTON) & 0x8000))
                break; // the button went up where we could not see it
            const int dx = msg.pt.x - start.x, dy = msg.pt.y - start.y;
            RECT next = startRect;
            if (moving) {
                OffsetRect(&next, dx, dy);
                Send(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&next));
            } else {
                next = Sized(startRect, edges, dx, dy, mmi);
                Send(hwnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&next));
            }
            if (!EqualRect(&next, &current)) {
                current = next;
                const RECT r = InParent(hwnd, current);
                SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE | (moving ? SWP_NOSIZE : 0));
            }
            continue;
        }
        if (msg.message == WM_KEYUP || msg.message == WM_CHAR || msg.message == WM_LBUTTONDOWN)
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (GetCapture() != hwnd || !IsWindow(hwnd))
            break; // something took the mouse: the drag ends where it is
    }
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (cancelled && IsWindow(hwnd) && !EqualRect(&current, &startRect)) {
        const RECT r = InParent(hwnd, startRect);
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (IsWindow(hwnd))
        Send(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

} // namespace win32::detail
