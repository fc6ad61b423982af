// Window geometry: position, size, z-order, showing and hiding, placement
// and coordinate mapping.

#include <algorithm>

#include "DisplayDriver.h"
#include "Win32.h"
#include "Win32Internal.h"
#include "WindowManager.h"

using win32::WindowManager;
using win32::WindowRecord;
using namespace win32::detail;

namespace {

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// Place among the siblings, used to tell whether a restack changed anything. The parent must not
// be null; a window missing from the list gives the list's size.
size_t IndexIn(const WindowRecord* w)
{
    const auto& s = w->parent->children;
    return static_cast<size_t>(std::find(s.begin(), s.end(), w) - s.begin());
}

// Owned windows stay above their owner when it comes to the top.
void RaiseOwned(WindowManager& wm, WindowRecord* owner)
{
    // Collected first, because Unlink and Link change the very list being walked.
    std::vector<WindowRecord*> owned;
    for (WindowRecord* top : wm.desktop()->children) {
        if (top->owner == owner)
            owned.push_back(top);
    }
    // Goes from last to first because each raise lands on top: for A above B, raising B and then A
    // keeps A above B.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        wm.Unlink(*it);
        wm.Link(wm.desktop(), *it, HWND_TOP);
    }
    // Windows owned by these follow in turn, so a dialog's own dialog ends up above it.
    for (WindowRecord* o : owned)
        RaiseOwned(wm, o);
}

} // namespace

