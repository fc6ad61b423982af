// Update regions and painting. The invalid area of a window is a region; its
// bounding box is the paint rectangle, and the paint context is clipped to it.

#include "PaintDCProvider.h"
#include "gdi/GdiLocal.h"
#include "Win32.h"
#include "Win32Internal.h"
#include "Win32Log.h"
#include "WindowManager.h"

using win32::WindowManager;
using win32::WindowRecord;
using namespace win32::detail;

namespace {

// Paints a window before its children, going down the whole tree. The child handles are copied
// under the lock and visited without it, because UpdateWindow sends messages whose handlers may
// create, destroy or restack windows while the list is walked. A child that has gone by its turn
// ends its branch at the null check.
void UpdateTree(HWND hwnd, bool children)
{
    UpdateWindow(hwnd);
    if (!children)
        return;
    std::vector<HWND> list;
    {
        WindowManager& wm = WindowManager::Get();
        auto lock = wm.Lock();
        WindowRecord* w = wm.Find(hwnd);
        if (!w)
            return;
        for (WindowRecord* c : w->children)
            list.push_back(c->hwnd);
    }
    for (HWND c : list)
        UpdateTree(c, true);
}

} // namespace

namespace win32::detail {

// Marks the frame for painting and, if InvalidateFrame left the mark set, paints it at once
// through WM_NCPAINT. The mark is cleared before the lock is released, so a later BeginPaint or
// UpdateWindow does not draw the same frame again.
void RedrawFrame(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    if (!w)
        return;
    wm.InvalidateFrame(w);
    if (!w->ncDirty)
        return;
    w->ncDirty = false;
    lock.unlock();
    Send(hwnd, WM_NCPAINT, 1, 0);
}

} // namespace win32::detail

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = hwnd ? wm.Find(hwnd) : wm.desktop();
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    wm.Invalidate(w, rect, erase != FALSE, false, false);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    if (!hwnd) {
        // As on Windows, a null window invalidates everything instead.
        wm.Invalidate(wm.desktop(), nullptr, true, true, false);
        return TRUE;
    }
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    // Without WS_CLIPCHILDREN the last argument is true, the same default RedrawWindow uses when
    // neither child flag is given.
    wm.Validate(w, rect, !(w->style & WS_CLIPCHILDREN));
    return TRUE;
}

// Only reads the state: the region stays pending until it is validated or BeginPaint takes it. A
// window that merely has internalPaint set answers FALSE with an empty rectangle.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase)
{
    (void)erase;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    if (rect)
        *rect = w->hasUpdate ? w->update.Box() : RECT{0, 0, 0, 0};
    return w->hasUpdate ? TRUE : FALSE;
}

// Sends WM_PAINT straight to a visible window that has an update region or a requested internal
// paint. TRUE means the window exists, not that something was painted.
BOOL UpdateWindow(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    const bool visible = wm.IsVisible(w);
    const bool due = (w->hasUpdate || w->internalPaint) && visible;
    // When a paint is due the frame mark is left alone, since BeginPaint sees ncDirty and sends
    // WM_NCPAINT itself. The frame is painted from here just when nothing else is pending.
    const bool frameOnly = !due && w->ncDirty && visible;
    if (frameOnly)
        w->ncDirty = false;
    // The handlers call back into functions that take this lock, BeginPaint among them, so the
    // messages go out after it is released.
    lock.unlock();
    // Painted now, past the queue.
    if (due)
        Send(hwnd, WM_PAINT, 0, 0);
    else if (frameOnly)
        Send(hwnd, WM_NCPAINT, 1, 0);
    return TRUE;
}

