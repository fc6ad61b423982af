// Windows: creation and destruction with Windows' message order, relations,
// window longs, text and enumeration.

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "DisplayDriver.h"
#include "Win32.h"
#include "Win32Internal.h"
#include "Win32Log.h"
#include "WindowManager.h"
#include "WindowScrollBars.h"

using win32::MessageQueue;
using win32::WindowClassRecord;
using win32::WindowManager;
using win32::WindowRecord;
using namespace win32::detail;

namespace {

// Implements the window calls over one shared WindowManager: a call takes the manager's lock,
// turns the handle into a WindowRecord and works on that. Window procedures may run any code, even
// destroy the window being handled, so the lock is released before each Send and the record is
// looked up again by handle afterwards. Creation links the record into the tree first and then
// runs the message sequence. Destruction sends WM_DESTROY from the top down, then frees the tree
// from the leaves up. Enumeration copies handles under the lock and calls back without it.
int g_cascade = 0;

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// Copies the handles in z-order, topmost child first. The caller must hold the manager's lock; the
// copy can then be walked after unlocking, while message handlers add or remove children.
std::vector<HWND> ChildHandles(const WindowRecord* w)
{
    std::vector<HWND> out;
    for (const WindowRecord* c : w->children)
        out.push_back(c->hwnd);
    return out;
}

// Sends WM_DESTROY to the window before its children and removes nothing; FreeTree does that in a
// second pass. Must be called without the lock.
void SendDestroy(HWND hwnd)
{
    Send(hwnd, WM_DESTROY, 0, 0);
    WindowManager& wm = WindowManager::Get();
    std::vector<HWND> children;
    {
        // The children are read only after the handler has run, so windows it created are included
        // and windows it destroyed are left out. If the handler removed this window, there is
        // nothing left to walk.
        auto lock = wm.Lock();
        WindowRecord* w = wm.Find(hwnd);
        if (!w)
            return;
        children = ChildHandles(w);
    }
    for (HWND c : children)
        SendDestroy(c);
}

// Children first, each ends with WM_NCDESTROY and leaves the manager.
void FreeTree(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    std::vector<HWND> children;
    {
        auto lock = wm.Lock();
        WindowRecord* w = wm.Find(hwnd);
        if (!w)
            return;
        // Marks each window of the tree, not just the one passed to DestroyWindow, so a
        // DestroyWindow call from a handler further down returns at once instead of starting a
        // second teardown.
        w->destroying = true;
        children = ChildHandles(w);
    }
    for (HWND c : children)
        FreeTree(c);
    Send(hwnd, WM_NCDESTROY, 0, 0);
    if (win32::WindowScrollBars* bars = win32::WindowScrollBars::Current())
        bars->Forget(hwnd);
    bool topLevel = false;
    {
        auto lock = wm.Lock();
        // WM_NCDESTROY and the children's teardown ran without the lock, so the earlier record
        // pointer cannot be reused.
        WindowRecord* w = wm.Find(hwnd);
        if (!w)
            return;
        // Children created during destruction go with their parent.
        while (!w->children.empty()) {
            WindowRecord* late = w->children.back();
            lock.unlock();
            FreeTree(late->hwnd);
            lock.lock();
            // The nested FreeTree ran handlers again, so both the record and its child list are
            // read afresh before the next round. The loop ends when no child is left, so no child
            // outlives its parent's record.
            w = wm.Find(hwnd);
            if (!w)
                return;
        }
        // Read before the record is erased, because the driver is told about it only after the
        // lock is released.
        topLevel = w->parent == wm.desktop();
        // Timers, focus, active window, capture, foreground, leave tracking and the last click all
        // store plain handles. Each one that names this window is cleared before the record goes,
        // or later input and timer handling would aim at a dead window.
        if (MessageQueue* q = w->queue) {
            auto& t = q->timers;
            t.erase(std::remove_if(t.begin(), t.end(), [hwnd](const auto& timer) { return timer.hwnd == hwnd; }),
                    t.end());
            if (q->focus == hwnd)
                q->focus = nullptr;
            if (q->active == hwnd)
                q->active = nullptr;
        }
        if (wm.capture == hwnd)
            wm.capture = nullptr;
        if (wm.foreground == hwnd)
            wm.foreground = nullptr;
        if (wm.leaveTrack == hwnd)
            wm.leaveTrack = nullptr;
        if (wm.lastClick.hwnd == hwnd)
            wm.lastClick.hwnd = nullptr;
        // The record must leave its parent's child list before it is erased, or the list would
        // keep a dangling pointer.
        wm.Unlink(w);
        wm.EraseWindow(w);
    }
    if (topLevel)
        NotifyDriver(hwnd, win32::WindowChange::Destroyed);
}

} // namespace