namespace win32::detail {

// Carries out a change of place, size, order or visibility in stages: the window may adjust the
// proposal, the client area is worked out, the record is updated and invalidated under the lock,
// and then the window, activation and the display driver hear of it. The lock is dropped around
// messages and the record is looked up again before it is next used; if the window is gone by the
// time it is to be changed, the call fails.
BOOL SetWindowPosCore(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    if (!w || w == wm.desktop() || w == wm.messageRoot()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    // The current values replace the ignored arguments, so the handler of WM_WINDOWPOSCHANGING
    // sees a true rectangle and the code below can work from wp without testing these two flags
    // again.
    if (flags & SWP_NOMOVE) {
        wp.x = w->window.left;
        wp.y = w->window.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = Width(w->window);
        wp.cy = Height(w->window);
    }
    lock.unlock();
    if (!(flags & SWP_NOSENDCHANGING))
        Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    lock.lock();
    w = wm.Find(hwnd);
    if (!w)
        return FALSE;
    // The handler may have edited wp, so its flags replace the caller's from here on, as do its
    // position and size.
    flags = wp.flags;
    const bool topLevel = w->parent == wm.desktop();
    const RECT oldWindow = w->window;
    const RECT oldClient = w->client;
    const bool wasVisible = wm.IsVisible(w);
    // Negative sizes become 0: x = 10 with cx = -5 gives left = right = 10, never an inverted
    // rectangle.
    RECT newWindow{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
    const bool resized = Width(newWindow) != Width(oldWindow) || Height(newWindow) != Height(oldWindow);
    RECT newClient = oldClient;
    // The window is asked for its client area only when the size or the frame changes. In a plain
    // move the client area travels along: a window going from x = 10 to 30 shifts it by 20.
    if (resized || (flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS params{{newWindow, oldWindow, oldClient}, &wp};
        lock.unlock();
        Send(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
        lock.lock();
        w = wm.Find(hwnd);
        if (!w)
            return FALSE;
        // The first rectangle went out as the new window rectangle and comes back as the client
        // area, so a handler that leaves it alone gets a window without a frame.
        newClient = params.rgrc[0];
    } else {
        OffsetRect(&newClient, newWindow.left - oldWindow.left, newWindow.top - oldWindow.top);
    }
    w->window = newWindow;
    w->client = newClient;

    bool restacked = false;
    // A window cannot be placed behind itself: once it is unlinked, its own handle would no longer
    // mark a place in the list.
    if (!(flags & SWP_NOZORDER) && insertAfter != hwnd && w->parent) {
        WindowRecord* parent = w->parent;
        // Must be read before Unlink takes the window out of the list.
        size_t before = IndexIn(w);
        const DWORD topmostBefore = w->exStyle & WS_EX_TOPMOST;
        wm.Unlink(w);
        wm.Link(parent, w, insertAfter);
        // Raising a window that is already first leaves index 0 and the topmost bit as they were,
        // so nothing is repainted or reported for it.
        restacked = IndexIn(w) != before || (w->exStyle & WS_EX_TOPMOST) != topmostBefore;
        const bool toTop = insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST;
        if (topLevel && toTop && !(flags & SWP_NOOWNERZORDER))
            RaiseOwned(wm, w);
    }
    bool shown = false;
    bool hidden = false;
    // shown and hidden record real changes of the style bit, so showing a shown window again is
    // not announced as new.
    if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
        w->style |= WS_VISIBLE;
        shown = true;
    } else if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
        w->style &= ~WS_VISIBLE;
        hidden = true;
    }
    const bool nowVisible = wm.IsVisible(w);
    const bool moved = newWindow.left != oldWindow.left || newWindow.top != oldWindow.top;
    // Compared apart from the window rectangle, since a frame change can alter the client area
    // while the window stays put. Widening a window from 200 to 300 in place normally changes the
    // client size but not its origin, so SWP_NOSIZE is cleared below and SWP_NOMOVE set.
    const bool clientMoved = newClient.left != oldClient.left || newClient.top != oldClient.top;
    const bool clientSized = Width(newClient) != Width(oldClient) || Height(newClient) != Height(oldClient);
    if (!(flags & SWP_NOREDRAW)) {
        // The old place is handed to the parent for repainting, as whatever lay beneath may now
        // show; the window itself is then invalidated in full at its new place.
        if (wasVisible && (hidden || moved || resized || restacked))
            wm.InvalidateUncovered(w->parent, oldWindow);
        if (nowVisible && (shown || moved || resized || restacked || (flags & SWP_FRAMECHANGED))) {
            wm.Invalidate(w, nullptr, true, true, false);
        }
    }
    // WM_WINDOWPOSCHANGED must report what was really applied, so wp is refilled from the final
    // rectangle.
    wp.x = newWindow.left;
    wp.y = newWindow.top;
    wp.cx = Width(newWindow);
    wp.cy = Height(newWindow);
    // WM_MOVE and WM_SIZE follow only from real changes of the client area.
    wp.flags =
        (wp.flags & ~(SWP_NOMOVE | SWP_NOSIZE)) | (clientMoved ? 0u : SWP_NOMOVE) | (clientSized ? 0u : SWP_NOSIZE);
    // Taken while the lock is held; the handlers called below may destroy the window, and w is not
    // used after this point.
    const bool sameThread = w->queue == wm.CurrentQueue();
    win32::MessageQueue* owner = w->queue;
    lock.unlock();

    Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (hidden)
        LeaveWindow(hwnd, false);
    // The active window is kept per queue. On the window's own thread it is activated directly;
    // otherwise an event is left in the owner's queue and that thread is woken to do it.
    if (topLevel && nowVisible && !(flags & SWP_NOACTIVATE)) {
        if (sameThread) {
            ActivateCore(hwnd, WA_ACTIVE);
        } else {
            lock.lock();
            // The window may have died during WM_WINDOWPOSCHANGED, so the handle is checked again
            // before its queue is used.
            if (wm.Find(hwnd) && owner) {
                owner->events.push_back(win32::ThreadEvent{win32::ThreadEvent::Kind::Activate, hwnd});
                owner->Notify(0);
            }
            lock.unlock();
        }
    }
    // The driver hears of top-level windows only, with at most one of Hidden, Shown and Moved.
    // Restacked may follow Moved, but not Shown.
    if (topLevel) {
        if (hidden) {
            NotifyDriver(hwnd, win32::WindowChange::Hidden);
        } else if (shown) {
            NotifyDriver(hwnd, win32::WindowChange::Shown);
        } else if (moved || resized || (flags & SWP_FRAMECHANGED)) {
            // A new frame in the same place may change what the window is to the desktop.
            NotifyDriver(hwnd, win32::WindowChange::Moved);
        }
        if (restacked && nowVisible && !shown)
            NotifyDriver(hwnd, win32::WindowChange::Restacked);
    }
    return TRUE;
}

} // namespace win32::detail

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // When both are asked for, showing wins.
    if ((flags & SWP_SHOWWINDOW) && (flags & SWP_HIDEWINDOW))
        flags &= ~SWP_HIDEWINDOW;
    return SetWindowPosCore(hwnd, insertAfter, x, y, cx, cy, flags);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// The zeros are ignored because of the two flags. SWP_NOACTIVATE is not given, so a visible
// top-level window also becomes active.
BOOL BringWindowToTop(HWND hwnd)
{
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Works out the style bits and rectangle for the wanted state and leaves the change itself to
// SetWindowPosCore. The result says whether the window was visible before, not whether the call
// succeeded; an unknown command fails before any message is sent.
BOOL ShowWindow(HWND hwnd, int cmdShow)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    if (!w || w == wm.desktop() || w == wm.messageRoot()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool wasVisible = (w->style & WS_VISIBLE) != 0;
    const bool topLevel = w->parent == wm.desktop();
    // Read now because the messages and the change below may move activation elsewhere; it is
    // needed at the very end.
    const bool wasActive = w->queue && w->queue->active == hwnd;
    lock.unlock();
    if (cmdShow == SW_HIDE) {
        if (!wasVisible)
            return FALSE;
        Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPosCore(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
    enum class Target
    {
        Keep,
        Minimize,
        Maximize,
        Restore
    } target = Target::Keep;
    bool activate = true;
    switch (cmdShow) {
    case SW_SHOWMINIMIZED:
        target = Target::Minimize;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        target = Target::Minimize;
        activate = false;
        break;
    case SW_SHOWMAXIMIZED:
        target = Target::Maximize;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        target = Target::Restore;
        break;
    case SW_SHOWNOACTIVATE:
        target = Target::Restore;
        activate = false;
        break;
    case SW_SHOWNA:
        activate = false;
        break;
    case SW_SHOW:
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Child windows are shown without activation, whatever the command says.
    if (!topLevel)
        activate = false;
    if (!wasVisible)
        Send(hwnd, WM_SHOWWINDOW, TRUE, 0);

    MINMAXINFO mmi{};
    // The maximised place has to be asked for with a message, which cannot be sent under the lock,
    // so it is fetched before the state is changed below.
    if (target == Target::Maximize) {
        lock.lock();
        w = wm.Find(hwnd);
        if (w)
            mmi = DefaultMinMax(w);
        lock.unlock();
        if (!w)
            return wasVisible;
        Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    }
    lock.lock();
    w = wm.Find(hwnd);
    if (!w)
        return wasVisible;
    const DWORD state = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
    // Showing without activating must not raise the window either, so the z-order is frozen along
    // with it.
    UINT flags = SWP_SHOWWINDOW | (activate ? 0u : (SWP_NOACTIVATE | SWP_NOZORDER));
    RECT r = w->window;
    bool changeRect = false;
    switch (target) {
    case Target::Minimize:
        if (!(state & WS_MINIMIZE)) {
            // Saved only when leaving the normal state. A window at {100, 100, 500, 400} that is
            // maximised and then minimised keeps that rectangle in normal; saving again at the
            // second step would replace it with the maximised one, and restoring would bring back
            // the wrong size.
            if (!state)
                w->normal = w->window;
            w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
            const win32::DisplayDriver& d = win32::DisplayDriver::Current();
            // A minimised window is parked far off the screen at the system's minimum size, so it
            // still has a valid rectangle.
            r = RECT{-32000, -32000, -32000 + d.GetSystemMetric(SM_CXMIN), -32000 + d.GetSystemMetric(SM_CYMIN)};
            changeRect = true;
        }
        break;
    case Target::Maximize:
        if (!(state & WS_MAXIMIZE)) {
            if (!state)
                w->normal = w->window;
            w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
            r = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                     mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
            changeRect = true;
        }
        break;
    case Target::Restore:
        if (state) {
            // Both bits go at once: a window minimised from the maximised state returns straight
            // to its normal rectangle.
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            r = w->normal;
            changeRect = true;
        }
        break;
    case Target::Keep:
        break;
    }
    // A new state changes the frame, so SWP_FRAMECHANGED has the client area computed again even
    // if the size happens to match. With no new state, r is just the current rectangle and is
    // ignored.
    if (changeRect) {
        flags |= SWP_FRAMECHANGED;
    } else {
        flags |= SWP_NOMOVE | SWP_NOSIZE;
    }
    lock.unlock();
    SetWindowPosCore(hwnd, HWND_TOP, r.left, r.top, Width(r), Height(r), flags);
    // A window minimised without activation would otherwise remain the active one while off the
    // screen, so activation passes on.
    if (target == Target::Minimize && !activate && wasActive)
        ActivateNext(hwnd);
    return wasVisible ? TRUE : FALSE;
}

// The stored rectangle of a child is relative to its parent, hence the conversion to the screen.
BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    if (!rect)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    *rect = wm.WindowRectOnScreen(w);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    if (!rect)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    // Only the size matters, as a client area starts at (0, 0) in its own coordinates.
    RECT c = w == wm.desktop() ? wm.ClientRectOnScreen(w) : w->client;
    *rect = RECT{0, 0, Width(c), Height(c)};
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The four fields are border thicknesses, not a rectangle. With insets of 8, 31, 8 and 8, a
    // client area {0, 0, 640, 480} becomes the window {-8, -31, 648, 488}.
    RECT insets = WindowManager::FrameInsets(style, exStyle, menu != FALSE);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu)
{
    return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    if (!point)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    POINT o = wm.ClientOrigin(w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    if (!point)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    POINT o = wm.ClientOrigin(w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// Shifts points from one client area to another; a null window means the screen. With origins
// (100, 50) and (30, 20) the shift is (70, 30), so (5, 5) becomes (75, 35). Null points still
// return the shift.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* f = from ? wm.Find(from) : wm.desktop();
    WindowRecord* t = to ? wm.Find(to) : wm.desktop();
    if (!f || !t) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    POINT a = wm.ClientOrigin(f);
    POINT b = wm.ClientOrigin(t);
    const int dx = a.x - b.x;
    const int dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // Two windows with the same origin rightly return 0, so the error is cleared to let callers
    // tell that from a failure.
    SetLastError(ERROR_SUCCESS);
    return MAKELONG(dx, dy);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement)
{
    if (!placement)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = 0;
    const bool minimized = (w->style & WS_MINIMIZE) != 0;
    const bool maximized = (w->style & WS_MAXIMIZE) != 0;
    placement->showCmd = minimized ? SW_SHOWMINIMIZED : maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    placement->ptMinPosition = minimized ? POINT{w->window.left, w->window.top} : POINT{-1, -1};
    placement->ptMaxPosition = maximized ? POINT{w->window.left, w->window.top} : POINT{-1, -1};
    // While minimised or maximised, the window's own rectangle is not the one it returns to, so
    // the saved one is reported.
    placement->rcNormalPosition = (minimized || maximized) ? w->normal : w->window;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement)
{
    if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    const RECT r = placement->rcNormalPosition;
    const bool restored = !(w->style & (WS_MINIMIZE | WS_MAXIMIZE));
    // Stored before ShowWindow, which reads it when it restores a minimised or maximised window.
    // Such a window does not move yet; one in the normal state is moved at once, and a later
    // maximise saves that new place.
    w->normal = r;
    lock.unlock();
    if (restored)
        SetWindowPosCore(hwnd, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, static_cast<int>(placement->showCmd));
    return TRUE;
}

// Finds the topmost window first. One of another thread is returned as it is; for the caller's
// own, HitTestAt looks further, after the lock is released. If that finds nothing, the first
// window stands.
HWND WindowFromPoint(POINT point)
{
    WindowManager& wm = WindowManager::Get();
    win32::MessageQueue* own = nullptr;
    HWND under = nullptr;
    {
        auto lock = wm.Lock();
        WindowRecord* w = wm.WindowAt(point);
        if (!w)
            return nullptr;
        under = w->hwnd;
        own = wm.FindQueue(WindowManager::CurrentThreadId());
        if (!own || w->queue != own)
            return under;
    }
    // Over the calling thread's own windows a transparent one (a group box,
    // the page area of tabs) gives way to what lies below it, as for clicks.
    HWND target = nullptr;
    LRESULT hit = HTNOWHERE;
    if (win32::detail::HitTestAt(point, own, &target, &hit))
        return target;
    return under;
}

// Looks at direct children only, with the point in the parent's client coordinates, the same ones
// the children's rectangles use. The first match in list order wins, and hidden children count
// too. Outside the client area the answer is null; inside it but over no child, the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* p = wm.FindOrFail(parent);
    if (!p)
        return nullptr;
    RECT c = p == wm.desktop() ? wm.ClientRectOnScreen(p) : RECT{0, 0, Width(p->client), Height(p->client)};
    if (!PtInRect(&c, point))
        return nullptr;
    for (WindowRecord* child : p->children) {
        if (PtInRect(&child->window, point))
            return child->hwnd;
    }
    return parent;
}
