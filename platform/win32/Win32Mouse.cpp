// Cursor position, clipping and shape, double-click time and leave tracking.

#include <algorithm>

#include "DisplayDriver.h"
#include "InputSink.h"
#include "Win32.h"
#include "Win32Internal.h"
#include "Win32Log.h"
#include "WindowManager.h"

using win32::WindowManager;
using win32::WindowRecord;
using namespace win32::detail;

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    *point = wm.cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    // Moving the cursor is mouse input like any other: the window under it gets WM_MOUSEMOVE.
    win32::InputSink::MoveMouse(x, y, Now32());
    return TRUE;
}

BOOL ClipCursor(const RECT* rect)
{
    WindowManager& wm = WindowManager::Get();
    {
        auto lock = wm.Lock();
        if (!rect) {
            wm.clipping = false;
            return TRUE;
        }
        RECT r{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom), std::max(rect->left, rect->right),
               std::max(rect->top, rect->bottom)};
        wm.clip = r;
        wm.clipping = true;
        if (PtInRect(&r, wm.cursor))
            return TRUE;
    }
    POINT p;
    GetCursorPos(&p);
    win32::InputSink::MoveMouse(p.x, p.y, Now32());
    return TRUE;
}

BOOL GetClipCursor(RECT* rect)
{
    if (!rect)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    *rect = wm.clipping ? wm.clip : win32::DisplayDriver::Current().GetVirtualScreenRect();
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    HCURSOR old = wm.cursorHandle;
    wm.cursorHandle = cursor;
    const bool visible = wm.cursorCount >= 0;
    lock.unlock();
    if (old != cursor)
        win32::DisplayDriver::Current().OnCursorChanged(win32::detail::StockCursorId(cursor), visible);
    return old;
}

HCURSOR GetCursor()
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    return wm.cursorHandle;
}

int ShowCursor(BOOL show)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    wm.cursorCount += show ? 1 : -1;
    const int count = wm.cursorCount;
    const HCURSOR cursor = wm.cursorHandle;
    lock.unlock();
    // The display changes only when the count crosses zero.
    if (count == 0 || count == -1)
        win32::DisplayDriver::Current().OnCursorChanged(win32::detail::StockCursorId(cursor), count >= 0);
    return count;
}

UINT GetDoubleClickTime()
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    return wm.doubleClickTime;
}

BOOL SetDoubleClickTime(UINT ms)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    // 0 restores the default; Windows caps the setting at 5 s.
    wm.doubleClickTime = ms == 0 ? 500 : std::min(ms, 5000u);
    return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track)
{
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    if (track->dwFlags & TME_QUERY) {
        track->dwFlags = wm.leaveTrack ? TME_LEAVE : 0;
        track->hwndTrack = wm.leaveTrack;
        track->dwHoverTime = 0;
        return TRUE;
    }
    WindowRecord* w = wm.Find(track->hwndTrack);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (track->dwFlags & TME_CANCEL) {
        if ((track->dwFlags & TME_LEAVE) && wm.leaveTrack == track->hwndTrack)
            wm.leaveTrack = nullptr;
        return TRUE;
    }
    if (track->dwFlags & (TME_HOVER | TME_NONCLIENT)) {
        win32::Log::Write("TrackMouseEvent> only leave tracking of the client area is available");
    }
    if (!(track->dwFlags & TME_LEAVE))
        return TRUE;
    RECT client = wm.ClientRectOnScreen(w);
    if (wm.WindowAt(wm.cursor) != w || !PtInRect(&client, wm.cursor)) {
        // Already outside: the leave message comes at once.
        if (w->queue)
            PostLocked(w->queue, w->hwnd, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    wm.leaveTrack = track->hwndTrack;
    return TRUE;
}