// Applies the flags in a fixed order, so later ones win: with both RDW_INVALIDATE and RDW_VALIDATE
// the area ends up validated, and RDW_NOINTERNALPAINT undoes RDW_INTERNALPAINT. A region takes
// precedence over a rectangle.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags)
{
    // The region's copy is taken before the window manager's lock: the
    // drawing lock is never taken inside it for longer than that.
    win32::Region area;
    if (region && !win32::gdi::RegionOf(region, &area)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!region && rect)
        area = win32::Region(*rect);
    // Null stands for the whole window and differs from an empty region, which covers nothing.
    const win32::Region* what = (region || rect) ? &area : nullptr;
    WindowManager& wm = WindowManager::Get();
    {
        auto lock = wm.Lock();
        WindowRecord* w = hwnd ? wm.Find(hwnd) : wm.desktop();
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        const bool all = (flags & RDW_ALLCHILDREN) != 0;
        const bool none = (flags & RDW_NOCHILDREN) != 0;
        if (flags & RDW_INVALIDATE)
            wm.InvalidateRegion(w, what, (flags & RDW_ERASE) != 0, all, none);
        // RDW_FRAME has an effect only together with RDW_INVALIDATE.
        if ((flags & (RDW_INVALIDATE | RDW_FRAME)) == (RDW_INVALIDATE | RDW_FRAME))
            wm.InvalidateFrame(w);
        // RDW_ALLCHILDREN takes the children in, RDW_NOCHILDREN leaves them out, and with neither
        // the window's WS_CLIPCHILDREN style decides.
        if (flags & RDW_VALIDATE)
            wm.ValidateRegion(w, what, all || (!none && !(w->style & WS_CLIPCHILDREN)));
        if (flags & RDW_INTERNALPAINT) {
            w->internalPaint = true;
            if (w->queue)
                w->queue->Notify(QS_PAINT);
        }
        if (flags & RDW_NOINTERNALPAINT)
            w->internalPaint = false;
    }
    // Runs after the block above has released the lock, because UpdateTree sends messages. A null
    // window, meaning the desktop, is invalidated but not painted here.
    if (hwnd && (flags & (RDW_UPDATENOW | RDW_ERASENOW)))
        UpdateTree(hwnd, (flags & RDW_ALLCHILDREN) != 0);
    return TRUE;
}

// Turns the pending region into a paint context: the frame goes first, then the region is copied
// and cleared, then the context is made and the background erased. The structure is zeroed early,
// so a failed call leaves no stale context in it for EndPaint to release.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    if (!paint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return nullptr;
    // Scroll bars, and a child's frame, are drawn with every paint: the
    // parent's paint may have covered them.
    const bool childFrame = (w->style & WS_CHILD) && !EqualRect(&w->window, &w->client);
    const bool framePainted = w->ncDirty || (w->style & (WS_VSCROLL | WS_HSCROLL)) || childFrame;
    if (framePainted) {
        // The frame is painted first, as its own message.
        w->ncDirty = false;
        lock.unlock();
        Send(hwnd, WM_NCPAINT, 1, 0);
        lock.lock();
        // The WM_NCPAINT handler ran without the lock and may have destroyed the window, so the
        // old record pointer must not be used.
        w = wm.FindOrFail(hwnd);
        if (!w)
            return nullptr;
    }
    // Copied before ValidateRegion empties it, since both the paint rectangle and the clip come
    // from this copy. Whatever is invalidated during the painting itself then counts as new and
    // leads to another paint.
    const win32::Region update = w->hasUpdate ? w->update : win32::Region();
    const RECT rc = update.Box();
    // A paint caused by internalPaint alone has no update region and so sends no WM_ERASEBKGND.
    const bool erase = w->hasUpdate && w->erase;
    w->internalPaint = false;
    wm.ValidateRegion(w, nullptr, false);
    lock.unlock();
    // An installed provider stands in for the drawing layer.
    win32::PaintDCProvider* provider = win32::PaintDCProvider::Current();
    HDC dc = provider ? provider->AcquirePaintDC(hwnd, rc) : win32::gdi::NewWindowDC(hwnd, false, 0, &update);
    paint->hdc = dc;
    paint->rcPaint = rc;
    // fErase tells the caller the background still needs erasing.
    paint->fErase = erase ? (Send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE) : FALSE;
    return dc;
}

// Gives the context back to whoever made it. The provider is looked up again here, so it must be
// the same one as at BeginPaint. The update region is not touched, as BeginPaint has already
// validated it.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (!paint)
        return FALSE;
    win32::PaintDCProvider* provider = win32::PaintDCProvider::Current();
    if (provider && paint->hdc)
        provider->ReleasePaintDC(hwnd, paint->hdc);
    else if (paint->hdc)
        win32::gdi::ReleaseWindowDC(paint->hdc);
    return TRUE;
}
