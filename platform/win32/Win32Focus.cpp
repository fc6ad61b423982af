// Keyboard focus, activation, the foreground window and mouse capture.

#include "Win32.h"
#include "Win32Internal.h"
#include "Win32Log.h"
#include "WindowManager.h"

using win32::MessageQueue;
using win32::ThreadEvent;
using win32::WindowManager;
using win32::WindowRecord;
using namespace win32::detail;

namespace {

// Takes null, so an owner can be passed unchecked. It reads live records, so the caller must hold
// the lock.
bool Activatable(const WindowManager& wm, const WindowRecord* w, const MessageQueue* q)
{
    return w && w->queue == q && !w->destroying && (w->style & WS_VISIBLE) && wm.IsEnabled(w) &&
           w->parent == wm.desktop() && !(w->exStyle & WS_EX_NOACTIVATE);
}

} // namespace

namespace win32::detail {

// Changes the state under the lock but sends messages without it, because window procedures may
// call back into this code. Records found before an unlock are therefore looked up again by
// handle. A null handle deactivates.
void ActivateCore(HWND hwnd, WORD how)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = wm.CurrentQueue();
    WindowRecord* w = nullptr;
    if (hwnd) {
        w = wm.Find(hwnd);
        // A window of another thread is left alone here; SetForegroundWindow reaches those through
        // an event instead.
        if (!w || w->queue != q)
            return;
        w = wm.Root(w);
        hwnd = w->hwnd;
    }
    const HWND old = q->active;
    const HWND oldForeground = wm.foreground;
    if (hwnd) {
        wm.foreground = hwnd;
    } else if (wm.foreground == old) {
        // Cleared only if this thread held the foreground, so that another thread's window does
        // not lose it.
        wm.foreground = nullptr;
    }
    // The thread that had the foreground deactivates its window itself.
    if (hwnd && oldForeground && oldForeground != old) {
        WindowRecord* f = wm.Find(oldForeground);
        if (f && f->queue && f->queue != q) {
            f->queue->events.push_back(ThreadEvent{ThreadEvent::Kind::Deactivate, nullptr});
            f->queue->Notify(0);
        }
    }
    // Comes after the foreground update, so a thread whose active window is unchanged can still
    // regain the foreground.
    if (old == hwnd)
        return;
    // Set before any message goes out, so handlers that ask already see the new active window.
    q->active = hwnd;
    bool raise = false;
    if (w) {
        // Raise unless already the highest window of its band.
        for (WindowRecord* s : w->parent->children) {
            if (s == w)
                break;
            // The children run from the top of the z-order down. With a topmost T above A above w,
            // T is in another band but A is in w's, so w is raised; with only T above it, w stays.
            if ((s->exStyle & WS_EX_TOPMOST) == (w->exStyle & WS_EX_TOPMOST)) {
                raise = true;
                break;
            }
        }
    }
    lock.unlock();

    if (old && IsWindow(old)) {
        Send(old, WM_NCACTIVATE, FALSE, 0);
        Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), reinterpret_cast<LPARAM>(hwnd));
    }
    // The focus does not stay in a window that is no longer active.
    lock.lock();
    // Read only now, since the deactivation handlers may have moved the focus or destroyed a
    // window.
    HWND focus = q->focus;
    WindowRecord* f = wm.Find(focus);
    WindowRecord* target = hwnd ? wm.Find(hwnd) : nullptr;
    const bool inside = target && f && (f == target || wm.IsDescendant(target, f));
    const bool focusOutside = focus && !inside;
    lock.unlock();
    if (focusOutside)
        SetFocusCore(nullptr);
    if (!hwnd)
        return;
    // SWP_NOACTIVATE keeps the raise from starting another activation.
    if (raise)
        SetWindowPosCore(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Send(hwnd, WM_NCACTIVATE, TRUE, 0);
    Send(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd)), reinterpret_cast<LPARAM>(old));
}

