/*
 * Keeps the tree of windows, the classes and the threads' message queues, and answers questions
 * about place, visibility and pending paint. The maps own the records and the tree links them by
 * raw pointer, so a window has to leave the tree before its record is erased. Rectangles are
 * relative to the parent's client area; walks up the parents turn them into screen coordinates.
 * Invalidation runs down the tree, cutting and shifting the region to fit the children. Callers
 * hold Lock() around calls that touch this state, except ThreadExit, which takes the non-recursive
 * mutex itself.
 */
#include "WindowManager.h"

#include <algorithm>
#include <sys/syscall.h>
#include <unistd.h>

#include "DisplayDriver.h"
#include "Win32Internal.h"

namespace win32 {

namespace {

// Ends the thread's share of the window manager when the thread ends.
struct ThreadSlot
{
    DWORD id = 0;
    MessageQueue* queue = nullptr;
    ~ThreadSlot()
    {
        if (queue)
            WindowManager::Get().ThreadExit(queue);
    }
};

thread_local ThreadSlot t_slot;

char16_t Fold(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// Only A to Z fold, so "Edit" matches "EDIT", while letters outside ASCII must match exactly.
bool SameName(const std::u16string& a, LPCWSTR b)
{
    size_t n = detail::Length16(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    }
    return true;
}

// Right and bottom are exclusive: {0, 0, 10, 10} holds (9, 9) but not (10, 10), so windows that
// share an edge never both hold a point.
bool Contains(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom)
        return RECT{0, 0, 0, 0};
    return r;
}

bool Empty(const RECT& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

LRESULT DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

WindowManager& WindowManager::Get()
{
    // Never destroyed: threads may still end after static destruction began.
    static WindowManager* instance = new WindowManager;
    return *instance;
}

WindowManager::WindowManager()
{
    // The address of a static is non-null and unique in the process; FindClass uses it in place of
    // a null instance.
    static int programToken;
    programInstance_ = reinterpret_cast<HINSTANCE>(&programToken);
    auto cls = std::make_unique<WindowClassRecord>();
    cls->name = u"#32769";
    cls->proc = DesktopProc;
    cls->instance = programInstance_;
    WindowClassRecord* desktopClass = cls.get();
    AddClass(std::move(cls));
    // Both roots keep a null parent and a null queue, so walks up the tree end at them and
    // ThreadExit does not collect them.
    for (WindowRecord** root : {&desktop_, &messageRoot_}) {
        WindowRecord* w = NewWindow();
        w->cls = desktopClass;
        w->proc = DesktopProc;
        w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
        w->instance = programInstance_;
        *root = w;
    }
    // Classes registered by programs do not see the desktop's name.
    desktopClass->atom = 0;
}

WindowRecord* WindowManager::Find(HWND hwnd) const
{
    auto it = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == windows_.end() ? nullptr : it->second.get();
}

WindowRecord* WindowManager::FindOrFail(HWND hwnd) const
{
    WindowRecord* w = Find(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

MessageQueue* WindowManager::FindQueue(DWORD threadId) const
{
    auto it = queues_.find(threadId);
    return it == queues_.end() ? nullptr : it->second.get();
}

DWORD WindowManager::CurrentThreadId()
{
    // The kernel's thread id, as Windows' thread ids are the system's.
    if (t_slot.id == 0)
        t_slot.id = GetCurrentThreadId();
    return t_slot.id;
}

// The map owns the queue and the thread's slot borrows it, so later calls need no lookup. The
// first call changes queues_, so the lock is needed.
MessageQueue* WindowManager::CurrentQueue()
{
    if (!t_slot.queue) {
        DWORD id = CurrentThreadId();
        auto queue = std::make_unique<MessageQueue>(id);
        t_slot.queue = queue.get();
        queues_[id] = std::move(queue);
    }
    return t_slot.queue;
}

// A class of the same instance wins wherever it stands in the list; the first CS_GLOBALCLASS match
// is only the fallback. So a program's own "Button" hides a global one registered earlier.
WindowClassRecord* WindowManager::FindClass(LPCWSTR name, HINSTANCE instance) const
{
    if (!name)
        return nullptr;
    if (!instance)
        instance = programInstance_;
    WindowClassRecord* global = nullptr;
    for (const auto& cls : classes_) {
        // name may be a small integer in a pointer, which must not be read as a string. Lookups
        // skip a class whose atom is 0.
        bool match = IS_INTRESOURCE(name) ? (cls->atom != 0 && cls->atom == reinterpret_cast<ULONG_PTR>(name))
                                          : (cls->atom != 0 && SameName(cls->name, name));
        if (!match)
            continue;
        if (cls->instance == instance)
            return cls.get();
        if ((cls->style & CS_GLOBALCLASS) && !global)
            global = cls.get();
    }
    return global;
}

// Handles rise by 4 from 0x10010 and are not given out again, so a stale handle finds nothing
// instead of a newer window. The new record has no parent, class or queue yet.
WindowRecord* WindowManager::NewWindow()
{
    auto w = std::make_unique<WindowRecord>();
    w->hwnd = reinterpret_cast<HWND>(nextHandle_);
    nextHandle_ += 4;
    WindowRecord* raw = w.get();
    windows_[reinterpret_cast<uintptr_t>(raw->hwnd)] = std::move(w);
    return raw;
}

// Frees the record, so w dangles afterwards. Unlink has to come first, or the parent's list keeps
// a pointer to freed memory.
void WindowManager::EraseWindow(WindowRecord* w)
{
    if (w->cls)
        --w->cls->windows;
    windows_.erase(reinterpret_cast<uintptr_t>(w->hwnd));
}

ATOM WindowManager::AddClass(std::unique_ptr<WindowClassRecord> cls)
{
    cls->atom = nextAtom_++;
    ATOM atom = cls->atom;
    classes_.push_back(std::move(cls));
    return atom;
}

// Frees the class without looking at its windows count; a window still using it would be left with
// a dangling cls.
bool WindowManager::RemoveClass(WindowClassRecord* cls)
{
    auto it = std::find_if(classes_.begin(), classes_.end(), [cls](const auto& c) { return c.get() == cls; });
    if (it == classes_.end())
        return false;
    classes_.erase(it);
    return true;
}

std::vector<WindowRecord*> WindowManager::WindowsOfQueue(const MessageQueue* queue) const
{
    std::vector<WindowRecord*> out;
    for (const auto& [key, w] : windows_) {
        if (w->queue == queue)
            out.push_back(w.get());
    }
    return out;
}

// Adds up the client offsets from w to its top-level window; null and both roots give (0, 0). A
// child client at (10, 20) in a top-level client at (100, 50) has its origin at (110, 70).
POINT WindowManager::ClientOrigin(const WindowRecord* w) const
{
    POINT p{0, 0};
    for (; w && w != desktop_ && w != messageRoot_; w = w->parent) {
        p.x += w->client.left;
        p.y += w->client.top;
    }
    return p;
}

// The rectangle is relative to the parent's client area, so the parent's origin is added, not the
// window's own. The desktop's size comes from the display driver.
RECT WindowManager::WindowRectOnScreen(const WindowRecord* w) const
{
    if (w == desktop_)
        return DisplayDriver::Current().GetVirtualScreenRect();
    POINT o = ClientOrigin(w->parent);
    RECT r = w->window;
    return RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

RECT WindowManager::ClientRectOnScreen(const WindowRecord* w) const
{
    if (w == desktop_)
        return DisplayDriver::Current().GetVirtualScreenRect();
    POINT o = ClientOrigin(w->parent);
    RECT r = w->client;
    return RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

// The walk must arrive at the desktop: a window below messageRoot_, or one unlinked from the tree,
// is not visible whatever its style says.
bool WindowManager::IsVisible(const WindowRecord* w) const
{
    for (; w && w != desktop_; w = w->parent) {
        if (w == messageRoot_)
            return false;
        if (!(w->style & WS_VISIBLE))
            return false;
    }
    return w == desktop_;
}

bool WindowManager::IsDescendant(const WindowRecord* ancestor, const WindowRecord* w) const
{
    if (!ancestor || !w)
        return false;
    for (w = w->parent; w; w = w->parent) {
        if (w == ancestor)
            return true;
    }
    return false;
}

WindowRecord* WindowManager::Root(WindowRecord* w) const
{
    if (!w || w == desktop_ || w == messageRoot_)
        return w;
    while (w->parent && w->parent != desktop_ && w->parent != messageRoot_)
        w = w->parent;
    return w;
}

// Takes the first visible top-level window under the point, then goes down until no child is hit.
// Lists are in z-order, so the first hit is the topmost. A disabled top-level window is still
// returned.
WindowRecord* WindowManager::WindowAt(POINT screen) const
{
    WindowRecord* found = nullptr;
    for (WindowRecord* top : desktop_->children) {
        if ((top->style & WS_VISIBLE) && Contains(WindowRectOnScreen(top), screen)) {
            found = top;
            break;
        }
    }
    if (!found)
        return nullptr;
    for (;;) {
        if (!Contains(ClientRectOnScreen(found), screen))
            return found;
        POINT o = ClientOrigin(found);
        POINT local{screen.x - o.x, screen.y - o.y};
        WindowRecord* next = nullptr;
        for (WindowRecord* child : found->children) {
            if ((child->style & WS_VISIBLE) && Contains(child->window, local)) {
                next = child;
                break;
            }
        }
        // Input over a disabled child goes to its parent.
        if (!next || !IsEnabled(next))
            return found;
        found = next;
    }
}

std::vector<HWND> WindowManager::HitCandidates(const WindowRecord* parent, POINT screen,
                                               const MessageQueue* queue) const
{
    std::vector<HWND> out;
    if (!parent)
        return out;
    const bool desktop = parent == desktop_;
    if (!desktop && !Contains(ClientRectOnScreen(parent), screen))
        return out;
    const POINT o = desktop ? POINT{0, 0} : ClientOrigin(parent);
    const POINT local{screen.x - o.x, screen.y - o.y};
    for (const WindowRecord* child : parent->children) {
        if (!(child->style & WS_VISIBLE))
            continue;
        if (!(desktop ? Contains(WindowRectOnScreen(child), screen) : Contains(child->window, local)))
            continue;
        // Tested before the queue filter, so a disabled child of another thread ends the list too.
        // Disabled top-level windows do not end it.
        if (!desktop && !IsEnabled(child))
            break;
        if (!queue || child->queue == queue)
            out.push_back(child->hwnd);
    }
    return out;
}

// The result holds four thicknesses, not a rectangle. One frame style counts, and the edge styles
// add to it. If the size frame is 4, the padding 4 and the caption 23, a thick-framed window with
// a caption gets 8 on three sides and 31 at the top.
RECT WindowManager::FrameInsets(DWORD style, DWORD exStyle, bool menu)
{
    const DisplayDriver& d = DisplayDriver::Current();
    int border = 0;
    if (style & WS_THICKFRAME) {
        border = d.GetSystemMetric(SM_CXSIZEFRAME) + d.GetSystemMetric(SM_CXPADDEDBORDER);
    } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        border = d.GetSystemMetric(SM_CXFIXEDFRAME) + d.GetSystemMetric(SM_CXPADDEDBORDER);
    } else if (style & WS_BORDER) {
        border = d.GetSystemMetric(SM_CXBORDER);
    }
    if (exStyle & WS_EX_CLIENTEDGE)
        border += d.GetSystemMetric(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE)
        border += d.GetSystemMetric(SM_CXBORDER);
    RECT r{border, border, border, border};
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; a test for
    // non-zero would give a caption to a window with only a border.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        r.top += d.GetSystemMetric((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    }
    if (menu)
        r.top += d.GetSystemMetric(SM_CYMENU);
    return r;
}

// Keeps the desktop's children in two bands, topmost windows before plain ones. It does not take w
// out of an old place, so a linked window needs Unlink first, or it would be listed twice.
void WindowManager::Link(WindowRecord* parent, WindowRecord* w, HWND insertAfter)
{
    w->parent = parent;
    auto& c = parent->children;
    const bool band = parent == desktop_;
    if (insertAfter == HWND_TOPMOST) {
        if (band)
            w->exStyle |= WS_EX_TOPMOST;
    } else if (insertAfter == HWND_NOTOPMOST || insertAfter == HWND_BOTTOM) {
        w->exStyle &= ~WS_EX_TOPMOST;
    }
    const bool topmost = band && (w->exStyle & WS_EX_TOPMOST);
    size_t firstPlain = 0;
    if (band) {
        while (firstPlain < c.size() && (c[firstPlain]->exStyle & WS_EX_TOPMOST))
            ++firstPlain;
    }
    // The start of the window's own band. It serves HWND_TOP, HWND_TOPMOST and HWND_NOTOPMOST, and
    // also a sibling handle that is not found.
    size_t pos = topmost ? 0 : firstPlain;
    if (insertAfter == HWND_BOTTOM) {
        pos = c.size();
    } else if (insertAfter != HWND_TOP && insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) {
        auto it = std::find_if(c.begin(), c.end(), [insertAfter](WindowRecord* s) { return s->hwnd == insertAfter; });
        if (it != c.end()) {
            // Directly behind the sibling, then held inside the band. With two topmost windows
            // before two plain ones firstPlain is 2: a plain window placed after the first topmost
            // one gets 2 instead of 1, a topmost one placed after the last gets 2 instead of 4.
            pos = static_cast<size_t>(it - c.begin()) + 1;
            if (band)
                pos = topmost ? std::min(pos, firstPlain) : std::max(pos, firstPlain);
        }
    }
    c.insert(c.begin() + static_cast<std::ptrdiff_t>(std::min(pos, c.size())), w);
}

void WindowManager::Unlink(WindowRecord* w)
{
    if (!w->parent)
        return;
    auto& c = w->parent->children;
    c.erase(std::remove(c.begin(), c.end(), w), c.end());
    w->parent = nullptr;
}

void WindowManager::Invalidate(WindowRecord* w, const RECT* rect, bool erase, bool allChildren, bool noChildren)
{
    if (!rect) {
        InvalidateRegion(w, nullptr, erase, allChildren, noChildren);
        return;
    }
    const Region r(*rect);
    InvalidateRegion(w, &r, erase, allChildren, noChildren);
}

void WindowManager::Validate(WindowRecord* w, const RECT* rect, bool children)
{
    if (!rect) {
        ValidateRegion(w, nullptr, children);
        return;
    }
    const Region r(*rect);
    ValidateRegion(w, &r, children);
}

// noChildren stops at w; otherwise WS_CLIPCHILDREN stops the descent unless allChildren is set.
// Areas gather by union, and a later call without erase does not clear an earlier erase request.
void WindowManager::InvalidateRegion(WindowRecord* w, const Region* region, bool erase, bool allChildren,
                                     bool noChildren)
{
    if (!w || w == messageRoot_)
        return;
    // The desktop gets no update area here: the request goes to the visible top-level windows,
    // shifted from screen to client coordinates, and always includes their children.
    if (w == desktop_) {
        for (WindowRecord* top : desktop_->children) {
            if (!(top->style & WS_VISIBLE))
                continue;
            if (region) {
                Region r = *region;
                r.Offset(-top->client.left, -top->client.top);
                InvalidateRegion(top, &r, erase, true, false);
            } else {
                InvalidateRegion(top, nullptr, erase, true, false);
            }
        }
        return;
    }
    if (!IsVisible(w))
        return;
    // All of a window is its frame too.
    if (!region)
        InvalidateFrame(w);
    const RECT cr{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    const Region r = region ? region->Intersect(cr) : Region(cr);
    if (r.IsEmpty())
        return;
    w->update = w->hasUpdate ? w->update.Union(r) : r;
    w->hasUpdate = true;
    w->erase = w->erase || erase;
    if (w->queue)
        w->queue->Notify(QS_PAINT);
    if (noChildren || (!allChildren && (w->style & WS_CLIPCHILDREN)))
        return;
    for (WindowRecord* child : w->children) {
        if (!(child->style & WS_VISIBLE))
            continue;
        // For r {50, 50, 200, 200} and a child client {100, 100, 300, 300} the overlap is {100,
        // 100, 200, 200}, which the offset turns into {0, 0, 100, 100} in the child's own
        // coordinates.
        Region overlap = r.Intersect(child->client);
        if (overlap.IsEmpty())
            continue;
        overlap.Offset(-child->client.left, -child->client.top);
        InvalidateRegion(child, &overlap, erase, allChildren, false);
    }
}

// Does not look at visibility, so a hidden window can be cleared as well. ncDirty is left as it
// is: a frame waiting for its paint still waits.
void WindowManager::ValidateRegion(WindowRecord* w, const Region* region, bool children)
{
    if (!w)
        return;
    if (w->hasUpdate) {
        w->update = region ? w->update.Subtract(*region) : Region();
        if (w->update.IsEmpty()) {
            w->hasUpdate = false;
            w->erase = false;
        }
    }
    if (!children)
        return;
    for (WindowRecord* child : w->children) {
        if (!region) {
            ValidateRegion(child, nullptr, true);
            continue;
        }
        Region overlap = region->Intersect(child->client);
        if (overlap.IsEmpty())
            continue;
        overlap.Offset(-child->client.left, -child->client.top);
        ValidateRegion(child, &overlap, true);
    }
}

void WindowManager::InvalidateFrame(WindowRecord* w)
{
    if (!w || w == desktop_ || w == messageRoot_ || !IsVisible(w))
        return;
    const RECT& a = w->window;
    const RECT& c = w->client;
    if (a.left == c.left && a.top == c.top && a.right == c.right && a.bottom == c.bottom)
        return; // no non-client area
    // Painted with the next BeginPaint or UpdateWindow; alone it asks no WM_PAINT.
    w->ncDirty = true;
}

// For the desktop, rect is in screen coordinates and is cut to the client areas of visible
// top-level windows. Erasing and allChildren are forced, so WS_CLIPCHILDREN does not stop the
// repaint.
void WindowManager::InvalidateUncovered(WindowRecord* parent, const RECT& rect)
{
    if (!parent || Empty(rect))
        return;
    if (parent == desktop_) {
        for (WindowRecord* top : desktop_->children) {
            if (!(top->style & WS_VISIBLE))
                continue;
            RECT overlap = Intersect(rect, top->client);
            if (Empty(overlap))
                continue;
            OffsetRect(&overlap, -top->client.left, -top->client.top);
            Invalidate(top, &overlap, true, true, false);
        }
        return;
    }
    Invalidate(parent, &rect, true, true, false);
}

void WindowManager::WakeAll()
{
    for (auto& [id, q] : queues_)
        q->wake.notify_all();
}

// Must run on the thread that owns the queue, because it clears that thread's t_slot. A caller
// already holding the lock would deadlock. The queue is freed here.
void WindowManager::ThreadExit(MessageQueue* queue)
{
    auto lock = Lock();
    // Windows of an ending thread vanish without messages, with their subtrees.
    struct Remover
    {
        WindowManager* wm;
        void operator()(WindowRecord* w)
        {
            // The recursive call unlinks the child from this list, which is what ends the loop.
            // Children of other threads go too, as their parent pointer would otherwise dangle.
            while (!w->children.empty())
                (*this)(w->children.back());
            if (wm->capture == w->hwnd)
                wm->capture = nullptr;
            if (wm->foreground == w->hwnd)
                wm->foreground = nullptr;
            if (wm->leaveTrack == w->hwnd)
                wm->leaveTrack = nullptr;
            // Every queue is searched, not only the ending one, because another thread's focus,
            // active window or timers may name this window.
            for (auto& [id, q] : wm->queues_) {
                if (q->focus == w->hwnd)
                    q->focus = nullptr;
                if (q->active == w->hwnd)
                    q->active = nullptr;
                auto& t = q->timers;
                HWND gone = w->hwnd;
                t.erase(std::remove_if(t.begin(), t.end(), [gone](const TimerRecord& r) { return r.hwnd == gone; }),
                        t.end());
            }
            wm->Unlink(w);
            wm->EraseWindow(w);
        }
    };
    // Handles, not records: removing a parent frees its children's records,
    // which may come later in the list.
    std::vector<HWND> handles;
    for (WindowRecord* w : WindowsOfQueue(queue))
        handles.push_back(w->hwnd);
    for (HWND hwnd : handles) {
        if (WindowRecord* alive = Find(hwnd))
            Remover{this}(alive);
    }
    // Senders waiting on this thread get 0.
    for (auto& sm : queue->sent) {
        sm->done = true;
        sm->receiverEnded = true;
        if (sm->sender)
            sm->sender->wake.notify_all();
    }
    queue->sent.clear();
    // Messages this thread sent may still wait in other queues. Their sender must be cleared
    // before the queue is freed, or it would dangle there.
    for (auto& [id, q] : queues_) {
        for (auto& sm : q->sent) {
            if (sm->sender == queue)
                sm->sender = nullptr;
        }
    }
    queues_.erase(queue->threadId);
    t_slot.queue = nullptr;
}

} // namespace win32