namespace win32::detail {

// Walks up the parent chain, sending WM_PARENTNOTIFY to one ancestor at a time. Each step tests
// the current window's own style, so the walk ends at the first window that is not a child, has
// WS_EX_NOPARENTNOTIFY, or sits directly under the desktop or the message root. Must be called
// without the lock.
void NotifyParents(HWND child, UINT event, WORD extra, LPARAM lParam, const POINT* screenPt)
{
    WindowManager& wm = WindowManager::Get();
    HWND current = child;
    for (;;) {
        HWND parent = nullptr;
        LPARAM lp = lParam;
        {
            auto lock = wm.Lock();
            WindowRecord* w = wm.Find(current);
            if (!w || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY))
                return;
            if (!w->parent || w->parent == wm.desktop() || w->parent == wm.messageRoot())
                return;
            parent = w->parent->hwnd;
            // With a screen point, lParam is worked out anew for each parent in that parent's
            // client coordinates. A point at (120, 80) and a client origin of (100, 50) give (20,
            // 30). Without one, the caller's lParam is passed unchanged.
            if (screenPt) {
                POINT o = wm.ClientOrigin(w->parent);
                lp = MAKELPARAM(screenPt->x - o.x, screenPt->y - o.y);
            }
        }
        Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, extra), lp);
        current = parent;
    }
}