// Runs in a fixed order: activation if needed, WM_KILLFOCUS, the change itself, WM_SETFOCUS. Until
// the change, GetFocus still answers the old window. Null clears the focus.
HWND SetFocusCore(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = wm.CurrentQueue();
    // The answer is the focus before the call, even when activation moves it on the way.
    const HWND previous = q->focus;
    if (hwnd) {
        WindowRecord* w = wm.FindOrFail(hwnd);
        if (!w)
            return nullptr;
        if (w->queue != q) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // Focusing a window of an inactive top-level window activates that window first.
        HWND root = wm.Root(w)->hwnd;
        // A window whose root does not hang from the desktop takes the focus without any
        // activation.
        if (root != q->active && wm.Root(w)->parent == wm.desktop()) {
            lock.unlock();
            ActivateCore(root, WA_ACTIVE);
            lock.lock();
            // The activation handlers may have destroyed the window in the meantime.
            if (!wm.Find(hwnd))
                return nullptr;
        }
    }
    // Read again, because activation may already have moved the focus; if it reached hwnd, no
    // second round of messages is sent.
    const HWND old = q->focus;
    if (old == hwnd)
        return previous;
    lock.unlock();
    if (old && IsWindow(old))
        Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    lock.lock();
    // A WM_KILLFOCUS handler may destroy the target, in which case nobody gets the focus and no
    // WM_SETFOCUS follows.
    q->focus = (hwnd && wm.Find(hwnd)) ? hwnd : nullptr;
    const HWND now = q->focus;
    lock.unlock();
    if (now)
        Send(now, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return previous;
}

// Prefers the owner, then the highest window that qualifies. If none does, ActivateCore gets null
// and the thread is left without an active window.
void ActivateNext(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = wm.CurrentQueue();
    WindowRecord* w = wm.Find(hwnd);
    HWND next = nullptr;
    if (w && w->owner && Activatable(wm, w->owner, q))
        next = w->owner->hwnd;
    if (!next) {
        for (WindowRecord* top : wm.desktop()->children) {
            // Windows owned directly by the one being left are passed over, as they are destroyed
            // along with their owner.
            if (top == w || (w && top->owner == w) || !Activatable(wm, top, q))
                continue;
            if (top->style & WS_MINIMIZE)
                continue;
            next = top->hwnd;
            break;
        }
    }
    lock.unlock();
    ActivateCore(next, WA_ACTIVE);
}

// Gathers everything it needs under the lock, then gives up capture, focus and activation in that
// order, since the messages sent may change the records. The window must still be findable when
// this is called.
void LeaveWindow(HWND hwnd, bool destroying)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    if (!w)
        return;
    MessageQueue* q = wm.CurrentQueue();
    HWND captured = nullptr;
    if (destroying) {
        WindowRecord* c = wm.Find(wm.capture);
        if (c && (c == w || wm.IsDescendant(w, c))) {
            captured = c->hwnd;
            wm.capture = nullptr;
        }
    }
    // Focus and activation belong to the window's own thread.
    if (w->queue != q) {
        lock.unlock();
        if (captured)
            Send(captured, WM_CAPTURECHANGED, 0, 0);
        return;
    }
    WindowRecord* f = wm.Find(q->focus);
    const bool hasFocus = f && (f == w || wm.IsDescendant(w, f));
    HWND focusTo = nullptr;
    // A child hands the focus to its parent. For a top-level window, or a parent that is itself
    // being destroyed, the focus is cleared instead.
    if (hasFocus && (w->style & WS_CHILD) && w->parent && w->parent != wm.desktop() && w->parent != wm.messageRoot() &&
        !w->parent->destroying) {
        focusTo = w->parent->hwnd;
    }
    // Comparing the handle alone is enough, because ActivateCore stores only root windows as
    // active.
    const bool wasActive = q->active == hwnd;
    lock.unlock();
    if (captured)
        Send(captured, WM_CAPTURECHANGED, 0, 0);
    if (hasFocus)
        SetFocusCore(focusTo);
    if (wasActive)
        ActivateNext(hwnd);
}

} // namespace win32::detail

HWND SetFocus(HWND hwnd)
{
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return SetFocusCore(hwnd);
}

// The focus is kept per thread queue, so a thread gets null while the focus is in another thread's
// window.
HWND GetFocus()
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    return wm.CurrentQueue()->focus;
}

HWND SetActiveWindow(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = wm.CurrentQueue();
    WindowRecord* w = wm.Find(hwnd);
    if (hwnd && (!w || w->queue != q)) {
        SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Must be read before ActivateCore overwrites it.
    HWND old = q->active;
    lock.unlock();
    ActivateCore(hwnd, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow()
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    return wm.CurrentQueue()->active;
}

// For a window of another thread, TRUE means only that the request was queued, not that the window
// is in front yet.
BOOL SetForegroundWindow(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    if (!w || !w->queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    WindowRecord* root = wm.Root(w);
    if (root->queue == wm.CurrentQueue()) {
        lock.unlock();
        ActivateCore(root->hwnd, WA_ACTIVE);
        return TRUE;
    }
    // Another thread activates its own window when it next looks at its queue.
    root->queue->events.push_back(ThreadEvent{ThreadEvent::Kind::Activate, root->hwnd});
    root->queue->Notify(0);
    return TRUE;
}

HWND GetForegroundWindow()
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    return wm.foreground;
}

HWND SetCapture(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = wm.CurrentQueue();
    WindowRecord* w = wm.Find(hwnd);
    if (!w || w->queue != q) {
        SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND old = wm.capture;
    WindowRecord* o = wm.Find(old);
    // The answer covers only a holder of this thread, in line with GetCapture, though the capture
    // itself is shared by all threads.
    HWND reported = (o && o->queue == q) ? old : nullptr;
    wm.capture = hwnd;
    lock.unlock();
    if (old && old != hwnd && o)
        Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return reported;
}

// Answers TRUE even when there is nothing to release or another thread holds the capture.
BOOL ReleaseCapture()
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* c = wm.Find(wm.capture);
    if (!c || c->queue != wm.CurrentQueue())
        return TRUE;
    HWND old = wm.capture;
    // Cleared before the message is sent, so a WM_CAPTURECHANGED handler that calls ReleaseCapture
    // does not set off another one.
    wm.capture = nullptr;
    lock.unlock();
    Send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* c = wm.Find(wm.capture);
    return (c && c->queue == wm.CurrentQueue()) ? c->hwnd : nullptr;
}
