#pragma once
// The window manager's state: classes, windows, thread queues and the
// system-wide input state, behind one mutex. Window procedures are always
// called with the mutex released.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "MessageQueue.h"
#include "Win32.h"
#include "gdi/Region.h"

namespace win32 {

struct WindowClassRecord
{
    ATOM atom = 0;
    std::u16string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtraBytes = 0;
    int wndExtraBytes = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::u16string menuName;
    LPCWSTR menuResource = nullptr; // an integer resource given as the menu name
    std::vector<uint8_t> clsExtra;
    int windows = 0;
};

struct WindowRecord
{
    HWND hwnd = nullptr;
    WindowClassRecord* cls = nullptr;
    MessageQueue* queue = nullptr; // owning thread; null for the desktop
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string text;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HMENU menu = nullptr;
    std::vector<uint8_t> extra;
    WindowRecord* parent = nullptr;
    WindowRecord* owner = nullptr;
    std::vector<WindowRecord*> children; // z-order, topmost first
    RECT window{};                       // in the parent's client coordinates (screen for top-level windows)
    RECT client{};                       // likewise
    RECT normal{};                       // restored window rectangle while minimised or maximised
    Region update;                       // the invalid area, client coordinates
    bool hasUpdate = false;
    bool erase = false;
    bool internalPaint = false;
    bool destroying = false;
    bool closeBoxDown = false;
    bool ncDirty = false; // the non-client area waits for WM_NCPAINT
};

// Last button press, for double-click synthesis.
struct LastClick
{
    HWND hwnd = nullptr;
    UINT message = 0;
    DWORD time = 0;
    POINT pt{};
};

class WindowManager
{
public:
    static WindowManager& Get();

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

    // Lookups; the lock must be held.
    WindowRecord* Find(HWND hwnd) const;
    // As Find; a missing window sets ERROR_INVALID_WINDOW_HANDLE.
    WindowRecord* FindOrFail(HWND hwnd) const;
    MessageQueue* FindQueue(DWORD threadId) const;
    // The calling thread's queue, created on first use.
    MessageQueue* CurrentQueue();
    static DWORD CurrentThreadId();
    WindowClassRecord* FindClass(LPCWSTR name, HINSTANCE instance) const;

    WindowRecord* desktop() const { return desktop_; }
    WindowRecord* messageRoot() const { return messageRoot_; }
    HINSTANCE programInstance() const { return programInstance_; }

    // Window records. Lock held.
    WindowRecord* NewWindow();
    void EraseWindow(WindowRecord* w);
    ATOM AddClass(std::unique_ptr<WindowClassRecord> cls);
    bool RemoveClass(WindowClassRecord* cls);
    std::vector<WindowRecord*> WindowsOfQueue(const MessageQueue* queue) const;

    // Geometry and relations. Lock held.
    POINT ClientOrigin(const WindowRecord* w) const; // screen coordinates
    RECT WindowRectOnScreen(const WindowRecord* w) const;
    RECT ClientRectOnScreen(const WindowRecord* w) const;
    bool IsVisible(const WindowRecord* w) const; // the window and every ancestor
    bool IsEnabled(const WindowRecord* w) const { return (w->style & WS_DISABLED) == 0; }
    bool IsChildWindow(const WindowRecord* w) const { return (w->style & WS_CHILD) != 0; }
    bool IsTopLevel(const WindowRecord* w) const { return w->parent == desktop_ || w->parent == messageRoot_; }
    bool IsDescendant(const WindowRecord* ancestor, const WindowRecord* w) const;
    WindowRecord* Root(WindowRecord* w) const;  // top-level ancestor
    WindowRecord* WindowAt(POINT screen) const; // visible, enabled path only
    // The windows that a hit test at the point asks below parent (the
    // desktop: the top-level windows), topmost first: visible ones of the
    // queue (any queue when null) whose rectangle holds the point; for a
    // window, only when the point is in its client area. A disabled child
    // ends the list: input over it goes to its parent.
    std::vector<HWND> HitCandidates(const WindowRecord* parent, POINT screen, const MessageQueue* queue) const;
    static RECT FrameInsets(DWORD style, DWORD exStyle, bool menu);

    // Z-order. Lock held.
    void Link(WindowRecord* parent, WindowRecord* w, HWND insertAfter);
    void Unlink(WindowRecord* w);

    // Update regions. Lock held. rect in client coordinates, null for all.
    void Invalidate(WindowRecord* w, const RECT* rect, bool erase, bool allChildren, bool noChildren);
    void Validate(WindowRecord* w, const RECT* rect, bool children);
    void InvalidateRegion(WindowRecord* w, const Region* region, bool erase, bool allChildren, bool noChildren);
    void ValidateRegion(WindowRecord* w, const Region* region, bool children);
    // Marks the non-client area for repainting with the next paint.
    void InvalidateFrame(WindowRecord* w);
    // Marks the area a window left (rect in the parent's client coordinates) for repainting.
    void InvalidateUncovered(WindowRecord* parent, const RECT& rect);

    // Wakes every thread waiting for messages. Lock held.
    void WakeAll();
    // Removes a thread's windows, timers and waits when the thread ends.
    void ThreadExit(MessageQueue* queue);

    // System-wide input state. Lock held.
    BYTE asyncKeys[256] = {};
    POINT cursor{};
    RECT clip{};
    bool clipping = false;
    HCURSOR cursorHandle = nullptr;
    int cursorCount = 0;
    UINT doubleClickTime = 500;
    LastClick lastClick;
    HWND capture = nullptr;
    HWND foreground = nullptr;
    HWND leaveTrack = nullptr;
    UINT_PTR nextThreadTimer = 1;

private:
    WindowManager();

    mutable std::mutex mutex_;
    std::unordered_map<uintptr_t, std::unique_ptr<WindowRecord>> windows_;
    std::unordered_map<DWORD, std::unique_ptr<MessageQueue>> queues_;
    std::vector<std::unique_ptr<WindowClassRecord>> classes_;
    uintptr_t nextHandle_ = 0x10010;
    ATOM nextAtom_ = 0xC000;
    WindowRecord* desktop_ = nullptr;
    WindowRecord* messageRoot_ = nullptr;
    HINSTANCE programInstance_;
};

} // namespace win32