// Builds the limits offered in WM_GETMINMAXINFO before the window procedure edits them. Reads the
// record's styles, so the caller must keep the record alive, as CreateWindowExW does by holding
// the lock.
MINMAXINFO DefaultMinMax(const WindowRecord* w)
{
    const win32::DisplayDriver& d = win32::DisplayDriver::Current();
    RECT screen = d.GetScreenRect();
    RECT insets = WindowManager::FrameInsets(w->style, w->exStyle, false);
    MINMAXINFO mmi{};
    // A maximized window is larger than the screen by its borders, so that they fall outside it.
    // The left inset also serves for the top edge. With a 1920 by 1080 screen and left, right and
    // bottom insets of 8, the size is 1936 by 1096 at (-8, -8).
    mmi.ptMaxSize = POINT{Width(screen) + insets.left + insets.right, Height(screen) + insets.left + insets.bottom};
    mmi.ptMaxPosition = POINT{screen.left - insets.left, screen.top - insets.left};
    mmi.ptMinTrackSize = POINT{d.GetSystemMetric(SM_CXMINTRACK), d.GetSystemMetric(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{d.GetSystemMetric(SM_CXMAXTRACK), d.GetSystemMetric(SM_CYMAXTRACK)};
    return mmi;
}

} // namespace win32::detail

// Works in two phases. Under the lock it checks class and parent, settles the geometry and links a
// hidden record. Then, unlocked, it sends WM_GETMINMAXINFO (for some styles), WM_NCCREATE,
// WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE, and finally shows the window. Returns null if a
// check fails, a handler refuses, or the window is destroyed on the way.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = wm.CurrentQueue();
    WindowClassRecord* cls = wm.FindClass(className, instance);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        win32::Log::Write("CreateWindowExW> class \"%s\" is not registered", ClassArgText(className).c_str());
        return nullptr;
    }
    // The parent argument can mean two things. With WS_CHILD it becomes the real parent; otherwise
    // the new window hangs off the desktop and the argument only selects an owner. A popup created
    // with a button as its parent is therefore owned by the top-level window that contains the
    // button.
    WindowRecord* parentRec = wm.desktop();
    WindowRecord* ownerRec = nullptr;
    if (parent == HWND_MESSAGE) {
        parentRec = wm.messageRoot();
    } else if (parent) {
        WindowRecord* p = wm.Find(parent);
        if (!p) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            win32::Log::Write("CreateWindowExW> class \"%s\": the parent window does not exist",
                              ClassArgText(className).c_str());
            return nullptr;
        }
        if (p == wm.desktop() || p == wm.messageRoot()) {
            parentRec = p;
        } else if (style & WS_CHILD) {
            parentRec = p;
        } else {
            // The owner of a top-level window is always a top-level window.
            ownerRec = wm.Root(p);
        }
    } else if (style & WS_CHILD) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        win32::Log::Write("CreateWindowExW> class \"%s\": a child window needs a parent",
                          ClassArgText(className).c_str());
        return nullptr;
    }
    // Message-only windows count as top-level here, but the driver is not told about them further
    // down.
    const bool topLevel = parentRec == wm.desktop() || parentRec == wm.messageRoot();
    const bool overlapped = topLevel && !(style & (WS_POPUP | WS_CHILD));
    // Overlapped windows always have a caption and clip their siblings.
    if (overlapped)
        style |= WS_CAPTION | WS_CLIPSIBLINGS;
    if (overlapped) {
        RECT screen = win32::DisplayDriver::Current().GetScreenRect();
        if (x == CW_USEDEFAULT) {
            // Each defaulted window moves 26 pixels right and down, and the offset starts again
            // after eight: 0, 26, 52 up to 182, then 0. The counter is only changed under the
            // manager's lock. A defaulted x also replaces whatever y was passed.
            int step = 26 * (g_cascade++ % 8);
            x = screen.left + step;
            y = screen.top + step;
        }
        if (width == CW_USEDEFAULT) {
            // Three quarters of the screen in both directions, so 1920 by 1080 gives 1440 by 810.
            // A defaulted width replaces the passed height too.
            width = Width(screen) * 3 / 4;
            height = Height(screen) * 3 / 4;
        }
    } else {
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
            width = height = 0;
    }
    // Reached with the default marker only when y or height was defaulted on its own; the marker
    // must not go into the rectangle arithmetic below.
    if (y == CW_USEDEFAULT)
        y = 0;
    if (height == CW_USEDEFAULT)
        height = 0;
    // A negative size would put the right or bottom edge before the left or top one.
    width = std::max(width, 0);
    height = std::max(height, 0);

    // The show bits are held back from the record, so the window counts as hidden while its
    // creation messages run; ShowWindow applies them at the end. The CREATESTRUCTW still carries
    // the full style.
    const DWORD showStyle = style & (WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
    WindowRecord* w = wm.NewWindow();
    w->cls = cls;
    ++cls->windows;
    w->queue = q;
    w->proc = cls->proc;
    w->style = style & ~showStyle;
    w->exStyle = exStyle;
    w->instance = instance ? instance : wm.programInstance();
    // The menu argument is a control id for child windows and a menu handle for the others.
    // GetDlgItem and GetMenu rely on the same split by WS_CHILD.
    if (style & WS_CHILD) {
        w->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu));
    } else {
        w->menu = menu;
    }
    w->owner = ownerRec;
    // The extra bytes start at zero and their size is fixed here; the window long calls check
    // their offsets against it.
    w->extra.assign(static_cast<size_t>(cls->wndExtraBytes), 0);
    w->window = RECT{x, y, x + width, y + height};
    // The client area equals the whole window until WM_NCCALCSIZE has supplied the frame.
    w->client = w->window;
    // Child windows join at the bottom of the z-order, so creation order is tab order.
    wm.Link(parentRec, w, (style & WS_CHILD) ? HWND_BOTTOM : ((exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_TOP));
    // Handle and id are copied because the record may be gone once the lock is released and
    // handlers run.
    HWND hwnd = w->hwnd;
    const LONG_PTR controlId = w->id;
    // The structure's order is fixed: height comes before width and y before x.
    CREATESTRUCTW cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    // Asked for windows with a sizing frame and for those that are neither popup nor child. Other
    // windows keep the requested size unclamped.
    const bool askMinMax = (style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD));
    MINMAXINFO mmi = DefaultMinMax(w);
    lock.unlock();

    if (askMinMax) {
        Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        lock.lock();
        w = wm.Find(hwnd);
        if (w) {
            // The upper limit is raised to at least the lower one, because std::clamp requires low
            // <= high and a handler may return any values. With a minimum of 200 and a maximum of
            // 100, a width of 150 becomes 200.
            int cx =
                std::clamp(width, static_cast<int>(mmi.ptMinTrackSize.x),
                           std::max(static_cast<int>(mmi.ptMinTrackSize.x), static_cast<int>(mmi.ptMaxTrackSize.x)));
            int cy =
                std::clamp(height, static_cast<int>(mmi.ptMinTrackSize.y),
                           std::max(static_cast<int>(mmi.ptMinTrackSize.y), static_cast<int>(mmi.ptMaxTrackSize.y)));
            w->window.right = w->window.left + cx;
            w->window.bottom = w->window.top + cy;
            w->client = w->window;
            // WM_NCCREATE and WM_CREATE must report the clamped size, not the one requested.
            cs.cx = cx;
            cs.cy = cy;
        }
        lock.unlock();
        if (!w)
            return nullptr;
    }

    // A zero result refuses the window. It is freed directly, so it gets WM_NCDESTROY but no
    // WM_DESTROY, unlike a failure in WM_CREATE, which goes through DestroyWindow.
    if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        FreeTree(hwnd);
        return nullptr;
    }
    RECT rc{};
    {
        lock.lock();
        w = wm.Find(hwnd);
        if (w)
            rc = w->window;
        lock.unlock();
        if (!w)
            return nullptr;
    }
    // With wParam FALSE, lParam points to a single RECT: it goes in as the window rectangle and
    // comes back as the client rectangle, in the same coordinates.
    Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rc));
    {
        lock.lock();
        w = wm.Find(hwnd);
        if (w)
            w->client = rc;
        lock.unlock();
        if (!w)
            return nullptr;
    }
    // Only -1 means failure; any other result, including 0, continues.
    if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    RECT client{};
    {
        lock.lock();
        // Read again rather than taken from the WM_NCCALCSIZE result, since WM_CREATE may have
        // moved or resized the window.
        w = wm.Find(hwnd);
        if (w)
            client = w->client;
        lock.unlock();
        if (!w)
            return nullptr;
    }
    Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(client), Height(client)));
    Send(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
    // The parent record may be gone by now, so its pointer is only compared, never followed. The
    // driver hears of the window before ShowWindow runs.
    if (topLevel && parentRec == wm.desktop())
        NotifyDriver(hwnd, win32::WindowChange::Created);
    if (showStyle & WS_VISIBLE) {
        // If both bits are set, maximize wins over minimize.
        ShowWindow(hwnd, (showStyle & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
                         : (showStyle & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                                     : SW_SHOW);
    }
    if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY)) {
        NotifyParents(hwnd, WM_CREATE, static_cast<WORD>(controlId), reinterpret_cast<LPARAM>(hwnd), nullptr);
    }
    // Any of the handlers above may have destroyed the window, and a dead handle must not reach
    // the caller.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Tears down a window with everything it contains and owns. Checks and copies are made under the
// lock; the rest runs unlocked in a fixed order: notify parents, destroy owned windows, hide, send
// WM_DESTROY, free. Only the thread that owns the window may call it.
BOOL DestroyWindow(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    if (w == wm.desktop() || w == wm.messageRoot()) {
        SetLastError(ERROR_ACCESS_DENIED);
        win32::Log::Write("DestroyWindow> the desktop window cannot be destroyed");
        return FALSE;
    }
    if (w->queue != wm.CurrentQueue()) {
        SetLastError(ERROR_ACCESS_DENIED);
        win32::Log::Write("DestroyWindow> the window belongs to another thread");
        return FALSE;
    }
    // A second call while the destruction runs (from WM_DESTROY, say) has nothing left to do.
    if (w->destroying)
        return TRUE;
    // Set before the lock is released, so that a nested call from any of the handlers below sees
    // it.
    w->destroying = true;
    // These values are copied now because the steps below run handlers, after which the record may
    // no longer exist.
    const bool child = (w->style & WS_CHILD) != 0;
    const bool notify = child && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
    const LONG_PTR id = w->id;
    const bool visible = (w->style & WS_VISIBLE) != 0;
    std::vector<HWND> owned;
    for (WindowRecord* top : wm.desktop()->children) {
        if (top->owner != w)
            continue;
        // Owned windows of the same thread die with their owner. Those of another thread cannot be
        // destroyed from here, since DestroyWindow refuses them, so they only lose the owner
        // pointer that would otherwise dangle.
        if (top->queue == w->queue) {
            owned.push_back(top->hwnd);
        } else {
            top->owner = nullptr;
        }
    }
    lock.unlock();

    if (notify)
        NotifyParents(hwnd, WM_DESTROY, static_cast<WORD>(id), reinterpret_cast<LPARAM>(hwnd), nullptr);
    for (HWND o : owned)
        DestroyWindow(o);
    if (visible) {
        SetWindowPosCore(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    LeaveWindow(hwnd, true);
    // Two full passes. For a window A with children B and C, WM_DESTROY goes to A, B, C, and then
    // WM_NCDESTROY to B, C, A. During the first pass all child windows still exist, so a parent
    // can still read its controls.
    SendDestroy(hwnd);
    FreeTree(hwnd);
    return TRUE;
}

// The answer holds only for the moment of the call, as the lock is released on return and the
// owning thread may destroy the window right after.
BOOL IsWindow(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    return wm.Find(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    return w && wm.IsVisible(w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    return w && wm.IsEnabled(w) ? TRUE : FALSE;
}

// Tests the window's own style bit; a minimized parent does not count.
BOOL IsIconic(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, not whether the call succeeded, so
// FALSE may mean either enabled before or an invalid handle.
BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    const bool wasDisabled = (w->style & WS_DISABLED) != 0;
    // Nothing changes and no message is sent if the state already matches. For a disabled window
    // and enable 0, both sides are true and TRUE is returned.
    if (wasDisabled == !enable)
        return wasDisabled ? TRUE : FALSE;
    HWND captured = nullptr;
    if (!enable) {
        // If the window or one of its descendants holds the mouse capture, it gets WM_CANCELMODE
        // first, while the window is still enabled, so it can end a drag.
        WindowRecord* c = wm.Find(wm.capture);
        if (c && (c == w || wm.IsDescendant(w, c)))
            captured = c->hwnd;
    }
    lock.unlock();
    if (captured)
        Send(captured, WM_CANCELMODE, 0, 0);
    lock.lock();
    w = wm.Find(hwnd);
    if (!w)
        return wasDisabled ? TRUE : FALSE;
    if (enable) {
        w->style &= ~WS_DISABLED;
    } else {
        w->style |= WS_DISABLED;
    }
    lock.unlock();
    // A disabled window takes no input, so the focus leaves it.
    if (!enable)
        LeaveWindow(hwnd, false);
    Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

// Gives the parent for a child window but the owner for a popup. An overlapped window yields null
// even if it has an owner; GetWindow with GW_OWNER returns that one.
HWND GetParent(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return nullptr;
    if (w->style & WS_CHILD) {
        if (!w->parent || w->parent == wm.desktop() || w->parent == wm.messageRoot())
            return nullptr;
        return w->parent->hwnd;
    }
    if ((w->style & WS_POPUP) && w->owner)
        return w->owner->hwnd;
    return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    if (!w || w == wm.desktop())
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        // For a top-level window this is the desktop, where GetParent would return null or the
        // owner.
        return w->parent ? w->parent->hwnd : nullptr;
    case GA_ROOT:
        return wm.Root(w)->hwnd;
    case GA_ROOTOWNER: {
        WindowRecord* r = wm.Root(w);
        // Climbs from owner to owner as long as the current root is a popup. A popup owned by a
        // popup owned by a main window leads to the main window.
        while (r->owner && (r->style & WS_POPUP))
            r = wm.Root(r->owner);
        return r->hwnd;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

// Moves a window to another place in the tree and returns the previous parent's handle. The
// WS_CHILD bit is not touched, so a caller turning a top-level window into a child, or back,
// changes the style separately.
HWND SetParent(HWND child, HWND newParent)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(child);
    WindowRecord* p = newParent ? wm.Find(newParent) : wm.desktop();
    // HWND_MESSAGE is a marker rather than a window's handle, so it overrides the lookup above.
    if (newParent == HWND_MESSAGE)
        p = wm.messageRoot();
    if (!w || !p || w == wm.desktop() || w == wm.messageRoot()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Linking a window below itself would close a loop in the tree, and walks such as Collect or
    // IsChild would never end.
    if (p == w || wm.IsDescendant(w, p)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        win32::Log::Write("SetParent> a window cannot become a child of itself or of its descendant");
        return nullptr;
    }
    // Visibility and rectangle are taken before the window is unlinked; they are needed to repaint
    // the area it leaves in the old parent.
    WindowRecord* old = w->parent;
    HWND oldHandle = old ? old->hwnd : nullptr;
    const bool wasTop = old == wm.desktop();
    const bool wasVisible = wm.IsVisible(w);
    const RECT oldRect = w->window;
    // The same parent again is a success without effect: z-order and painting stay as they are.
    if (old == p)
        return oldHandle;
    wm.Unlink(w);
    // Coordinates stay as they were, now relative to the new parent.
    wm.Link(p, w, HWND_TOP);
    // Only windows directly under the desktop or the message root keep an owner.
    if (p != wm.desktop() && p != wm.messageRoot())
        w->owner = nullptr;
    if (wasVisible)
        wm.InvalidateUncovered(old, oldRect);
    // Visibility is asked again, because it may differ under the new parent.
    if (wm.IsVisible(w))
        wm.Invalidate(w, nullptr, true, true, false);
    const bool isTop = p == wm.desktop();
    lock.unlock();
    // The driver follows only the desktop's direct children, so moving in or out of that level
    // looks to it like a window created or destroyed.
    if (wasTop != isTop)
        NotifyDriver(child, isTop ? win32::WindowChange::Created : win32::WindowChange::Destroyed);
    return oldHandle;
}

HWND GetWindow(HWND hwnd, UINT cmd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return nullptr;
    // GW_CHILD and GW_OWNER are answered before the parent check because they need no siblings, so
    // GW_CHILD also works on a window without a parent.
    if (cmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front()->hwnd;
    if (cmd == GW_OWNER)
        return w->owner ? w->owner->hwnd : nullptr;
    if (!w->parent)
        return nullptr;
    // Siblings are stored topmost first, so next means lower in the z-order and previous means
    // higher. Both ends yield null rather than wrapping round.
    const auto& s = w->parent->children;
    auto it = std::find(s.begin(), s.end(), w);
    switch (cmd) {
    case GW_HWNDFIRST:
        return s.front()->hwnd;
    case GW_HWNDLAST:
        return s.back()->hwnd;
    case GW_HWNDNEXT:
        return (it == s.end() || it + 1 == s.end()) ? nullptr : (*(it + 1))->hwnd;
    case GW_HWNDPREV:
        return (it == s.begin() || it == s.end()) ? nullptr : (*(it - 1))->hwnd;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = hwnd ? wm.Find(hwnd) : wm.desktop();
    if (!w || w->children.empty())
        return nullptr;
    return w->children.front()->hwnd;
}

HWND GetDesktopWindow()
{
    WindowManager& wm = WindowManager::Get();
    return wm.desktop()->hwnd;
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* p = wm.Find(parent);
    WindowRecord* w = wm.Find(hwnd);
    if (!p || !w)
        return FALSE;
    // Only the chain of child windows counts, not owners.
    while ((w->style & WS_CHILD) && w->parent) {
        w = w->parent;
        if (w == p)
            return TRUE;
    }
    return FALSE;
}

namespace {

// Lists all descendants depth first, each window ahead of its own children. The caller must hold
// the lock for the whole recursion.
void Collect(const WindowRecord* w, std::vector<HWND>* out)
{
    for (const WindowRecord* c : w->children) {
        out->push_back(c->hwnd);
        Collect(c, out);
    }
}

// Runs the callback over a copied list and must be called without the lock, since the callback may
// create or destroy windows. Handles that died since the copy are skipped, and windows created
// meanwhile are not visited. An empty list gives TRUE; a callback returning zero stops the run and
// gives FALSE.
BOOL Enumerate(const std::vector<HWND>& list, WNDENUMPROC proc, LPARAM lParam)
{
    for (HWND h : list) {
        if (!IsWindow(h))
            continue;
        if (!proc(h, lParam))
            return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam)
{
    if (!proc)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    std::vector<HWND> list;
    {
        auto lock = wm.Lock();
        // Only the desktop's direct children are listed, so message-only windows do not appear.
        list = ChildHandles(wm.desktop());
    }
    return Enumerate(list, proc, lParam);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    if (!parent)
        return EnumWindows(proc, lParam);
    if (!proc)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    std::vector<HWND> list;
    {
        auto lock = wm.Lock();
        WindowRecord* w = wm.FindOrFail(parent);
        if (!w)
            return FALSE;
        Collect(w, &list);
    }
    return Enumerate(list, proc, lParam);
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam)
{
    if (!proc)
        return FALSE;
    WindowManager& wm = WindowManager::Get();
    std::vector<HWND> list;
    {
        auto lock = wm.Lock();
        // Looks at top-level windows only; children of the thread's windows are not reported.
        for (const WindowRecord* w : wm.desktop()->children) {
            if (w->queue && w->queue->threadId == threadId)
                list.push_back(w->hwnd);
        }
    }
    return Enumerate(list, proc, lParam);
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return 0;
    // All windows live in this process, so its own id is the answer for each valid handle. For an
    // invalid one the output is left untouched.
    if (processId)
        *processId = static_cast<DWORD>(getpid());
    return w->queue ? w->queue->threadId : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        if (w->style & WS_CHILD)
            return w->parent ? reinterpret_cast<LONG_PTR>(w->parent->hwnd) : 0;
        return w->owner ? reinterpret_cast<LONG_PTR>(w->owner->hwnd) : 0;
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        // The cast to LONG sign-extends the 32-bit style. On a 64-bit build, a style of 0x80000000
        // comes back as 0xFFFFFFFF80000000, so callers should compare only the low 32 bits.
        return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA:
        return w->userData;
    default:
        break;
    }
    // The whole value must fit into the extra bytes. With 16 extra bytes and an 8-byte LONG_PTR,
    // offset 8 is accepted and 9 is not. memcpy allows offsets that are not aligned.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v = 0;
        std::memcpy(&v, w->extra.data() + index, sizeof(v));
        return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

namespace {

// Changes one of the two style words between WM_STYLECHANGING and WM_STYLECHANGED. The lock must
// not be held on entry. Nothing is repainted or resized here.
LONG_PTR SetStyle(HWND hwnd, int index, DWORD value)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    if (!w)
        return 0;
    STYLESTRUCT ss{index == GWL_STYLE ? w->style : w->exStyle, value};
    // Kept apart from the structure, because the handler gets a pointer to it and could overwrite
    // the old value.
    const DWORD old = ss.styleOld;
    lock.unlock();
    Send(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    lock.lock();
    w = wm.Find(hwnd);
    // The value stored is the one the handler left in the structure, so WM_STYLECHANGING can alter
    // or veto the change.
    if (!w)
        return static_cast<LONG>(old);
    (index == GWL_STYLE ? w->style : w->exStyle) = ss.styleNew;
    lock.unlock();
    Send(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    return static_cast<LONG>(old);
}

} // namespace

// Returns the previous value, and 0 on failure; since 0 can also be a valid previous value, the
// result alone does not show an error. Styles take a separate path because they send messages,
// which must happen without the lock.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        if (!IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        return SetStyle(hwnd, index, static_cast<DWORD>(value));
    }
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return 0;
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        // The old procedure is handed back so that a subclassing caller can forward messages to it
        // with CallWindowProcW.
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_HWNDPARENT: {
        old = w->owner ? reinterpret_cast<LONG_PTR>(w->owner->hwnd) : 0;
        if (w->style & WS_CHILD)
            return old;
        WindowRecord* owner = wm.Find(reinterpret_cast<HWND>(value));
        // The owner is raised to its top-level window, as in CreateWindowExW. Null, an unknown
        // handle, the desktop or the window itself clears the owner.
        w->owner = (owner && owner != wm.desktop() && owner != w) ? wm.Root(owner) : nullptr;
        return old;
    }
    case GWLP_ID:
        old = w->id;
        w->id = value;
        return old;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    default:
        break;
    }
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(&old, w->extra.data() + index, sizeof(old));
        std::memcpy(w->extra.data() + index, &value, sizeof(value));
        return old;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG GetWindowLongW(HWND hwnd, int index)
{
    if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) {
        // Pointers do not fit the 32-bit form.
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // Negative indexes share the pointer-sized path and keep only the low 32 bits, so a larger
    // value stored under GWLP_USERDATA is cut.
    if (index < 0)
        return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return 0;
    // Offsets are checked against the size of a LONG, not a LONG_PTR. A class with 4 extra bytes
    // can thus use offset 0 here, while the pointer-sized call would reject it.
    if (static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG v = 0;
    std::memcpy(&v, w->extra.data() + index, sizeof(v));
    return v;
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value)
{
    if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        // Going through DWORD keeps the style's bits without sign extension on the way in.
        return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
    }
    if (index < 0)
        return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return 0;
    if (static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG old = 0;
    std::memcpy(&old, w->extra.data() + index, sizeof(old));
    std::memcpy(w->extra.data() + index, &value, sizeof(value));
    return old;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return CallProc(proc, hwnd, msg, wParam, lParam);
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount)
{
    if (!buffer || maxCount <= 0)
        return 0;
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        buffer[0] = 0;
        return 0;
    }
    // Another thread's window is read directly rather than sent WM_GETTEXT.
    if (w->queue == wm.CurrentQueue()) {
        lock.unlock();
        return static_cast<int>(
            Send(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
    }
    // One place is reserved for the terminator. A 10-character text with maxCount 4 copies 3
    // characters, writes the zero at index 3 and returns 3.
    size_t n = std::min(w->text.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(buffer, w->text.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return static_cast<int>(n);
}

int GetWindowTextLengthW(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return 0;
    // Same split as in GetWindowTextW: the window's own thread asks the procedure, which may
    // answer differently from the stored text, while other threads read the record.
    if (w->queue == wm.CurrentQueue()) {
        lock.unlock();
        return static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
    }
    return static_cast<int>(w->text.size());
}

HWND GetDlgItem(HWND dialog, int id)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(dialog);
    if (!w)
        return nullptr;
    // Searches direct children only, topmost first, so with duplicate ids the highest in the
    // z-order wins.
    for (const WindowRecord* c : w->children) {
        if ((c->style & WS_CHILD) && c->id == id)
            return c->hwnd;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return 0;
    return (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(dialog, id);
    // A missing control gives 0, which cannot be told apart from a message result of 0.
    return item ? Send(item, msg, wParam, lParam) : 0;
}

HMENU GetMenu(HWND hwnd)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    // For a child window the creation argument was stored as its id, so it has no menu to report.
    return (w && !(w->style & WS_CHILD)) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu)
{
    {
        WindowManager& wm = WindowManager::Get();
        auto lock = wm.Lock();
        WindowRecord* w = wm.FindOrFail(hwnd);
        if (!w)
            return FALSE;
        if (w->style & WS_CHILD) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Only the handle is replaced; the previous menu is not destroyed and stays the caller's
        // concern. The block ends here so that the lock is released before the frame is
        // recalculated.
        w->menu = menu;
    }
    // The menu bar is part of the frame, so the client area changes.
    SetWindowPosCore(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}
